// A 1024x768 screen with the default catalogue, an empty run buffer and the graph state reset,
// and helpers that fill the run buffer the way a measurement would.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "core/catalogue.h"
#include "core/runinfo.h"
#include "graph/curves.h"
#include "graph/plot.h"
#include "graph/readout.h"
#include "core/live.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "ui/fixture.h"

class GraphTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        InitCatalogue();
        LoadWorkingScales();
        ResetRunInfo();
        ResetMeasureState();
        ResetLiveValues();
        ResetPlots();
        ResetCurves();
        ResetReadout();
        InstallReadout();
    }

    static void Marker(uint16_t rpm100 = 3000) {
        SectionHeader h;
        h.Rpm100 = rpm100;
        ASSERT_TRUE(StoreSample(MakeMarker(h)));
    }
    // speed in km/h, force in N, interval in s.
    static SampleRecord Rec(double kmh, double force = 0, double intervalS = 0.5, int32_t distance = 0) {
        SampleRecord r;
        r.Speed = static_cast<int16_t>(kmh * 100);
        r.Force = static_cast<int16_t>(force);
        r.Interval = static_cast<int32_t>(intervalS * 1000000);
        r.Distance = distance;
        return r;
    }
    static void Store(const SampleRecord& r) { ASSERT_TRUE(StoreSample(r)); }
    static void DrawAll() {
        while (Curves.DrawIndex < RunBuf.RunCount) DrawPendingPoints();
    }

    // Absolute pixel of a value pair in plot p.
    static gfx::Rgb At(int p, double x, double y) {
        gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
        return gfx::GetPixel(Plots.PlotRect[p].x1 + XToPixelOf(p, x), Plots.PlotRect[p].y1 + YToPixelOf(p, y));
    }
    // Whether colour c lies within `r` pixels of the point.
    static bool Near(int p, double x, double y, gfx::Rgb c, int r = 1) {
        gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
        int cx = Plots.PlotRect[p].x1 + XToPixelOf(p, x), cy = Plots.PlotRect[p].y1 + YToPixelOf(p, y);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (gfx::GetPixel(cx + dx, cy + dy) == c) return true;
        return false;
    }
    static std::vector<gfx::Rgb> Snapshot() {
        return std::vector<gfx::Rgb>(gfx::Pixels(), gfx::Pixels() + gfx::Width() * gfx::Height());
    }
};
