// Every device family against the real program through a faulty cable: half answers, a flood,
// garbage and silence in turn, each followed by a clean line. During and after each fault the
// program must stay idle (a generous bound that only a spin breaks: a healthy program uses a
// few per cent of a core here), and once the device behaves again the program must be using
// it: asking it (where the program asks) and reading what it says.
#include <memory>
#include <vector>

#include "device_faults.h"
#include "sim/airmass.h"
#include "sim/elm.h"
#include "sim/gas_sim.h"
#include "sim/sim.h"
#include "sim/tester.h"

namespace {

using sim::CableFault;

// A device simulator on its pseudo-terminal; Close ends it.
struct Device {
    std::function<bool(std::string& pathOrError)> Open;
    std::function<void()> Close = [] {};
};

struct Family {
    const char* Name;
    std::function<Device()> Make;
    std::string Config;  // "@" stands for the program's side of the cable
    std::string FirstKeys;
    bool Asked;  // the program asks the device (a request or a poll), not only listens
};

Device Controller() {
    auto s = std::shared_ptr<sim::Simulator>(sim::SimCreate(sim::ControllerParams{}), sim::SimDestroy);
    return {[s](std::string& p) { return sim::SimOpenPty(s.get(), p) && sim::SimStart(s.get()); }, [s] {}};
}
Device Gas(int type) {
    auto g = std::make_shared<sim::GasServe*>(nullptr);
    return {[g, type](std::string& p) { return (*g = sim::GasServeOpen(type, p)) != nullptr; },
            [g] { sim::GasServeClose(*g); }};
}
Device Adapter() {
    sim::ElmParams ep;
    ep.SearchS = 0.2;
    sim::ElmLine* l = sim::ElmCreate(ep);
    return {[l](std::string& p) { return sim::ElmOpen(l, p) && sim::ElmStart(l); }, [l] { sim::ElmDestroy(l); }};
}
Device Tester() {
    sim::TesterLine* l = sim::TesterCreate();
    return {[l](std::string& p) { return sim::TesterOpen(l, p) && sim::TesterStart(l); }, [l] { sim::TesterDestroy(l); }};
}
Device Meter() {
    sim::MeterParams mp;
    mp.Faults = false;
    sim::Meter* m = sim::MeterCreate(mp);
    return {[m](std::string& p) { return sim::MeterOpenPty(m, p) && sim::MeterStart(m); }, [m] { sim::MeterDestroy(m); }};
}

std::string GasConfig(int type) { return "GASTYPE=" + std::to_string(type) + "\nGASPORT=10\nCOM[10]=@\n"; }

const Family kFamilies[] = {
    {"controller", Controller,
     "BOXTYPE=7\nTRIVPORT=9\nCOM[9]=@\nTRIVBAUD=19200\nMIDTID=0.5\nVEJECELLEGAIN1=0.5\nVEJECELLEOFFSET1=2000\n"
     "HOVEDDIR=maal\n",
     "key Alt+T\n", true},
    {"gas_ebox", [] { return Gas(1); }, GasConfig(1), "key s\n", true},
    {"gas_texa", [] { return Gas(2); }, GasConfig(2), "key s\n", true},
    {"gas_sga9000", [] { return Gas(3); }, GasConfig(3), "key s\n", false},
    {"gas_opus40", [] { return Gas(4); }, GasConfig(4), "key s\n", false},
    {"gas_mga1200", [] { return Gas(5); }, GasConfig(5), "key s\n", false},
    {"gas_allen", [] { return Gas(8); }, GasConfig(8), "key s\n", true},
    {"gas_ett836", [] { return Gas(9); }, GasConfig(9), "key s\n", true},
    {"gas_mux", [] { return Gas(10); }, GasConfig(10), "key s\n", true},
    {"gas_ascii", [] { return Gas(12); }, GasConfig(12), "key s\n", true},
    {"gas_rtm", [] { return Gas(16); }, GasConfig(16), "key s\n", false},
    {"gas_protech", [] { return Gas(17); }, GasConfig(17), "key s\n", false},
    {"eobd_adapter", Adapter, "DIAGTYPE=1\nDIAGNOSEPORT=12\nCOM[12]=@\n", "", true},
    {"tester", Tester, "DIAGTYPE=2\nDIAGNOSEPORT=12\nCOM[12]=@\n", "", true},
    {"air_mass_meter", Meter, "EXTRAPORT=13\nCOM[13]=@\n", "", false},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.Name; }

std::string WithPath(std::string config, const std::string& path) {
    for (size_t at; (at = config.find('@')) != std::string::npos;) config.replace(at, 1, path);
    return config;
}

constexpr double kWarmS = 8, kFaultS = 5, kCleanS = 9;
constexpr double kIdleShare = 0.2;
constexpr CableFault kFaults[] = {CableFault::Half, CableFault::Flood, CableFault::Garbage, CableFault::Silence};
const char* const kFaultNames[] = {"half answers", "flood", "garbage", "silence"};

class DeviceFaultTest : public testing::TestWithParam<Family> {};

TEST_P(DeviceFaultTest, StaysIdleThroughEachFaultAndUsesTheDeviceAgain) {
    const Family& f = GetParam();
    Device dev = f.Make();
    std::string devicePath;
    ASSERT_TRUE(dev.Open(devicePath)) << devicePath;
    sim::FaultCable cable;
    std::string path;
    ASSERT_TRUE(sim::CableOpen(cable, devicePath, path)) << path;

    TrivexRun t(std::string("faults_") + f.Name);
    t.Write("t.cfg", WithPath(f.Config, path));
    const double endS = kWarmS + std::size(kFaults) * (kFaultS + kCleanS);
    TrivexProcess p;
    ASSERT_TRUE(p.Start(t, "wait 300\n" + f.FirstKeys + "wait " + std::to_string(static_cast<int>(endS * 1000)) +
                               "\nkey Alt+X\n"));
    double at = kWarmS;
    for (size_t i = 0; i < std::size(kFaults); ++i) {
        SCOPED_TRACE(kFaultNames[i]);
        p.SleepUntil(at);
        cable.Fault = kFaults[i];
        // The first second of a fault is the driver's to notice it; then the program must idle.
        const double during = p.CoreShare(at + 1, at + kFaultS);
        cable.Fault = CableFault::None;
        p.SleepUntil(at + kFaultS + 3);  // the drivers' silence time-outs and restarts run out
        sim::ClearCableCounts(cable);
        const double after = p.CoreShare(at + kFaultS + 3, at + kFaultS + kCleanS - 0.5);
        const uint64_t asked = cable.FromProgram, passed = cable.Passed;
        const int unread = sim::CableUnread(cable);
        EXPECT_GE(during, 0) << "the program ended";
        EXPECT_LT(during, kIdleShare) << "processor share during the fault";
        EXPECT_LT(after, kIdleShare) << "processor share after the fault";
        if (f.Asked) {
            EXPECT_GT(asked, 0u) << "the program asks the device again";
        }
        EXPECT_GT(passed, 0u) << "the device answers reach the program";
        EXPECT_LT(unread, 256) << "and the program reads them";
        std::printf("[ %s ] %-12s cpu during %.3f after %.3f; asked %llu, answered %llu bytes\n", f.Name,
                    kFaultNames[i], during, after, static_cast<unsigned long long>(asked),
                    static_cast<unsigned long long>(passed));
        at += kFaultS + kCleanS;
    }
    EXPECT_EQ(p.Wait(20), 0) << t.Read("stderr.txt");
    sim::CableClose(cable);
    dev.Close();
}

INSTANTIATE_TEST_SUITE_P(Families, DeviceFaultTest, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<Family>& i) { return std::string(i.param.Name); });

// An adapter that breaks off every answer is restarted four times and then switched off (the
// port's number made negative); from then on nobody reads the port, and what the adapter still
// sends must neither wake the program for good nor wait there for the operator's Shift+P,
// which brings the adapter back.
TEST(SwitchedOffAdapterTest, HalfAnswersSwitchTheAdapterOffWithoutSpinningAndShiftPBringsItBack) {
    Device dev = Adapter();
    std::string devicePath, path;
    ASSERT_TRUE(dev.Open(devicePath)) << devicePath;
    sim::FaultCable cable;
    ASSERT_TRUE(sim::CableOpen(cable, devicePath, path)) << path;
    cable.Fault = CableFault::Half;
    TrivexRun t("faults_switched_off");
    t.Write("t.cfg", "DIAGTYPE=1\nDIAGNOSEPORT=12\nCOM[12]=" + path + "\n");
    TrivexProcess p;
    ASSERT_TRUE(p.Start(t, "wait 38000\nkey Shift+P\nkey q\nwait 9000\nkey Alt+X\n"));
    const double off = p.CoreShare(25, 35);
    const std::string status = t.Read("StatusScr.txt");
    EXPECT_NE(status.find("Diagnose COM12 midlertidig slukket "), std::string::npos) << status;
    EXPECT_GE(off, 0) << "the program ended";
    EXPECT_LT(off, kIdleShare) << "processor share while the adapter is switched off";
    std::printf("switched-off adapter: %.3f of a core from 25 s to 35 s\n", off);
    cable.Fault = CableFault::None;
    p.SleepUntil(37.5);
    sim::ClearCableCounts(cable);
    p.SleepUntil(46);
    EXPECT_GT(cable.FromProgram.load(), 0u) << "asked again after Shift+P";
    EXPECT_GT(cable.Passed.load(), 0u);
    EXPECT_EQ(p.Wait(20), 0) << t.Read("stderr.txt");
    EXPECT_NE(t.Read("StatusScr.txt").find("Diagnose forbundet "), std::string::npos) << t.Read("StatusScr.txt");
    sim::CableClose(cable);
    dev.Close();
}

}  // namespace
