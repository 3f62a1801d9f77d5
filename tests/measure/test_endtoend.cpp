// The whole road of a power run: the simulated rolling road on a pseudo-terminal, the driver of
// each controller generation (BOXTYPE 2..7) reading its frames through the port table, the run
// engine deciding by itself when the run starts and ends. The simulator's ground truth per frame
// is the reference.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "app/demo.h"
#include "core/runinfo.h"
#include "devices/diag/diagdriver.h"
#include "devices/gas/gasdriver.h"
#include "devices/rollerbox/boxdriver.h"
#include "core/live.h"
#include "measure/physics.h"
#include "devices/rollerbox/ver30x.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "serial/ports.h"
#include "sim/sim.h"
#include "ui/fixture.h"

namespace {

constexpr int kPort = 7;

// Bytes of a measurement frame by BOXTYPE.
int FrameBytes(uint8_t type) { return type == 7 ? 70 : type == 6 ? 44 : 39; }

bool (*realRead)() = nullptr;
int decodedFrames = 0;
int frameBytes = 70;
// Every frame the driver takes off the line counts, also one that gives no sample (the first).
// The simulator is pumped by the test, so nothing arrives during the read.
bool CountingRead() {
    const int before = BytesWaiting(kPort);
    bool ok = realRead();
    if (before >= frameBytes && BytesWaiting(kPort) <= before - frameBytes) ++decodedFrames;
    return ok;
}

class EndToEnd : public ScreenTest, public ::testing::WithParamInterface<uint8_t> {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Road(false);
    }
    // The rolling road and the program as at start; numberFrames: the simulator names each
    // frame in AD2, so that samples are traced to their frames also when frames are lost.
    void Road(bool numberFrames) {
        InitCatalogue();
        LoadWorkingScales();
        ResetRunInfo();
        ResetLiveValues();
        ResetPorts();
        ResetRollerBox();
        ResetGas();
        ResetDiagnosis();
        ResetMeasureState();
        decodedFrames = 0;
        frameBytes = FrameBytes(GetParam());

        sim::ControllerParams p;
        p.Model.Profile.Repeat = false;
        p.Preamble = Cfg.BOXPREAMBLE;
        p.BoxType = GetParam();
        p.NumberFrames = numberFrames;
        sim = sim::SimCreate(p);
        std::string path;
        ASSERT_TRUE(sim::SimOpenPty(sim, path)) << path;

        // The installation as the simulator's calibration needs it.
        Cfg.BOXTYPE = GetParam();
        Cfg.TRIVPORT = kPort;
        Cfg.COM[kPort] = path;
        MatchSimulatorCalibration(p);
        Cfg.VCUTOFF = 40;
        Cfg.MIDFREM = 0.2;
        Cfg.MIDTILBAGE = 0.5;
        Cfg.MIDTID = 0.5;
        CurrentRunInfo.Rpm100 = static_cast<uint16_t>(p.Model.Engine.Rpm100);

        clk::SetManual(1'700'000'000'000);
        StartRollerBox();
        QuantiseAveragingTimes();
        // The box reports already (a run before started it); out of a measurement every frame
        // asks for the next one.
        BoxStartSampling(Cfg.MIDFREM);
        realRead = RollerBox.Driver.ReadSample;
        RollerBox.Driver.ReadSample = CountingRead;
    }
    void TearDown() override {
        ResetPorts();
        sim::SimDestroy(sim);
        ScreenTest::TearDown();
    }

    // Model time and the program's clock advance together in 5 ms steps; each step the
    // simulator writes what fell due and the program polls its devices once.
    void Drive(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / 0.005); ++i) {
            modelS += 0.005;
            clk::Advance(5);
            size_t before = sentFrames;
            sim::SimPump(sim, modelS);
            if (onFrames) onFrames(sim::SimTruth(sim, sentFrames));
            sentFrames += sim::SimTruth(sim, sentFrames).size();
            // A pseudo-terminal hands the bytes over asynchronously: wait for a new frame.
            for (int k = 0; sentFrames > before && BytesWaiting(kPort) < FrameBytes(GetParam()) && k < 200; ++k)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            int before_count = RunBuf.RunCount;
            uint8_t stateBefore = Meas.RunState;
            PollMeasurementDevices();
            if (Meas.RunState != stateBefore) states.push_back(Meas.RunState);
            if (RunBuf.RunCount > before_count) {
                frameOf.resize(RunBuf.RunCount, -1);
                frameOf[RunBuf.RunCount - 1] = decodedFrames;
            }
        }
    }

    sim::Simulator* sim = nullptr;
    std::function<void(const std::vector<sim::Truth>&)> onFrames;  // the frames each step brings
    double modelS = 0;
    size_t sentFrames = 0;
    std::vector<uint8_t> states;
    std::vector<int> frameOf;  // run-buffer index -> number of the frame it came from (1-based)
};

}  // namespace

TEST_P(EndToEnd, PullAndCoastDownBecomeAPowerRunWithTheModelsPower) {
    Drive(250);  // idle, full-throttle pull to 150 km/h, run-down with the clutch out to 30 km/h
    std::vector<sim::Truth> truth = sim::SimTruth(sim);
    ASSERT_GT(truth.size(), 300u);
    for (const sim::Truth& t : truth) ASSERT_TRUE(t.Sent);

    // The run started by itself once and ended by itself.
    ASSERT_EQ(states, (std::vector<uint8_t>{kPowerRun, kNotMeasuring}));
    EXPECT_EQ(RunBuf.MarkerCount, 1);
    ASSERT_GT(RunBuf.RunCount, 200);
    EXPECT_TRUE(IsMarker(RunBuf.RunSamples[0]));
    // The averaging time of the pull as the controller can do it: 0.2 s, 196.6 ms on the KTR600.
    EXPECT_EQ(MarkerHeader(RunBuf.RunSamples[0]).AccelMs, GetParam() <= 5 ? 197 : 200);
    EXPECT_EQ(MarkerHeader(RunBuf.RunSamples[0]).Rpm100, 3200);

    // Wheel power of every sample above 60 km/h against the frame's true mean wheel power. The
    // two frames at the throttle cut are left out: the true force jumps inside the first, and
    // the inertia force of both takes the speed of the period before. The cut lies in the first
    // frame near the top speed whose mean force falls clearly below its predecessor's (from frame
    // to frame the pull's force changes by a few newtons).
    double topKmh = 0;
    for (const sim::Truth& t : truth) topKmh = std::max(topKmh, t.SpeedKmh);
    int cutFrame = 0;  // numbered from 1, as frameOf
    for (size_t k = 1; k < truth.size() && cutFrame == 0; ++k)
        if (truth[k - 1].SpeedKmh > topKmh - 5 && truth[k].WheelForceN < truth[k - 1].WheelForceN - 20)
            cutFrame = static_cast<int>(k) + 1;
    ASSERT_GT(cutFrame, 0);
    auto atTheCut = [&](int f) { return f == cutFrame || f == cutFrame + 1; };
    int compared = 0, rundown = 0, atCut = 0;
    double worst = 0;
    for (int i = 1; i < RunBuf.RunCount; ++i) {
        const SampleRecord& r = RunBuf.RunSamples[i];
        ASSERT_FALSE(IsMarker(r));
        const int f = frameOf[i];
        ASSERT_GE(f, 3);
        const sim::Truth& t = truth[static_cast<size_t>(f - 1)];
        ASSERT_NEAR(r.Speed / 100.0, t.SpeedKmh, 0.1) << "sample " << i << " is not frame " << f;
        if (r.Speed <= 6000) continue;
        if (atTheCut(f)) {
            ++atCut;
            continue;
        }
        double kw = CurvePowerKw(r.Speed, r.Force, 1);
        double err = std::fabs(kw - t.WheelPowerKw) / std::fabs(t.WheelPowerKw);
        worst = std::max(worst, err);
        // Early in the run-down 1 % of its 300 N is 3 N: as much as the inertia force of two
        // 0.2 s frames differs from the mean acceleration, with the force stored in whole newtons.
        EXPECT_TRUE(err < 0.01 || std::fabs(r.Force - t.WheelForceN) <= 4)
            << "sample " << i << " at " << t.SpeedKmh << " km/h: " << kw << " kW, model " << t.WheelPowerKw << " kW";
        ++compared;
        rundown += r.Force < 0;
    }
    EXPECT_EQ(atCut, 2);
    EXPECT_GT(compared, 150);
    EXPECT_GT(rundown, 50);
    RecordProperty("worst_wheel_power_error", std::to_string(worst));

    // Engine power of the run-down samples against the model's power at the clutch, taken from
    // the pull at the same speed. The operator declutches for the run-down, so its force is the
    // losses behind the clutch, which act the same during the pull. What the method cannot see is
    // the force the wheels and driveline take to speed up during the pull and give back during the
    // run-down: their share of the mass the engine accelerates, 20 of 1633 kg, about 1.2 %.
    // Compared where the pull and the run-down overlap: from the pull's first usable power-run
    // sample (the run-down below it, down to its end at 95 % of VCUTOFF, has nothing to pair with
    // and gets no engine force) up to the pull's last sample before the cut frame. The run-down's
    // first samples above that speed can pair only with the cut frame, whose mean force is partly
    // run-down; they are left out, and so are the samples of the two frames at the cut.
    std::vector<std::pair<double, double>> pullEngine;  // km/h -> kW at the clutch
    for (int f = 1; f < cutFrame; ++f) {
        const sim::Truth& t = truth[static_cast<size_t>(f - 1)];
        if (t.WheelForceN > 0 && t.SpeedKmh > 30 && (pullEngine.empty() || t.SpeedKmh > pullEngine.back().first))
            pullEngine.push_back({t.SpeedKmh, t.EnginePowerKw});
    }
    ASSERT_GT(pullEngine.size(), 50u);
    auto at = [](const std::vector<std::pair<double, double>>& c, double kmh) {
        for (size_t k = 1; k < c.size(); ++k)
            if (c[k].first >= kmh) {
                double q = (kmh - c[k - 1].first) / (c[k].first - c[k - 1].first);
                return c[k - 1].second + q * (c[k].second - c[k - 1].second);
            }
        return c.back().second;
    };
    double firstPull = 0, cleanTop = 0;  // 0.01 km/h; records 0 and 1 never pair
    for (int i = 2; i < RunBuf.RunCount; ++i) {
        const SampleRecord& r = RunBuf.RunSamples[i];
        if (r.Force <= 0 || frameOf[i] >= cutFrame) continue;
        if (firstPull == 0) firstPull = r.Speed;
        cleanTop = std::max(cleanTop, static_cast<double>(r.Speed));
    }
    int engineCompared = 0, engineAtCut = 0, unpaired = 0;
    double worstEngine = 0, lowKmh = 1e9, highKmh = 0;
    for (int i = 1; i < RunBuf.RunCount; ++i) {
        const SampleRecord& r = RunBuf.RunSamples[i];
        if (r.Force >= 0) continue;
        const double fe = RunBuf.RunDerived[i][kEngineForce];
        if (r.Speed < firstPull) {
            EXPECT_EQ(fe, 0) << "run-down sample " << i << " below the pull";
            ++unpaired;
            continue;
        }
        if (r.Speed >= cleanTop || atTheCut(frameOf[i])) {
            EXPECT_GT(r.Speed / 100.0, topKmh - 1) << "run-down sample " << i << " is not at the cut";
            ++engineAtCut;
            continue;
        }
        ASSERT_NE(fe, 0) << "run-down sample " << i;
        const double v = r.Speed / 100.0;
        const double kw = CurvePowerKw(r.Speed, fe, 1), model = at(pullEngine, v);
        const double err = std::fabs(kw - model) / model;
        worstEngine = std::max(worstEngine, err);
        lowKmh = std::min(lowKmh, v);
        highKmh = std::max(highKmh, v);
        EXPECT_LT(err, 0.02) << "run-down sample " << i << " at " << v << " km/h: " << kw << " kW, model "
                             << model << " kW";
        ++engineCompared;
    }
    EXPECT_LE(engineAtCut, 6);  // a handful, all within 1 km/h of the top
    EXPECT_GT(unpaired, 0);
    EXPECT_GT(engineCompared, 300);
    RecordProperty("worst_engine_power_error", std::to_string(worstEngine));
    std::printf("wheel power: %d samples, worst %.4f; engine power: %d samples from %.1f to %.1f km/h, "
                "worst %.4f against the model's power at the clutch (%d at the cut, %d below the pull)\n",
                compared, worst, engineCompared, lowKmh, highKmh, worstEngine, engineAtCut, unpaired);
}

// A noisy line in the pull and the run-down: frames cut in half (each refused, and the next one
// read behind its half), or silences of two seconds, at speeds from 60 to 120 km/h on the way up
// and down. Rows at 40 km/h or more whose wheel power is more than 5 % off the simulator's are
// counted against the same run on a clean line: the faults may cost samples, never add false
// ones. Frames where the true force steps (the throttle cut) are counted apart: their mean is no
// measure of any method.
TEST_P(EndToEnd, LostFramesAddNoRowBeyondFivePercentOfTheWheelPower) {
    struct Fault {
        const char* name;
        sim::Fault fault;
        int arg;
        std::vector<double> upKmh, downKmh;  // where it strikes
    } faults[] = {
        {"clean line", sim::Fault::BadCheck, 0, {}, {}},
        {"six cut frames", sim::Fault::ShortFrame, 0, {60, 90, 120}, {120, 90, 60}},
        {"two silences of 2 s", sim::Fault::Silence, 2000, {80}, {100}},
    };
    int cleanBad = -1;
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        ResetPorts();  // a new road for each line
        sim::SimDestroy(sim);
        modelS = 0;
        sentFrames = 0;
        Road(true);
        size_t nextUp = 0, nextDown = 0;
        double lastKmh = 0;
        int struck = 0;
        onFrames = [&](const std::vector<sim::Truth>& fresh) {
            for (const sim::Truth& t : fresh) {
                const bool up = t.SpeedKmh > lastKmh;
                lastKmh = t.SpeedKmh;
                if (up && nextUp < f.upKmh.size() && t.SpeedKmh >= f.upKmh[nextUp]) {
                    ++nextUp;
                } else if (!up && nextUp == f.upKmh.size() && nextDown < f.downKmh.size() &&
                           t.SpeedKmh <= f.downKmh[nextDown]) {
                    ++nextDown;
                } else {
                    continue;
                }
                sim::SimInject(sim, f.fault, f.arg);
                ++struck;
            }
        };
        Drive(250);
        onFrames = nullptr;
        EXPECT_EQ(struck, static_cast<int>(f.upKmh.size() + f.downKmh.size()));
        const std::vector<sim::Truth> truth = sim::SimTruth(sim);
        int rows = 0, bad = 0, atSteps = 0;
        double worst = 0, worstKw = 0, worstTrue = 0, worstKmh = 0;
        for (int i = 0; i < RunBuf.RunCount; ++i) {
            const SampleRecord& r = RunBuf.RunSamples[i];
            if (IsMarker(r) || r.Speed < 4000) continue;
            const uint32_t k = r.AD[1];
            ASSERT_TRUE(k >= 2 && k <= truth.size());
            const sim::Truth& t = truth[k - 1];
            EXPECT_TRUE(t.Sent) << "a row from a frame never sent";
            auto steps = [&](uint32_t j) {
                const double before = truth[j - 2].WheelForceN;
                return std::fabs(truth[j - 1].WheelForceN - before) > std::max(20.0, 0.05 * std::fabs(before));
            };
            if (steps(k) || steps(k - 1)) {
                ++atSteps;
                continue;
            }
            ++rows;
            const double kw = CurvePowerKw(r.Speed, r.Force, 1);
            const double err = std::fabs(kw - t.WheelPowerKw) / std::fabs(t.WheelPowerKw);
            if (err > 0.05) ++bad;
            if (err > worst) {
                worst = err;
                worstKw = kw;
                worstTrue = t.WheelPowerKw;
                worstKmh = t.SpeedKmh;
            }
        }
        EXPECT_GT(rows, 150);
        if (cleanBad < 0) cleanBad = bad;
        EXPECT_LE(bad, cleanBad) << "rows beyond 5 % of the true wheel power";
        std::printf("BOXTYPE %d, %s: %d rows at 40 km/h or more (%d more at a step of the true force), %d beyond "
                    "5 %%; worst %.1f kW where the truth is %.1f kW (%.0f km/h)\n",
                    GetParam(), f.name, rows, atSteps, bad, worstKw, worstTrue, worstKmh);
    }
}

INSTANTIATE_TEST_SUITE_P(BoxTypes, EndToEnd, ::testing::Values(2, 3, 4, 5, 6, 7),
                         [](const ::testing::TestParamInfo<uint8_t>& i) { return "BOXTYPE" + std::to_string(i.param); });
