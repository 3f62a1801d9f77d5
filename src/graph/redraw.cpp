#include "graph/redraw.h"

#include "base/message.h"
#include "base/text.h"
#include "core/catalogue.h"
#include "core/state.h"
#include "graph/curves.h"
#include "graph/plot.h"
#include "graph/readout.h"
#include "graph/results.h"
#include "platform/gfx.h"
#include "ui/screen.h"

namespace {

// Power and torque quantities whose range starts at 0 while the engine maxima are shown.
bool EngineQuantity(int q) { return q == 1 || q == 2 || q == 3 || q == 27 || q == 28; }

void ReferenceLine(int plot, double y, double xMin, double xMax) {
    const int colour = Plots.CurveColourIndex;
    Plots.CurveColourIndex = 0;  // the grid colour
    PlotMoveTo(plot, y, xMin);
    PlotLineTo(plot, y, xMax);
    Plots.CurveColourIndex = colour;
}

}  // namespace

void GraphRedrawPlots() {
    // An X axis that cannot be drawn refuses every plot: the screen keeps what it shows.
    {
        const ChannelDef& xs = Cat.XScale[View.CurrentX];
        const int kx = xs.ScaleIdx <= 17 ? xs.ScaleIdx : 0;
        if (SlotsInUse() > 0 && !AxisUsable(xs.ScaleMin[kx], xs.ScaleMax[kx])) {
            msg::Tell("X-akse fejl "_w);
            return;
        }
    }
    RestartDrawing();
    // The text grid of the screen that was up (the help screen) goes with its pixels.
    SetTextWindow(1, 1, Scr.TextCols, Scr.TextRows);
    ClearTextWindow();
    View.GraphMode = true;
    Plots.AreaCleared = gfx::Width() > 0 && !Plots.GraphicsNeedsInit;

    const int n = SlotsInUse();
    const ChannelDef& xs = Cat.XScale[View.CurrentX];
    const int kx = xs.ScaleIdx <= 17 ? xs.ScaleIdx : 0;  // a scale that does not exist has range 0
    const double xMin = xs.ScaleMin[kx], xMax = xs.ScaleMax[kx], xStep = xs.ScaleDelta[kx];
    int pos = n;
    for (int i = 4; i >= 1; --i) {
        const int q = View.PlotSlot[i].Y;
        if (q == 0) continue;
        const ChannelDef& ys = Cat.YScale[q];
        const int ky = ys.ScaleIdx <= 17 ? ys.ScaleIdx : 0;
        double yMin = ys.ScaleMin[ky], yMax = ys.ScaleMax[ky];
        if (View.MaxEngineView && EngineQuantity(q)) {
            yMax = yMax - yMin;
            yMin = 0;
        }
        DrawAxes(n, pos, xs.Name, ys.Name, xMin, xMax, xStep, yMin, yMax, ys.ScaleDelta[ky]);
        if (q == 10) {
            ReferenceLine(pos, 1.03, xMin, xMax);
            ReferenceLine(pos, 0.97, xMin, xMax);
        } else if (q == 29) {
            ReferenceLine(pos, 15.141, xMin, xMax);
            ReferenceLine(pos, 14.259, xMin, xMax);
        }
        --pos;
    }
    Plots.AreaCleared = false;
    RebuildReadout();
    ResultsStale();
}
