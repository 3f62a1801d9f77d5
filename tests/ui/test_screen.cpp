#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"

namespace {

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
    ScreenText("abcdefghij");
    EXPECT_EQ(Trimmed(GridRow(1)), "abcde");
    EXPECT_EQ(Trimmed(GridRow(2)), "fghij");
    ScreenText("X");  // past the last row: cleared, continues top-left
    EXPECT_EQ(Trimmed(GridRow(1)), "X");
    EXPECT_EQ(Trimmed(GridRow(2)), "");
}

TEST_F(ScreenTest, ControlCharactersMoveTheCursor) {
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
}

TEST_F(ScreenTest, FullScreenBoxAsksForADenserGrid) {
    OpenBox(1, 1, 100, "", "", "", 42);
    EXPECT_EQ(Scr.TextCols, 100);
    EXPECT_EQ(Scr.TextRows, 42);
    EXPECT_DOUBLE_EQ(Scr.CellW, 1024 / 100.0);
    CloseBox();
    EXPECT_EQ(Scr.TextCols, 100);
}

TEST_F(ScreenTest, MessageVanishesAfterFiveSecondsButStaysInTheLog) {
    std::string log = testing::TempDir() + "StatusScr.txt";
    std::remove(log.c_str());
    clk::SetManual(1'000'000);
    OpenStatusLog(log);
    MessageLine("Måling er Gemt"_w);
    EXPECT_EQ(MessageRow(0), "Måling er Gemt"_w);
    clk::Advance(4900);
    KeyWaiting();
    EXPECT_EQ(MessageRow(0), "Måling er Gemt"_w);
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

TEST(IoErrorTextTest, KnownAndUnknownCodes) {
    EXPECT_EQ(IoErrorText(2), "File not found: (2)");
    EXPECT_EQ(IoErrorText(101), "IO-err: Disk write errr: Disk may be full (101)");
    EXPECT_EQ(IoErrorText(206), "FATAL: Floating point underflow (?\?!) (206)");
    EXPECT_EQ(IoErrorText(77), "Unknown error :77");
}

TEST(NumberTextTest, FixedPointPaddedLeft) {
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
    EXPECT_EQ(GridRow(12), before);
}
