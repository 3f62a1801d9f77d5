// The Ver30x driver against the simulated rolling road: first its decoder over the simulator's
// frames in model time, then the whole driver over a pseudo-terminal in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <thread>
#include <vector>

#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/brake.h"
#include "devices/rollerbox/ver30x.h"
#include "devices/rollerbox/ver30x_frame.h"
#include "core/live.h"
#include "rollerbox/box_fixture.h"
#include "rollerbox/sim_fixture.h"
#include "serial/ports.h"
#include "sim/sim.h"
#include "ui/fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(Ver30xAgainstModel, DecodedValuesFollowTheModelThroughARun) {
    ResetSettings();
    sim::ControllerParams p = MatchedSimulator();
    sim::Controller c;
    sim::ControllerInit(c, p);
    const uint8_t start[] = {0x02, 'A', 0x26, 0x26, 0x03};
    sim::ControllerReceive(c, start, sizeof start);
    sim::ControllerAdvance(c, 90);
    ASSERT_EQ(c.Out.size(), c.History.size() * 70);

    ver30x::FrameMemory mem;
    LiveValues live;
    BoxCanBlock can;
    double distance = 0, maxForceError = 0;
    int pulling = 0, coasting = 0;
    const auto& h = c.History;
    for (size_t i = 0; i + 1 < h.size(); ++i) {
        ver30x::DecodeFrame(c.Out.data() + 70 * i, mem, 0.5000192, distance, live, can);
        const sim::Truth& t = h[i];
        if (i < 2 || t.SpeedKmh < 20) continue;
        EXPECT_NEAR(live.LiveSpeed / 100, t.SpeedKmh, 0.1) << t.TimeS;
        // Where the throttle jumps, the period's mean and the inertia term (the acceleration
        // seen half a period late) part; elsewhere the force follows within the load cell's
        // resolution and that lag.
        const bool steady = std::abs(t.WheelForceN - h[i - 1].WheelForceN) < 60 &&
                            std::abs(h[i + 1].WheelForceN - t.WheelForceN) < 60;
        if (!steady) continue;
        maxForceError = std::max(maxForceError, std::abs(live.LiveForce - t.WheelForceN));
        EXPECT_NEAR(live.LiveForce, t.WheelForceN, 25) << t.TimeS;
        EXPECT_NEAR(live.LiveTemp2, 850, 1);
        EXPECT_NEAR(live.LiveTemp1, 920, 1);
        if (t.WheelForceN > 1000) {
            ++pulling;
            EXPECT_NEAR(live.LiveBoxLambda, 0.87, 0.005);
            EXPECT_NEAR(can.CanLambda, 0.87, 0.005);
            EXPECT_NEAR(live.LivePressure, 1000, 1);
        }
        if (t.WheelForceN < -100) {
            ++coasting;
            EXPECT_GT(live.LiveBoxO2, 15);  // fuel cut: the probe sees air
        }
    }
    EXPECT_GT(pulling, 30);
    EXPECT_GT(coasting, 30);
    // Every pulse after the first frame with a count (its own pulses only set the start) is
    // counted once.
    auto count = [&](size_t i) {
        const uint8_t* f = c.Out.data() + 70 * i + 17;
        return f[0] | (f[1] << 8) | (f[2] << 16) | (uint32_t(f[3]) << 24);
    };
    size_t firstCounted = 0;
    while (count(firstCounted) == 0) ++firstCounted;
    EXPECT_NEAR(distance, (count(h.size() - 2) - count(firstCounted)) * p.Model.Rig.Travel1, 1e-6);
    RecordProperty("max_force_error_n", std::to_string(maxForceError));
}

TEST(Ver30xAgainstModel, TemperatureCurveInput) {
    ResetSettings();
    sim::ControllerParams p = MatchedSimulator();
    Cfg.TEMPGAIN = 1000;
    sim::Controller c;
    sim::ControllerInit(c, p);
    const uint8_t start[] = {0x02, 'A', 0x26, 0x26, 0x03};
    sim::ControllerReceive(c, start, sizeof start);
    sim::ControllerAdvance(c, 0.6);
    ASSERT_EQ(c.Out.size(), 70u);
    ver30x::FrameMemory mem;
    LiveValues live;
    BoxCanBlock can;
    double distance = 0;
    ver30x::DecodeFrame(c.Out.data(), mem, 0.5, distance, live, can);
    EXPECT_NEAR(live.LiveTemp2, 850, 1);
    EXPECT_NEAR(live.LiveTemp1, 920, 1);
}

class Ver30xSimTest : public SimBoxTest {
protected:
    struct Decoded {
        double atS;
        double speedKmh;
        sim::Truth truth;  // the frame the simulator sent last
    };
    // Polls the driver like the main loop does, for `seconds` of real time.
    std::vector<Decoded> Poll(double seconds, const std::function<void(double)>& each = nullptr) {
        std::vector<Decoded> out;
        const auto t0 = Clock::now();
        for (;;) {
            const double at = std::chrono::duration<double>(Clock::now() - t0).count();
            if (at > seconds) break;
            if (each) each(at);
            if (BoxReadSample()) {
                std::vector<sim::Truth> h = sim::SimTruth(s);
                while (!h.empty() && !h.back().Sent) h.pop_back();
                out.push_back({at, Live.LiveSpeed / 100, h.empty() ? sim::Truth{} : h.back()});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return out;
    }
    static std::string Messages() { return MessageRow(0) + MessageRow(1); }
};

TEST_F(Ver30xSimTest, FramesEveryHalfSecondFollowTheModelAndTheBrakeReachesIt) {
    StartBox(20);  // in the pull
    std::string id;
    BoxDescribe(id);
    EXPECT_EQ(id, "TRIVEX SIM Ver3.07");
    EXPECT_EQ(sim::SimIdentifications(s), 2);
    EXPECT_TRUE(sim::SimSetup(s).Received);
    EXPECT_EQ(sim::SimSetup(s).K, 4);

    ASSERT_TRUE(BoxStartSampling(0.5));
    bool braked = false;
    const auto got = Poll(3.3, [&](double at) {
        if (at > 1.2 && !braked) {
            SetBrakeConstSpeed(50);
            braked = true;
        }
    });
    EXPECT_EQ(sim::SimPeriodWord(s), 9766);
    ASSERT_GE(got.size(), 5u);
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].atS - got[i - 1].atS, 0.5, 0.3) << i;
        EXPECT_EQ(got[i].truth.Frame, got[i - 1].truth.Frame + 1);
        // The box times the pulses between the last edges before each frame, up to one pulse
        // gap earlier than the frame period that the model averages over; while the brake pulls
        // the speed down that gap is worth the speed lost in it.
        const double v = got[i].truth.SpeedKmh, perS = (v - got[i - 1].truth.SpeedKmh) / 0.5;
        const double gapS = v > 1 ? MatchedSimulator().Model.Rig.Travel1 / (v / 3.6) : 0;
        EXPECT_NEAR(got[i].speedKmh, v, 0.1 + std::fabs(perS) * gapS) << i;
    }
    EXPECT_NEAR((got.back().atS - got.front().atS) / (got.size() - 1), 0.5, 0.05);
    const sim::BrakeSetting b = sim::SimBrake(s);
    EXPECT_EQ(b.Demand.Kind, sim::BrakeKind::ConstSpeed);
    EXPECT_NEAR(b.Demand.Value, 50, 0.06);
    EXPECT_GT(got.back().truth.BrakeForceN, 500);  // the brake is holding the car back

    EXPECT_TRUE(BoxStopSampling());
    EXPECT_EQ(sim::SimPeriodWord(s), 0);
    EXPECT_TRUE(Poll(0.7).empty());
}

TEST_F(Ver30xSimTest, IdentificationWhileTheBoxStreamsIsTheTextAloneAndTheFramesGoOn) {
    StartBox(20);
    ASSERT_TRUE(BoxStartSampling(0.0256));  // the fastest period: a frame in every 26 ms
    Poll(0.3);
    std::string id;
    BoxDescribe(id);
    EXPECT_EQ(id, "TRIVEX SIM Ver3.07");
    EXPECT_FALSE(Poll(0.5).empty()) << "the frames go on after the question";
    EXPECT_EQ(sim::SimPeriodWord(s), 500);
}

TEST_F(Ver30xSimTest, LineFaultsAreReportedAndDecodingResumes) {
    StartBox(20);
    ASSERT_TRUE(BoxStartSampling(0.1));
    ASSERT_GE(Poll(0.35).size(), 2u);
    struct Case {
        sim::Fault fault;
        int arg;
        const char* message;  // null: the bytes decide which refusal it is
    } cases[] = {{sim::Fault::BadCheck, 0, "checksumfejl "},
                 {sim::Fault::WrongMark, 0, "Trivex Format error "},
                 {sim::Fault::ShortFrame, 0, nullptr},
                 {sim::Fault::Garbage, 10, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        ClearMessageArea();
        sim::SimInject(s, c.fault, c.arg);
        // The refused frame and the one after it (no acceleration measured across the gap) are
        // no samples: the rest of the window leaves room for two on a loaded machine.
        const auto got = Poll(0.8);
        const std::string said = Messages();
        if (c.message) EXPECT_NE(said.find(c.message), std::string::npos) << said;
        else EXPECT_TRUE(said.find("checksumfejl ") != std::string::npos || said.find("Format error") != std::string::npos) << said;
        ASSERT_GE(got.size(), 2u);
        EXPECT_NEAR(got.back().speedKmh, got.back().truth.SpeedKmh, 0.1);
    }

    sim::SimInject(s, sim::Fault::Silence, 700);
    auto got = Poll(1.0);
    ASSERT_GE(got.size(), 2u);
    EXPECT_GT(got[0].atS, 0.6);
    // An interval of seven periods is no measurement: the frame after it gives no sample, and
    // the first sample is measured over one period again.
    for (const auto& g : got) EXPECT_NEAR(g.speedKmh, g.truth.SpeedKmh, 0.1);

    sim::SimInject(s, sim::Fault::CounterRestart);
    got = Poll(0.45);
    ASSERT_GE(got.size(), 2u);
    for (const auto& g : got) EXPECT_NEAR(g.speedKmh, g.truth.SpeedKmh, 0.1);  // no false speed from the restart
}

}  // namespace
