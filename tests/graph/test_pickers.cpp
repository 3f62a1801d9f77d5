/*
 * Drives the quantity pickers, the adding and removing of plots and the section browsing through
 * queued key presses. Keys are pressed before the call that reads them, so each group ends in
 * Enter or Esc to let that picker return. Results are then read from the shared View, Curves and
 * LastListMenu state and from the message row.
 */
#include <array>
#include <string>
#include <vector>

#include "ui/listmenu.h"
#include "graph/pickers.h"
#include "graph_fixture.h"

namespace {

using keys::Key;

class Pickers : public GraphTest {
protected:
    // Maps a list row to its quantity number, since unnamed quantities take no row: with 40..49
    // missing, the 52nd and last row is number 62.
    static std::vector<int> NamedY() {
        std::vector<int> v;
        for (int y = 1; y <= kMaxY; ++y)
            if (!Cat.YScale[y].Name.empty()) v.push_back(y);
        return v;
    }
};

TEST_F(Pickers, YListOnASmallScreenPagesAndWraps) {
    gfx::InitFramebuffer(640, 400);
    ASSERT_TRUE(OpenScreen());
    const std::vector<int> named = NamedY();
    ASSERT_EQ(named.size(), 52u);  // 40..49 have no name

    Press(Key::End);
    Press(Key::Down);  // past the last: back to the first
    Press(Key::Enter);
    EXPECT_EQ(PickYQuantity(), 1);
    // Read before the next picker opens. With the cursor on the first row, PgDn moves down by this
    // many rows, hence the zero-based index below.
    const int visible = LastListMenu.visibleRows;
    EXPECT_GT(visible, 3);
    EXPECT_LT(visible, 52);

    Press(Key::PgDn);
    Press(Key::Enter);
    EXPECT_EQ(PickYQuantity(), named[static_cast<size_t>(visible)]);
    Press(Key::End);
    Press(Key::Enter);
    EXPECT_EQ(PickYQuantity(), 62);
    Press(Key::Down);
    Press(Key::Down);
    Press(Key::Enter);
    EXPECT_EQ(PickXQuantity(), 3);
}

TEST_F(Pickers, EscLeavesThePlotsAndTheGraphModeAsTheyWere) {
    View.GraphMode = true;
    View.PlotSlot[1].Y = 3;
    Press(Key::Esc);
    AddPlot();
    EXPECT_EQ(SlotsInUse(), 1);
    EXPECT_TRUE(View.GraphMode);
    Press(Key::Down);
    Press(Key::Enter);
    AddPlot();
    EXPECT_EQ(View.PlotSlot[2].Y, 2);  // "Kgm", the second of the list
}

TEST_F(Pickers, RemovePlotMovesTheLaterSlotsUp) {
    // Slots count from 1 and a Y of 0 marks an empty one. Removing the last used slot moves the
    // selection back, as from 4 to 3; otherwise its number stays.
    struct Case { std::array<uint8_t, 4> slots; int selected; std::array<uint8_t, 4> after; int selectedAfter; };
    const Case cases[] = {
        {{3, 1, 5, 6}, 2, {3, 5, 6, 0}, 2},
        {{3, 1, 5, 6}, 4, {3, 1, 5, 0}, 3},
        {{3, 1, 0, 0}, 1, {1, 0, 0, 0}, 1},
        {{3, 0, 0, 0}, 1, {3, 0, 0, 0}, 1},  // the last plot stays
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) View.PlotSlot[i + 1].Y = c.slots[static_cast<size_t>(i)];
        View.PlotSlot[3].MaxY = 77;  // extremes travel with their slot
        View.SelectedPlot = static_cast<uint8_t>(c.selected);
        RemovePlot();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(View.PlotSlot[i + 1].Y, c.after[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(View.SelectedPlot, c.selectedAfter);
        // Only the first case moves a filled slot 3 into slot 2, taking the 77 along.
        if (c.slots[2] != 0 && c.selected == 2) {
            EXPECT_EQ(View.PlotSlot[2].MaxY, 77);
        }
    }
}

TEST_F(Pickers, SectionBrowsingAndItsMessages) {
    NextSection();
    EXPECT_EQ(MessageRow(0), std::string("Ingen måling indlæst "_w));
    EXPECT_EQ(Curves.ShownSection, -1);
    Marker();
    Store(Rec(50));
    Marker();
    Store(Rec(60));
    ASSERT_EQ(RunBuf.MarkerCount, 2);
    // With two markers, the third step reaches section 2 and already gives the end message; the
    // fourth stays there.
    const std::string next[] = {"0 ", "1 ", std::string("Ikke flere målinger "_w), std::string("Ikke flere målinger "_w)};
    const int shown[] = {0, 1, 2, 2};
    for (int i = 0; i < 4; ++i) {
        NextSection();
        EXPECT_EQ(MessageRow(0), next[i]);
        EXPECT_EQ(Curves.ShownSection, shown[i]);
    }
    PreviousSection();
    EXPECT_EQ(MessageRow(0), "1 ");
    Curves.ShownSection = 0;
    PreviousSection();
    EXPECT_EQ(MessageRow(0), std::string("Alle målinger "_w));
    EXPECT_EQ(Curves.ShownSection, -1);
    PreviousSection();
    EXPECT_EQ(Curves.ShownSection, -1);
}

}  // namespace
