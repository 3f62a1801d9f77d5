// The demo end to end, in one process: the simulated rolling road on its pseudo-terminal, the
// controller driver, the measurement run and the curves, driven as the main loop drives them
// (with the simulator's time running 20 times faster than the wall clock). The maximum label of
// the power plot after the first run must match the simulator's own wheel power within 1 %.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/demo.h"
#include "devices/rollerbox/boxdriver.h"
#include "graph/redraw.h"
#include "graph/results.h"
#include "measure/correction.h"
#include "graph_fixture.h"
#include "serial/ports.h"

namespace {

void PollDevices() {
    PollMeasurementDevices();
    ServicePorts();
}

class Demo : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        ResetPorts();
        ResetRollerBox();
        // Short, so that the demo folder in it stays within the 30 characters of a main folder.
        char tmpl[] = "/tmp/txd-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        DemoStop();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        ResetPorts();
        GraphTest::TearDown();
    }
    std::string home;
};

TEST_F(Demo, PowerRunIsDrawnAndItsMaximumLabelMatchesTheSimulator) {
    std::string err;
    DemoOptions o;
    o.TimeScale = 20;
    ASSERT_TRUE(DemoConfigure(err, o)) << err;
    EXPECT_EQ(View.HomeDir.rfind(home, 0), 0u) << View.HomeDir;  // the demo's own main folder
    LoadWorkingScales();
    Hooks.PollDevices = &PollDevices;
    StartRollerBox();
    QuantiseAveragingTimes();
    DemoStart();
    EXPECT_EQ(Meas.RunState, kBoxTimed);
    GraphRedrawPlots();

    bool sawPowerRun = false;
    const int64_t until = clk::NowMs() + 60000;
    while (clk::NowMs() < until && Curves.Labels[1][0].empty()) {
        KeyWaitingPolling();
        DrawStep();
        sawPowerRun |= Meas.RunState == kPowerRun;
        IdleWait();
    }
    ASSERT_TRUE(sawPowerRun);
    ASSERT_FALSE(Curves.Labels[1][0].empty()) << "no label within 60 s; frames " << DemoFrameCount();
    const std::string label = Curves.Labels[1][0];  // e.g. " 93Hk/148Km/t"
    ASSERT_NE(label.find("Hk/"), std::string::npos) << label;
    const double hk = std::stod(label);
    const double truth = DemoTruthMaxHk();
    EXPECT_NEAR(hk, truth, truth * 0.01) << label;
    EXPECT_NE(Curves.Labels[2][0].find("Nm/"), std::string::npos) << Curves.Labels[2][0];
    // The run was drawn as it came: a marker for the timed start and one for the power run.
    EXPECT_GE(RunBuf.MarkerCount, 2);
    EXPECT_GT(RunBuf.RunCount, 100);
}

// The results box after a pull and its run-down, with the factor by SAE J1349 at 990 mbar,
// 25 degC and 30 %: the wheel power it shows is the simulator's, corrected by that factor.
TEST_F(Demo, ResultsBoxShowsTheCorrectedMaximumAndTheStandard) {
    std::string err;
    DemoOptions o;
    o.TimeScale = 20;
    ASSERT_TRUE(DemoConfigure(err, o)) << err;
    LoadWorkingScales();
    Hooks.PollDevices = &PollDevices;
    StartRollerBox();
    QuantiseAveragingTimes();
    Type("3\r990\r25\r30\r\r");  // SAE J1349, and the computed factor kept
    CorrectionDialog();
    const double k = 1.18 * (990 / (990 - 31.69 * 0.30)) - 0.18;  // 31.69 mbar saturated at 25 degC
    ASSERT_NEAR(CurrentRunInfo.CorrectionFactor, k, 0.0015);
    DemoStart();
    GraphRedrawPlots();
    ToggleResults();
    const int64_t until = clk::NowMs() + 60000;
    while (clk::NowMs() < until && Curves.Labels[1][0].empty()) {
        KeyWaitingPolling();
        DrawStep();
        ResultsStep();
        IdleWait();
    }
    ASSERT_FALSE(Curves.Labels[1][0].empty()) << "no run within 60 s";
    GraphRedrawPlots();
    while (Curves.DrawIndex < RunBuf.RunCount - 1) DrawStep();
    ResultsStep();
    const std::string g = DumpText();
    double best = 0;
    for (size_t at = g.find("Hjuleffekt"); at != std::string::npos; at = g.find("Hjuleffekt", at + 1))
        best = std::max(best, std::stod(g.substr(at + 10)));
    const double truth = DemoTruthMaxHk();
    EXPECT_NEAR(best, truth * k, truth * k * 0.01) << g;
    std::printf("box %.1f Hk, simulator %.2f Hk, corrected %.2f Hk (%+.2f %%)\n", best, truth, truth * k,
                (best / (truth * k) - 1) * 100);
    EXPECT_NE(g.find("SAE J1349  K=" + Num(k, 5, 3)), std::string::npos) << g;
    EXPECT_NE(g.find("Motoreffekt"), std::string::npos);
    EXPECT_EQ(g.find("ingen udrulning"), g.rfind("ingen udrulning")) << "the power run has its engine power\n" << g;
}

}  // namespace
