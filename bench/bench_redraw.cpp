// A full redraw of the graph screen: four plots (Hk, Nm, kW, Rpm over Km/t) of a run buffer of
// ten power runs. Every case takes the screen width and height and the number of records as
// its arguments: 1920x1080 with 3 000 and with 30 000 records (the full buffer).
//   BM_FullRedraw:      axes, grids, labels and every curve segment into the framebuffer.
//   BM_CairoFull:       the same work with cairo into an image surface of the same size: the
//                       screen cleared, the four frames with their grid lines and axis numbers,
//                       then every record's X and Y worked out from the run buffer with the
//                       program's own value and scale functions and stroked as one clipped
//                       polyline per section and plot (no antialiasing, width 1). The pair to
//                       compare with BM_FullRedraw.
//   BM_AxesOnly:        the screen cleared, axes, grids and labels of the four plots.
//   BM_CurvesOnly:      the curve drawing alone (the axes are drawn once, outside the timing).
//   BM_CairoSegments:   the segments a redraw drew, recorded once, stroked with cairo: the line
//                       drawing alone, the pair to compare with BM_CurvesOnly.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <string>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "measure/physics.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "platform/gfx.h"
#include "ui/screen.h"

namespace {

constexpr int kRuns = 10;

// Ten pulls from 30 to 180 km/h and their run-downs, each opened by a section marker.
void FillRunBuffer(int records) {
    ResetRunBuffer();
    const int perRun = records / kRuns;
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

void Setup(const benchmark::State& state) {
    static int64_t done[3] = {};
    const int64_t want[3] = {state.range(0), state.range(1), state.range(2)};
    if (std::equal(want, want + 3, done)) return;
    std::copy(want, want + 3, done);
    ResetSettings();
    ResetViewState();
    InitCatalogue();
    LoadWorkingScales();
    ResetRunInfo();
    ResetMeasureState();
    ResetLiveValues();
    ResetScreen();
    gfx::InitFramebuffer(static_cast<int>(want[0]), static_cast<int>(want[1]));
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
    FillRunBuffer(static_cast<int>(want[2]));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080, 3000})->Args({1920, 1080, kRunCapacity})->Unit(benchmark::kMillisecond);
}

// In the batches the main loop's drawing step draws between two looks at the keyboard.
void DrawCurves() {
    while (Curves.DrawIndex < RunBuf.RunCount) DrawPendingRecords(64);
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
    Setup(state);
    for (auto _ : state) {
        GraphRedrawPlots();
        DrawCurves();
        benchmark::DoNotOptimize(gfx::Pixels()[1000]);
    }
    state.counters["records"] = RunBuf.RunCount;
}
BENCHMARK(BM_FullRedraw)->Apply(Sizes);

// The redraw an operator gets while a run streams in: every stored sample moves the run
// buffer's generation on, so no point of the last redraw may be drawn again unworked.
void BM_FullRedrawUncached(benchmark::State& state) {
    Setup(state);
    for (auto _ : state) {
        ++RunBuf.Generation;
        GraphRedrawPlots();
        DrawCurves();
        benchmark::DoNotOptimize(gfx::Pixels()[1000]);
    }
    state.counters["records"] = RunBuf.RunCount;
}
BENCHMARK(BM_FullRedrawUncached)->Apply(Sizes);

void BM_AxesOnly(benchmark::State& state) {
    Setup(state);
    for (auto _ : state) {
        GraphRedrawPlots();
        benchmark::DoNotOptimize(gfx::Pixels()[1000]);
    }
}
BENCHMARK(BM_AxesOnly)->Apply(Sizes);

void BM_CurvesOnly(benchmark::State& state) {
    Setup(state);
    GraphRedrawPlots();
    for (auto _ : state) {
        RestartDrawing();
        DrawCurves();
        benchmark::DoNotOptimize(gfx::Pixels()[1000]);
    }
}
BENCHMARK(BM_CurvesOnly)->Apply(Sizes);

void BM_CairoSegments(benchmark::State& state) {
    Setup(state);
    int moves = 0;
    std::vector<Segment> segs = RecordSegments(moves);
    // Plots do not overlap: each plot's lines can be stroked together, in their own order.
    std::stable_sort(segs.begin(), segs.end(), [](const Segment& a, const Segment& b) { return a.plot < b.plot; });
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, gfx::Width(), gfx::Height());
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
BENCHMARK(BM_CairoSegments)->Apply(Sizes);

void SetSource(cairo_t* cr, uint32_t c) {
    cairo_set_source_rgb(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
}

// The axes of plot p as the program draws them, done by a cairo caller: the frame, a dotted grid
// line at every tick (two on, two off), the tick labels the program writes (its own number
// formats, labels that would touch their neighbour left out, by cairo's own text widths), the
// two names, in Liberation Mono bold at the axis font's size.
void CairoAxes(cairo_t* cr, int p, int q, const double* dotted) {
    const PlotRectRec& r = Plots.PlotRect[p];
    const ChannelDef& xs = Cat.XScale[View.CurrentX];
    const ChannelDef& ys = Cat.YScale[q];
    const int kx = xs.ScaleIdx, ky = ys.ScaleIdx;
    const double xMin = xs.ScaleMin[kx], xMax = xs.ScaleMax[kx], yMin = ys.ScaleMin[ky], yMax = ys.ScaleMax[ky];
    auto step = [](double st, double range) { return st > 0 && range / st <= 2000 ? st : range / 6; };
    const double xStep = step(xs.ScaleDelta[kx], xMax - xMin), yStep = step(ys.ScaleDelta[ky], yMax - yMin);
    auto px = [&](double v) { return r.x1 + XToPixelOf(p, v) + 0.5; };
    auto py = [&](double v) { return r.y1 + YToPixelOf(p, v) + 0.5; };
    const double fx1 = px(xMin), fx2 = px(xMax), fy1 = py(yMin), fy2 = py(yMax);
    SetSource(cr, CurveColour(0));
    cairo_rectangle(cr, fx1, fy2, fx2 - fx1, fy1 - fy2);
    cairo_stroke(cr);
    cairo_set_dash(cr, dotted, 2, 0);
    for (double v = xMin + xStep; v <= xMax + xStep * 1e-9; v += xStep) {
        cairo_move_to(cr, px(v), fy1);
        cairo_line_to(cr, px(v), fy2);
    }
    for (double v = yMin + yStep; v <= yMax + yStep * 1e-9; v += yStep) {
        cairo_move_to(cr, fx1, py(v));
        cairo_line_to(cr, fx2, py(v));
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    SetSource(cr, Cfg.TALFARVE);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const double textH = fe.ascent + fe.descent;
    cairo_text_extents_t e;
    cairo_text_extents(cr, xs.Name.c_str(), &e);
    const double nameW = e.x_advance;
    double prevRight = -1e9;
    for (double v = xMin; v <= xMax + xStep * 1e-9; v += xStep) {
        const std::string label = Int(std::llround(v));
        cairo_text_extents(cr, label.c_str(), &e);
        const double x = px(v) - e.x_advance / 2;
        if (x > prevRight + 2 && px(v) + e.x_advance / 2 + nameW < r.x2) {
            cairo_move_to(cr, x, r.y2 + 1 + fe.ascent);
            cairo_show_text(cr, label.c_str());
            prevRight = x + e.x_advance;
        }
    }
    double prevTop = 1e9;
    for (double v = yMin + yStep; v < yMax - yStep / 4; v += yStep) {
        std::string label = Num(v, 5, yStep == std::trunc(yStep) ? 0 : 1);
        cairo_text_extents(cr, label.c_str(), &e);
        const double top = py(v) - textH / 2;
        if (top + textH < prevTop) {
            cairo_move_to(cr, r.x1 - Plots.LeftMargin, top + fe.ascent);
            cairo_show_text(cr, label.c_str());
            prevTop = top;
        }
    }
    cairo_text_extents(cr, xs.Name.c_str(), &e);
    cairo_move_to(cr, r.x2 - e.x_advance, r.y2 + 1 + fe.ascent);
    cairo_show_text(cr, xs.Name.c_str());
    cairo_move_to(cr, r.x1 + 8, r.y1 + 1 + fe.ascent);
    cairo_show_text(cr, ys.Name.c_str());
}

// The program's redraw done by a cairo caller: from the run buffer and the axes, not from
// anything the program drew.
void BM_CairoFull(benchmark::State& state) {
    Setup(state);
    GraphRedrawPlots();  // the plot rectangles and scales the program uses
    DrawCurves();
    const int w = gfx::Width(), h = gfx::Height();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_select_font_face(cr, "Liberation Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, std::max(Scr.AxisFontSize, 6));
    const double dotted[] = {2.0, 2.0};
    for (auto _ : state) {
        SetSource(cr, 0);
        cairo_paint(cr);
        for (int p = 1; p <= 4; ++p) CairoAxes(cr, p, View.PlotSlot[p].Y, dotted);
        // The curves: one polyline per section and plot, from each record's values.
        for (int p = 1; p <= 4; ++p) {
            const PlotRectRec& r = Plots.PlotRect[p];
            const int y = View.PlotSlot[p].Y;
            cairo_save(cr);
            cairo_rectangle(cr, r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
            cairo_clip(cr);
            int colour = 1;
            double rpm100 = 3000;
            bool open = false;
            for (int i = 0; i < RunBuf.RunCount; ++i) {
                const SampleRecord& rec = RunBuf.RunSamples[i];
                if (IsMarker(rec)) {
                    if (open) cairo_stroke(cr);
                    open = false;
                    if (++colour >= 9 || i < 3) colour = 1;
                    rpm100 = MarkerHeader(rec).Rpm100;
                    SetSource(cr, CurveColour(colour));
                    continue;
                }
                const ValueContext vc = CurveContext(rpm100);
                double v1, v2, xv;
                if (!ChannelValue(y, rec, RunBuf.RunDerived[i], vc, v1, v2) ||
                    !XValue(View.CurrentX, rec, vc, 0, xv))
                    continue;
                const double px = r.x1 + XToPixelOf(p, xv) + 0.5, py = r.y1 + YToPixelOf(p, v1) + 0.5;
                if (open) cairo_line_to(cr, px, py);
                else cairo_move_to(cr, px, py);
                open = true;
            }
            if (open) cairo_stroke(cr);
            cairo_restore(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[1000]);
    }
    // To look at the two pictures side by side: BENCH_REDRAW_PNG=prefix writes both.
    if (const char* prefix = std::getenv("BENCH_REDRAW_PNG")) {
        const std::string tag = std::string(prefix) + "-" + std::to_string(RunBuf.RunCount);
        cairo_surface_write_to_png(surface, (tag + "-cairo.png").c_str());
        GraphRedrawPlots();
        DrawCurves();
        cairo_surface_t* own = cairo_image_surface_create_for_data(
            const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(gfx::Pixels())), CAIRO_FORMAT_RGB24, w, h, w * 4);
        cairo_surface_write_to_png(own, (tag + "-program.png").c_str());
        cairo_surface_destroy(own);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoFull)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
