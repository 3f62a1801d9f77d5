#include <string>

#include "graph/redraw.h"
#include "graph_fixture.h"

namespace {

class Curve : public GraphTest {
protected:
    // One plot of Km/t (0..100) over Meter (0..2000).
    void SpeedOverDistance() {
        View.PlotSlot[1].Y = 13;
        Cat.YScale[13].ScaleIdx = 1;
        View.CurrentX = 6;
        Cat.XScale[6].ScaleIdx = 3;
        GraphRedrawPlots();
    }
    // A section: a marker, then a level line at `kmh` from 200 m to 1800 m.
    void LevelSection(double kmh) {
        Marker();
        for (int d = 200; d <= 1800; d += 200) Store(Rec(kmh, 0, 0.5, d));
    }
};

TEST_F(Curve, EachSectionTakesTheNextColourAndNineWrapToTheFirst) {
    Cfg.KURVEFARVE[9] = 0x123456;  // by default colour 9 repeats colour 1
    SpeedOverDistance();
    for (int k = 1; k <= 9; ++k) LevelSection(10.0 * k);
    DrawAll();
    for (int k = 1; k <= 9; ++k) {
        const int colour = k == 9 ? 1 : k;
        EXPECT_EQ(At(1, 1000, 10.0 * k), Cfg.KURVEFARVE[colour]) << "section " << k;
    }
}

TEST_F(Curve, ASelectedSectionIsDrawnAloneAndItsBoundsAreFound) {
    SpeedOverDistance();
    for (int k = 1; k <= 5; ++k) LevelSection(15.0 * k);
    Curves.ShownSection = 3;
    GraphRedrawPlots();
    DrawAll();
    for (int k = 1; k <= 5; ++k) {
        const bool drawn = k == 3;
        EXPECT_EQ(At(1, 1000, 15.0 * k) == Cfg.KURVEFARVE[3], drawn) << "section " << k;
    }
    // Each section is a marker and nine records: the third marker is record 20, the fourth 30.
    EXPECT_EQ(Curves.SectionFirst, 20);
    EXPECT_EQ(Curves.SectionEnd, 30);
}

TEST_F(Curve, FirstTwoPointsAfterARestartOrTimeResetStartNewLines) {
    Cfg.TIMERESET = true;
    View.PlotSlot[1].Y = 13;
    Cat.YScale[13].ScaleIdx = 1;
    View.CurrentX = 1;
    Cat.XScale[1].ScaleIdx = 9;  // 0..120 s
    GraphRedrawPlots();
    Marker();
    for (int i = 0; i < 3; ++i) Store(Rec(20, 0, 10));  // t = 10, 20, 30 at 20 km/h
    Marker();
    for (int i = 0; i < 3; ++i) Store(Rec(80, 0, 10));  // t again 10, 20, 30 at 80 km/h
    DrawAll();
    const gfx::Rgb c1 = Cfg.KURVEFARVE[1], c2 = Cfg.KURVEFARVE[2];
    EXPECT_FALSE(Near(1, 15, 20, c1));  // 10 s -> 20 s: both points start lines
    EXPECT_TRUE(Near(1, 25, 20, c1));   // 20 s -> 30 s joined
    EXPECT_FALSE(Near(1, 20, 50, c2));  // nothing from the end of the first section
    EXPECT_FALSE(Near(1, 15, 80, c2));
    EXPECT_TRUE(Near(1, 25, 80, c2));
}

TEST_F(Curve, HkNmDrawsTwoCurvesWithTheirOwnMaximaAndLabels) {
    View.PlotSlot[1].Y = 27;  // Hk-Nm, -60..150
    View.CurrentX = 2;        // Km/t, 40..200
    GraphRedrawPlots();
    Marker(3000);
    for (int kmh = 60; kmh <= 120; kmh += 5) Store(Rec(kmh, 1000));
    DrawAll();
    const PlotSlotRec& s = View.PlotSlot[1];
    EXPECT_NEAR(s.MaxY, 12000 / 265032.0 * 1000, 1e-9);  // hk at 120 km/h
    EXPECT_EQ(s.AtMaxX, 120);
    EXPECT_NEAR(s.MaxY2, 1000 * 265.258 / 3000, 1e-9);  // Nm, the same at every speed
    EXPECT_EQ(s.AtMaxX2, 60);
    EXPECT_TRUE(Near(1, 90, 9000 / 265032.0 * 1000, Cfg.KURVEFARVE[1]));
    EXPECT_TRUE(Near(1, 90, 88.42, Cfg.KURVEFARVE[1]));

    WriteMaximumLabels();
    EXPECT_EQ(Curves.Labels[1][0], " 45Hk/120Km/t");
    EXPECT_EQ(Curves.Labels[1][1], " 88Nm/ 60Km/t");
    EXPECT_EQ(s.MaxY, 0);  // written once
    const int written = Curves.LabelCount;
    WriteMaximumLabels();
    EXPECT_EQ(Curves.LabelCount, written);
}

TEST_F(Curve, MaximumLabelsWaitForTheEndOfTheMeasurement) {
    View.PlotSlot[1].Y = 3;  // Hk
    View.CurrentX = 2;
    GraphRedrawPlots();
    Marker(3000);
    for (int kmh = 60; kmh <= 100; kmh += 10) Store(Rec(kmh, 1000));
    Meas.RunState = kPowerRun;
    DrawStep();
    EXPECT_EQ(Curves.DrawIndex, RunBuf.RunCount - 1);  // the newest record is only marked
    EXPECT_EQ(Curves.LabelCount, 0);
    Meas.RunState = kNotMeasuring;
    DrawStep();
    EXPECT_EQ(Curves.DrawIndex, RunBuf.RunCount);
    EXPECT_EQ(Curves.Labels[1][0], " 38Hk/100Km/t");  // 1000 N at 100 km/h: 37.73 hk
}

TEST_F(Curve, TheLiveMarkerGoesWhenTheRecordIsDrawn) {
    SpeedOverDistance();
    Marker();
    for (int d = 200; d <= 1000; d += 200) Store(Rec(50, 0, 0.5, d));
    Meas.RunState = kBoxTimed;
    while (Curves.DrawIndex < RunBuf.RunCount - 1) DrawPendingPoints();
    const int s = std::max(3, Scr.AxisFontSize / 3);
    const PlotRectRec& r = Plots.PlotRect[1];
    const int mx = r.x1 + XToPixelOf(1, 1000), my = r.y1 + YToPixelOf(1, 50);
    auto pixel = [&] {
        gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
        return gfx::GetPixel(mx, my - s);
    };
    const gfx::Rgb before = pixel();
    DrawMarkers();
    EXPECT_NE(pixel(), before);
    DrawMarkers();  // the same newest record: nothing toggles
    EXPECT_NE(pixel(), before);
    Store(Rec(50, 0, 0.5, 1200));
    DrawPendingPoints();
    EXPECT_EQ(pixel(), before);
}

TEST_F(Curve, GasPointsComeFromTheRecordTheirDelayEarlier) {
    View.PlotSlot[1].Y = 5;  // HC ppm, 0..500
    View.CurrentX = 6;
    Cat.XScale[6].ScaleIdx = 3;
    GraphRedrawPlots();
    Meas.GasDelay[kGasHC] = 2;
    Marker();
    for (int i = 1; i <= 6; ++i) {
        SampleRecord r = Rec(50, 0, 0.5, 200 * i);
        r.HC = static_cast<int16_t>(50 * i);
        Store(r);
    }
    DrawAll();
    // The newest record (index 6) draws the HC and the place of record 4.
    EXPECT_EQ(View.PlotSlot[1].MaxY, 200);
    EXPECT_EQ(View.PlotSlot[1].AtMaxX, 800);
    // The segment between the points of records 3 and 4 (drawn by records 5 and 6).
    EXPECT_TRUE(Near(1, 700, 175, Cfg.KURVEFARVE[1]));
    EXPECT_FALSE(Near(1, 1100, 275, Cfg.KURVEFARVE[1], 2));
}

TEST_F(Curve, TheTimeAxisMovesOnByHalfSpansWhileARunGoes) {
    View.CurrentX = 1;
    Cat.XScale[1].ScaleIdx = 9;  // 0..120 s
    Curves.ElapsedTime = 125;
    EXPECT_FALSE(AdvanceTimeAxis());  // no measurement running
    Meas.RunState = kBoxTimed;
    EXPECT_TRUE(AdvanceTimeAxis());
    EXPECT_EQ(Cat.XScale[1].ScaleMin[9], 60);
    EXPECT_EQ(Cat.XScale[1].ScaleMax[9], 180);
    EXPECT_FALSE(AdvanceTimeAxis());
    Curves.ElapsedTime = 400;  // several half spans at once
    EXPECT_TRUE(AdvanceTimeAxis());
    EXPECT_EQ(Cat.XScale[1].ScaleMax[9], 420);
}

}  // namespace
