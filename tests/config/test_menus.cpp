// The list menu and the file browser on a headless screen, driven by keys in the queue.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <sstream>
#include <tuple>
#include <vector>

#include "ui/filebrowser.h"
#include "core/settings.h"
#include "config_fixture.h"
#include "core/state.h"
#include "base/text.h"
#include "ui/listmenu.h"
#include "platform/gfx.h"
#include "platform/keys.h"
#include "ui/screen.h"

namespace {

using keys::Key;

// The menu and the browser run here against a framebuffer in memory, with no keyboard. Keys are
// either queued before the call, through Put and Keys, or supplied while the menu is waiting by
// Steps, which RunStep takes one by one from the device poll. The outcome is read from the sel
// argument, from LastListMenu for the layout and from the pixels themselves. MenuTest resets the
// global state that all this shares, and BrowserTest adds a small folder tree and a fixed time
// zone on top of it.
struct K {
    Key key = Key::None;
    char ch = 0;
};
K Ch(char c) { return {Key::Char, c}; }

// Queues one key press, passing it through keys::Translate first instead of putting a finished key
// in the queue.
void Put(const K& k) {
    keys::Press p;
    p.key = k.key;
    // Where char is signed, 0xF8 would be -8; the cast keeps it at 248, which the hot key test for
    // ø depends on.
    p.ch = static_cast<uint8_t>(k.ch);
    keys::QueuePut(keys::Translate(p));
}

// Steps run one at a time whenever the menu waits with an empty queue (the device poll).
std::deque<std::function<void()>> Steps;
// Does nothing while keys are still queued, so a step sees the screen after the menu has taken the
// keys of the step before.
void RunStep() {
    if (!keys::QueueEmpty() || Steps.empty()) return;
    // The step is copied and removed before it runs: pop_front destroys the stored function, and a
    // poll made from within the step must not start it again.
    auto step = Steps.front();
    Steps.pop_front();
    step();
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetViewState();
        Hooks = CoreHooks{};
        Hooks.PollDevices = RunStep;
        Steps.clear();
        keys::QueueClear();
        ResetScreen();
        gfx::InitFramebuffer(1024, 768);
        // A fatal failure in SetUp makes the test framework skip the test body, so no menu is
        // opened without a screen.
        ASSERT_TRUE(OpenScreen());
    }
    // Steps can still hold lambdas that refer to locals of the finished test. With the hook
    // removed nothing calls them, and the next SetUp empties the list.
    void TearDown() override {
        Hooks = CoreHooks{};
        keys::QueueClear();
    }
    static void Keys(const std::vector<K>& ks) {
        for (const K& k : ks) Put(k);
    }
    // Item i reads "Kanal i", so the position returned in sel is also the number in the text.
    static std::vector<std::string> Numbered(int n) {
        std::vector<std::string> items;
        for (int i = 1; i <= n; ++i) items.push_back("Kanal " + std::to_string(i));
        return items;
    }
    // Copies the whole screen. The viewport is opened to full size for the copy and then put back,
    // so that taking a picture does not disturb a test that compares viewports.
    static gfx::Image Screen() {
        gfx::Viewport vp = gfx::GetViewport();
        gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
        gfx::Image img;
        gfx::GetImage(0, 0, gfx::MaxX(), gfx::MaxY(), img);
        gfx::SetViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
        return img;
    }
    // Whether row r (1-based, of the window) of the open menu is drawn inverted: its right end,
    // where no text reaches, is then white instead of the black background.
    static bool RowInverted(int r) {
        const ListMenuLayout& m = LastListMenu;
        // One full row height is skipped before row 1. With the menu at y = 10 and rows of 16
        // pixels, row 1 is probed at 10 + 3 + 16 + 1 = 30.
        int x = m.x + m.width - 4, y = m.y + 3 + r * m.rowHeight + 1;
        return gfx::Pixels()[y * gfx::Width() + x] == 0xFFFFFFu;
    }
};

TEST_F(MenuTest, KeysMoveWrapPageAndChoose) {
    struct C {
        int start;
        std::vector<K> keys;
        int result;
    };
    std::vector<std::string> items = Numbered(62);
    // 62 rows do not fit above the message area at y = 10: the list pages.
    int page = 0;
    {
        // This first opening only measures: Esc closes the menu at once, and LastListMenu still
        // tells how many rows fit. The expected results below are computed from that.
        int sel = 1;
        Keys({{Key::Esc}});
        ListMenu(100, 10, true, sel, false, false, items, "Mulige Y skalaer");
        page = LastListMenu.visibleRows;
        ASSERT_GT(page, 1);
        ASSERT_LT(page, 62);
        EXPECT_LE(LastListMenu.y + LastListMenu.height, Scr.MessageTop);
    }
    // Up and Down wrap at the ends, while PgUp and PgDn stop there, and a start outside the list
    // is moved to its nearest end (0 to 1, 99 to 62). The fixed results need a page of 21 to 39
    // rows: with 20, three PgDn would reach only 61, and with 40, PgUp from item 40 would stop at
    // 1 instead of 40 - page.
    const std::vector<C> cases = {
        {1, {{Key::Up}, {Key::Enter}}, 62},
        {1, {{Key::End}, {Key::Down}, {Key::Enter}}, 1},
        {1, {{Key::Down}, {Key::Down}, {Key::Up}, {Key::Enter}}, 2},
        {1, {{Key::PgDn}, {Key::Enter}}, 1 + page},
        {1, {{Key::PgDn}, {Key::PgDn}, {Key::PgDn}, {Key::Enter}}, 62},
        {5, {{Key::PgUp}, {Key::Enter}}, 1},
        {40, {{Key::PgUp}, {Key::Enter}}, 40 - page},
        {30, {{Key::Home}, {Key::Enter}}, 1},
        {0, {{Key::Enter}}, 1},
        {99, {{Key::Enter}}, 62},
        {7, {{Key::Esc}}, 0},
        {7, {{Key::Tab}}, -1},
        {7, {Ch('B')}, -1},
        {7, {Ch('b')}, -1},
        {7, {Ch('k'), {Key::Enter}}, 7},  // no hot keys: a letter does nothing
    };
    for (const C& c : cases) {
        keys::QueueClear();
        Keys(c.keys);
        int sel = c.start;
        ListMenu(100, 10, true, sel, false, false, items, "Mulige Y skalaer");
        EXPECT_EQ(sel, c.result) << "start " << c.start << ", case ending " << c.result;
        // The menu must have taken each key of the case, so none was left over by closing too
        // early.
        EXPECT_TRUE(keys::QueueEmpty());
    }
}

// The sixth argument turns hot keys on. Both g and G find Gamma at 3, never gimel at 4, and b goes
// back although "beta" is in the list. The x case searches past all items, the empty one included,
// and leaves the menu open until Esc.
TEST_F(MenuTest, HotKeysChooseTheFirstItemWithThatLetter) {
    const std::vector<std::string> items = {"Alpha", "beta", "Gamma", "gimel", std::string("Ødelagt"_w), ""};
    struct C {
        std::vector<K> keys;
        int result;
    };
    const std::vector<C> cases = {
        {{Ch('g')}, 3}, {{Ch('G')}, 3}, {{Ch('a')}, 1}, {{Ch('x'), {Key::Esc}}, 0},
        {{Ch(static_cast<char>(0xF8))}, 5},  // ø finds Ø
        {{Ch('b')}, -1},                     // B always goes back
    };
    for (const C& c : cases) {
        keys::QueueClear();
        Keys(c.keys);
        int sel = 2;
        ListMenu(50, 50, true, sel, false, true, items, "Valg");
        EXPECT_EQ(sel, c.result);
    }
}

std::vector<int> Accepted;

// With the fifth argument set, a choice calls the function and the menu stays open. From item 1,
// Down and Enter accept 2, Down and Enter accept 3, and the hot key c accepts 4; Esc then ends the
// menu with sel at 0.
TEST_F(MenuTest, ConfirmKeepsTheMenuOpenUntilEscTabOrB) {
    Accepted.clear();
    Keys({{Key::Down}, {Key::Enter}, {Key::Down}, {Key::Enter}, Ch('c'), {Key::Esc}});
    int sel = 1;
    ListMenu(50, 50, true, sel, true, true, {"Auto", "ISO 9141", "KWP", "CAN 11 bit"}, "Tving", [](int i) {
        Accepted.push_back(i);
    });
    EXPECT_EQ(Accepted, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(sel, 0);
}

TEST_F(MenuTest, WhatLayUnderTheMenuIsRestored) {
    SetTextWindow(1, 1, Scr.TextCols, Scr.TextRows);
    // Neighbouring rows get different letters, so a background put back a row too high or too low
    // is noticed.
    for (int r = 1; r <= 30; ++r) WriteAt(1, r, std::string(70, static_cast<char>('A' + r % 26)));
    gfx::SetFillColour(0x123456);
    gfx::Bar(300, 200, 700, 400);
    gfx::Viewport vp = gfx::GetViewport();
    gfx::Image before = Screen();

    // The menu turns a page before it closes, so the restore is tested after the list has been
    // redrawn too.
    Keys({{Key::Down}, {Key::PgDn}, {Key::Up}, {Key::Enter}});
    int sel = 1;
    ListMenu(200, 100, true, sel, false, false, Numbered(62), "Liste");
    EXPECT_GT(sel, 1);
    gfx::Image after = Screen();
    // Compared inside EXPECT_TRUE so that a failure does not print the pixel arrays.
    EXPECT_TRUE(before.px == after.px);
    gfx::Viewport vp2 = gfx::GetViewport();
    EXPECT_EQ(std::tie(vp.x1, vp.y1, vp.x2, vp.y2), std::tie(vp2.x1, vp2.y1, vp2.x2, vp2.y2));

    // Without saving, the menu stays on the screen.
    Keys({{Key::Esc}});
    ListMenu(200, 100, false, sel, false, false, Numbered(3), "Liste");
    EXPECT_FALSE(before.px == Screen().px);
}

// The screen's text, as a key script's dump reads it, holds the rows of the menu while it is up
// (the page shown, over the text it hides) and what lay under it once it is gone.
TEST_F(MenuTest, TheScreensTextShowsTheMenuWhileItIsUp) {
    SetTextWindow(1, 1, Scr.TextCols, Scr.TextRows);
    for (int r = 1; r <= 30; ++r) WriteAt(1, r, std::string(70, 'x'));
    const std::string before = DumpText();
    std::vector<std::string> dumps;
    Steps = {[&] { dumps.push_back(DumpText()); }, [] { Put({Key::PgDn}); }, [&] { dumps.push_back(DumpText()); },
             [] { Put({Key::Esc}); }};
    int sel = 1;
    ListMenu(200, 100, true, sel, false, false, Numbered(62), "Liste");
    ASSERT_EQ(dumps.size(), 2u);
    const int perPage = LastListMenu.visibleRows;
    ASSERT_LT(perPage, 62);
    auto rowWith = [](const std::string& dump, const std::string& text) {
        std::istringstream in(dump);
        std::string l;
        for (int i = 1; std::getline(in, l); ++i)
            if (l.find(text) != std::string::npos) return i;
        return 0;
    };
    EXPECT_GT(rowWith(dumps[0], "Liste"), 0) << dumps[0];
    EXPECT_LT(rowWith(dumps[0], "Liste"), rowWith(dumps[0], "Kanal 1 ")) << dumps[0];
    EXPECT_GT(rowWith(dumps[0], "Kanal " + std::to_string(perPage)), rowWith(dumps[0], "Kanal 2 "));
    EXPECT_EQ(rowWith(dumps[0], "Kanal " + std::to_string(perPage + 1)), 0) << "only the page shown";
    EXPECT_EQ(rowWith(dumps[1], "Kanal 1 "), 0);
    EXPECT_GT(rowWith(dumps[1], "Kanal " + std::to_string(perPage + 1)), 0) << dumps[1];
    EXPECT_NE(dumps[0].find("xx Liste "), std::string::npos) << "the cells the window hides are blank";
    EXPECT_EQ(DumpText(), before);
}

TEST_F(MenuTest, SelectedRowIsShownInvertedAndPagesRedraw) {
    std::vector<std::vector<bool>> seen;
    auto look = [&] { seen.push_back({RowInverted(1), RowInverted(2), RowInverted(3)}); };
    // Each look runs only once the key before it has been taken. The closing Esc is essential:
    // when Steps is empty, RunStep supplies nothing more and the menu would wait without end.
    Steps = {look, [] { Put({Key::Down}); }, look, [] { Put({Key::PgDn}); }, look, [] { Put({Key::Esc}); }};
    int sel = 1;
    ListMenu(100, 10, true, sel, false, false, Numbered(62), "Liste");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<bool>{true, false, false}));
    EXPECT_EQ(seen[1], (std::vector<bool>{false, true, false}));
    // Item 2 + page lies on the next page, at its row 2.
    EXPECT_EQ(seen[2], (std::vector<bool>{false, true, false}));
}

TEST_F(MenuTest, WindowThatCannotBeSavedReportsAndChoosesNothing) {
    Keys({{Key::Enter}});
    int sel = 3;
    // The left edge lies 10 pixels beyond the screen width, so there is no area to save. The
    // result is 0, the same as for Esc.
    ListMenu(gfx::Width() + 10, 10, true, sel, false, false, Numbered(5), "Liste");
    EXPECT_EQ(sel, 0);
    EXPECT_NE(MessageRow(0).find("Fejl i OpenWindow"), std::string::npos);
    EXPECT_FALSE(keys::QueueEmpty());  // no key was taken
}

TEST_F(MenuTest, DisplayModeChangeBuildsTheMenuAgain) {
    int visibleBefore = 0;
    Steps = {[] { Put({Key::Down}); },
             [&] {
                 visibleBefore = LastListMenu.visibleRows;
                 // This step queues no key, so the menu is still open when the size changes under
                 // it. The row count has to be noted first, as the rebuilt menu overwrites
                 // LastListMenu.
                 gfx::InitFramebuffer(800, 500);  // what the toggle leaves: a new size
                 LayoutGrid();
             },
             [] { Put({Key::Enter}); }};
    int sel = 1;
    ListMenu(100, 10, true, sel, false, false, Numbered(62), "Liste");
    // The Down pressed before the change still counts: the selection survives the rebuild.
    EXPECT_EQ(sel, 2);
    EXPECT_LT(LastListMenu.visibleRows, visibleBefore);
    EXPECT_LE(LastListMenu.y + LastListMenu.height, Scr.MessageTop);
}

// ---- File browser

void SetTime(const std::filesystem::path& p) {
    using namespace std::chrono;
    // The time is in UTC, which is why BrowserTest sets TZ before dates are compared. The 31
    // seconds show that the browser cuts to 14:05 and does not round up to 14:06.
    auto t = sys_days{year{2013} / 3 / 7} + hours{14} + minutes{5} + seconds{31};
    std::filesystem::last_write_time(p, file_clock::from_sys(t));
}

bool GraphModeSeen = false;

class BrowserTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        cwd = std::filesystem::current_path();
        // The position is global and would otherwise carry over from an earlier browser test.
        BrowserLastPos = 1;
        t.Write("alpha/inner.cfg", "x");
        t.Write("Beta/deep/x.cfg", "x");
        t.Write("b.CFG", "x");
        t.Write("a.cfg", "x");
        t.Write("c.txt", "x");
        t.Write(".x.cfg", "x");
        t.Write(".hidden/y.cfg", "x");
        SetTime(t.path / "a.cfg");
        // Comes after the files are written, because creating inner.cfg changes the time of the
        // folder alpha.
        SetTime(t.path / "alpha");
        root = t.path.string() + "/";
    }
    void TearDown() override {
        // Leaves the temporary folder while it still exists; t removes it only when the fixture is
        // destroyed, after TearDown.
        std::filesystem::current_path(cwd);
        MenuTest::TearDown();
    }
    TempDir t;
    std::filesystem::path cwd;
    std::string root;
};

TEST_F(BrowserTest, EntriesAreFoldersThenMatchingFiles) {
    std::vector<BrowserEntry> e = BrowserEntries(root, "*.cfg");
    std::vector<std::string> names;
    for (const auto& x : e) names.push_back(x.name);
    // Upper and lower case count the same, both in the order and in the pattern, so b.CFG matches
    // "*.cfg". The names that begin with a dot are left out, as is c.txt.
    EXPECT_EQ(names, (std::vector<std::string>{"..", "alpha", "Beta", "a.cfg", "b.CFG"}));
    // The name is padded to 30 characters before the date: 6 + 24 here, 5 + 25 for a.cfg.
    EXPECT_EQ(e[1].text, "alpha/" + std::string(24, ' ') + "07/03/2013 14:05");
    EXPECT_EQ(e[3].text, "a.cfg" + std::string(25, ' ') + "07/03/2013 14:05");
    EXPECT_EQ(e[3].kind, BrowserEntry::File);
    EXPECT_EQ(e[1].kind, BrowserEntry::Folder);

    e = BrowserEntries(root, "");
    // An empty pattern lists folders only: the entry for choosing this folder, "..", alpha and
    // Beta.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].kind, BrowserEntry::ChooseFolder);
    EXPECT_EQ(e[0].text, std::string("Vælg denne folder"_w));
    EXPECT_EQ(e[3].name, "Beta");

    // The root has no parent, so no ".." is offered there.
    for (const auto& x : BrowserEntries("/", "*.none")) EXPECT_NE(x.name, "..");

    // Numbering from 1000 gives all names the same length, so f1000 sorts first. The limit on the
    // entries includes "..", which takes position 0.
    for (int i = 0; i < 230; ++i) t.Write("many/f" + std::to_string(1000 + i) + ".DAT", "");
    e = BrowserEntries(root + "many/", "*.dat");
    EXPECT_EQ(e.size(), size_t(kMaxBrowserEntries));
    EXPECT_EQ(e[1].name, "f1000.DAT");
}

TEST_F(BrowserTest, WalksIntoFoldersAndBackAndChoosesAFile) {
    std::filesystem::current_path(t.path);
    View.GraphMode = true;
    GraphModeSeen = true;
    // Turns false for good at the first poll that finds graph mode off. The checks below thus show
    // that it was off while the browser was open and on again afterwards.
    Hooks.PollDevices = [] { GraphModeSeen = GraphModeSeen && View.GraphMode; };
    // [.., alpha/, Beta/, a.cfg, b.CFG]: into alpha/, then [.., inner.cfg] proposes position 2.
    Keys({{Key::Down}, {Key::Enter}, {Key::Enter}});
    std::string folder, name;
    EXPECT_TRUE(FileBrowser("*.cfg", 50, 50, folder, name));
    EXPECT_EQ(folder, root + "alpha/");
    EXPECT_EQ(name, "inner.cfg");
    EXPECT_FALSE(GraphModeSeen);
    EXPECT_TRUE(View.GraphMode);
    EXPECT_EQ(std::filesystem::current_path(), t.path);

    // From Beta/deep, Tab twice reaches the root; ".." and Enter would do the same.
    std::filesystem::current_path(t.path / "Beta" / "deep");
    // Tab and b each go up one folder, from deep to Beta and on to the root. End then reaches
    // b.CFG, the last entry there.
    Keys({{Key::Tab}, Ch('b'), {Key::End}, {Key::Enter}});
    EXPECT_TRUE(FileBrowser("*.cfg", 50, 50, folder, name));
    EXPECT_EQ(folder, root);
    EXPECT_EQ(name, "b.CFG");
    EXPECT_EQ(std::filesystem::current_path(), t.path / "Beta" / "deep");

    Keys({{Key::Esc}});
    // Folder and name still hold the previous choice at this point, so the two checks that follow
    // show that Esc empties them.
    EXPECT_FALSE(FileBrowser("*.cfg", 50, 50, folder, name));
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "");
}

TEST_F(BrowserTest, FolderModeChoosesTheShownFolder) {
    std::filesystem::current_path(t.path);
    // [Vælg denne folder, .., alpha/, Beta/]: into Beta/, then choose it.
    Keys({{Key::End}, {Key::Enter}, {Key::Home}, {Key::Enter}});
    // Name starts out filled to show that choosing a folder clears it.
    std::string folder, name = "x";
    EXPECT_TRUE(FileBrowser("", 50, 50, folder, name));
    EXPECT_EQ(folder, root + "Beta/");
    EXPECT_EQ(name, "");
}

}  // namespace
