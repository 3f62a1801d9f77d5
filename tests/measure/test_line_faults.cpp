// Faults on the controller's line, one row each, against the whole road: the simulated
// controller on a pseudo-terminal with its own thread and the real clock, the driver of its
// generation and the port table, a timed measurement storing its samples. The simulator numbers its frames in
// the analogue word no generation uses (AD2), so every stored sample names the frame it came
// from: each must be a frame that was sent, measured one period after a frame before it, with the
// speed, the force and the wheel power the simulator had then. The port is a link, as
// /dev/serial/by-id names an adapter, so that an unplugged controller can come back on another
// pseudo-terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/demo.h"
#include "base/message.h"
#include "core/catalogue.h"
#include "core/live.h"
#include "devices/rollerbox/boxdriver.h"
#include "measure/physics.h"
#include "measure/reset.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "serial/ports.h"
#include "sim/sim.h"
#include "ui/fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPort = 5;
constexpr double kPeriodS = 0.25;

enum class Act { SimFault, Unplug };

struct FaultRow {
    const char* name;
    Act act;
    sim::Fault fault;  // Act::SimFault
    int arg;           // its argument; Act::Unplug: seconds off the line
    bool powerCycled;  // Act::Unplug: the controller was off meanwhile
    std::vector<std::string> said;  // each must have been told; "a|b": either
    double faultS;     // how long the fault lasts, from its start
};

const FaultRow kRows[] = {
    {"GarbageInAFrame", Act::SimFault, sim::Fault::GarbageInFrame, 10, false, {"checksumfejl "}, 0.5},
    {"TruncatedFrame", Act::SimFault, sim::Fault::ShortFrame, 0, false, {"checksumfejl |Trivex Format error "}, 0.5},
    {"BadCheckByte", Act::SimFault, sim::Fault::BadCheck, 0, false, {"checksumfejl "}, 0.5},
    // Twelve periods: past the three after which the silence is told and the five after which
    // the box is asked again, as 15 s are at the usual second.
    {"Silence", Act::SimFault, sim::Fault::Silence, 3000, false, {"Trivex Timeout:"}, 3},
    {"Unplugged3s", Act::Unplug, {}, 3, false, {" fejl:", "Trivexport OK. "}, 3},
    {"Unplugged3sControllerRestarted", Act::Unplug, {}, 3, true, {" fejl:", "Trivexport OK. "}, 3},
    {"Unplugged15s", Act::Unplug, {}, 15, false, {" fejl:", "Trivexport OK. "}, 15},
    {"Unplugged15sControllerRestarted", Act::Unplug, {}, 15, true, {" fejl:", "Trivexport OK. "}, 15},
    {"Flood", Act::SimFault, sim::Fault::Flood, 3000, false, {"checksumfejl |Trivex Format error "}, 3},
    // What a long flood brings now and then: its counts are no roller's, it is refused.
    {"NoiseThatPassesTheCheck", Act::SimFault, sim::Fault::CheckedNoise, 0, false, {"checksumfejl "}, 0.5},
    {"CounterRestart", Act::SimFault, sim::Fault::CounterRestart, 0, false, {}, 0.5},
    // The car accelerates hard: a frame refused (cut in half, the next one read behind its half)
    // and frames never sent must leave no false force behind.
    {"RefusedFrameMidPull", Act::SimFault, sim::Fault::ShortFrame, 0, false, {"checksumfejl |Trivex Format error "}, 0.5},
    {"TwoSecondSilenceMidPull", Act::SimFault, sim::Fault::Silence, 2000, false, {"Trivex Timeout:"}, 2},
};

// Each row on the newest controller; on the earlier generations the rows whose path differs
// there (counts per period, the DOS boxes' repeat request, their own setup after a power cycle).
struct Case {
    FaultRow row;
    uint8_t boxType;
};

std::vector<Case> Cases() {
    std::vector<Case> out;
    for (const FaultRow& r : kRows) out.push_back({r, 7});
    for (uint8_t type : {2, 3, 5, 6})
        for (const FaultRow& r : kRows) {
            const std::string name = r.name;
            const bool runningTotals = type >= 5;
            if (name == "BadCheckByte" || name == "Silence" || name == "Unplugged3sControllerRestarted" ||
                name == "RefusedFrameMidPull" || name == "TwoSecondSilenceMidPull" ||
                (runningTotals && (name == "NoiseThatPassesTheCheck" || name == "CounterRestart")))
                out.push_back({r, type});
        }
    return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << "BOXTYPE " << int(c.boxType) << " " << c.row.name; }

// Everything told to the operator, also what has scrolled out of the message lines.
std::string Told;
void Telling(std::string_view s) {
    Told += s;
    MessageLine(s);
}

bool ToldAny(const std::string& alternatives) {
    size_t from = 0;
    for (;;) {
        const size_t bar = alternatives.find('|', from);
        if (Told.find(alternatives.substr(from, bar - from)) != std::string::npos) return true;
        if (bar == std::string::npos) return false;
        from = bar + 1;
    }
}

class LineFaultTable : public ScreenTest, public ::testing::WithParamInterface<Case> {
protected:
    sim::Simulator* s = nullptr;
    std::filesystem::path dir, link;

    void SetUp() override {
        ScreenTest::SetUp();
        InitCatalogue();
        LoadWorkingScales();
        ResetMeasurement();
        Told.clear();
        msg::SetSink(Telling);

        sim::ControllerParams p;
        p.Preamble = Cfg.BOXPREAMBLE;
        p.NumberFrames = true;
        p.BoxType = GetParam().boxType;
        p.Model.Profile.IdleS = 1;
        MatchSimulatorCalibration(p);
        s = sim::SimCreate(p);
        std::string path;
        ASSERT_TRUE(sim::SimOpenPty(s, path)) << path;
        sim::SimPump(s, 20);  // in the pull: the speed changes from frame to frame
        ASSERT_TRUE(sim::SimStart(s));

        const char* tmp = std::getenv("TEST_TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/line-faults-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        link = dir / "controller";
        std::filesystem::create_symlink(path, link);

        Cfg.COM[kPort] = link.string();
        Cfg.TRIVPORT = kPort;
        Cfg.BOXTYPE = GetParam().boxType;
        Cfg.VCUTOFF = 0;  // one timed measurement throughout
        Cfg.MIDTID = kPeriodS;
        StartRollerBox();
        ASSERT_TRUE(PortIsOpen(kPort));
        ASSERT_TRUE(StartTimedMeasurement());
    }
    void TearDown() override {
        msg::SetSink(MessageLine);
        ResetPorts();
        sim::SimDestroy(s);
        std::error_code e;
        std::filesystem::remove_all(dir, e);
        ScreenTest::TearDown();
    }

    // The main loop's device polling for `seconds`, or until `done` says so.
    template <typename Done>
    void Run(double seconds, Done done) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end && !done()) {
            PollMeasurementDevices();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Run(double seconds) {
        Run(seconds, [] { return false; });
    }
    static uint32_t FrameOf(const SampleRecord& r) { return r.AD[1]; }
    std::vector<uint32_t> StoredFrames() const {
        std::vector<uint32_t> out;
        for (int i = 0; i < RunBuf.RunCount; ++i)
            if (!IsMarker(RunBuf.RunSamples[i])) out.push_back(FrameOf(RunBuf.RunSamples[i]));
        return out;
    }
    int StoredAfter(uint32_t frame) const {
        int n = 0;
        for (uint32_t f : StoredFrames()) n += f > frame;
        return n;
    }
};

TEST_P(LineFaultTable, IsReportedTheRunResumesAndEveryStoredSampleIsAFrameSent) {
    const FaultRow& row = GetParam().row;
    // Under load a frame read late is a gap, and two frames after it give no sample.
    Run(4, [&] { return StoredFrames().size() >= 6; });
    ASSERT_GE(StoredFrames().size(), 4u) << Told;
    const size_t sentBefore = sim::SimTruth(s).size();

    if (row.act == Act::SimFault) {
        sim::SimInject(s, row.fault, row.arg);
        Run(row.faultS);
    } else {
        sim::SimUnplug(s);
        std::filesystem::remove(link);
        Run(row.arg);
        std::string path;
        ASSERT_TRUE(sim::SimReplug(s, row.powerCycled, path)) << path;
        std::filesystem::create_symlink(path, link);
    }
    const uint32_t faultEnd = static_cast<uint32_t>(sim::SimTruth(s).size());
    // The port table tries a lost device every 10 s; then a few periods to measure again.
    Run(row.act == Act::Unplug ? 14 : 6, [&] { return StoredAfter(faultEnd) >= 4; });

    for (const std::string& text : row.said) EXPECT_TRUE(ToldAny(text)) << text << "\n" << Told;
    if (row.said.empty()) {
        EXPECT_EQ(Told.find("checksumfejl"), std::string::npos) << Told;
        EXPECT_EQ(Told.find("error"), std::string::npos) << Told;
    }
    EXPECT_GE(StoredAfter(faultEnd), 4) << "the run did not resume\n" << Told;
    if (row.powerCycled && GetParam().boxType != 2)  // DOS 1 takes no setup
        EXPECT_TRUE(sim::SimSetup(s).Received) << "the controller was not set up again";

    const std::vector<sim::Truth> truth = sim::SimTruth(s);
    ASSERT_GT(truth.size(), sentBefore);
    std::set<uint32_t> seen;
    int traced = 0;
    for (int i = 0; i < RunBuf.RunCount; ++i) {
        const SampleRecord& r = RunBuf.RunSamples[i];
        if (IsMarker(r)) continue;
        const uint32_t k = FrameOf(r);
        SCOPED_TRACE("sample " + std::to_string(i) + " from frame " + std::to_string(k));
        ASSERT_TRUE(k >= 1 && k <= truth.size()) << "no such frame was sent";
        const sim::Truth& t = truth[k - 1];
        EXPECT_EQ(t.Frame, k);
        EXPECT_TRUE(t.Sent) << "stored from a frame that never left the controller";
        EXPECT_TRUE(seen.insert(k).second) << "stored twice";
        EXPECT_FALSE(t.Restarted) << "stored from the frame of a counter restart";
        // The first frame after a silence of more than two periods gives no sample.
        bool before = false;
        for (uint32_t j = k - 1; j >= 1 && j + 3 > k; --j) before = before || truth[j - 1].Sent;
        EXPECT_TRUE(before) << "stored from the first frame after a gap";
        // The box times the pulses up to the last edge before the frame: a few milliseconds of
        // the pull's acceleration. Measured over two periods (the frame between refused), the
        // speed is their mean.
        double low = t.SpeedKmh, high = t.SpeedKmh;
        if (!seen.contains(k - 1))
            for (uint32_t j = k - 1; j >= 1 && j + 2 > k; --j) {
                low = std::min(low, truth[j - 1].SpeedKmh);
                high = std::max(high, truth[j - 1].SpeedKmh);
            }
        EXPECT_GE(r.Speed / 100.0, low - 0.3);
        EXPECT_LE(r.Speed / 100.0, high + 0.3);
        // The force, and so the wheel power, is the simulator's over the same frames: the load
        // cell and the inertia force of an acceleration measured over the true time. 5 % of the
        // pull's force, or 20 N (whole newtons, and the acceleration of the frames differs from
        // their mean by a few newtons).
        double fLow = t.WheelForceN, fHigh = t.WheelForceN, kwLow = t.WheelPowerKw, kwHigh = t.WheelPowerKw;
        if (!seen.contains(k - 1))
            for (uint32_t j = k - 1; j >= 1 && j + 2 > k; --j) {
                fLow = std::min(fLow, truth[j - 1].WheelForceN);
                fHigh = std::max(fHigh, truth[j - 1].WheelForceN);
                kwLow = std::min(kwLow, truth[j - 1].WheelPowerKw);
                kwHigh = std::max(kwHigh, truth[j - 1].WheelPowerKw);
            }
        // The controller's second frame has no measured speed before it: its sample carries no
        // inertia force, as a stream's first sample always has (the recorded runs hold it). Where
        // the true force steps inside a frame (the throttle cut at the top of the pull), that
        // frame's mean and the next frame's inertia force, taken from the speed of the period
        // before, are no measure of the method.
        auto steps = [&](uint32_t j) {
            if (j < 2 || j > truth.size()) return false;
            const double before = truth[j - 2].WheelForceN;
            return std::fabs(truth[j - 1].WheelForceN - before) > std::max(20.0, 0.05 * std::fabs(before));
        };
        if (k == 2 || steps(k) || steps(k - 1)) {
            ++traced;
            continue;
        }
        const double fSlack = std::max(20.0, 0.05 * fHigh);
        EXPECT_GE(r.Force, fLow - fSlack) << "true force " << t.WheelForceN << " N";
        EXPECT_LE(r.Force, fHigh + fSlack) << "true force " << t.WheelForceN << " N";
        const double kw = CurvePowerKw(r.Speed, r.Force, 1), kwSlack = std::max(0.5, 0.05 * kwHigh);
        EXPECT_GE(kw, kwLow - kwSlack) << "true wheel power " << t.WheelPowerKw << " kW";
        EXPECT_LE(kw, kwHigh + kwSlack) << "true wheel power " << t.WheelPowerKw << " kW";
        ++traced;
    }
    RecordProperty("samples_traced", traced);
}

INSTANTIATE_TEST_SUITE_P(Generations, LineFaultTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "BOXTYPE" + std::to_string(info.param.boxType) + "_" + info.param.row.name;
                         });

}  // namespace
