#include "core/state.h"

#include <cstdlib>

ViewState View;
CoreHooks Hooks;
bool ActivityFlag = false;

void ResetViewState() {
    View = ViewState{};
    View.PlotSlot[1].Y = 3;
    View.ExportFlag[1] = 1;
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : ".";
    if (h.back() != '/') h += '/';
    View.HomeDir = h + "TRIVEX/";
    if (View.HomeDir.size() > 30) View.HomeDir = "TRIVEX/";  // keep to the 30-character field
}

int SlotsInUse() {
    int n = 0;
    for (int i = 1; i <= 4; ++i) n += View.PlotSlot[i].Y != 0;
    return n;
}

void CallRedrawPlots() {
    if (Hooks.RedrawPlots) Hooks.RedrawPlots();
}
