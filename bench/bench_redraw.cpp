// A full redraw of the graph screen at 1920x1080: four plots (Hk, Nm, kW, Rpm over Km/t) of a
// run buffer filled to its 30000 records with ten power runs.
//   BM_FullRedraw:      axes, grids, labels and every curve segment into the framebuffer.
//   BM_AxesOnly:        the screen cleared, axes, grids and labels of the four plots.
//   BM_CurvesOnly:      the curve drawing alone (the axes are drawn once, outside the timing).
//   BM_CairoSegments:   the same segments, recorded from a redraw, stroked with cairo into an
//                       image surface of the same size: no antialiasing, width 1, one clipped
//                       polyline per unbroken line, as a caller of cairo would draw them.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/settings.h"
#include "core/catalogue.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "graph/curves.h"
#include "graph/plot.h"
#include "graph/readout.h"
#include "graph/redraw.h"
#include "core/live.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "platform/gfx.h"
#include "ui/screen.h"

namespace {

constexpr int kRuns = 10;

// Ten pulls from 30 to 180 km/h and their run-downs, each opened by a section marker.
void FillRunBuffer() {
    ResetRunBuffer();
    const int perRun = kRunCapacity / kRuns;
    for (int run = 0; run < kRuns; ++run) {
        SectionHeader h;
        h.Rpm100 = 3000;
        StoreSample(MakeMarker(h));
        const int pull = perRun * 2 / 3;
        for (int i = 1; i < perRun; ++i) {
            SampleRecord r;
            double kmh, force;
            if (i < pull) {
                kmh = 30 + 150.0 * i / pull;
                force = 2500 + 900 * std::sin(kmh / 40) - 6 * kmh + 40 * std::sin(i * 0.7);
            } else {
                kmh = 180 - 150.0 * (i - pull) / (perRun - pull);
                force = -300 - 2 * kmh + 20 * std::sin(i * 0.9);
            }
            r.Speed = static_cast<int16_t>(kmh * 100);
            r.Force = static_cast<int16_t>(force);
            r.Interval = 100000;
            StoreSample(r);
        }
    }
}

struct Segment {
    int x0, y0, x1, y1;
    uint32_t colour;
    int plot;
};

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    ResetSettings();
    ResetViewState();
    InitCatalogue();
    LoadWorkingScales();
    ResetRunInfo();
    ResetMeasureState();
    ResetLiveValues();
    ResetScreen();
    gfx::InitFramebuffer(1920, 1080);
    if (!OpenScreen()) std::fprintf(stderr, "bench_redraw: no fonts\n");
    ResetPlots();
    ResetCurves();
    ResetReadout();
    View.PlotSlot[1].Y = 3;   // Hk
    View.PlotSlot[2].Y = 1;   // Nm
    View.PlotSlot[3].Y = 28;  // kW
    View.PlotSlot[4].Y = 12;  // Rpm
    View.CurrentX = 2;        // Km/t
    Cat.XScale[2].ScaleIdx = 3;  // 40..240
    Cat.YScale[12].ScaleIdx = 9;  // 500..12000
    FillRunBuffer();
}

void DrawCurves() {
    while (Curves.DrawIndex < RunBuf.RunCount) DrawPendingPoints();
}

// The segments one redraw draws, taken from the plots' pens around every record.
std::vector<Segment> RecordSegments(int& moves) {
    std::vector<Segment> out;
    moves = 0;
    GraphRedrawPlots();
    while (Curves.DrawIndex < RunBuf.RunCount) {
        int px[5], py[5];
        bool line[5];
        for (int p = 1; p <= 4; ++p) {
            px[p] = Plots.PenX[p];
            py[p] = Plots.PenY[p];
            line[p] = Curves.DrawIndex > 0 && Curves.PenUp == 0 && Curves.PenSet[p];
        }
        const int16_t before = RunBuf.RunSamples[Curves.DrawIndex].Speed;
        DrawPendingPoints();
        if (before == kMarkerSpeed) continue;
        for (int p = 1; p <= 4; ++p) {
            if (!line[p]) {
                ++moves;
                continue;
            }
            // A line to the pixel the pen stands on draws nothing new (neither here nor in cairo).
            if (Plots.PenX[p] == px[p] && Plots.PenY[p] == py[p]) continue;
            const PlotRectRec& r = Plots.PlotRect[p];
            out.push_back({r.x1 + px[p], r.y1 + py[p], r.x1 + Plots.PenX[p], r.y1 + Plots.PenY[p],
                           CurveColour(Plots.CurveColourIndex), p});
        }
    }
    return out;
}

void BM_FullRedraw(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        GraphRedrawPlots();
        DrawCurves();
        benchmark::DoNotOptimize(gfx::Pixels()[1000]);
    }
    state.counters["records"] = RunBuf.RunCount;
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_AxesOnly(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        GraphRedrawPlots();
        benchmark::DoNotOptimize(gfx::Pixels()[1000]);
    }
}
BENCHMARK(BM_AxesOnly)->Unit(benchmark::kMillisecond);

void BM_CurvesOnly(benchmark::State& state) {
    Setup();
    GraphRedrawPlots();
    for (auto _ : state) {
        RestartDrawing();
        DrawCurves();
        benchmark::DoNotOptimize(gfx::Pixels()[1000]);
    }
}
BENCHMARK(BM_CurvesOnly)->Unit(benchmark::kMillisecond);

void BM_CairoSegments(benchmark::State& state) {
    Setup();
    int moves = 0;
    std::vector<Segment> segs = RecordSegments(moves);
    // Plots do not overlap: each plot's lines can be stroked together, in their own order.
    std::stable_sort(segs.begin(), segs.end(), [](const Segment& a, const Segment& b) { return a.plot < b.plot; });
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1920, 1080);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    for (auto _ : state) {
        size_t i = 0;
        while (i < segs.size()) {
            const Segment& first = segs[i];
            const PlotRectRec& r = Plots.PlotRect[first.plot];
            cairo_save(cr);
            cairo_rectangle(cr, r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, ((first.colour >> 16) & 255) / 255.0, ((first.colour >> 8) & 255) / 255.0,
                                 (first.colour & 255) / 255.0);
            cairo_move_to(cr, first.x0 + 0.5, first.y0 + 0.5);
            size_t j = i;
            for (; j < segs.size(); ++j) {
                const Segment& s = segs[j];
                if (j > i && (s.plot != first.plot || s.colour != first.colour || s.x0 != segs[j - 1].x1 ||
                              s.y0 != segs[j - 1].y1))
                    break;
                cairo_line_to(cr, s.x1 + 0.5, s.y1 + 0.5);
            }
            cairo_stroke(cr);
            cairo_restore(cr);
            i = j;
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[1000]);
    }
    state.counters["segments"] = static_cast<double>(segs.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoSegments)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
