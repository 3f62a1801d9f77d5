// The whole road of a power run: the simulated rolling road on a pseudo-terminal, the Ver30x
// driver reading its frames through the port table, the run engine deciding by itself when the
// run starts and ends. The simulator's ground truth per frame is the reference.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <thread>
#include <vector>

#include "core/catalogue.h"
#include "core/runinfo.h"
#include "devices/diag/diagdriver.h"
#include "devices/gas/gasdriver.h"
#include "devices/rollerbox/boxdriver.h"
#include "measure/live.h"
#include "measure/physics.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "serial/ports.h"
#include "sim/sim.h"
#include "ui/fixture.h"

namespace {

bool (*realRead)() = nullptr;
int decodedFrames = 0;
bool CountingRead() {
    bool ok = realRead();
    decodedFrames += ok;
    return ok;
}

constexpr int kPort = 7;

class EndToEnd : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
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

        sim::ControllerParams p;
        p.Model.Profile.Repeat = false;
        p.Preamble = Cfg.BOXPREAMBLE;
        sim = sim::SimCreate(p);
        std::string path;
        ASSERT_TRUE(sim::SimOpenPty(sim, path)) << path;

        // The installation as the simulator's calibration needs it.
        Cfg.BOXTYPE = kBoxTypeVer30x;
        Cfg.TRIVPORT = kPort;
        Cfg.COM[kPort] = path;
        Cfg.VEJECELLEGAIN1 = p.Inputs.LoadGain1;
        Cfg.VEJECELLEOFFSET1 = p.Inputs.LoadOffset1;
        Cfg.VEJECELLEGAIN2 = p.Inputs.LoadGain2;
        Cfg.VEJECELLEOFFSET2 = p.Inputs.LoadOffset2;
        Cfg.INERTIMASSE1 = p.Model.Rig.Mass1;
        Cfg.INERTIMASSE2 = p.Model.Rig.Mass2;
        Cfg.TRIGAFSTAND1 = p.Model.Rig.Travel1;
        Cfg.TRIGAFSTAND2 = p.Model.Rig.Travel2;
        Cfg.MOMENTOFFS = p.Model.Rig.FrictionN;  // the rollers' own bearing friction
        Cfg.VCUTOFF = 40;
        Cfg.MIDFREM = 0.2;
        Cfg.MIDTILBAGE = 0.5;
        Cfg.MIDTID = 0.5;
        CurrentRunInfo.Rpm100 = static_cast<uint16_t>(p.Model.Engine.Rpm100);

        clk::SetManual(1'700'000'000'000);
        StartRollerBox();
        QuantiseAveragingTimes();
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
            sentFrames += sim::SimTruth(sim, sentFrames).size();
            // A pseudo-terminal hands the bytes over asynchronously: wait for a new frame.
            for (int k = 0; sentFrames > before && BytesWaiting(kPort) < 70 && k < 200; ++k)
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
    double modelS = 0;
    size_t sentFrames = 0;
    std::vector<uint8_t> states;
    std::vector<int> frameOf;  // run-buffer index -> number of the frame it came from (1-based)
};

}  // namespace

TEST_F(EndToEnd, PullAndCoastDownBecomeAPowerRunWithTheModelsPower) {
    Drive(160);  // idle, full-throttle pull to 150 km/h, coast down to 15 km/h
    std::vector<sim::Truth> truth = sim::SimTruth(sim);
    ASSERT_GT(truth.size(), 300u);
    for (const sim::Truth& t : truth) ASSERT_TRUE(t.Sent);

    // The run started by itself once and ended by itself.
    ASSERT_EQ(states, (std::vector<uint8_t>{kPowerRun, kNotMeasuring}));
    EXPECT_EQ(RunBuf.MarkerCount, 1);
    ASSERT_GT(RunBuf.RunCount, 200);
    EXPECT_TRUE(IsMarker(RunBuf.RunSamples[0]));
    EXPECT_EQ(MarkerHeader(RunBuf.RunSamples[0]).AccelMs, 200);
    EXPECT_EQ(MarkerHeader(RunBuf.RunSamples[0]).Rpm100, 3200);

    // Wheel power of every sample above 60 km/h against the frame's true mean wheel power. The
    // two frames at the throttle cut are left out: the true force jumps inside the first, and
    // the inertia force of both takes the speed of the period before.
    auto sign = [&](int f) { return truth[static_cast<size_t>(f - 1)].WheelForceN > 0; };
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
        if (sign(f) != sign(f - 1) || sign(f - 1) != sign(f - 2)) {
            ++atCut;
            continue;
        }
        double kw = CurvePowerKw(r.Speed, r.Force, 1);
        double err = std::fabs(kw - t.WheelPowerKw) / std::fabs(t.WheelPowerKw);
        worst = std::max(worst, err);
        EXPECT_LT(err, 0.01) << "sample " << i << " at " << t.SpeedKmh << " km/h: " << kw
                             << " kW, model " << t.WheelPowerKw << " kW";
        ++compared;
        rundown += r.Force < 0;
    }
    EXPECT_EQ(atCut, 2);
    EXPECT_GT(compared, 150);
    EXPECT_GT(rundown, 50);
    RecordProperty("worst_wheel_power_error", std::to_string(worst));

    // Engine power of the run-down samples: the pull's true wheel force at the same speed plus
    // the magnitude of the frame's true run-down force is what the method measures. Beside it,
    // how far that method lands from the model's own engine power (engine drag and driveline
    // efficiency of the model decide that, not the program).
    std::vector<std::pair<double, double>> pullForce, pullEngine;  // km/h -> N, kW
    for (const sim::Truth& t : truth)
        if (t.WheelForceN > 0 && t.SpeedKmh > 30 && (pullForce.empty() || t.SpeedKmh > pullForce.back().first)) {
            pullForce.push_back({t.SpeedKmh, t.WheelForceN});
            pullEngine.push_back({t.SpeedKmh, t.EnginePowerKw});
        }
    auto at = [](const std::vector<std::pair<double, double>>& c, double kmh) {
        for (size_t k = 1; k < c.size(); ++k)
            if (c[k].first >= kmh) {
                double q = (kmh - c[k - 1].first) / (c[k].first - c[k - 1].first);
                return c[k - 1].second + q * (c[k].second - c[k - 1].second);
            }
        return c.back().second;
    };
    int engineCompared = 0;
    double worstEngine = 0, worstModel = 0;
    for (int i = 1; i < RunBuf.RunCount; ++i) {
        const SampleRecord& r = RunBuf.RunSamples[i];
        const double fe = RunBuf.RunDerived[i][kEngineForce];
        const sim::Truth& t = truth[static_cast<size_t>(frameOf[i] - 1)];
        if (r.Force >= 0 || r.Speed <= 6000 || t.WheelForceN >= 0 || r.Speed >= pullForce.back().first * 100) continue;
        ASSERT_NE(fe, 0) << "run-down sample " << i;
        double kw = CurvePowerKw(r.Speed, fe, 1);
        double v = r.Speed / 100.0;
        double method = v / 3.6 * (at(pullForce, v) - t.WheelForceN) / 1000;
        double err = std::fabs(kw - method) / method;
        worstEngine = std::max(worstEngine, err);
        EXPECT_LT(err, 0.02) << "run-down sample " << i << " at " << v << " km/h: " << kw << " kW, true "
                             << method << " kW";
        worstModel = std::max(worstModel, std::fabs(kw - at(pullEngine, v)) / at(pullEngine, v));
        ++engineCompared;
    }
    EXPECT_GT(engineCompared, 50);
    RecordProperty("worst_engine_power_error", std::to_string(worstEngine));
    RecordProperty("worst_engine_power_vs_model_engine", std::to_string(worstModel));
    std::printf("wheel power: %d samples, worst %.4f; engine power: %d samples, worst %.4f against the "
                "run-down truth, %.4f against the model's engine power\n",
                compared, worst, engineCompared, worstEngine, worstModel);
}
