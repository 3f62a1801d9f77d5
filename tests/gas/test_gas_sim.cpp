// Every Bosch analyser type against its simulator over a pseudo-terminal, in real time: the
// values arrive in the live values, survive the faults of the line, and pace a timed
// measurement whose stored gas fields are aligned by their transport delays.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/runinfo.h"
#include "devices/gas/registry.h"
#include "gas/gas_fixture.h"
#include "measure/runbuffer.h"
#include "sim/gas_sim.h"

namespace {

using sim::GasSent;

struct Field {
    uint8_t Bit;
    double GasSent::*Sent;
    double LiveValues::*Live;
};
const Field kFields[] = {
    {sim::kSentCO, &GasSent::CO, &LiveValues::LiveCO},
    {sim::kSentCO2, &GasSent::CO2, &LiveValues::LiveCO2},
    {sim::kSentHC, &GasSent::HC, &LiveValues::LiveHC},
    {sim::kSentO2, &GasSent::O2, &LiveValues::LiveO2},
    {sim::kSentNO, &GasSent::NO, &LiveValues::LiveNO},
    {sim::kSentLambda, &GasSent::Lambda, &LiveValues::LiveLambda},
    {sim::kSentOil, &GasSent::OilTemp, &LiveValues::LiveGasTemp},
    {sim::kSentOpacity, &GasSent::Opacity, &LiveValues::LiveOpacity},
};

// What each type measures.
uint8_t FieldsOf(int type) {
    const uint8_t four = sim::kSentCO | sim::kSentCO2 | sim::kSentHC | sim::kSentO2 | sim::kSentLambda;
    switch (type) {
        case kGasEtt836: return four | sim::kSentOil;
        case kGasEtt836Nox: case kGasBeaMobil: case kGasEtt871: case kGasBea250: return four | sim::kSentNO;
        case kGasEtt855: case kGasEtt870: return four;
        case kGasRtm: return sim::kSentOpacity;
        default: return 0;
    }
}

// The live values equal the last value the simulator sent of every field the type measures.
bool LiveMatchesLastSent(const std::vector<GasSent>& sent, uint8_t fields) {
    for (const Field& f : kFields) {
        if (!(fields & f.Bit)) continue;
        const GasSent* last = nullptr;
        for (auto it = sent.rbegin(); it != sent.rend() && !last; ++it)
            if (it->Fields & f.Bit) last = &*it;
        if (!last || Live.*f.Live != last->*f.Sent) return false;
    }
    return true;
}

class GasSimTest : public GasTest, public ::testing::WithParamInterface<int> {};

TEST_P(GasSimTest, ValuesArriveInLive) {
    const int type = GetParam();
    ASSERT_TRUE(Connect(type));
    EXPECT_NE(AllTold().find(std::string("GAS COM"_w) + std::to_string(kPort) + " Init "), std::string::npos);
    if (type == kGasEtt855 || type == kGasEtt870 || type == kGasEtt871) {
        EXPECT_EQ(CurrentRunInfo.AirPressure, 1013);
        // The 8.55 shows the pressure answer as it is, without the check characters that the
        // remote-on answer before it ends with.
        EXPECT_EQ(AllTold().find(" OMlBar 1013 ") != std::string::npos, type == kGasEtt855) << AllTold();
    }
    sim::GasServeSetLoad(serve, 0.3);
    ASSERT_TRUE(GasStart());
    EXPECT_TRUE(GasMgr.Active);
    const uint8_t fields = FieldsOf(type);
    EXPECT_TRUE(PollUntil([&] { return LiveMatchesLastSent(sim::GasServeSent(serve), fields); }, 3000));
    // The values follow the load.
    const double co2Before = Live.LiveCO2, opacityBefore = Live.LiveOpacity;
    sim::GasServeSetLoad(serve, 0.9);
    EXPECT_TRUE(PollUntil([&] {
        return LiveMatchesLastSent(sim::GasServeSent(serve), fields) &&
               (type == kGasRtm ? Live.LiveOpacity > opacityBefore : Live.LiveCO2 > co2Before);
    }, 3000));
    GasToggle();
    EXPECT_FALSE(GasMgr.Active);
    GasClose();
}

INSTANTIATE_TEST_SUITE_P(Bosch, GasSimTest,
                         ::testing::Values(kGasEtt836, kGasBeaMobil, kGasEtt836Nox, kGasEtt855, kGasEtt870, kGasEtt871,
                                           kGasBea250, kGasRtm));

// One type per protocol family.
class GasFamilyTest : public GasTest, public ::testing::WithParamInterface<int> {};

// Noise, answers in two parts, damaged answers and an overflowing buffer: what reaches the live
// values is always a value an intact answer carried, and the exchange goes on.
TEST_P(GasFamilyTest, FaultsNeverReachLive) {
    const int type = GetParam();
    ASSERT_TRUE(Connect(type));
    sim::GasServeSetLoad(serve, 0.2);
    ASSERT_TRUE(GasStart());
    const uint8_t fields = FieldsOf(type);
    ASSERT_TRUE(PollUntil([&] { return LiveMatchesLastSent(sim::GasServeSent(serve), fields); }, 3000));

    std::vector<LiveValues> seen;
    auto watch = [&](int ms) {
        PollUntil([&] { seen.push_back(Live); return false; }, ms);
    };
    struct Step { sim::GasFault fault; int arg; double load; };
    // The ASCII answers' check characters are not verified: a damaged check is no fault there.
    const bool checked = type == kGasEtt836 || type == kGasRtm;
    std::vector<Step> steps = {{sim::GasFault::Garbage, 7, 0.4}, {sim::GasFault::Split, 0, 0.5},
                               {sim::GasFault::Garbage, 300, 0.6}, {sim::GasFault::Split, 0, 0.7}};
    if (checked) steps.push_back({sim::GasFault::BadCheck, 0, 0.95});
    for (const Step& s : steps) {
        sim::GasServeInject(serve, s.fault, s.arg);
        sim::GasServeSetLoad(serve, s.load);
        PollUntil([&] { seen.push_back(Live); return !sim::GasServeFaultPending(serve); }, 2000);
        if (s.fault == sim::GasFault::BadCheck) sim::GasServeSetLoad(serve, 0.1);  // 0.95 only in the damaged one
        watch(300);
    }
    sim::GasServeSetLoad(serve, 0.8);
    EXPECT_TRUE(PollUntil([&] { seen.push_back(Live); return LiveMatchesLastSent(sim::GasServeSent(serve), fields); }, 3000));

    const auto sent = sim::GasServeSent(serve);
    for (const Field& f : kFields) {
        if (!(fields & f.Bit)) continue;
        std::set<double> good = {0};
        for (const GasSent& s : sent)
            if (s.Fields & f.Bit) good.insert(s.*f.Sent);
        for (const LiveValues& l : seen) EXPECT_TRUE(good.count(l.*f.Live)) << int(f.Bit) << " " << l.*f.Live;
    }
}

// A silent analyser: after 6 s its status is shown, it is asked again, and its values come back.
TEST_P(GasFamilyTest, SilenceShowsStatusAndRecovers) {
    const int type = GetParam();
    ASSERT_TRUE(Connect(type));
    sim::GasServeSetLoad(serve, 0.2);
    ASSERT_TRUE(GasStart());
    const uint8_t fields = FieldsOf(type);
    ASSERT_TRUE(PollUntil([&] { return LiveMatchesLastSent(sim::GasServeSent(serve), fields); }, 3000));
    sim::GasServeInject(serve, sim::GasFault::Silence, 6500);
    const size_t before = sim::GasServeSent(serve).size();
    Told().clear();
    sim::GasServeSetLoad(serve, 0.6);
    // RTM and ETT 8.36 have no status display: theirs is "NA".
    const std::string status = type == kGasEtt855 ? std::string("Kabel forbundet ? "_w)
                               : type == kGasBeaMobil ? std::string("No Data RX ") : std::string("NA");
    PollUntil([&] { return AllTold().find(status) != std::string::npos; }, 8000);
    EXPECT_NE(AllTold().find(status), std::string::npos) << AllTold();
    EXPECT_TRUE(PollUntil([&] {
        const auto sent = sim::GasServeSent(serve);
        return sent.size() > before + 1 && LiveMatchesLastSent(sent, fields);
    }, 8000));
}

INSTANTIATE_TEST_SUITE_P(Families, GasFamilyTest, ::testing::Values(kGasEtt836, kGasBeaMobil, kGasEtt855, kGasRtm));

// The status display of the ASCII family, asked for and after a silence with a leak test.
TEST_F(GasTest, StatusAndErrorTextsOfTheAnalyser) {
    ASSERT_TRUE(Connect(kGasEtt870));
    sim::GasServeInject(serve, sim::GasFault::Error, 1);
    Told().clear();
    GasMgr.LastActivityMs = 12345;
    GasShowStatusLine(&Keep, true);
    EXPECT_EQ(AllTold(), "OE 21 Pumpe defekt OBlStdby ");
    EXPECT_EQ(GasMgr.LastActivityMs, 12345);  // showing is no sign of silence
}

// The setup screen shows the status once a second while values flow: the status questions may
// take the values answer the exchange waits for, and the exchange goes on all the same, without
// waiting for the silence.
TEST_F(GasTest, StatusShownEverySecondLeavesTheValuesFlowing) {
    ASSERT_TRUE(Connect(kGasEtt855));
    ASSERT_TRUE(GasStart());
    ASSERT_TRUE(PollUntil([&] { return !sim::GasServeSent(serve).empty(); }, 3000));
    for (int second = 0; second < 4; ++second) {
        const size_t before = sim::GasServeSent(serve).size();
        GasShowStatusLine([](std::string_view) {}, true);
        PollUntil([] { return false; }, 1000);
        // One every 200 ms, but for the status questions' 300 ms.
        EXPECT_GE(sim::GasServeSent(serve).size(), before + 2) << second;
    }
    EXPECT_TRUE(LiveMatchesLastSent(sim::GasServeSent(serve), FieldsOf(kGasEtt855)));
}

// The analyser that fell silent because it waits for its leak test: the operator is asked to
// seal the hose, and on yes the test is started.
TEST_F(GasTest, LeakTestRequestedByTheAnalyserIsStartedOnYes) {
    ASSERT_TRUE(Connect(kGasEtt871));
    sim::GasServeInject(serve, sim::GasFault::LeakTest, 1);
    // The analyser has 100 ms to answer each status question; the simulator's thread on a loaded
    // test machine may miss that now and then, as a cable that drops a reply would: ask again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        keys::QueueClear();
        Type("J");
        Press(keys::Key::Enter);
        Told().clear();
        GasShowStatusLine(&Keep, false);
        if (AllTold().find("Kabel forbundet"_w) == std::string::npos) break;
    }
    EXPECT_EQ(AllTold(), "OE 0 OBlLktst Abd Done");
    EXPECT_TRUE(PollUntil([&] {
        const auto commands = sim::GasServeCommands(serve);
        return !commands.empty() && commands.back() == "oBsLktst";
    }, 1000));
    // Asked for by the operator, the same state gives no question.
    sim::GasServeInject(serve, sim::GasFault::LeakTest, 1);
    Told().clear();
    GasShowStatusLine(&Keep, true);
    EXPECT_EQ(AllTold(), "OE 0 OBlLktst Abd ");
}

// The analyser's line goes away while it measures: every pass of the gas step stays short, the
// silence is reported, and the program goes on.
TEST_F(GasTest, VanishedLineNeverHoldsTheLoop) {
    ASSERT_TRUE(Connect(kGasEtt855));
    ASSERT_TRUE(GasStart());
    ASSERT_TRUE(PollUntil([&] { return !sim::GasServeSent(serve).empty() && Live.LiveCO2 > 0; }, 3000));
    sim::GasServeClose(serve);
    serve = nullptr;
    Told().clear();
    int64_t longest = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(7500);
    while (std::chrono::steady_clock::now() < end) {
        const auto t0 = std::chrono::steady_clock::now();
        GasPoll();
        ServicePorts();
        longest = std::max<int64_t>(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_NE(AllTold().find("Kabel forbundet ? "_w), std::string::npos) << AllTold();
    EXPECT_LT(longest, 400);  // the status display's two short reads at most
}

// A timed measurement paced by the analyser stores the gas fields shifted by their delays.
TEST_P(GasFamilyTest, PacedMeasurementStoresAlignedGas) {
    const int type = GetParam();
    Cfg.MIDTID = 0.2;
    Cfg.CODELAY = 0.4;   // 2 samples
    Cfg.HCDELAY = 0.6;   // 3
    Cfg.CO2DELAY = 0.2;  // 1
    Cfg.O2DELAY = 0;
    Cfg.NODELAY = 0.4;
    Cfg.LADELAY = 0.8;   // 4
    ASSERT_TRUE(Connect(type));
    sim::GasServeSetLoad(serve, 0);
    ASSERT_TRUE(GasStart());
    ASSERT_TRUE(PollUntil([&] { return LiveMatchesLastSent(sim::GasServeSent(serve), FieldsOf(type)); }, 3000));
    if (!StartTimedMeasurement()) SetRunState(GasStart() ? kGasTimed : kDiagTimed);
    ASSERT_EQ(Meas.RunState, kGasTimed);
    const int first = RunBuf.RunCount;
    std::vector<SampleRecord> unaligned;  // each sample as stored, before later ones rewrote it
    const auto start = std::chrono::steady_clock::now();
    PollUntil([&] {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sim::GasServeSetLoad(serve, t / 4);
        while (first + static_cast<int>(unaligned.size()) < RunBuf.RunCount)
            unaligned.push_back(RunBuf.RunSamples[first + unaligned.size()]);
        return unaligned.size() >= 14;
    }, 8000);
    ASSERT_GE(unaligned.size(), 10u);
    SetRunState(kNotMeasuring);

    struct Gas { int16_t SampleRecord::*I16; uint16_t SampleRecord::*U16; int delay; double GasSent::*Sent; double scale; uint8_t bit; };
    const Gas gases[] = {
        {&SampleRecord::CO, nullptr, 2, &GasSent::CO, 1000, sim::kSentCO},
        {&SampleRecord::HC, nullptr, 3, &GasSent::HC, 1, sim::kSentHC},
        {&SampleRecord::CO2, nullptr, 1, &GasSent::CO2, 100, sim::kSentCO2},
        {&SampleRecord::O2, nullptr, 0, &GasSent::O2, 1000, sim::kSentO2},
        {&SampleRecord::Lambda, nullptr, 4, &GasSent::Lambda, 1000, sim::kSentLambda},
        {nullptr, &SampleRecord::NO, 2, &GasSent::NO, 1, sim::kSentNO},
        {nullptr, &SampleRecord::Opacity, 0, &GasSent::Opacity, 100, sim::kSentOpacity},
    };
    const auto sent = sim::GasServeSent(serve);
    const int n = static_cast<int>(unaligned.size());
    for (const Gas& g : gases) {
        if (!(FieldsOf(type) & g.bit)) continue;
        auto value = [&](const SampleRecord& r) { return g.I16 ? int(r.*g.I16) : int(r.*g.U16); };
        std::set<int> carried;
        for (const GasSent& s : sent)
            if (s.Fields & g.bit) carried.insert(static_cast<int>(g.scale * (s.*g.Sent)));
        std::set<int> distinct;
        for (int i = 0; i < n; ++i) {
            // Every sample took a value the analyser sent ...
            EXPECT_TRUE(carried.count(value(unaligned[i]))) << int(g.bit) << " sample " << i;
            distinct.insert(value(unaligned[i]));
            // ... and now holds the one that arrived its delay later.
            const SampleRecord& stored = RunBuf.RunSamples[first + i];
            if (i + g.delay < n) EXPECT_EQ(value(stored), value(unaligned[i + g.delay])) << int(g.bit) << " at " << i;
            else EXPECT_EQ(value(stored), value(unaligned[i])) << int(g.bit) << " at " << i;
        }
        EXPECT_GT(distinct.size(), 3u) << int(g.bit);  // the ramp made the shift visible
    }
}

}  // namespace
