#include "graph/curves.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/settings.h"
#include "core/catalogue.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "graph/plot.h"
#include "measure/physics.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "platform/gfx.h"
#include "ui/screen.h"

CurveState Curves;

namespace {

// The curves draw between the other screens' output: the viewport they found is put back.
struct ViewportKeeper {
    gfx::Viewport v = gfx::GetViewport();
    ~ViewportKeeper() { gfx::SetViewport(v.x1, v.y1, v.x2, v.y2, v.clip); }
};

// Elapsed time at every record drawn, so that a delayed gas point on the time axis is placed
// where its sample was taken.
double ElapsedAt[kRunCapacity];
int32_t MarkerRecord = -1;  // record the live markers stand on

struct Point {
    double x = 0, y = 0, y2 = 0;
    bool two = false;  // a Hk-Nm point: y2 is the torque
};

// The X value of one source record, kept while the plots of a record are drawn: the plots
// without a delay all take theirs from the same record.
struct XMemo {
    int32_t src = -1;
    bool ok = false;
    double x = 0;
};

// What a record is in one plot, worked out once and drawn from again by every redraw until its
// inputs change: the values while ValueKey holds, the pixels while PixelKey holds too. A stamp
// that is not the plot's current one marks an entry as stale.
// Kept small, as a redraw streams through all of them: the torque of a Hk-Nm plot lies apart,
// and 32 bytes never straddle a cache line. A point's values are finite, so a NaN X says the
// record has no point in the plot.
struct CachedPoint {
    uint32_t valueStamp = 0, pixelStamp = 0;
    int32_t px = 0, py = 0;
    double x = 0, y = 0;
};
static_assert(sizeof(CachedPoint) == 32);
struct CachedTorque {
    double y2 = 0;
    int32_t py2 = 0;
};

// Everything PointOf reads besides the records and what the drawing itself works out on the way
// (elapsed time, section starts and their rpm).
struct ValueKey {
    uint64_t generation = 0;
    int x = 0, y = 0, delay = 0;
    double printCorrection = 0, rpm100 = 0, xGain = 0, yGain = 0, yOffset = 0, frq2Gain = 0, frq2Offset = 0;
    bool engineMode = false, timeReset = false;
    bool operator==(const ValueKey&) const = default;
};

struct PixelKey {
    double xScale = 0, yScale = 0;
    int xOrigin = 0, yOrigin = 0, maxX = 0;
    bool operator==(const PixelKey&) const = default;
};

struct PlotCacheRec {
    ValueKey values;
    PixelKey pixels;
    uint32_t valueStamp = 0, pixelStamp = 0;
    bool keyed = false;                 // values and pixels are the keys of the stamps
    std::vector<CachedPoint> points;    // [record]
    std::vector<CachedTorque> torques;  // [record], a Hk-Nm plot only
};
PlotCacheRec PlotCache[5];
double PassRpm100 = 0;  // the rpm the drawing started with, before any section's own

ValueKey ValueKeyOf(int p) {
    const int y = View.PlotSlot[p].Y;
    ValueKey k;
    k.generation = RunBuf.Generation;
    k.x = View.CurrentX;
    k.y = y;
    k.delay = ChannelDelay(y);
    k.printCorrection = View.PrintCorrection;
    k.engineMode = View.MaxEngineView;
    k.rpm100 = PassRpm100;
    k.timeReset = Cfg.TIMERESET;
    k.xGain = Cat.XScale[1].Gain;
    k.frq2Gain = Cat.YScale[15].Gain;
    k.frq2Offset = Cat.YScale[15].Offset;
    if (y >= 1 && y <= kMaxY) k.yGain = Cat.YScale[y].Gain, k.yOffset = Cat.YScale[y].Offset;
    return k;
}

PixelKey PixelKeyOf(int p) {
    return PixelKey{Plots.XScaleFactor[p], Plots.YScaleFactor[p], Plots.XOrigin[p], Plots.YOrigin[p], gfx::MaxX()};
}

// A plot with a channel, as a batch draws it: what its loop over the records needs at hand.
struct BatchPlot {
    int p = 0;
    CachedPoint* points = nullptr;
    CachedTorque* torques = nullptr;  // a Hk-Nm plot only
    PlotSlotRec* slot = nullptr;
    uint32_t valueStamp = 0, pixelStamp = 0;
};
BatchPlot Batch[4];  // plots 4 down to 1, as they are drawn
int BatchCount = 0;

// Called before records are drawn: nothing that the keys name changes while a batch is drawn.
void CheckPlotCaches() {
    BatchCount = 0;
    for (int p = 4; p >= 1; --p) {
        if (View.PlotSlot[p].Y == 0) continue;
        PlotCacheRec& c = PlotCache[p];
        if (c.points.empty()) c.points.resize(kRunCapacity);
        if (View.PlotSlot[p].Y == 27 && c.torques.empty()) c.torques.resize(kRunCapacity);
        const ValueKey v = ValueKeyOf(p);
        if (!c.keyed || !(v == c.values)) {
            c.values = v;
            ++c.valueStamp;
        }
        const PixelKey k = PixelKeyOf(p);
        if (!c.keyed || !(k == c.pixels)) {
            c.pixels = k;
            ++c.pixelStamp;
        }
        c.keyed = true;
        Batch[BatchCount++] = BatchPlot{p, c.points.data(), View.PlotSlot[p].Y == 27 ? c.torques.data() : nullptr,
                                        &View.PlotSlot[p], c.valueStamp, c.pixelStamp};
    }
}

// The point of plot p for record `index`: gas and mass-flow channels take value and X position
// from the record their delay earlier, and only from the same section.
bool PointOf(int p, int32_t index, double elapsed, const ValueContext& c, XMemo& xm, Point& pt) {
    const int y = View.PlotSlot[p].Y;
    if (y == 0) return false;
    int32_t src = index - ChannelDelay(y);
    if (src < 0 || src <= Curves.SectionStart || src >= RunBuf.RunCount) return false;
    const SampleRecord& r = RunBuf.RunSamples[src];
    if (IsMarker(r)) return false;
    const double t = src == index ? elapsed : ElapsedAt[src];
    if (!ChannelValue(y, r, RunBuf.RunDerived[src], c, pt.y, pt.y2)) return false;
    if (xm.src != src) {
        xm.src = src;
        xm.ok = XValue(View.CurrentX, r, c, t, xm.x);
    }
    if (!xm.ok) return false;
    pt.x = xm.x;
    pt.two = y == 27;
    return std::isfinite(pt.x) && std::isfinite(pt.y) && std::isfinite(pt.y2);
}

void UpdateExtremes(PlotSlotRec& s, double x, double y) {
    if (y > s.MaxY) s.MaxY = y, s.AtMaxX = x;
    if (y < s.MinY) s.MinY = y, s.AtMinX = x;
}
void UpdateTorqueExtremes(PlotSlotRec& s, double x, double y2) {
    if (y2 > s.MaxY2) s.MaxY2 = y2, s.AtMaxX2 = x;
    if (y2 < s.MinY2) s.MinY2 = y2, s.AtMinX2 = x;
}

void ClearExtremes() {
    for (int p = 1; p <= 4; ++p) {
        PlotSlotRec& s = View.PlotSlot[p];
        s.MinX = s.MaxX = s.MinY = s.MaxY = s.AtMaxX = s.AtMinX = 0;
        s.MinY2 = s.MaxY2 = s.AtMinX2 = s.AtMaxX2 = 0;
    }
}

// The segments of a batch, per plot, in the order they were drawn; put on the screen plot by
// plot when the batch ends. The plots' rectangles never overlap, so the order between plots
// changes no pixel.
constexpr int kQueuedSegments = 256;  // a plot's queue is put on the screen when full
gfx::LineSegment Segments[5][kQueuedSegments];
int SegmentCount[5] = {};
bool SegmentsQueued = false;
// The curve colour and thickness while a batch is drawn; the colour changes at a marker.
gfx::Rgb BatchColour = 0, LastSegmentColour = 0;
int BatchThickness = 1;

void DrawPlotSegments(int p) {
    const PlotRectRec& r = Plots.PlotRect[p];
    gfx::ViewportLines(r.x1, r.y1, r.x2, r.y2, BatchThickness, Segments[p], static_cast<size_t>(SegmentCount[p]));
    SegmentCount[p] = 0;
}

void QueueSegment(int p, int nx, int ny) {
    int fx = 0, fy = 0;
    const bool draw = PlotPenStep(p, nx, ny, BatchThickness, fx, fy);
    // The slot is written whether the segment is kept or not, so that nothing here jumps on
    // the pen step's answer; a full queue is put on the screen before it, kept or not.
    if (SegmentCount[p] == kQueuedSegments) DrawPlotSegments(p);
    Segments[p][SegmentCount[p]] = gfx::LineSegment{fx, fy, nx, ny, BatchColour};
    SegmentCount[p] += draw;
    LastSegmentColour = draw ? BatchColour : LastSegmentColour;
    SegmentsQueued |= draw;
}

void DrawQueuedSegments() {
    if (!SegmentsQueued) return;
    for (int p = 4; p >= 1; --p)
        if (SegmentCount[p] > 0) DrawPlotSegments(p);
    // The drawing state as the last segment, drawn one by one, would have left it.
    gfx::SetColour(LastSegmentColour);
    SegmentsQueued = false;
}

// A Hk-Nm plot draws its torque as a second line, torque the record's torque pixel row.
void DrawPoint(int p, const CachedPoint& e, const CachedTorque* torque) {
    if (Curves.PenUp >= 1 || !Curves.PenSet[p]) {
        Plots.PenX[p] = e.px;
        Plots.PenY[p] = e.py;
        Plots.PenDrawn[p] = false;
        if (torque) {
            Curves.TorqueX[p] = e.px;
            Curves.TorqueY[p] = torque->py2;
            Curves.TorqueDrawn[p] = false;
        }
        Curves.PenSet[p] = true;
        return;
    }
    QueueSegment(p, e.px, e.py);
    if (torque) {  // the torque line runs from its own last point
        const int px = Plots.PenX[p], py = Plots.PenY[p];
        const bool pd = Plots.PenDrawn[p];
        Plots.PenX[p] = Curves.TorqueX[p];
        Plots.PenY[p] = Curves.TorqueY[p];
        Plots.PenDrawn[p] = Curves.TorqueDrawn[p];
        QueueSegment(p, e.px, torque->py2);
        Curves.TorqueX[p] = Plots.PenX[p];
        Curves.TorqueY[p] = Plots.PenY[p];
        Curves.TorqueDrawn[p] = Plots.PenDrawn[p];
        Plots.PenX[p] = px;
        Plots.PenY[p] = py;
        Plots.PenDrawn[p] = pd;
    }
}

// Brings record i's entry in plot p's cache up to date; false when the record has no point there.
// Out of line: a redraw seldom needs it, and the loops that call it keep their registers.
[[gnu::noinline]] bool FreshPoint(const BatchPlot& b, int32_t i, double elapsed, const ValueContext& vc, XMemo& xm,
                                  CachedPoint& e, CachedTorque* torque) {
    const int p = b.p;
    if (e.valueStamp != b.valueStamp) {
        Point pt;
        e.x = PointOf(p, i, elapsed, vc, xm, pt) ? pt.x : std::numeric_limits<double>::quiet_NaN();
        e.y = pt.y;
        if (torque) torque->y2 = pt.y2;
        e.valueStamp = b.valueStamp;
        e.pixelStamp = 0;
    }
    if (std::isnan(e.x)) return false;
    if (e.pixelStamp != b.pixelStamp) {
        e.px = XToPixelOf(p, e.x);
        e.py = YToPixelOf(p, e.y);
        if (torque) torque->py2 = YToPixelOf(p, torque->y2);
        e.pixelStamp = b.pixelStamp;
    }
    return true;
}

// The stale entries of records i0..i1-1 of a run (no marker among them, one section) brought up
// to date together, as FreshPoint brings them one by one: once the run buffer has moved on, a
// redraw works out every point, and a quantity's formula chosen once per run rather than once
// per point is most of what that costs.
void RefreshRun(const BatchPlot& b, int32_t i0, int32_t i1, const ValueContext& vc) {
    constexpr int32_t kChunk = 128;
    const int p = b.p, y = b.slot->Y, delay = ChannelDelay(y);
    CachedPoint* const points = b.points;
    CachedTorque* const torques = b.torques;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double xs[kChunk], v1[kChunk], v2[kChunk];
    bool ok[kChunk], okX[kChunk];
    int32_t px[kChunk], py[kChunk], py2[kChunk], unused[kChunk];
    for (int32_t c0 = i0; c0 < i1; c0 += kChunk) {
        const int32_t c1 = std::min(i1, c0 + kChunk), n = c1 - c0;
        bool values = false, pixels = false;
        for (int32_t i = c0; i < c1; ++i) {
            values |= points[i].valueStamp != b.valueStamp;
            pixels |= points[i].pixelStamp != b.pixelStamp;
        }
        if (!values && !pixels) continue;
        if (values) {
            // PointOf's bounds: the source record lies after the section's marker and in the buffer.
            const int32_t lo = std::clamp(std::max(0, Curves.SectionStart + 1) + delay, c0, c1);
            const int32_t hi = std::clamp(RunBuf.RunCount + delay, lo, c1);
            if (hi > lo) {
                const int32_t src = lo - delay, k0 = lo - c0;
                ChannelValues(y, &RunBuf.RunSamples[src], &RunBuf.RunDerived[src], hi - lo, vc, v1 + k0, v2 + k0,
                              ok + k0);
                XValues(View.CurrentX, &RunBuf.RunSamples[src], &ElapsedAt[src], hi - lo, vc, xs + k0, okX + k0);
            }
            for (int32_t k = 0; k < n; ++k) {
                const int32_t i = c0 + k;
                const bool in = i >= lo && i < hi && !IsMarker(RunBuf.RunSamples[i - delay]);
                const bool good = in && ok[k] && okX[k] && std::isfinite(xs[k]) && std::isfinite(v1[k]) &&
                                  std::isfinite(v2[k]);
                if (!in) v1[k] = v2[k] = 0;
                if (points[i].valueStamp == b.valueStamp) {  // kept: its own values map to its pixels
                    xs[k] = points[i].x, v1[k] = points[i].y;
                    if (torques) v2[k] = torques[i].y2;
                    continue;
                }
                xs[k] = good ? xs[k] : nan;
                points[i].x = xs[k];
                points[i].y = v1[k];
                if (torques) torques[i].y2 = v2[k];
                points[i].valueStamp = b.valueStamp;
                points[i].pixelStamp = 0;
            }
        } else {
            for (int32_t k = 0; k < n; ++k) {
                xs[k] = points[c0 + k].x, v1[k] = points[c0 + k].y;
                if (torques) v2[k] = torques[c0 + k].y2;
            }
        }
        PixelsOf(p, xs, v1, n, px, py);
        if (torques) PixelsOf(p, xs, v2, n, unused, py2);
        for (int32_t k = 0; k < n; ++k) {
            CachedPoint& e = points[c0 + k];
            // A record without a point keeps its stale pixel stamp: a current one says X is a number.
            if (e.pixelStamp == b.pixelStamp || std::isnan(e.x)) continue;
            e.px = px[k];
            e.py = py[k];
            if (torques) torques[c0 + k].py2 = py2[k];
            e.pixelStamp = b.pixelStamp;
        }
    }
}

// Record i in plot p from the plot's cache, worked out again when the cache no longer holds it;
// false when the record has no point there.
bool DrawCachedPoint(const BatchPlot& b, int32_t i, double elapsed, const ValueContext& vc, XMemo& xm) {
    CachedPoint& e = b.points[i];
    CachedTorque* torque = b.torques ? &b.torques[i] : nullptr;
    if (!FreshPoint(b, i, elapsed, vc, xm, e, torque)) return false;
    DrawPoint(b.p, e, torque);
    UpdateExtremes(*b.slot, e.x, e.y);
    if (torque) UpdateTorqueExtremes(*b.slot, e.x, torque->y2);
    return true;
}

// Records i0..i1-1 in one plot, none of them a marker, all shown, with the pen down in every
// plot: nothing then couples the plots, and one plot's points are drawn in a row with its pen
// and extremes held here rather than in the shared tables (a redraw is mostly this loop). The
// points, segments and extremes are those DrawCachedPoint gives record by record. Direct: the
// segments go straight onto the screen (gfx::BeginDirectLines holds) instead of the queue.
template <bool Direct>
size_t DrawPlotRunIn(const BatchPlot& b, int32_t i0, int32_t i1, const ValueContext& vc, const gfx::DirectLines& d) {
    XMemo xm;
    const int p = b.p;
    int penX = Plots.PenX[p], penY = Plots.PenY[p];
    bool penDrawn = Plots.PenDrawn[p], penSet = Curves.PenSet[p];
    PlotSlotRec& s = *b.slot;
    double maxY = s.MaxY, atMaxX = s.AtMaxX, minY = s.MinY, atMinX = s.AtMinX;
    gfx::LineSegment* const queue = Segments[p];
    int queued = SegmentCount[p];
    const gfx::Rgb colour = BatchColour;
    const bool thin = BatchThickness <= 1;
    CachedPoint* const points = b.points;
    const uint32_t valueStamp = b.valueStamp, pixelStamp = b.pixelStamp;
    bool drew = false;
    size_t direct = 0;
    for (int32_t i = i0; i < i1; ++i) {
        CachedPoint& e = points[i];
        // Both stamps current: the point has its pixels, so its X is a number.
        if (__builtin_expect((e.valueStamp != valueStamp) | (e.pixelStamp != pixelStamp), 0))
            if (!FreshPoint(b, i, ElapsedAt[i], vc, xm, e, nullptr)) continue;
        const int nx = e.px, ny = e.py;
        if (!penSet) {
            penX = nx, penY = ny;
            penDrawn = false;
            penSet = true;
        } else {
            // PlotPenStep and QueueSegment, with the pen in registers.
            const bool repeat = (nx == penX) & (ny == penY) & penDrawn & thin;
            if constexpr (Direct) {
                // Once this run has drawn, the pen stands on a pixel it set in its own colour:
                // a repeated point drawn again changes nothing, and costs less than a jump
                // that follows the curve's shape.
                if (!repeat || drew) {
                    gfx::DirectLine(d, colour, penX, penY, nx, ny);
                    drew = true;
                    ++direct;
                }
            } else {
                if (queued == kQueuedSegments) {
                    SegmentCount[p] = queued;
                    DrawPlotSegments(p);
                    queued = 0;
                }
                queue[queued] = gfx::LineSegment{penX, penY, nx, ny, colour};
                queued += !repeat;
                drew |= !repeat;
            }
            penX = nx, penY = ny;
            penDrawn = true;
        }
        const double x = e.x, y = e.y;
        if (y > maxY) maxY = y, atMaxX = x;
        if (y < minY) minY = y, atMinX = x;
    }
    Plots.PenX[p] = penX, Plots.PenY[p] = penY, Plots.PenDrawn[p] = penDrawn;
    Curves.PenSet[p] = penSet;
    s.MaxY = maxY, s.AtMaxX = atMaxX, s.MinY = minY, s.AtMinX = atMinX;
    SegmentCount[p] = queued;
    if (drew) {
        LastSegmentColour = colour;
        SegmentsQueued = true;
    }
    return direct;
}

// Out of line, so that the run's loop has the registers to itself.
[[gnu::noinline]] void DrawPlotRun(const BatchPlot& b, int32_t i0, int32_t i1, const ValueContext& vc) {
    RefreshRun(b, i0, i1, vc);
    if (b.torques) {  // two lines from one point: record by record
        XMemo xm;
        for (int32_t i = i0; i < i1; ++i) DrawCachedPoint(b, i, ElapsedAt[i], vc, xm);
        return;
    }
    const PlotRectRec& r = Plots.PlotRect[b.p];
    const gfx::DirectLines d = gfx::BeginDirectLines(r.x1, r.y1, r.x2, r.y2, BatchThickness);
    if (!d.origin) {
        DrawPlotRunIn<false>(b, i0, i1, vc, d);
        return;
    }
    // What this plot queued before the run (in another colour, past a marker) goes first.
    if (SegmentCount[b.p] > 0) DrawPlotSegments(b.p);
    gfx::EndDirectLines(d, BatchColour, DrawPlotRunIn<true>(b, i0, i1, vc, d));
}

// A small cross drawn by exclusive-or, so that drawing it again takes it away.
void ToggleMarker(int p) {
    const PlotRectRec& r = Plots.PlotRect[p];
    gfx::SetViewport(r.x1, r.y1, r.x2, r.y2, true);
    gfx::SetWriteMode(gfx::WriteMode::Xor);
    gfx::SetColour(Cfg.TALFARVE);
    gfx::SetLineStyle(gfx::LineStyle::Solid, 1);
    const int s = std::max(3, Scr.AxisFontSize / 3), x = Curves.MarkerX[p], y = Curves.MarkerY[p];
    gfx::Line(x - s, y, x + s, y);
    gfx::Line(x, y - s, x, y - 1);
    gfx::Line(x, y + 1, x, y + s);
    gfx::SetWriteMode(gfx::WriteMode::Copy);
}

void EraseMarkers() {
    if (!View.GraphMode) return;  // a box lies over the plots; its pixels come back with the cross
    for (int p = 1; p <= 4; ++p)
        if (Curves.MarkerOn[p]) {
            ToggleMarker(p);
            Curves.MarkerOn[p] = false;
        }
    MarkerRecord = -1;
}

std::string UnitOf(std::string_view name, bool second) {
    size_t dash = name.find('-');
    if (dash == std::string_view::npos) return std::string(second ? std::string_view() : name);
    return std::string(second ? name.substr(dash + 1) : name.substr(0, dash));
}

}  // namespace

void ResetCurves() {
    Curves = CurveState{};
    // The caches keep their memory, a megabyte a plot that would be zeroed again for every
    // reset; their stamps go on counting, so nothing cached before the reset is taken after it
    // (the run generation in the keys starts again with the run buffer).
    for (PlotCacheRec& c : PlotCache) c.keyed = false;
    MarkerRecord = -1;
}

void RestartDrawing() {
    Curves.DrawIndex = 0;
    // The screen is drawn anew after a restart: the markers on it are gone.
    for (bool& m : Curves.MarkerOn) m = false;
    MarkerRecord = -1;
}

namespace {

void StartDrawing() {
    CurveState& c = Curves;
    c.SectionFirst = c.SectionEnd = -1;
    c.DrawMarkers = 0;
    c.ElapsedTime = 0;
    ClearExtremes();
    c.PenUp = 2;
    c.SectionStart = -1;
    c.SectionRpm100 = FirstSectionRpm100();
    PassRpm100 = c.SectionRpm100;
    for (bool& s : c.PenSet) s = false;
}

// The records of the section being drawn reach the screen (all sections, or the one shown).
bool SectionShown() {
    const CurveState& c = Curves;
    return (c.ShownSection < 0 || c.DrawMarkers == c.ShownSection) && View.GraphMode;
}

// The elapsed time at record i, summed over the records drawn.
void AddElapsed(int32_t i, const SampleRecord& r) {
    Curves.ElapsedTime += r.Interval / 1000000.0;
    ElapsedAt[i] = Curves.ElapsedTime;
}

// Record DrawIndex into every plot; false when the section's rpm changed with it (a marker).
bool DrawRecord(const ValueContext& vc) {
    CurveState& c = Curves;
    const int32_t i = c.DrawIndex;
    const SampleRecord& r = RunBuf.RunSamples[i];
    if (IsMarker(r)) {
        ++c.DrawMarkers;
        if (c.ShownSection >= 0) {
            if (c.DrawMarkers == c.ShownSection) c.SectionFirst = i;
            else if (c.SectionFirst >= 0 && c.SectionEnd < 0) c.SectionEnd = i;
        }
        Plots.CurveColourIndex = ColourAfterMarker(Plots.CurveColourIndex, i);
        SectionHeader h = MarkerHeader(r);
        if (h.Rpm100 >= 501) c.SectionRpm100 = h.Rpm100;
        c.SectionStart = i;
        if (Cfg.TIMERESET) {
            c.ElapsedTime = 0;
            c.PenUp = 2;
        }
        ElapsedAt[i] = c.ElapsedTime;
        c.DrawIndex = i + 1;
        return false;
    }
    AddElapsed(i, r);
    if (SectionShown()) {
        bool drawn = false;
        XMemo xm;
        for (int k = 0; k < BatchCount; ++k)
            if (DrawCachedPoint(Batch[k], i, c.ElapsedTime, vc, xm)) drawn = true;
        // The pen rises for a number of drawn points, not of records, so that the first points
        // after a restart never join a line left from before it.
        if (drawn && c.PenUp > 0) --c.PenUp;
    } else {
        for (bool& s : c.PenSet) s = false;
    }
    c.DrawIndex = i + 1;
    return true;
}

// Up to `max` records from DrawIndex, plot after plot, when they need nothing that couples the
// plots: the pen is down, the records are shown, and the run stops before a marker. Answers how
// many were drawn; 0 leaves the next record to DrawRecord.
int32_t DrawRun(int32_t max, const ValueContext& vc) {
    CurveState& c = Curves;
    if (c.PenUp != 0 || !SectionShown()) return 0;
    const int32_t i0 = c.DrawIndex, end = std::min(RunBuf.RunCount, i0 + max);
    int32_t i1 = i0;
    // The elapsed times first, as DrawRecord sums them: a delayed channel reads an earlier one.
    for (; i1 < end; ++i1) {
        const SampleRecord& r = RunBuf.RunSamples[i1];
        if (IsMarker(r)) break;
        AddElapsed(i1, r);
    }
    for (int k = 0; k < BatchCount; ++k) DrawPlotRun(Batch[k], i0, i1, vc);
    c.DrawIndex = i1;
    return i1 - i0;
}

}  // namespace

void DrawPendingRecords(int32_t count) {
    CurveState& c = Curves;
    if (c.DrawIndex == 0) StartDrawing();
    if (count <= 0 || c.DrawIndex < 0 || c.DrawIndex >= RunBuf.RunCount) return;
    const ViewportKeeper keep;
    EraseMarkers();
    CheckPlotCaches();
    ValueContext vc = CurveContext(c.SectionRpm100);
    BatchColour = CurveColour(Plots.CurveColourIndex);
    BatchThickness = Scr.LineThickness;
    for (int32_t n = 0; n < count && c.DrawIndex < RunBuf.RunCount;) {
        if (const int32_t run = DrawRun(count - n, vc); run > 0) {
            n += run;
            continue;
        }
        if (!DrawRecord(vc)) {  // a marker: the next section's rpm and colour
            vc = CurveContext(c.SectionRpm100);
            BatchColour = CurveColour(Plots.CurveColourIndex);
        }
        ++n;
    }
    DrawQueuedSegments();
}

void DrawPendingPoints() { DrawPendingRecords(1); }

int ColourAfterMarker(int colourIndex, int32_t markerIndex) {
    if (++colourIndex >= 9) colourIndex = 1;
    return markerIndex < 3 ? 1 : colourIndex;
}

double FirstSectionRpm100() { return ShownRunInfo.Rpm100 >= 501 ? ShownRunInfo.Rpm100 : CurrentRunInfo.Rpm100; }

void WriteMaximumLabels() {
    if (Meas.RunState != kNotMeasuring || !View.GraphMode) return;
    const ViewportKeeper keep;
    const std::string& xName = Cat.XScale[View.CurrentX].Name;
    for (int p = 1; p <= 4; ++p) {
        PlotSlotRec& s = View.PlotSlot[p];
        if (s.Y == 0) continue;
        const std::string& name = Cat.YScale[s.Y].Name;
        if (s.MaxY != 0) {
            std::string l = Num(s.MaxY, 3, 0) + UnitOf(name, false) + "/" + Num(s.AtMaxX, 3, 0) + xName;
            PlotLabel(l, p, s.MaxY, s.AtMaxX);
            Curves.Labels[p][0] = l;
            ++Curves.LabelCount;
            s.MaxY = 0;
        }
        if (s.MaxY2 != 0) {
            std::string l = Num(s.MaxY2, 3, 0) + UnitOf(name, true) + "/" + Num(s.AtMaxX2, 3, 0) + xName;
            PlotLabel(l, p, s.MaxY2, s.AtMaxX2);
            Curves.Labels[p][1] = l;
            ++Curves.LabelCount;
            s.MaxY2 = 0;
        }
    }
}

void DrawMarkers() {
    if (!View.GraphMode) return;
    const int32_t last = RunBuf.RunCount - 1;
    if (last < 0 || Curves.DrawIndex != last) return;
    if (Meas.RunState == kNotMeasuring) {
        EraseMarkers();
        DrawPendingPoints();  // the run is over: its last record is final
        WriteMaximumLabels();
        return;
    }
    if (MarkerRecord == last) return;
    const ViewportKeeper keep;
    EraseMarkers();
    const SampleRecord& r = RunBuf.RunSamples[last];
    if (IsMarker(r)) return;
    const double t = Curves.ElapsedTime + r.Interval / 1000000.0;
    const ValueContext vc = CurveContext(Curves.SectionRpm100);
    XMemo xm;
    for (int p = 1; p <= 4; ++p) {
        Point pt;
        if (!PointOf(p, last, t, vc, xm, pt)) continue;
        Curves.MarkerX[p] = XToPixelOf(p, pt.x);
        Curves.MarkerY[p] = YToPixelOf(p, pt.y);
        ToggleMarker(p);
        Curves.MarkerOn[p] = true;
    }
    MarkerRecord = last;
}

void DrawStep() {
    // A few records between the looks at the keyboard: a full buffer is drawn again quickly,
    // and the devices are still polled every few milliseconds.
    constexpr int kBatch = 64;
    while (Curves.DrawIndex < RunBuf.RunCount - 1 && !KeyWaitingPolling())
        DrawPendingRecords(std::min(kBatch, RunBuf.RunCount - 1 - Curves.DrawIndex));
    if (Curves.DrawIndex == RunBuf.RunCount - 1) DrawMarkers();
}

bool AdvanceTimeAxis() {
    if (View.CurrentX != 1 || Meas.RunState == kNotMeasuring) return false;
    ChannelDef& x = Cat.XScale[1];
    const int k = x.ScaleIdx;
    if (k < 1 || k > 17) return false;
    double t = Curves.ElapsedTime;
    if (x.Gain > 0) t *= x.Gain;
    bool moved = false;
    for (int guard = 0; guard < 1000; ++guard) {
        const double span = x.ScaleMax[k] - x.ScaleMin[k];
        if (!(span > 0) || !(x.ScaleMax[k] - span / 10 < t)) break;
        XShift(+1, false);
        moved = true;
    }
    return moved;
}
