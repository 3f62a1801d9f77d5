// The speedometer check against the simulated rolling road: the brake holds the rollers at each
// point's expected speed, the operator takes the points over, the table gives the deviations
// and L prints it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/print.h"
#include "app/speedo.h"
#include "core/live.h"
#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/brake.h"
#include "private_cups.h"
#include "rollerbox/sim_fixture.h"
#include <filesystem>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;
using keys::Key;
namespace fs = std::filesystem;

TEST(SpeedoTable, RatioTargetAndLines) {
    ResetSettings();
    ResetViewState();
    ResetLiveValues();
    ResetSpeedo();
    EXPECT_EQ(SpeedoLine(0), "1   80.0  -----  -----");
    EXPECT_EQ(SpeedoLine(1), "2  100.0  -----  -----");
    EXPECT_EQ(SpeedoLine(9), "10 -----  -----  -----");
    EXPECT_DOUBLE_EQ(SpeedRatio(), 0.94);

    Speedo.RollerAtPoint[0] = 76.0;
    EXPECT_EQ(SpeedoLine(0), "1   80.0   76.0    4.0");
    EXPECT_DOUBLE_EQ(SpeedRatio(), 0.95);
    Speedo.CurrentPoint = 1;
    SpeedoBrakeTarget();
    EXPECT_FALSE(View.BrakeChanged) << "only in constant-speed mode";
    SetBrakeConstSpeed(50);
    SpeedoBrakeTarget();
    EXPECT_DOUBLE_EQ(View.ConstSpeed, 95.0);
    // The current point shows the live roller speed only while the rollers turn.
    Live.LiveSpeed = 3000;
    Speedo.CurrentPoint = 0;
    EXPECT_EQ(SpeedoLine(0), "1   80.0   76.0    4.0");
    Live.LiveSpeed = 8123;
    EXPECT_EQ(SpeedoLine(0), "1   80.0   81.2    4.0");
}

class SpeedoSimTest : public SimBoxTest {
protected:
    void SetUp() override {
        SimBoxTest::SetUp();
        ResetSpeedo();
        ResetPrint();
    }
    void TearDown() override {
        Hooks.PollDevices = nullptr;
        SimBoxTest::TearDown();
    }

    // What the check does while the operator waits for the rollers to settle.
    struct Script {
        sim::Simulator* s = nullptr;
        bool print = false;
        Clock::time_point t0 = Clock::now(), settledSince{};
        int step = 0;
        std::vector<double> heldAt;  // the simulator's roller speed when each point was taken
        bool gaveUp = false;
    };
    static Script*& Active() {
        static Script* a = nullptr;
        return a;
    }

    static void Settle(Script& sc) {
        const std::vector<sim::Truth> h = sim::SimTruth(sc.s);
        if (h.size() < 2) return;
        const double target = View.ConstSpeed, v = h.back().SpeedKmh;
        const bool near = std::fabs(v - target) < 0.3 && std::fabs(h[h.size() - 2].SpeedKmh - target) < 0.3 &&
                          std::fabs(Live.LiveSpeed / 100 - target) < 0.3;
        if (!near) {
            sc.settledSince = {};
            return;
        }
        if (sc.settledSince == Clock::time_point{}) sc.settledSince = Clock::now();
        if (Clock::now() - sc.settledSince < std::chrono::milliseconds(1200)) return;
        sc.heldAt.push_back(v);
        sc.settledSince = {};
        Type(" ");  // take the point over
        ++sc.step;
    }

    static void Step() {
        BoxReadSample();
        Script& sc = *Active();
        if (!keys::QueueEmpty()) return;
        if (Clock::now() - sc.t0 > std::chrono::seconds(60) && !sc.gaveUp) {
            sc.gaveUp = true;
            Press(Key::Esc);
            return;
        }
        switch (sc.step) {
            case 0: case 2: Settle(sc); break;
            case 1:
                Press(Key::Down);  // point 2: the brake moves to its expected speed
                ++sc.step;
                break;
            case 3:
                if (sc.print) Type("l0\r");  // print, the first queue of the list
                Press(Key::Esc);
                ++sc.step;
                break;
            default: break;
        }
    }
};

TEST_F(SpeedoSimTest, TheBrakeHoldsEachPointsSpeedAndTheTakenPointsGiveTheDeviations) {
    PrivateCups cups;
    std::string why;
    Script sc;
    sc.print = cups.Start(why);
    const fs::path out = fs::path(testing::TempDir()) / "trivex_speedo" / "job.pdf";
    fs::remove(out);
    if (sc.print) ASSERT_TRUE(cups.AddQueue("Kontor", out.string()));
    else std::printf("printing not checked: %s\n", why.c_str());

    StartBox(20);  // in the pull
    if (HasFatalFailure()) return;
    sc.s = s;
    sim::SimSetThrottle(s, 1.0);
    ASSERT_TRUE(BoxStartSampling(0.5));
    SetBrakeConstSpeed(60);
    // Down and Up again: point 1, whose expected roller speed becomes the brake's target.
    Press(Key::Down);
    Press(Key::Up);
    Active() = &sc;
    Hooks.PollDevices = Step;
    sc.t0 = Clock::now();
    SpeedometerCheck();
    Hooks.PollDevices = nullptr;
    ASSERT_FALSE(sc.gaveUp) << "the rollers did not settle; step " << sc.step << ", target " << View.ConstSpeed
                            << ", speed " << Live.LiveSpeed / 100;
    ASSERT_EQ(sc.heldAt.size(), 2u);
    RecordProperty("held_kmh_point1", std::to_string(sc.heldAt[0]));
    RecordProperty("held_kmh_point2", std::to_string(sc.heldAt[1]));

    // Held at 0.94 x 80 km/h, then at the ratio the first point gave times 100 km/h.
    EXPECT_NEAR(sc.heldAt[0], 75.2, 0.3);
    const double ratio1 = Speedo.RollerAtPoint[0] / 80;
    EXPECT_NEAR(Speedo.RollerAtPoint[0], 75.2, 0.3);
    EXPECT_NEAR(sc.heldAt[1], ratio1 * 100, 0.3);
    EXPECT_NEAR(Speedo.RollerAtPoint[1], ratio1 * 100, 0.3);
    EXPECT_EQ(sim::SimBrake(s).Demand.Kind, sim::BrakeKind::ConstSpeed);
    EXPECT_NEAR(sim::SimBrake(s).Demand.Value, ratio1 * 100, 0.06);
    for (int i : {0, 1}) {
        const double dev = Speedo.SpeedoPoint[i] - Speedo.RollerAtPoint[i];
        EXPECT_NE(SpeedoLine(i).find(Num(dev, 5, 1)), std::string::npos) << SpeedoLine(i);
    }
    EXPECT_NEAR(Speedo.SpeedoPoint[0] - Speedo.RollerAtPoint[0], 4.8, 0.3);

    if (!sc.print) return;
    std::string pdf;
    for (int i = 0; i < 200 && pdf.empty(); ++i) {
        std::ifstream f(out, std::ios::binary);
        std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (b.size() > 8 && b.find("%%EOF", b.size() - 8) != std::string::npos) pdf = b;
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(pdf.empty()) << "L printed nothing";
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
}

}  // namespace
