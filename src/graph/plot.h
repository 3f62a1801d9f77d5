// The plot windows: up to four plots above the message area, each with its frame, dotted grid,
// tick labels and axis names, and the mapping from quantity values to pixels that the curves
// and the maximum labels draw with.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PlotRectRec {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // absolute pixels, inclusive
};

// A tick label as drawn: its text and the absolute pixel it was justified at (centre-top for X
// labels, left-centre for Y labels).
struct AxisLabelRec {
    bool isY = false;
    std::string text;
    int x = 0, y = 0;
};

struct PlotLayoutState {
    int PlotCount = 1;  // 1, 2, 3, 4, or 6 (two plots side by side)
    PlotRectRec PlotRect[5];  // [1..4]
    int LeftMargin = 0, BottomMargin = 0;
    int PlotWidth = 0, PlotHeight = 0;  // of the plot laid out last
    double XScaleFactor[5] = {}, YScaleFactor[5] = {};
    // Pixel of X = 0 and of Y = 0. XOrigin is relative to the plot's left edge once the axes are
    // drawn, YOrigin to its top edge.
    int XOrigin[5] = {}, YOrigin[5] = {};
    int CurrentPlot = 1;
    int CurveColourIndex = 1;  // 0 = grid colour, 1..15 curve colours
    bool GraphicsNeedsInit = false;
    bool AreaCleared = false;  // the caller has just cleared the whole area: no plot clears again
    int PenX[5] = {}, PenY[5] = {};  // per plot, relative to the plot rectangle
    bool PenDrawn[5] = {};           // the pixel under the pen has been drawn
    std::vector<AxisLabelRec> AxisLabels;  // of the axes drawn last
};
extern PlotLayoutState Plots;

void ResetPlots();

// Opens the screen when needed, lays out `count` plots and makes plot `index` current: its
// viewport (margins included) is set with clipping and cleared. A count or index that no layout
// has is a programming error: the message is shown and the program ends after a key.
void InitPlotWindow(int count, int index, bool noMargin);

// Frame, grid, labels and names of plot `index` of `count`; sets its mapping. A step of 0 lets
// the axis choose its own division. A zero range writes "X-akse fejl " / "Y-akse fejl " and
// leaves the plot as it was.
// Limits from a damaged day file may be anything: an axis without a finite, non-empty range has
// no ticks to count off (NaN or infinity would never reach its end), nor has one narrower than
// the smallest normal double (a tenth of it is a step of zero); DrawAxes refuses them.
bool AxisUsable(double lo, double hi);
void DrawAxes(int count, int index, std::string_view xName, std::string_view yName, double xMin,
              double xMax, double xStep, double yMin, double yMax, double yStep);

// Mapping of the current plot (relative to its rectangle once its axes are drawn).
int XToPixel(double v);
int YToPixel(double v);
int XToPixelOf(int plot, double v);
int YToPixelOf(int plot, double v);
// Both for n points of one plot.
void PixelsOf(int plot, const double* x, const double* y, int32_t n, int32_t* px, int32_t* py);

void PlotMoveTo(int plot, double y, double x);
// A segment from the plot's pen to (x, y) in the current curve colour, clipped to the plot.
void PlotLineTo(int plot, double y, double x);
// The same to a pixel of the plot (x and y as XToPixelOf and YToPixelOf answer them).
void PlotLineToPixel(int plot, int nx, int ny);
// The pen's part of that, with the curves' line thickness: false when the segment would draw
// nothing new; else (fromX, fromY) is where it starts, and the pen moves. Inline, as the curves
// take a pen step for every point of every plot.
inline bool PlotPenStep(int p, int nx, int ny, int thickness, int& fromX, int& fromY) {
    // A segment that ends where it starts would only set the pixel the line before ended on;
    // most points of a run fall on the pixel of their predecessor.
    // Whether a point repeats its predecessor follows the curve's shape, which no branch
    // predictor guesses: the answer is worked out without a jump, and the pen moved either way
    // (a repeated point leaves it where it was).
    const bool repeat = (nx == Plots.PenX[p]) & (ny == Plots.PenY[p]) & Plots.PenDrawn[p] & (thickness <= 1);
    fromX = Plots.PenX[p];
    fromY = Plots.PenY[p];
    Plots.PenX[p] = nx;
    Plots.PenY[p] = ny;
    Plots.PenDrawn[p] = true;
    return !repeat;
}
// `text` centred above the point, with an "o" on the point, in TALFARVE; kept inside the plot.
void PlotLabel(std::string_view text, int plot, double y, double x);

uint32_t CurveColour(int index);  // 0: GRIDFARVE, 1..15: KURVEFARVE1..15

// The selected plot's frame drawn inverted, shown for 50 ms, and drawn back (the Tab key).
void FlashPlot(int plot);
