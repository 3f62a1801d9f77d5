#include "graph/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/message.h"
#include "core/settings.h"
#include "core/state.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "ui/screen.h"

PlotLayoutState Plots;

void ResetPlots() { Plots = PlotLayoutState{}; }

namespace {

// Default division of an axis without a step, by plot count 1..4. The side-by-side layout has
// tall half-width plots: few X divisions, many Y divisions.
constexpr int kXCount[5] = {0, 10, 10, 6, 6};
constexpr int kYCount[5] = {0, 10, 6, 6, 6};
constexpr int kSideXCount = 6, kSideYCount = 10;
constexpr double kMaxTicks = 2000;

// Toward zero, held to a range the pixel arithmetic cannot overflow (a scale a millionth wide
// puts the origin far off the screen, which is where it stays).
int TruncInt(double v) {
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return static_cast<int>(v);
}

void ProgramError(const std::string& text) {
    ScreenText(text);
    clk::SleepMs(2000);
    WaitKey();
    std::exit(0);
}

void AxisFont() {
    gfx::SetFont(gfx::Face::CourierNew, true, std::max(Scr.AxisFontSize, 6));
    gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Top);
    gfx::SetColour(Cfg.TALFARVE);
}

bool Integral(double v) { return v == std::trunc(v); }

void SetPlotViewport(int p) {
    const PlotRectRec& r = Plots.PlotRect[p];
    gfx::SetViewport(r.x1, r.y1, r.x2, r.y2, true);
}

// round(v * scale) + origin, held to lo..hi: half away from zero, and without a library call,
// since the mapping runs twice for every curve point.
inline int Map(double v, double scale, int origin, int sign, int lo, int hi) {
    const double r = v * scale;
    if (!(r > -1e9 && r < 1e9)) return (r > 0) == (sign > 0) ? hi : lo;  // far off; NaN goes low
    const int64_t k = origin + sign * static_cast<int64_t>(r + std::copysign(0.5, r));  // -0 rounds to 0 too
    return static_cast<int>(k < lo ? lo : k > hi ? hi : k);
}

}  // namespace

uint32_t CurveColour(int index) {
    if (index <= 0 || index > 15) return Cfg.GRIDFARVE;
    return Cfg.KURVEFARVE[index];
}

void InitPlotWindow(int count, int index, bool noMargin) {
    if (gfx::Width() == 0 || Plots.GraphicsNeedsInit) {
        OpenScreen();
        Plots.GraphicsNeedsInit = false;
    }
    View.GraphMode = true;
    AxisFont();
    const int L = noMargin ? 0 : static_cast<int>(std::lround(6.5 * gfx::TextWidth("x")));
    const int B = gfx::TextHeight("Xy");
    Plots.LeftMargin = L;
    Plots.BottomMargin = B;
    if (count == 1) index = 1;
    if (index > count) ProgramError("Error in Initgrafik calling parameters");
    const int M = Scr.MessageTop, W = gfx::MaxX();
    auto set = [](int i, int x1, int y1, int x2, int y2) {
        Plots.PlotRect[i] = {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                             static_cast<int16_t>(y2)};
    };
    switch (count) {
        case 1: set(1, L, 0, W, M - B); break;
        case 2:
            set(1, L, 0, W, M / 2 - B);
            set(2, L, M / 2 + 1, W, M - B);
            break;
        case 3:
            set(1, L, 0, W / 2, M / 2 - B);
            set(2, W / 2 + L + 1, 0, W, M / 2 - B);
            set(3, L, M / 2 + 1, W, M - B);
            break;
        case 4:
            set(1, L, 0, W / 2, M / 2 - B);
            set(2, W / 2 + L + 1, 0, W, M / 2 - B);
            set(3, L, M / 2 + 1, W / 2, M - B);
            set(4, W / 2 + L + 1, M / 2 + 1, W, M - B);
            break;
        case 6:
            set(1, L, 0, W / 2, M - B);
            set(2, W / 2 + L + 1, 0, W, M - B);
            break;
        default: ProgramError("Wrong number of totalplots : " + std::to_string(count));
    }
    if (index < 1) index = 1;
    Plots.PlotCount = count;
    Plots.CurrentPlot = index;
    const PlotRectRec& r = Plots.PlotRect[index];
    Plots.PlotWidth = r.x2 - r.x1;
    Plots.PlotHeight = r.y2 - r.y1;
    gfx::SetViewport(r.x1 - L, r.y1, r.x2, r.y2 + B, true);
    gfx::SetWriteMode(gfx::WriteMode::Copy);
    if (!Plots.AreaCleared) gfx::ClearViewport();
}

namespace {

// The mappings of plot p, inline for the pen, which maps every curve point.
inline int XPixel(int p, double v, int maxX) {
    return Map(v, Plots.XScaleFactor[p], Plots.XOrigin[p], +1, -maxX, 2 * maxX);
}
inline int YPixel(int p, double v) { return Map(v, Plots.YScaleFactor[p], Plots.YOrigin[p], -1, -32767, 32767); }

}  // namespace

int XToPixelOf(int p, double v) { return XPixel(p, v, gfx::MaxX()); }
int YToPixelOf(int p, double v) { return YPixel(p, v); }

void PixelsOf(int p, const double* x, const double* y, int32_t n, int32_t* px, int32_t* py) {
    const int maxX = gfx::MaxX();
    for (int32_t i = 0; i < n; ++i) {
        px[i] = XPixel(p, x[i], maxX);
        py[i] = YPixel(p, y[i]);
    }
}

int XToPixel(double v) { return XToPixelOf(Plots.CurrentPlot, v); }
int YToPixel(double v) { return YToPixelOf(Plots.CurrentPlot, v); }

bool AxisUsable(double lo, double hi) { return std::isnormal(hi - lo); }

void DrawAxes(int count, int p, std::string_view xName, std::string_view yName, double xMin, double xMax,
              double xStep, double yMin, double yMax, double yStep) {
    if (!AxisUsable(xMin, xMax)) {
        msg::Tell("X-akse fejl "_w);
        return;
    }
    if (!AxisUsable(yMin, yMax)) {
        msg::Tell("Y-akse fejl "_w);
        return;
    }
    const bool side = count == 6;
    const int xCount = side ? kSideXCount : kXCount[std::clamp(count, 1, 4)];
    const int yCount = side ? kSideYCount : kYCount[std::clamp(count, 1, 4)];
    // No step (0, or not a finite number), or one so fine that its grid lines would lie pixels
    // apart, takes the default.
    auto step = [](double st, double range, int count) {
        range = std::fabs(range);
        st = std::fabs(st);
        return !(st > 0) || !std::isfinite(st) || range / st > kMaxTicks ? range / count : st;
    };
    xStep = step(xStep, xMax - xMin, xCount);
    yStep = step(yStep, yMax - yMin, yCount);

    InitPlotWindow(count, p, false);
    p = Plots.CurrentPlot;
    Plots.AxisLabels.clear();
    const gfx::Viewport vp = gfx::GetViewport();
    const int L = Plots.LeftMargin, PW = Plots.PlotWidth, PH = Plots.PlotHeight;
    Plots.XScaleFactor[p] = (PW - 1) / (xMax - xMin);
    Plots.YScaleFactor[p] = (PH - 1) / (yMax - yMin);
    Plots.XOrigin[p] = L - TruncInt(xMin * Plots.XScaleFactor[p]);
    Plots.YOrigin[p] = TruncInt(yMin * Plots.YScaleFactor[p] + PH);

    // Frame.
    gfx::SetColour(CurveColour(0));
    gfx::SetLineStyle(gfx::LineStyle::Solid, Scr.LineThickness);
    const int fx1 = XToPixel(xMin), fx2 = XToPixel(xMax), fy1 = YToPixel(yMin), fy2 = YToPixel(yMax);
    gfx::Line(fx1, fy1, fx2, fy1);
    gfx::Line(fx2, fy1, fx2, fy2);
    gfx::Line(fx2, fy2, fx1, fy2);
    gfx::Line(fx1, fy2, fx1, fy1);

    // X ticks: labels that would touch the one before, or run into the axis name, are skipped.
    AxisFont();
    const int nameW = gfx::TextWidth(xName);
    const double lo = std::min(xMin, xMax), hi = std::max(xMin, xMax);
    const double eps = xStep * 1e-9;
    const bool xIntegral = Integral(xStep);
    int prevRight = -1000000;
    for (int i = 0;; ++i) {
        // Near the largest double hi + eps is infinite: only running off the doubles ends the
        // ticks there.
        double v = lo + i * xStep;
        if (!std::isfinite(v) || v > hi + eps) break;
        std::string label = xIntegral ? Int(std::llround(v)) : hi > 10 ? Num(v, 2, 1) : Num(v, 1, 2);
        AxisFont();
        const int w = gfx::TextWidth(label), px = XToPixel(v);
        if (px - w / 2 > prevRight + 2 && w / 2 + px + nameW < PW + L) {
            gfx::SetTextJustify(gfx::HJust::Centre, gfx::VJust::Top);
            gfx::OutTextXY(px, PH, label);
            Plots.AxisLabels.push_back({false, label, vp.x1 + px, vp.y1 + PH});
            prevRight = px - w / 2 + w;
        }
        double next = lo + (i + 1) * xStep;
        if (!std::isfinite(next) || next > hi + eps) break;
        gfx::SetColour(CurveColour(0));
        gfx::SetLineStyle(gfx::LineStyle::Dotted, 1);
        const int gx = XToPixel(next);
        gfx::Line(gx, fy1, gx, fy2);
    }

    // Y ticks: digits of the larger limit (plus the sign), decimals to fill five places.
    int digits = 1;
    auto digitsOf = [](double a) { return a >= 1 ? static_cast<int>(std::trunc(std::log10(a))) + 1 : 1; };
    digits = std::max({digits, digitsOf(std::fabs(yMax)), digitsOf(std::fabs(yMin))});
    if (yMin < 0) ++digits;
    const int decimals = Integral(yStep) ? 0 : std::max(0, 5 - digits);
    const double yeps = yStep * 1e-9;
    const double ylo = std::min(yMin, yMax), yhi = std::max(yMin, yMax);
    int prevTop = 1000000;
    for (int i = 1;; ++i) {
        double v = ylo + i * yStep;
        if (!std::isfinite(v) || v > yhi + yeps) break;
        const int py = YToPixel(v);
        gfx::SetColour(CurveColour(0));
        gfx::SetLineStyle(gfx::LineStyle::Dotted, 1);
        gfx::Line(fx1, py, fx2, py);
        if (v < yhi - yStep / 4) {
            std::string label = Num(v, digits, decimals);
            if (label.size() < 6) label.insert(0, 6 - label.size(), ' ');
            AxisFont();
            const int h = gfx::TextHeight(label), top = py - h / 2;
            if (top + h < prevTop) {
                gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Centre);
                gfx::OutTextXY(0, py, label);
                Plots.AxisLabels.push_back({true, label, vp.x1, vp.y1 + py});
                prevTop = top;
            }
        }
    }

    // Names.
    AxisFont();
    gfx::SetTextJustify(gfx::HJust::Right, gfx::VJust::Top);
    gfx::OutTextXY(PW + L, PH, xName);
    gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Top);
    gfx::OutTextXY(L + 8, 1, yName);

    gfx::SetLineStyle(gfx::LineStyle::Solid, Scr.LineThickness);
    Plots.XOrigin[p] -= L;
    Plots.CurveColourIndex = 1;
}

void PlotMoveTo(int p, double y, double x) {
    if (p < 1 || p > 4) return;
    Plots.PenX[p] = XToPixelOf(p, x);
    Plots.PenY[p] = YToPixelOf(p, y);
    Plots.PenDrawn[p] = false;
}

void PlotLineTo(int p, double y, double x) {
    if (p < 1 || p > 4) return;
    PlotLineToPixel(p, XPixel(p, x, gfx::MaxX()), YPixel(p, y));
}

void PlotLineToPixel(int p, int nx, int ny) {
    if (p < 1 || p > 4) return;
    int fx = 0, fy = 0;
    if (!PlotPenStep(p, nx, ny, Scr.LineThickness, fx, fy)) return;
    const PlotRectRec& r = Plots.PlotRect[p];
    gfx::ViewportLine(r.x1, r.y1, r.x2, r.y2, CurveColour(Plots.CurveColourIndex), Scr.LineThickness, fx, fy, nx, ny);
}

void PlotLabel(std::string_view text, int p, double y, double x) {
    if (p < 1 || p > 4) return;
    const PlotRectRec& r = Plots.PlotRect[p];
    SetPlotViewport(p);
    AxisFont();
    const int px = XToPixelOf(p, x), py = YToPixelOf(p, y);
    const int w = gfx::TextWidth(text), h = gfx::TextHeight(text);
    const int pw = r.x2 - r.x1, ph = r.y2 - r.y1;
    // The text is centred on the point, the "o" half a text height below it; both stay inside the
    // plot when the point lies at an edge.
    const int tx = std::clamp(px, w / 2, std::max(w / 2, pw - w / 2));
    const int ty = std::clamp(py, h / 2, std::max(h / 2, ph - h));
    gfx::SetTextJustify(gfx::HJust::Centre, gfx::VJust::Centre);
    gfx::OutTextXY(tx, ty, text);
    gfx::OutTextXY(px, ty + h / 2, "o");
    gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Top);
}

void FlashPlot(int p) {
    if (p < 1 || p > 4) return;
    const PlotRectRec& r = Plots.PlotRect[p];
    gfx::Viewport saved = gfx::GetViewport();
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::SetWriteMode(gfx::WriteMode::Xor);
    gfx::SetColour(0xFFFFFF);
    gfx::SetLineStyle(gfx::LineStyle::Solid, 1);
    gfx::Rectangle(r.x1, r.y1, r.x2, r.y2);
    win::Present();
    clk::SleepMs(50);
    gfx::Rectangle(r.x1, r.y1, r.x2, r.y2);
    win::Present();
    gfx::SetWriteMode(gfx::WriteMode::Copy);
    gfx::SetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
}
