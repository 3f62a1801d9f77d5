#include <string>

#include "graph/redraw.h"
#include "graph/results.h"
#include "graph_fixture.h"
#include "platform/clock.h"

namespace {

class Results : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        ::Results = ResultsState{};
        View.PlotSlot[1].Y = 3;  // Hk over Km/t
        View.CurrentX = 2;
    }
    // A section of its own date and time, noted with a vehicle and a correction.
    static void Section(uint16_t minute, uint16_t rpm100, const char* make, uint8_t method, double k) {
        SectionHeader h;
        h.Rpm100 = rpm100;
        h.Date = PackDate(2013, 3, 7);
        h.Time = PackTime(14, minute);
        if (make) {
            RunInfo info = CurrentRunInfo;
            info.Make = make;
            info.Model = "Golf";
            info.Method = method;
            info.CorrectionFactor = k;
            NoteSectionRun(h, RunBuf.RunCount, info);
        }
        ASSERT_TRUE(StoreSample(MakeMarker(h)));
    }
    // Two runs: A at 3000 rpm/100 km/h, 1000 N from 60 to 120 km/h; B at 2000 rpm/100 km/h with
    // its force peaking at 100 km/h (2000 N) and its torque at 80 km/h (2500 N).
    static void TwoRuns() {
        Section(5, 3000, "VW", kMethodSae, 1.011);
        for (int kmh = 60; kmh <= 120; kmh += 10) Store(Rec(kmh, 1000));
        Section(20, 2000, nullptr, 0, 1);
        Store(Rec(80, 2500));
        Store(Rec(100, 2000));
        Store(Rec(110, 1000));
    }
    static std::string Grid() { return DumpText(); }
};

TEST_F(Results, EachRunHasItsOwnMaximaWhereTheyAreReachedItsColourAndItsVehicle) {
    TwoRuns();
    std::vector<RunResult> runs = CollectResults();
    ASSERT_EQ(runs.size(), 2u);
    const RunResult& a = runs[0];
    const RunResult& b = runs[1];
    // P = v F: 120 km/h and 1000 N are 33.33 kW, 45.28 Hk of 736.2 W.
    EXPECT_NEAR(a.WheelHk, 120 / 3.6 * 1000 / 736.2, 1e-6);
    EXPECT_NEAR(a.WheelKw, 120 / 3.6, 1e-6);
    EXPECT_EQ(a.WheelKmt, 120);
    EXPECT_EQ(a.WheelRpm, 3600);
    EXPECT_NEAR(a.TorqueNm, 1000 * 265.258 / 3000, 1e-9);  // the same at every speed: the first
    EXPECT_EQ(a.TorqueRpm, 1800);
    EXPECT_EQ(a.EngineHk, 0);  // no run-down
    EXPECT_NEAR(b.WheelHk, 100 / 3.6 * 2000 / 736.2, 1e-6);
    EXPECT_EQ(b.WheelRpm, 2000);  // the run's own engine speed at 100 km/h
    EXPECT_NEAR(b.TorqueNm, 2500 * 265.258 / 2000, 1e-9);
    EXPECT_EQ(b.TorqueRpm, 1600);
    EXPECT_EQ(a.ColourIndex, 1);
    EXPECT_EQ(b.ColourIndex, 2);

    const std::vector<std::string> la = ResultLines(a), lb = ResultLines(b);
    ASSERT_EQ(la.size(), static_cast<size_t>(kResultLines));
    EXPECT_EQ(la[0], std::string(kLegendMark) + " VW Golf 7-3-13 14:05");
    EXPECT_EQ(la[1], std::string(" Hjuleffekt  "_w) + " 45.3 Hk  33.3 kW ved 120.0 Km/t  3600 rpm");
    EXPECT_EQ(la[2], std::string(" Motoreffekt   ingen udrulning"_w));
    EXPECT_EQ(la[3], std::string(" Moment      "_w) + " 88.4 Nm ved  1800 rpm");
    EXPECT_EQ(la[4].substr(0, 20), " SAE J1349  K=1.011 ");
    EXPECT_EQ(lb[0], std::string(kLegendMark) + " Ukendt bil 7-3-13 14:20");
    EXPECT_EQ(lb[4], " Ukendt metode");

    // The print correction scales the figures as it scales the curves.
    View.PrintCorrection = 1.1;
    EXPECT_NEAR(CollectResults()[0].WheelHk, 1.1 * a.WheelHk, 1e-6);
    View.PrintCorrection = 1.0;

    Curves.ShownSection = 2;  // one run shown alone: the box names only that one
    runs = CollectResults();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].ColourIndex, 2);
}

TEST_F(Results, TwoRunsStartedInTheSameMinuteKeepTheirOwnVehicles) {
    Section(5, 3000, "VW", kMethodSae, 1.011);
    Store(Rec(60, 1000));
    Section(5, 3000, "Opel", kMethodDin, 1.02);  // a marker has no seconds
    Store(Rec(60, 1000));
    const std::vector<RunResult> runs = CollectResults();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Info.Make, "VW");
    EXPECT_EQ(runs[1].Info.Make, "Opel");
    EXPECT_EQ(runs[1].Info.Method, kMethodDin);
}

TEST_F(Results, F6BoxAndTheLegendAreTextCellsThatFollowTheRun) {
    clk::SetManual(100000);
    GraphRedrawPlots();
    TwoRuns();
    DrawAll();
    ResultsStep();
    // Two runs: the legend names both, the box is not there until F6.
    const std::string legend = GridRow(Scr.TextRows - 1);
    EXPECT_NE(legend.find("VW Golf 7-3-13 14:05"), std::string::npos) << legend;
    EXPECT_NE(legend.find("Ukendt bil 7-3-13 14:20"), std::string::npos) << legend;
    EXPECT_EQ(Grid().find("Resultater"), std::string::npos);

    ToggleResults();
    GraphRedrawPlots();
    DrawAll();
    ResultsStep();
    std::string g = Grid();
    EXPECT_NE(g.find("Resultater"), std::string::npos) << g;
    EXPECT_NE(g.find(" 45.3 Hk  33.3 kW ved 120.0 Km/t"), std::string::npos) << g;
    EXPECT_NE(g.find("SAE J1349  K=1.011"), std::string::npos) << g;
    EXPECT_NE(g.find("Ukendt metode"), std::string::npos) << g;
    // The legend mark of run B is drawn in B's curve colour.
    int row = 0;
    for (int r = 1; r <= Scr.TextRows; ++r)
        if (GridRow(r).find("Ukendt bil") != std::string::npos && GridRow(r).find("Hk") == std::string::npos &&
            r != Scr.TextRows - 1)
            row = r;
    ASSERT_GT(row, 0);
    const int col = static_cast<int>(GridRow(row).find(kLegendMark));
    bool coloured = false;
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    for (int y = CellY(row - 1); y < CellY(row); ++y)
        for (int x = CellX(col); x < CellX(col + 2); ++x) coloured |= gfx::GetPixel(x, y) == Cfg.KURVEFARVE[2];
    EXPECT_TRUE(coloured);

    // A measurement runs: a stronger record shows within half a second, not before.
    Meas.RunState = kPowerRun;
    Store(Rec(115, 2400));
    DrawAll();
    ResultsStep();
    EXPECT_EQ(Grid().find(" 104.1 Hk"), std::string::npos);
    clk::Advance(600);
    ResultsStep();
    EXPECT_NE(Grid().find("104.1 Hk"), std::string::npos) << Grid();
    Meas.RunState = kNotMeasuring;

    ToggleResults();
    GraphRedrawPlots();
    DrawAll();
    ResultsStep();
    EXPECT_EQ(Grid().find("Resultater"), std::string::npos);
    EXPECT_EQ(::Results.BoxRows, 0);
}

}  // namespace
