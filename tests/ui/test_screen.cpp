#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "fixture.h"

namespace {

// Strips trailing blanks only, so leading blanks still show the column where text starts; an
// all-blank row becomes "".
std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

TEST_F(ScreenTest, GridFollowsTheWindowSize) {
    EXPECT_DOUBLE_EQ(Scr.CellW, 1024 / 80.0);
    EXPECT_DOUBLE_EQ(Scr.CellH, 768 / 44.8);
    EXPECT_EQ(Scr.TextFontSize, 19);  // min(trunc(1.9*12.8)=24, trunc(1.15*17.14)=19)
    EXPECT_EQ(Scr.MessageTop, 767 - 48);
}

TEST_F(ScreenTest, TextWindowWrapsAndClearsInsteadOfScrolling) {
    SetTextWindow(1, 1, 5, 2);
    // Ten characters exactly fill the 5 by 2 window, and both rows survive: clearing waits for the
    // next character.
    ScreenText("abcdefghij");
    EXPECT_EQ(Trimmed(GridRow(1)), "abcde");
    EXPECT_EQ(Trimmed(GridRow(2)), "fghij");
    ScreenText("X");  // past the last row: cleared, continues top-left
    EXPECT_EQ(Trimmed(GridRow(1)), "X");
    EXPECT_EQ(Trimmed(GridRow(2)), "");
}

// A line longer than the window goes on after its last blank or path separator that fits.
TEST_F(ScreenTest, ALongLineWrapsAfterABlankOrASeparator) {
    const struct { const char* text; const char* rows[3]; } cases[] = {
        {"/home/vaerksted/trivex", {"/home/", "vaerksted/", "trivex"}},
        {"Pak C:\\TRIVEX\\2027\\", {"Pak C:\\", "TRIVEX\\", "2027\\"}},
        {"en lang linje", {"en lang ", "linje", ""}},
        {"abcdefghijklm", {"abcdefghij", "klm", ""}},  // no place to break: cut at the edge
        {"ti tegn ok", {"ti tegn ok", "", ""}},
    };
    for (const auto& c : cases) {
        SetTextWindow(1, 1, 10, 4);
        ClearTextWindow();
        ScreenLine(c.text);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(Trimmed(GridRow(r + 1)), Trimmed(c.rows[r])) << c.text << " row " << r + 1;
    }
    SetTextWindow(1, 1, 10, 4);
    ClearTextWindow();
    ScreenText("Mappe:");  // a line that starts mid-row has only the rest of it
    ScreenLine("C:/2027/12");
    EXPECT_EQ(Trimmed(GridRow(1)), "Mappe:C:/");
    EXPECT_EQ(Trimmed(GridRow(2)), "2027/12");
}

// Rows written with the cells enlarged (the speedometer check's table) or shrunk (the print
// header) are read in the grid row under their middle, each whole and in the order shown.
TEST_F(ScreenTest, TextInScaledCellsIsReadWhereItIsShown) {
    auto scale = [](double f) {
        Scr.CellW *= f;
        Scr.CellH *= f;
        Scr.TextFontSize *= f;
    };
    SetTextWindow(4, 3, 80, 42);
    scale(1.5);
    WriteAt(1, 1, "Pkt     Bil km/t");
    scale(1 / 1.5);
    scale(3);
    WriteAt(1, 1, "   1   80.0");
    WriteAt(1, 2, "   2  100.0");
    scale(1 / 3.0);
    scale(0.8);
    WriteAt(20, 30, "Dato 5-1-27");
    scale(1 / 0.8);
    std::vector<std::string> rows;
    for (int r = 1; r <= Scr.TextRows; ++r)
        if (!Trimmed(GridRow(r)).empty()) rows.push_back(Trimmed(GridRow(r)));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].substr(rows[0].find_first_not_of(' ')), "Pkt     Bil km/t");
    EXPECT_EQ(rows[1].substr(rows[1].find_first_not_of(' ')), "1   80.0");
    EXPECT_EQ(rows[2].substr(rows[2].find_first_not_of(' ')), "2  100.0");
    EXPECT_EQ(rows[3].substr(rows[3].find_first_not_of(' ')), "Dato 5-1-27");
    EXPECT_EQ(Trimmed(GridRow(8)), std::string(9 + 3, ' ') + "1   80.0") << "under the middle of the first large row";
}

TEST_F(ScreenTest, ControlCharactersMoveTheCursor) {
    // Backspace steps back onto the 'd', which X overwrites. \x02 moves to the top left without
    // erasing, so Z replaces 'a' and 'b' stays.
    ScreenText("ab\r\ncd\x08X\x02Z");
    EXPECT_EQ(Trimmed(GridRow(1)), "Zb");
    EXPECT_EQ(Trimmed(GridRow(2)), "cX");
}

TEST_F(ScreenTest, BoxRestoresWhatLayUnderItPixelForPixel) {
    WriteAt(10, 11, "under the box");
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::Image before;
    gfx::GetImage(0, 0, gfx::MaxX(), gfx::MaxY(), before);
    OpenBox(5, 9, 40, "Prompt", "", "", 14);
    ScreenText("inside");
    gfx::Image during;
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::GetImage(0, 0, gfx::MaxX(), gfx::MaxY(), during);
    EXPECT_NE(before.px, during.px);
    EXPECT_FALSE(View.GraphMode);
    CloseBox();
    gfx::Image after;
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::GetImage(0, 0, gfx::MaxX(), gfx::MaxY(), after);
    EXPECT_EQ(before.px, after.px);
}

TEST_F(ScreenTest, SecondBoxDiscardsTheFirstImage) {
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::Image clean;
    gfx::GetImage(0, 0, gfx::MaxX(), gfx::MaxY(), clean);
    OpenBox(5, 5, 30, "Eins", "", "", 10);
    gfx::Image withFirst;
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::GetImage(0, 0, gfx::MaxX(), gfx::MaxY(), withFirst);
    // Opened while the first box is still up, so the single close below gives back a picture that
    // includes that box.
    OpenBox(20, 8, 50, "Zwei", "", "", 12);
    CloseBox();
    gfx::Image after;
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::GetImage(0, 0, gfx::MaxX(), gfx::MaxY(), after);
    EXPECT_EQ(after.px, withFirst.px);  // the first box stays drawn
    EXPECT_NE(after.px, clean.px);
}

TEST_F(ScreenTest, BoxLabelsAreFramedAndWidenTheBoxOnce) {
    OpenBox(10, 5, 14, "abc", "", "", 8);  // 4 columns for a 7-character label: widened once
    // The box now spans columns 9..15; the label "[ abc ]" is centred at column 1 + 6/2.
    EXPECT_EQ(Trimmed(GridRow(5)).substr(8), "[ abc ]");
    CloseBox();
    // Labels framed already, framed in part, or ending in a bracket of their own.
    const struct { const char* label; const char* shown; } cases[] = {
        {"[ Pak/Slet ]", "[ Pak/Slet ]"},
        {"[Kalibrering", "[ Kalibrering ]"},
        {" Trivex2000 ", "[ Trivex2000 ]"},
        {"Tidsmåling  [sek]", "[ Tidsmåling  [sek] ]"},
        {"El-bremse  [Km/t]", "[ El-bremse  [Km/t] ]"},
    };
    for (const auto& c : cases) {
        OpenBox(20, 10, 60, std::string(text::Utf8ToCp1252(c.label)), "", "", 14);
        EXPECT_NE(GridRow(10).find(text::Utf8ToCp1252(c.shown)), std::string::npos) << c.label << ": " << GridRow(10);
        CloseBox();
    }
}

TEST_F(ScreenTest, FullScreenBoxAsksForADenserGrid) {
    OpenBox(1, 1, 100, "", "", "", 42);
    EXPECT_EQ(Scr.TextCols, 100);
    EXPECT_EQ(Scr.TextRows, 42);
    EXPECT_DOUBLE_EQ(Scr.CellW, 1024 / 100.0);
    CloseBox();
    // Closing the box does not return to the 80-column grid.
    EXPECT_EQ(Scr.TextCols, 100);
}

TEST_F(ScreenTest, MessageVanishesAfterFiveSecondsButStaysInTheLog) {
    std::string log = testing::TempDir() + "StatusScr.txt";
    // A leftover log could hide what this run writes, and the header is checked at the very start
    // of the file.
    std::remove(log.c_str());
    clk::SetManual(1'000'000);
    OpenStatusLog(log);
    MessageLine("Måling er Gemt"_w);
    EXPECT_EQ(MessageRow(0), "Måling er Gemt"_w);
    clk::Advance(4900);
    KeyWaiting();
    EXPECT_EQ(MessageRow(0), "Måling er Gemt"_w);
    // 4900 + 200 = 5100 ms, just past the limit; KeyWaiting is polled after each step.
    clk::Advance(200);
    KeyWaiting();
    EXPECT_EQ(MessageRow(0), "");
    CloseStatusLog();
    std::ifstream f(log, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str().substr(0, 5), "Dato ");
    EXPECT_NE(ss.str().find(std::string("Måling er Gemt"_w)), std::string::npos);
}

// A program that runs for months writes its messages into the current folder: the log keeps its
// last megabyte or more, the older part in StatusScr.old.txt, and never more than two.
TEST_F(ScreenTest, StatusLogIsBoundedToAMegabyteAndOneOlderFile) {
    const std::string log = testing::TempDir() + "StatusScr.txt", old = testing::TempDir() + "StatusScr.old.txt";
    std::remove(log.c_str());
    std::remove(old.c_str());
    OpenStatusLog(log);
    const std::string line = "Trivex Timeout: "_w.data() + std::string(84, '.');  // 100 bytes
    for (int i = 0; i < 25000; ++i) MessageLine(line);  // 2.5 MB
    MessageLine("sidst");
    CloseStatusLog();
    const auto size = std::filesystem::file_size(log), oldSize = std::filesystem::file_size(old);
    EXPECT_LE(size, kStatusLogLimit);
    EXPECT_LE(oldSize, kStatusLogLimit);
    EXPECT_GE(size + oldSize, kStatusLogLimit);
    std::ifstream f(log, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_TRUE(ss.str().ends_with("sidst"));
}

TEST_F(ScreenTest, MessageAreaWrapsAndScrollsOnTheThirdLine) {
    // Two rows are visible, so the third line pushes "one" out.
    MessageLine("one\ntwo\nthree");
    EXPECT_EQ(MessageRow(0), "two");
    EXPECT_EQ(MessageRow(1), "three");
    MessageLine("\x02");
    EXPECT_EQ(MessageRow(0), "");
    std::string longText(200, 'x');
    MessageLine(longText);
    EXPECT_FALSE(MessageRow(1).empty());  // wrapped before the right edge
    EXPECT_LT(MessageRow(0).size(), 200u);
}

// At every screen size a glyph of either message line is drawn whole (the second line's feet
// at the bottom of the screen too), a clear leaves nothing of it, and neither line touches the
// text grid above, whose last row holds the bottom edge of a full-screen box.
TEST_F(ScreenTest, MessageLinesDrawWholeGlyphsBelowTheGridAndClearToTheLastRow) {
    const struct { int w, h; } sizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1366, 768}, {1920, 1080}, {2560, 1440}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        ResetScreen();
        gfx::InitFramebuffer(size.w, size.h);
        ASSERT_TRUE(OpenScreen());
        Scr.LineThickness = 3;
        OpenBox(1, 1, Scr.TextCols, "", "", "", Scr.TextRows);
        const int gridEnd = static_cast<int>(std::lround(Scr.TextRows * Scr.CellH));
        const std::vector<gfx::Rgb> grid(gfx::Pixels(), gfx::Pixels() + static_cast<size_t>(gridEnd) * size.w);
        ASSERT_NE(grid[static_cast<size_t>(gridEnd - 1) * size.w + size.w / 2], 0u) << "the box's edge is in the grid's last row";
        auto lit = [&](int y1, int y2, int x1 = 0, int x2 = -1) {
            int n = 0;
            for (int y = y1; y <= y2; ++y)
                for (int x = x1; x <= (x2 < 0 ? size.w - 1 : x2); ++x) n += gfx::Pixels()[static_cast<size_t>(y) * size.w + x] != 0;
            return n;
        };
        for (const char* glyph : {"g", "\xC5", "|", "y", "_"}) {
            SCOPED_TRACE(glyph);
            // What the glyph covers drawn freely, in the blank middle of the box.
            gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
            gfx::SetFont(gfx::Face::CourierNew, true, MessageFontSize());
            gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Top);
            gfx::SetColour(Scr.TextColour);
            const int y0 = gridEnd / 2;
            gfx::OutTextXY(size.w / 2, y0, glyph);
            const int whole = lit(y0 - 10, y0 + MessageFontSize() + 10, size.w / 4, size.w * 3 / 4);
            gfx::SetFillColour(0);
            gfx::Bar(size.w / 4, y0 - 10, size.w * 3 / 4, y0 + MessageFontSize() + 10);
            ASSERT_GT(whole, 0);
            MessageLine(std::string("\x02") + glyph + "\n" + glyph);
            EXPECT_EQ(lit(gridEnd, gfx::MaxY()), 2 * whole) << "both lines show the whole glyph";
            ClearMessageArea();
            EXPECT_EQ(lit(gridEnd, gfx::MaxY()), 0) << "the clear leaves nothing";
        }
        EXPECT_TRUE(std::equal(grid.begin(), grid.end(), gfx::Pixels())) << "the grid above is untouched";
        CloseBox();
    }
}

TEST(IoErrorTextTest, KnownAndUnknownCodes) {
    EXPECT_EQ(IoErrorText(2), "File not found: (2)");
    EXPECT_EQ(IoErrorText(101), "IO-err: Disk write errr: Disk may be full (101)");
    EXPECT_EQ(IoErrorText(206), "FATAL: Floating point underflow (?\?!) (206)");
    EXPECT_EQ(IoErrorText(77), "Unknown error :77");
}

TEST(NumberTextTest, FixedPointPaddedLeft) {
    // The width is a minimum: five characters exceed 4 and are kept whole.
    EXPECT_EQ(Num(12.345, 4, 2), "12.35");
    EXPECT_EQ(Num(3, 5, 0), "    3");
    EXPECT_EQ(Int(128), "128");
    EXPECT_EQ(Int(7, 3), "  7");
}

TEST_F(ScreenTest, ClosingABoxGivesTheTextGridBackWhatLayUnderIt) {
    WriteAt(1, 12, "under the prompt, and beyond its right edge");
    std::string before = GridRow(12);
    OpenBox(5, 10, 20, "Prompt", "", "", 14);
    WriteAt(1, 1, "inside");
    EXPECT_NE(GridRow(12), before);
    CloseBox();
    // Rows are compared untrimmed, covering cells inside the box and on both sides of it.
    EXPECT_EQ(GridRow(12), before);
}
