#include "graph/pickers.h"

#include <string>
#include <vector>

#include "base/message.h"
#include "core/catalogue.h"
#include "core/state.h"
#include "base/text.h"
#include "graph/curves.h"
#include "ui/listmenu.h"
#include "measure/runbuffer.h"
#include "platform/gfx.h"
#include "ui/screen.h"

namespace {

// The list is shown with the plots hidden from the curve drawing and the live readout, which
// would otherwise draw through it.
int Pick(const std::vector<std::string>& items, std::string_view title) {
    const bool graph = View.GraphMode;
    View.GraphMode = false;
    int sel = 1;
    ListMenu(gfx::MaxX() / 3, 10, true, sel, false, false, items, title);
    View.GraphMode = graph;
    return sel > 0 && sel <= static_cast<int>(items.size()) ? sel : 0;
}

void ShowSectionNumber() {
    std::string m(1, '\x02');
    m += Int(Curves.ShownSection);
    m += ' ';
    msg::Tell(m);
}

}  // namespace

int PickYQuantity() {
    std::vector<std::string> items;
    // Unnamed channels are skipped, so a row is not its channel number: with names on 1 and 3
    // only, row 2 gives channel[1], which is 3.
    std::vector<int> channel;
    for (int y = 1; y <= kMaxY; ++y) {
        if (Cat.YScale[y].Name.empty()) continue;
        items.push_back(Cat.YScale[y].Name);
        channel.push_back(y);
    }
    int i = Pick(items, "Mulige Y skalaer");
    return i > 0 ? channel[static_cast<size_t>(i) - 1] : 0;
}

int PickXQuantity() {
    std::vector<std::string> items;
    for (int x = 1; x <= kMaxX; ++x) items.push_back(Cat.XScale[x].Name);
    return Pick(items, "Mulige X skalaer");
}

void AddPlot() {
    int slot = 0;
    for (int i = 1; i <= 4 && slot == 0; ++i)
        if (View.PlotSlot[i].Y == 0) slot = i;
    if (slot == 0) return;
    int y = PickYQuantity();
    if (y > 0) View.PlotSlot[slot].Y = static_cast<uint8_t>(y);
}

void RemovePlot() {
    const int n = SlotsInUse();
    if (n <= 1) return;
    int s = View.SelectedPlot;
    if (s < 1 || s > 4) return;
    for (int i = s; i < 4; ++i) View.PlotSlot[i] = View.PlotSlot[i + 1];
    // After the shift slot 4 still holds what was copied to slot 3, so it must be emptied. With s
    // = 4 nothing shifts and this line alone removes the plot.
    View.PlotSlot[4] = PlotSlotRec{};
    const int left = SlotsInUse();
    if (View.SelectedPlot > left) View.SelectedPlot = static_cast<uint8_t>(left);
}

void NextSection() {
    if (RunBuf.MarkerCount == 0) {
        msg::Tell("\x02Ingen måling indlæst "_w);
        return;
    }
    if (Curves.ShownSection < RunBuf.MarkerCount) ++Curves.ShownSection;
    if (Curves.ShownSection < RunBuf.MarkerCount) {
        ShowSectionNumber();
    } else {
        Curves.ShownSection = static_cast<int16_t>(RunBuf.MarkerCount);
        msg::Tell("\x02Ikke flere målinger "_w);
    }
}

void PreviousSection() {
    --Curves.ShownSection;
    if (Curves.ShownSection < 0) {
        Curves.ShownSection = -1;
        msg::Tell("\x02" "Alle målinger "_w);
    } else {
        ShowSectionNumber();
    }
}

void AllSections() { Curves.ShownSection = -1; }
