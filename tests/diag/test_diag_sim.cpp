// The diagnosis sources end to end: the drivers on the port table against the simulated adapter
// and tester, each on a pseudo-terminal, polled as the main loop polls them.
#include <algorithm>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "diag/diag_fixture.h"
#include "app/demo.h"
#include "devices/rollerbox/boxdriver.h"
#include "measure/keys.h"
#include "measure/runbuffer.h"
#include "platform/keys.h"
#include "serial/pty.h"
#include "sim/elm.h"
#include "sim/sim.h"
#include "sim/tester.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPort = 6;

void Car(void*, double& kmh, double& rpm) {
    kmh = 80;
    rpm = 3000;
}

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class DiagSimTest : public DiagTest {
protected:
    void SetUp() override {
        DiagTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("txdiagsim-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        View.HomeDir = dir.string() + "/";
        Eobd.LogDir = View.HomeDir;
        Cfg.DIAGNOSEPORT = kPort;
    }
    void TearDown() override {
        ResetDiagnosis();
        ResetPorts();  // the port first, then the devices behind it
        sim::ElmDestroy(elm);
        sim::TesterDestroy(tester);
        sim::SimDestroy(car);  // after the adapter that reads it
        Eobd.LogDir.clear();
        std::filesystem::remove_all(dir);
        DiagTest::TearDown();
    }
    void StartElm(const sim::ElmParams& p, void (*vehicle)(void*, double&, double&) = Car) {
        elm = sim::ElmCreate(p, sim::ElmVehicle{vehicle, nullptr});
        std::string path;
        ASSERT_TRUE(sim::ElmOpen(elm, path)) << path;
        ASSERT_TRUE(sim::ElmStart(elm));
        Cfg.COM[kPort] = path;
        Cfg.DIAGTYPE = kDiagTypeEobd;
        StartDiagnosis();
        ASSERT_TRUE(PortIsOpen(kPort));
    }
    void StartTester() {
        tester = sim::TesterCreate(sim::ElmVehicle{Car, nullptr});
        std::string path;
        ASSERT_TRUE(sim::TesterOpen(tester, path)) << path;
        ASSERT_TRUE(sim::TesterStart(tester));
        Cfg.COM[kPort] = path;
        Cfg.DIAGTYPE = kDiagTypeTester;
        StartDiagnosis();
        ASSERT_TRUE(PortIsOpen(kPort));
    }
    // Polls as the main loop does until `done` or the time is up; notes the longest poll.
    template <typename Done>
    bool Run(int ms, Done done) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            const auto t0 = Clock::now();
            poll();
            ServicePorts();
            longestPoll = std::max(longestPoll, Clock::now() - t0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    const SampleRecord* LastSample() const {
        for (int i = RunBuf.RunCount - 1; i >= 0; --i)
            if (!IsMarker(RunBuf.RunSamples[i])) return &RunBuf.RunSamples[i];
        return nullptr;
    }
    std::filesystem::path dir;
    sim::ElmLine* elm = nullptr;
    sim::TesterLine* tester = nullptr;
    Clock::duration longestPoll{};
    void (*poll)() = DiagnosisPoll;
    sim::Simulator* car = nullptr;
};

TEST_F(DiagSimTest, EobdAdapterConnectsLogsItsPidsAndFeedsSlotsIntoTimedSamples) {
    // Ctrl+0 coolant, Ctrl+1 vehicle speed, Ctrl+2 a PID the car does not have; the X axis on
    // Diag RPM asks for the engine speed.
    for (auto [slot, pid] : {std::pair{30, 0x05}, {31, 0x0D}, {32, 0x0A}}) Cat.YScale[slot] = Cat.ObdScale[pid];
    View.CurrentX = 5;
    sim::ElmParams p;
    p.SearchS = 0.5;
    p.TwoEcus = true;
    p.AnswerMinS = 0.15;  // a slow adapter: 150-300 ms a request
    p.AnswerMaxS = 0.3;
    StartElm(p);
    ASSERT_TRUE(Run(15000, [] { return DiagMgr.Status == kDiagConnected; })) << Told();
    EXPECT_EQ(Cat.YScale[32].Name, "Ikke tilgængelig"_w);
    EXPECT_TRUE(eobd::PidSupported(Eobd.SupportedPids, 0x46));  // from the third bit map

    const std::string pidLog = Slurp(dir / "PID_LOG.TXT");
    EXPECT_NE(pidLog.find("\r\nDato "), std::string::npos);
    EXPECT_NE(pidLog.find("PID 0x0C = D RPM\r\n"), std::string::npos) << pidLog;
    EXPECT_NE(pidLog.find("PID 0x05 = D Vand\r\n"), std::string::npos);
    EXPECT_EQ(pidLog.find("PID 0x0A"), std::string::npos);
    const std::string traffic = Slurp(dir / "DXMLog.txt");
    EXPECT_NE(traffic.find("RestartComm"), std::string::npos);
    EXPECT_NE(traffic.find("\r\nPID:0x01001 : "), std::string::npos);
    EXPECT_NE(traffic.find("SEARCHING..."), std::string::npos);

    Cfg.MIDTID = 0.2;
    SetRunState(kDiagTimed);
    ASSERT_TRUE(Run(5000, [] { return RunBuf.RunCount >= 8; }));
    const SampleRecord* s = LastSample();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->DiagSlot[0], 90 + 40);
    EXPECT_EQ(s->DiagSlot[1], 80);
    EXPECT_EQ(s->DiagSlot[2], 0);
    EXPECT_EQ(s->DiagSpeed, 8000);
    EXPECT_EQ(s->DiagRpm, 3000);
    {
        std::lock_guard<std::mutex> g(elm->Runner.Lock);
        EXPECT_EQ(elm->Device.Requests[0x0A], 0);
        EXPECT_GT(elm->Device.Requests[0x05], 2);
        EXPECT_TRUE(elm->Device.Commands.empty());  // no AT command of its own, ATS0 least of all
    }
    // Every answer takes at least 150 ms, the search longer: a poll that waited for one would
    // have taken that long (the margin is for a loaded machine).
    EXPECT_LT(longestPoll, std::chrono::milliseconds(100));
    RecordProperty("longest_poll_us", std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(longestPoll).count()));
}

// A car that speeds up the whole time, so that every fresh answer carries other speeds.
void Accelerating(void*, double& kmh, double& rpm) {
    static const Clock::time_point start = Clock::now();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    kmh = std::fmod(20 + 8 * s, 200);
    rpm = std::fmod(1000 + 400 * s, 6000);
}

// Alt+T with neither box nor gas analyser: the measurement is paced by the diagnosis source and
// the X axis becomes the time, while a slot is in use. Every stored sample carries the engine
// and vehicle speed, so they are asked for beside the slot and change as the car does.
TEST_F(DiagSimTest, DiagnosisPacedMeasurementWithASlotKeepsBothSpeedsFresh) {
    ResetRollerBox();  // no box: Alt+T falls to the diagnosis
    Cat.YScale[30] = Cat.ObdScale[0x05];  // Ctrl+0 coolant
    sim::ElmParams p;
    p.SearchS = 0.3;
    StartElm(p, Accelerating);
    ASSERT_TRUE(Run(15000, [] { return DiagMgr.Status == kDiagConnected; })) << Told();

    Cfg.MIDTID = 0.2;
    TimeMeasurementKey();
    ASSERT_EQ(Meas.RunState, kDiagTimed);
    ASSERT_EQ(View.CurrentX, 1);
    ASSERT_TRUE(Run(8000, [] { return RunBuf.RunCount >= 17; }));
    TimeMeasurementKey();
    ASSERT_EQ(Meas.RunState, kNotMeasuring);

    std::set<uint16_t> rpm, speed;
    int rows = 0;
    for (int i = 0; i < RunBuf.RunCount; ++i) {
        const SampleRecord& r = RunBuf.RunSamples[i];
        if (IsMarker(r)) continue;
        ++rows;
        rpm.insert(r.DiagRpm);
        speed.insert(r.DiagSpeed);
        EXPECT_EQ(r.DiagSlot[0], 90 + 40) << i;
    }
    EXPECT_GE(rows, 16);
    EXPECT_GE(rpm.size(), 3u);
    EXPECT_GE(speed.size(), 3u);
}

TEST_F(DiagSimTest, AdapterWithoutBlanksIsReportedNotReadAsZero) {
    sim::ElmParams p;
    p.Spaces = false;  // ATS0 left behind by another program
    p.SearchS = 0.1;
    StartElm(p);
    DiagMgr.SilenceTimeoutMs = 300;  // the first request comes with the first restart
    ASSERT_TRUE(Run(5000, [] { return Eobd.CompactAnswers >= 3; })) << Told();
    EXPECT_EQ(DiagMgr.Status, kDiagConnecting);
    EXPECT_EQ(Live.DiagRpm, 0);
    EXPECT_NE(Told().find("uden mellemrum"), std::string::npos) << Told();
    Type("q");
    DiagnosisMenu();
    std::string screen;
    for (int r = 1; r <= 45; ++r) screen += Row(r) + "\n";
    EXPECT_NE(screen.find("Fejl: interfacet svarer uden mellemrum"), std::string::npos) << screen;
    EXPECT_NE(screen.find("0 : Slukket"), std::string::npos);
}

TEST_F(DiagSimTest, MenuForcesTheProtocolChosenFromTheList) {
    StartElm(sim::ElmParams{});
    Type("o");
    for (int i = 0; i < 6; ++i) Press(keys::Key::Down);
    Press(keys::Key::Enter);  // "ISO15765-11/500 CAN (Fleste modeller)"
    Type("o");
    Press(keys::Key::Enter);  // "Automatisk"
    Type("q");
    DiagnosisMenu();
    std::lock_guard<std::mutex> g(elm->Runner.Lock);
    EXPECT_EQ(elm->Device.Commands, (std::vector<std::string>{"AT", "ATPC", "ATSP6", "AT", "ATPC", "ATSP0"}));
    EXPECT_NE(Told().find("OK"), std::string::npos);  // the adapter's answers are shown
}

TEST_F(DiagSimTest, SerialTesterFeedsATimedMeasurement) {
    StartTester();
    DiagMgr.SilenceTimeoutMs = 300;  // the first request comes with the first restart
    ASSERT_TRUE(Run(5000, [] { return Live.DiagRpm != 0; })) << Told();
    EXPECT_EQ(Live.DiagRpm, 3000);
    EXPECT_EQ(Live.DiagSpeed, 8000);
    Cfg.MIDTID = 0.1;
    SetRunState(kDiagTimed);
    ASSERT_TRUE(Run(3000, [] { return RunBuf.RunCount >= 5; }));
    EXPECT_EQ(LastSample()->DiagRpm, 3000);
    EXPECT_EQ(LastSample()->DiagSpeed, 8000);
    EXPECT_EQ(DiagMgr.Status, kDiagConnecting);  // the tester never reports connected
    EXPECT_EQ(DiagMgr.Port, kPort);
}

TEST_F(DiagSimTest, TesterAnswerStaysQueuedUntilWhole) {
    Pty line;
    ASSERT_TRUE(line.Open());
    Cfg.COM[kPort] = line.slave;
    Cfg.DIAGTYPE = kDiagTypeTester;
    StartDiagnosis();
    ASSERT_TRUE(PortIsOpen(kPort));
    const std::string answer = sim::TesterAnswer(80, 3000, 7);
    line.Send(answer.substr(0, 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(DiagMgr.Driver.Poll(false));
    EXPECT_EQ(BytesWaiting(kPort), 100);
    line.Send(answer.substr(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(DiagMgr.Driver.Poll(false));
    EXPECT_EQ(Live.DiagRpm, 3000);
    EXPECT_EQ(Live.DiagSpeed, 8000);
    EXPECT_EQ(line.Receive(10, 200), std::string("\x1B\x1B\x4C\x43\x17\x08\0\0\0\0", 10));  // asked again
}

TEST_F(DiagSimTest, UnpluggedAdapterComesBackWithoutAProgramRestart) {
    // The port is named by a link, as /dev/serial/by-id names a USB adapter; replugging gives a
    // new device behind the same name.
    const std::string link = (dir / "adapter").string();
    sim::ElmParams p;
    p.SearchS = 0.1;
    elm = sim::ElmCreate(p, sim::ElmVehicle{Car, nullptr});
    std::string path;
    ASSERT_TRUE(sim::ElmOpen(elm, path) && sim::ElmStart(elm)) << path;
    std::filesystem::create_symlink(path, link);
    Cfg.COM[kPort] = link;
    Cfg.DIAGTYPE = kDiagTypeEobd;
    StartDiagnosis();
    ASSERT_TRUE(Run(12000, [] { return DiagMgr.Status == kDiagConnected; })) << Told();

    sim::ElmDestroy(elm);  // unplugged
    elm = nullptr;
    std::filesystem::remove(link);
    ASSERT_TRUE(Run(3000, [] { return DiagMgr.Status == kDiagPortError; })) << Told();
    elm = sim::ElmCreate(p, sim::ElmVehicle{Car, nullptr});  // plugged in again
    ASSERT_TRUE(sim::ElmOpen(elm, path) && sim::ElmStart(elm)) << path;
    std::filesystem::create_symlink(path, link);
    Live.DiagRpm = 0;
    ASSERT_TRUE(Run(25000, [] { return DiagMgr.Status == kDiagConnected && Live.DiagRpm == 3000; })) << Told();
    EXPECT_EQ(DiagMgr.Port, kPort);
    EXPECT_NE(Told().find("Diagnose COM6 fejl:"), std::string::npos);
}

TEST_F(DiagSimTest, BoxSamplesKeepTheirPaceBesideASlowAdapterThatFollowsTheCar) {
    sim::ControllerParams cp;
    cp.Preamble = Cfg.BOXPREAMBLE;
    MatchSimulatorCalibration(cp);
    car = sim::SimCreate(cp);
    std::string boxPath, adapterPath;
    ASSERT_TRUE(sim::SimOpenPty(car, boxPath) && sim::SimStart(car)) << boxPath;
    Cfg.COM[5] = boxPath;
    Cfg.TRIVPORT = 5;
    Cfg.BOXTYPE = kBoxTypeVer30x;
    Cfg.VCUTOFF = 0;  // one timed measurement throughout, paced by the box
    Cfg.MIDTID = 0.25;
    StartRollerBox();
    ASSERT_TRUE(PortIsOpen(5));

    sim::ElmParams p;
    p.AnswerMinS = 0.15;
    p.AnswerMaxS = 0.3;
    p.SearchS = 2;
    elm = sim::ElmCreate(p, sim::ElmVehicle{sim::SimVehicle, car});
    ASSERT_TRUE(sim::ElmOpen(elm, adapterPath) && sim::ElmStart(elm)) << adapterPath;
    Cfg.COM[kPort] = adapterPath;
    Cfg.DIAGTYPE = kDiagTypeEobd;
    StartDiagnosis();
    View.CurrentX = 5;  // Diag RPM

    poll = PollMeasurementDevices;
    ASSERT_TRUE(StartTimedMeasurement());
    const auto t0 = Clock::now();
    ASSERT_TRUE(Run(15000, [] { return DiagMgr.Status == kDiagConnected; })) << Told();
    Run(4000, [] { return false; });
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // Through the 5 s of silence, the search and the slow answers the box's frames were taken
    // as they came: one sample each 0.25 s.
    EXPECT_GE(RunBuf.RunCount, static_cast<int>(seconds / 0.25 * 0.9)) << seconds;
    int compared = 0;
    for (int i = 0; i < RunBuf.RunCount; ++i) {
        const SampleRecord& r = RunBuf.RunSamples[i];
        if (IsMarker(r) || r.DiagRpm == 0 || r.Speed < 1000) continue;
        // The engine turns with the rollers in the gear used: the adapter's rpm, a request or
        // two late, is the roller's speed times rpm per km/h.
        const double fromRoller = r.Speed / 100.0 * cp.Model.Engine.Rpm100 / 100.0;
        EXPECT_NEAR(r.DiagRpm, fromRoller, 0.08 * fromRoller + 100) << i;
        ++compared;
    }
    EXPECT_GT(compared, 8);
}

}  // namespace
