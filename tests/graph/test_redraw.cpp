#include "graph/redraw.h"
#include "graph_fixture.h"

namespace {

using Redraw = GraphTest;

TEST_F(Redraw, EverySlotGetsItsPlotAndReferenceLines) {
    View.PlotSlot[1].Y = 3;   // Hk
    View.PlotSlot[2].Y = 10;  // Lambda, 0.7..1.1
    View.PlotSlot[3].Y = 29;  // AFR, 10..16
    View.CurrentX = 2;        // Km/t, 40..200
    WriteAt(1, 5, "help text");
    GraphRedrawPlots();
    EXPECT_TRUE(View.GraphMode);
    EXPECT_EQ(Plots.PlotCount, 3);
    EXPECT_EQ(Row(5), "");  // the screen that was up is gone, text and all
    EXPECT_EQ(Plots.PlotRect[3].y1, Scr.MessageTop / 2 + 1);
    for (double y : {1.03, 0.97}) EXPECT_EQ(At(2, 120, y), Cfg.GRIDFARVE) << y;
    for (double y : {15.141, 14.259}) EXPECT_EQ(At(3, 120, y), Cfg.GRIDFARVE) << y;
    EXPECT_EQ(At(2, 125, 1.015), 0u);
    EXPECT_EQ(Plots.CurveColourIndex, 1);  // curves after the lines are in colour 1
}

TEST_F(Redraw, EngineMaximaStartPowerAndTorqueAtZero) {
    View.PlotSlot[1].Y = 3;   // Hk scale 3: -60..150
    View.PlotSlot[2].Y = 13;  // Km/t 0..100 keeps its range
    View.MaxEngineView = true;
    GraphRedrawPlots();
    const int bottom = Plots.PlotRect[1].y2 - Plots.PlotRect[1].y1;
    EXPECT_EQ(YToPixelOf(1, 0), bottom);
    EXPECT_EQ(YToPixelOf(1, 210), 1);
    EXPECT_EQ(YToPixelOf(2, 0), Plots.PlotRect[2].y2 - Plots.PlotRect[2].y1);
    View.MaxEngineView = false;
    GraphRedrawPlots();
    EXPECT_NEAR(YToPixelOf(1, -60), bottom, 1);  // the origin is truncated, the value rounded
}

TEST_F(Redraw, AnXAxisWithoutRangeKeepsTheScreenThatIsUp) {
    View.PlotSlot[1].Y = 3;
    View.CurrentX = 2;
    WriteAt(1, 5, "help text");
    ChannelDef& xs = Cat.XScale[View.CurrentX];
    xs.ScaleMax[xs.ScaleIdx] = xs.ScaleMin[xs.ScaleIdx];
    GraphRedrawPlots();
    EXPECT_EQ(Row(5).substr(0, 9), "help text");
    EXPECT_EQ(MessageRow(0), "X-akse fejl ");
}

}  // namespace
