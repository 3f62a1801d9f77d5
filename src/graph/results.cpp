/*
 * Turns the run buffer into maxima per section and puts them on the graph screen as a box of text
 * cells and a one-line legend. CollectResults walks the records once, splits them at the markers
 * and lets TakeSample raise the maxima; RunName and ResultLines make the text. ResultsStep does
 * the drawing: it compares the shared Results state with the buffer and the curve drawing and
 * returns early when nothing is new. ToggleResults and ResultsStale only set flags, so their
 * effect shows at the next step.
 */
#include "graph/results.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "core/state.h"
#include "graph/curves.h"
#include "graph/plot.h"
#include "measure/physics.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "ui/screen.h"

ResultsState Results;
// Two bytes fill two text cells; WriteCells compares the first two characters of a line with them
// to decide what gets the run's colour.
const char kLegendMark[] = "\x97\x97";

namespace {

constexpr int kYNm = 1, kYHk = 3, kYKw = 28;  // the quantity table's torque and power
constexpr int kXKmt = 2, kXRpm = 3;

// Raises the maxima of r with record i in two passes, wheel force first and engine force second.
// The tests are strict, so the earliest of equal peaks stays and a section without positive power
// keeps 0.
void TakeSample(RunResult& r, int32_t i, double rpm100) {
    const SampleRecord& s = RunBuf.RunSamples[i];
    const double* d = RunBuf.RunDerived[i];
    ValueContext c = CurveContext(rpm100);
    double hk = 0, kw = 0, nm = 0, v2 = 0, kmt = 0, rpm = 0;
    XValue(kXKmt, s, c, 0, kmt);
    if (!XValue(kXRpm, s, c, 0, rpm)) rpm = 0;
    ++r.Samples;
    // CurveContext took the mode from the view; setting it for each pass makes the results
    // independent of the view that is up. Torque belongs to the wheel pass, so it is taken before
    // the switch below.
    c.EngineMode = false;
    if (ChannelValue(kYHk, s, d, c, hk, v2) && hk > r.WheelHk) {
        // Taken from the record that set the Hk peak, so all figures on one result line belong to
        // the same moment.
        ChannelValue(kYKw, s, d, c, kw, v2);
        r.WheelHk = hk, r.WheelKw = kw, r.WheelKmt = kmt, r.WheelRpm = rpm;
    }
    if (ChannelValue(kYNm, s, d, c, nm, v2) && nm > r.TorqueNm) r.TorqueNm = nm, r.TorqueRpm = rpm;
    c.EngineMode = true;  // as Alt+H shows it: the force of the run-down's engine
    if (ChannelValue(kYHk, s, d, c, hk, v2) && hk > r.EngineHk) {
        ChannelValue(kYKw, s, d, c, kw, v2);
        r.EngineHk = hk, r.EngineKw = kw, r.EngineKmt = kmt, r.EngineRpm = rpm;
    }
}

// Date holds the day from bit 11, the month in bits 7..10 and the years since 1980 below; Time
// holds the hour in its low 7 bits and the minutes above. Date 14753 is 7, 3 and 33, Time 654 is
// 14 and 5: "7-3-13 14:05".
std::string DateText(const SectionHeader& h) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%d-%d-%02d %d:%02d", h.Date >> 11, (h.Date >> 7) & 15, (1980 + (h.Date & 127)) % 100,
                  h.Time & 127, h.Time >> 7);
    return buf;
}

}  // namespace

std::vector<RunResult> CollectResults() {
    std::vector<RunResult> out;
    RunResult cur;
    cur.Info = ShownRunInfo;  // records before any marker belong to what was loaded or measured
    cur.InfoKnown = true;
    double rpm100 = FirstSectionRpm100();
    int section = 0;
    const int shown = Curves.ShownSection;
    // Section 0 is the records before the first marker; a negative ShownSection lets every section
    // with samples through.
    auto flush = [&] {
        if (cur.Samples > 0 && (shown < 0 || shown == section)) out.push_back(cur);
    };
    for (int32_t i = 0; i < RunBuf.RunCount; ++i) {
        const SampleRecord& s = RunBuf.RunSamples[i];
        if (!IsMarker(s)) {
            TakeSample(cur, i, rpm100);
            continue;
        }
        // Has to run before the count goes up, as flush compares the number of the section that
        // has just ended.
        flush();
        ++section;
        RunResult next;
        // The new colour follows from the old one, so cur may be replaced only at the end of this
        // block.
        next.ColourIndex = ColourAfterMarker(cur.ColourIndex, i);
        next.HasMarker = true;
        next.Marker = MarkerHeader(s);
        // A marker with a smaller value leaves the rpm of the section before in force.
        if (next.Marker.Rpm100 >= 501) rpm100 = next.Marker.Rpm100;
        if (const RunInfo* info = SectionRunInfo(next.Marker, i)) {
            next.Info = *info;
            next.InfoKnown = true;
        }
        cur = next;
    }
    // The last section has no marker behind it to close it.
    flush();
    return out;
}

std::string RunName(const RunResult& r) {
    std::string s;
    if (r.InfoKnown)
        for (const std::string* part : {&r.Info.Make, &r.Info.Model, &r.Info.RegNo})
            if (!part->empty()) s += (s.empty() ? "" : " ") + *part;
    if (s.empty()) s = "Ukendt bil";
    if (r.HasMarker && r.Marker.Date != 0) s += " " + DateText(r.Marker);
    return s;
}

// Both branches below add exactly one line each, which keeps the count at kResultLines for every
// run.
std::vector<std::string> ResultLines(const RunResult& r) {
    std::vector<std::string> l;
    l.push_back(std::string(kLegendMark) + " " + RunName(r));
    l.push_back(std::string(" Hjuleffekt  "_w) + Num(r.WheelHk, 5, 1) + " Hk " + Num(r.WheelKw, 5, 1) + " kW ved " +
                Num(r.WheelKmt, 5, 1) + " Km/t " + Num(r.WheelRpm, 5, 0) + " rpm");
    if (r.EngineHk > 0)
        l.push_back(std::string(" Motoreffekt "_w) + Num(r.EngineHk, 5, 1) + " Hk " + Num(r.EngineKw, 5, 1) +
                    " kW ved " + Num(r.EngineKmt, 5, 1) + " Km/t " + Num(r.EngineRpm, 5, 0) + " rpm");
    else
        l.push_back(std::string(" Motoreffekt   ingen udrulning"_w));
    l.push_back(std::string(" Moment      "_w) + Num(r.TorqueNm, 5, 1) + " Nm ved " + Num(r.TorqueRpm, 5, 0) + " rpm");
    if (r.InfoKnown)
        l.push_back(" " + std::string(CorrectionMethodName(r.Info.Method)) + "  K=" + Num(r.Info.CorrectionFactor, 5, 3) +
                    " " + Num(r.Info.AirPressure, 4, 0) + " mbar " + Num(r.Info.AirTemp, 4, 1) + std::string(" °C "_w) +
                    Num(r.Info.Humidity, 4, 1) + " % RF");
    else
        l.push_back(" " + std::string(CorrectionMethodName(kMethodUnknown)));
    return l;
}

void ToggleResults() {
    Results.Shown = !Results.Shown;
    Results.Stale = true;
}

void ResultsStale() { Results.Stale = true; }

namespace {

// A line of cells in the text colour, with the legend mark in the run's colour.
void WriteCells(int col, int row, const std::string& line, int width, int colourIndex) {
    // One character is one cell. Padding with blanks to the full width wipes whatever the cells
    // showed before.
    std::string padded = line.substr(0, static_cast<size_t>(width));
    padded.resize(static_cast<size_t>(width), ' ');
    const gfx::Rgb text = GetTextColour();
    if (colourIndex > 0 && padded.compare(0, 2, kLegendMark) == 0) {
        SetTextColour(CurveColour(colourIndex));
        WriteAt(col, row, padded.substr(0, 2));
        SetTextColour(text);
        WriteAt(col + 2, row, padded.substr(2));
    } else {
        WriteAt(col, row, padded);
    }
}

// The corners are cell numbers counted from 1; the border lies just outside the text. The viewport
// set here is put back by ResultsStep.
void Frame(int c1, int r1, int c2, int r2) {
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::SetLineStyle(gfx::LineStyle::Solid, 1);
    gfx::SetWriteMode(gfx::WriteMode::Copy);
    const gfx::Rgb old = gfx::GetColour();
    gfx::SetColour(GetTextColour());
    gfx::Rectangle(CellX(c1 - 1) - 2, CellY(r1 - 1) - 2, CellX(c2) + 1, CellY(r2) + 1);
    gfx::SetColour(old);
}

void DrawBox(const std::vector<RunResult>& runs) {
    std::vector<std::pair<std::string, int>> rows;  // text, colour index of its legend mark
    rows.push_back({" Resultater", 0});
    for (const RunResult& r : runs)
        for (const std::string& l : ResultLines(r)) rows.push_back({l, r.ColourIndex});
    if (runs.empty()) rows.push_back({std::string(" Ingen måling"_w), 0});
    size_t width = 0;
    for (auto& [l, c] : rows) width = std::max(width, l.size());
    // One blank column after the longest line, and never wider than the screen. With 80 columns
    // and a longest line of 59 characters, cols is 60 and the box takes cells 20 to 79.
    const int cols = std::min(static_cast<int>(width) + 1, static_cast<int>(Scr.TextCols) - 2);
    // Below the big readout (about three rows high at any window size) and below the header
    // box that L prints in the top left (rows 2..9 of cells 0.8 high), as many runs as the
    // screen has rows for above the legend.
    const int top = 9, maxRows = Scr.TextRows - top - 2;
    // With 25 text rows maxRows is 14: the title and two runs take 11 rows, and a third run is cut
    // after three lines.
    const int n = std::min(static_cast<int>(rows.size()), maxRows);
    const int c1 = Scr.TextCols - cols;
    SetTextWindow(1, 1, Scr.TextCols, Scr.TextRows);
    for (int k = 0; k < n; ++k) WriteCells(c1, top + k, rows[static_cast<size_t>(k)].first, cols, rows[static_cast<size_t>(k)].second);
    Frame(c1, top, Scr.TextCols - 1, top + n - 1);
    Results.BoxCols = cols;
    Results.BoxRows = n;
}

// One line at the foot of the lowest plot, right of its Y labels: each run's colour with its
// vehicle and time.
void DrawLegend(const std::vector<RunResult>& runs) {
    const int row = Scr.TextRows - 1;
    int col = 7;
    SetTextWindow(1, 1, Scr.TextCols, Scr.TextRows);
    for (const RunResult& r : runs) {
        std::string item = std::string(kLegendMark) + " " + RunName(r) + "  ";
        const int room = Scr.TextCols - col;
        // Fewer than six cells would hold little more than the mark, so the remaining runs go
        // unnamed.
        if (room < 6) break;
        if (static_cast<int>(item.size()) > room) item.resize(static_cast<size_t>(room));
        WriteCells(col, row, item, static_cast<int>(item.size()), r.ColourIndex);
        col += static_cast<int>(item.size());
    }
}

}  // namespace

void ResultsStep() {
    if (!View.GraphMode) return;
    // Only what the screen does not show yet: a quiet screen costs nothing.
    const bool changed = Results.DrawnGeneration != RunBuf.Generation || Results.DrawnIndex != Curves.DrawIndex;
    if (!Results.Stale && !changed) return;
    const bool caughtUp = Curves.DrawIndex >= RunBuf.RunCount - 1;
    const int64_t now = clk::NowMs();
    // Returning here leaves the drawn state as it was, so the change stays pending and a later
    // step picks it up. Stale passes both time limits.
    if (!Results.Stale && !caughtUp && now - Results.DrawnMs < 500) return;
    if (!Results.Stale && caughtUp && Meas.RunState != kNotMeasuring && now - Results.DrawnMs < 500) return;
    // The buffer is walked only if the box or a legend may need it; a section shown alone has no
    // legend.
    const std::vector<RunResult> runs = Results.Shown || Curves.ShownSection < 0 ? CollectResults() : std::vector<RunResult>{};
    const gfx::Viewport vp = gfx::GetViewport();
    if (runs.size() > 1) DrawLegend(runs);
    Results.LegendRuns = static_cast<int>(runs.size());
    if (Results.Shown) DrawBox(runs);
    else Results.BoxCols = Results.BoxRows = 0;
    gfx::SetViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
    Results.Stale = false;
    Results.DrawnGeneration = RunBuf.Generation;
    Results.DrawnIndex = Curves.DrawIndex;
    Results.DrawnMs = now;
}
