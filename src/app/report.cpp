/*
 * Lays out the PDF from the top down: the sections of the first page hand on a height in
 * millimetres, each returning where the next may begin. The graph screen is brought up to date
 * first, because the picture is read back from it. The document stays open in the rep layer
 * between rep::Open and rep::Close, and the sections are drawn in between. Texts are put together
 * as CP1252 and turned into UTF-8 on their way to rep.
 */
#include "app/report.h"

#include <cstdio>
#include <vector>

#include "app/app.h"
#include "app/infoline.h"
#include "app/vehicleform.h"
#include "archive/archive.h"
#include "archive/dayfile.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/runinfo.h"
#include "core/settings.h"
#include "core/state.h"
#include "graph/curves.h"
#include "graph/plot.h"
#include "graph/results.h"
#include "measure/runbuffer.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/report.h"
#include "ui/screen.h"

namespace {

constexpr double kLeft = 12, kWidth = rep::kPageWidthMm - 2 * kLeft;

std::string U(std::string_view cp1252) { return text::Cp1252ToUtf8(cp1252); }

// The graph screen with everything on it drawn: another screen is replaced by it first.
void GraphScreenUp() {
    // One call need not draw everything: with 500 records the loop goes on until DrawIndex is 499,
    // so the picture holds the whole curve.
    if (!View.GraphMode) RedrawPlots();
    while (Curves.DrawIndex < RunBuf.RunCount - 1) DrawPendingRecords(RunBuf.RunCount);
    DrawMarkers();
    ResultsStep();
}

// Logo and workshop text; answers where the page goes on below them.
double Header() {
    double y = 14;
    gfx::Image logo;
    if (!Cfg.BMPLOGO.empty() && LoadPicture(paths::OnDisk(Cfg.BMPLOGO), logo)) {
        // The width follows the logo's proportions up to 60 mm: 200 x 100 pixels become 36 x 18
        // mm, ending at the right margin.
        const double h = 18, w = std::min(60.0, h * logo.w / logo.h);
        rep::Image(logo, rep::kPageWidthMm - kLeft - w, 8, w, h, false);
    }
    if (!Cfg.VAERKSTED.empty()) rep::Text(kLeft, y, 14, U(Cfg.VAERKSTED), false, true);
    y += 8;
    rep::Text(kLeft, y, 11, U("Trivex2000 effektmåling"_w));
    y += 10;
    return y;
}

// The run on screen: the last one shown, by what was noted when it came.
const RunInfo& OnScreen(const std::vector<RunResult>& runs) {
    // The result may refer into runs, so the caller must keep that vector alive and unchanged
    // while using it.
    return !runs.empty() && runs.back().InfoKnown ? runs.back().Info : ShownRunInfo;
}

double Vehicle(double y, const RunInfo& ri) {
    rep::Text(kLeft, y, 12, U(ri.Make + " " + ri.Model + "   " + ri.RegNo), false, true);
    y += 6;
    rep::Text(kLeft, y, 10, U("Dato " + MeasurementDateText() + "   " + std::to_string(ri.Rpm100) + " rpm ved 100 km/t"));
    return y + 4;
}

// The screen above the message area, its colours inverted as L prints it.
double Picture(double y) {
    gfx::Image img;
    // The viewport is widened so that the corners below are those of the whole screen, and put
    // back before the empty image check, so that both ways out leave it as it was.
    const gfx::Viewport vp = gfx::GetViewport();
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::GetImage(0, 0, gfx::MaxX(), Scr.MessageTop - 1, img);
    gfx::SetViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
    if (img.w <= 0 || img.h <= 0) return y;
    const double h = kWidth * img.h / img.w;
    rep::Image(img, kLeft, y, kWidth, h, true);
    return y + h + 8;
}

// Each run's lines as text; its curve colour (as the inverted picture prints it) marks it.
double Table(double y, const std::vector<RunResult>& runs) {
    rep::Text(kLeft, y, 12, "Resultater", false, true);
    y += 6;
    if (runs.empty()) {
        rep::Text(kLeft, y, 9, U("Ingen måling"_w), true);
        return y + 6;
    }
    for (const RunResult& r : runs) {
        const std::vector<std::string> lines = ResultLines(r);
        // The XOR turns each channel into 255 minus itself: yellow 0xFFFF00 becomes 0x0000FF,
        // drawn as 0, 0, 1.
        const gfx::Rgb c = CurveColour(r.ColourIndex) ^ 0xFFFFFFu;
        rep::Line(kLeft, y - 1.2, kLeft + 7, y - 1.2, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
        for (size_t i = 0; i < lines.size(); ++i) {
            // The first line's legend mark is the coloured line drawn before it.
            const std::string l = i == 0 ? lines[i].substr(2) : lines[i];
            rep::Text(kLeft + 8, y, 9, U(l), true, i == 0);
            y += 4.2;
        }
        y += 2;
    }
    return y;
}

double Correction(double y, const RunInfo& ri) {
    char buf[160];
    std::snprintf(buf, sizeof buf, ", K = %.3f ved %.0f mbar, %.1f ", ri.CorrectionFactor, ri.AirPressure, ri.AirTemp);
    std::string line = "Korrektion: " + std::string(CorrectionMethodName(ri.Method)) + buf + std::string("°C og "_w);
    // buf is used a second time here, which works because line already holds a copy of the first
    // half.
    std::snprintf(buf, sizeof buf, "%.1f %% relativ fugtighed", ri.Humidity);
    rep::Text(kLeft, y, 10, U(line + buf));
    return y + 6;
}

void VehiclePage() {
    rep::NewPage();
    rep::Text(kLeft, 16, 12, U("Køretøjsdata"_w), false, true);
    for (int row = 0; row < kFormRows; ++row) {
        // The form is one block of fixed-length rows without terminators, hence the explicit
        // length. Zero bytes become blanks before the trimming; an empty row is not written but
        // keeps its place, so row 10 is at 88 mm.
        std::string line(VehicleText + row * kFormCols, kFormCols);
        for (char& c : line)
            if (c == '\0') c = ' ';
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) rep::Text(kLeft, 26 + row * 6.2, 9, U(line), true);
    }
}

}  // namespace

std::string WriteReport() {
    GraphScreenUp();
    const clk::LocalTime now = clk::Now();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%02d%02d%02d.PDF", now.hour, now.minute, now.second);
    const std::string name = DayFileName(suffix);
    const std::string refused = std::string("Rapporten kunne ikke skrives: "_w) + name + " ";
    if (!rep::Open(paths::OnDisk(name), U("Trivex2000 effektmåling"_w).c_str())) return refused;
    const std::vector<RunResult> runs = CollectResults();
    double y = Header();
    y = Vehicle(y, OnScreen(runs));
    y = Picture(y);
    y = Table(y, runs);
    Correction(y, OnScreen(runs));
    if (!TextIsBlank()) VehiclePage();
    std::string why;
    // The reason comes as UTF-8 and goes back to CP1252 to match the rest of the message.
    if (!rep::Close(why)) return refused + "(" + text::Utf8ToCp1252(why) + ") ";
    return std::string("Rapport gemt: ") + name + " ";
}
