/*
 * Holds the shared view state and the hooks, and keeps plot slots 1..4 countable and gap-free.
 */
#include "core/state.h"

#include "base/paths.h"

ViewState View;
CoreHooks Hooks;
bool ActivityFlag = false;

void ResetViewState() {
    View = ViewState{};
    View.PlotSlot[1].Y = 3;
    View.ExportFlag[1] = 1;
    View.HomeDir = paths::DefaultHomeDir();
}

int SlotsInUse() {
    int n = 0;
    for (int i = 1; i <= 4; ++i) n += View.PlotSlot[i].Y != 0;
    return n;
}

// Y values 0, 5, 0, 7 become 5, 7, 0, 0.
void ClosePlotGaps() {
    int to = 1;
    for (int from = 1; from <= 4; ++from) {
        if (View.PlotSlot[from].Y == 0) continue;
        // A slot already in place must be skipped, or it would be cleared.
        if (from != to) {
            View.PlotSlot[to] = View.PlotSlot[from];
            View.PlotSlot[from] = PlotSlotRec{};
        }
        ++to;
    }
}

void CallRedrawPlots() {
    if (Hooks.RedrawPlots) Hooks.RedrawPlots();
}
