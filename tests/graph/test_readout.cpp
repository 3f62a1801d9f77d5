/*
 * Checks the line of readings in the graph, from the text of one value up to the pixels on the
 * screen. ReadoutValue turns a code and a record into text; codes from 128 up stand for Y channel
 * code minus 128, low ones for X channels. RebuildReadout orders the shown channels into slots by
 * their Disp, and WriteReadoutLine joins the slots into Readout.Line, fits the character size
 * first and draws after that. The tests set the same globals the code reads, so a changed Disp
 * counts only once the slots are rebuilt.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "graph/redraw.h"
#include "graph_fixture.h"

namespace {

using ReadoutTest = GraphTest;

// An ASSERT leaves only the function it stands in, so after a failed store the test is marked
// failed but the caller runs on.
void FillRuns(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(StoreSample(SampleRecord{}));
}

TEST_F(ReadoutTest, ValuesOfTheCodes) {
    CurrentRunInfo.Rpm100 = 3000;
    Curves.ElapsedTime = 12.34;
    SampleRecord r;
    // At 27.78 m/s, 1000 N give 27.8 kW, or 37.7 Hk of 736.2 W, which code 131 rounds to 38.
    r.Speed = 10000;  // 100 km/h
    r.Force = 1000;
    r.Pressure = -250;
    r.Volt = 12600;
    r.Temp = 853;
    r.Distance = 1234;
    // Each input is a zero point plus a signal: 2222 counts at 1111 per unit read 2.00 here, while
    // at index 7 one count is one unit.
    r.AD[0] = 34350 + 1111 * 2;  // AD1: 2.00
    r.AD[7] = 32767 + 50;        // AD8: 50.0
    r.DiagSlot[3] = 100;         // Ctrl+3 with the template's gain 1
    r.DiagRpm = 2500;
    // Leading blanks are part of the text: codes 3 and 140 both give 3000, the second with a blank
    // before it.
    struct Case { int code; const char* text; };
    const Case cases[] = {
        {1, "12.3"},     {3, "3000"},     {129, " 88"},     {130, "9.0"},  {131, " 38"},
        {156, " 28"},    {132, "-250"},   {137, "12.6"},    {139, "85.3"}, {140, " 3000"},
        {141, "100.0"},  {144, "2.00"},   {151, " 50.0"},   {152, " 1.23"}, {161, "100.00"},
        {5, "2500"},     {6, ""},         {128 + 45, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadoutValue(c.code, r), c.text) << "code " << c.code;
    // The gain scales the time and also changes its decimals: 12.34 showed as 12.3 at gain 1, and
    // twice that shows as 24.68.
    Cat.XScale[1].Gain = 2;
    EXPECT_EQ(ReadoutValue(1, r), "24.68");
}

TEST_F(ReadoutTest, GasShowsBlanksUntilItsDelayHasPassed) {
    Live.LiveHC = 123;
    Live.LiveLambda = 1.0;
    Meas.GasDelay[kGasHC] = 6;
    Meas.GasDelay[kGasLambda] = 0;
    // Five stored records are fewer than the HC delay of 6, so HC is four blanks, while lambda
    // without delay shows at once; two more records make seven and HC appears.
    FillRuns(5);
    SampleRecord r;
    EXPECT_EQ(ReadoutValue(133, r), "    ");
    EXPECT_EQ(ReadoutValue(157, r), " 14.7");
    FillRuns(2);
    EXPECT_EQ(ReadoutValue(133, r), " 123");
}

TEST_F(ReadoutTest, SlipWarningOnlyInsideTheBands) {
    struct Case { double slip; const char* message; };
    // The message shows (slip - 1) * 100, so 0.9 gives -10.0%. Both a small slip of 5% and an
    // extreme one of 100% stay silent.
    const Case cases[] = {{1.2, "Slip 20.0% "}, {0.9, "Slip -10.0% "}, {1.05, ""}, {2.0, ""}, {1.0, ""}};
    for (const Case& c : cases) {
        // A message left by the case before would otherwise be taken for this one's.
        ClearMessageArea();
        Live.LiveSlip = c.slip;
        EXPECT_EQ(ReadoutValue(2, SampleRecord{}), "0.0");
        EXPECT_EQ(MessageRow(0), c.message) << c.slip;
    }
}

TEST_F(ReadoutTest, SlotsFollowTheDisplayPositionsAndAFullReadoutRefuses) {
    // Position 2 comes after everything at position 1, where Y channels go before X channels and
    // lower numbers first: 3, 13, X channel 2, then Nm in slot 4.
    Cat.YScale[1].Disp = 2;  // Nm (the default)
    Cat.YScale[3].Disp = 1;
    Cat.XScale[2].Disp = 1;
    Cat.YScale[13].Disp = 1;
    RebuildReadout();
    EXPECT_EQ(Readout.Slot[1].Code, 128 + 3);
    EXPECT_EQ(Readout.Slot[2].Code, 128 + 13);
    EXPECT_EQ(Readout.Slot[3].Code, 2);
    EXPECT_EQ(Readout.Slot[4].Code, 128 + 1);
    EXPECT_EQ(Readout.Slot[4].Label, "Nm ");
    EXPECT_EQ(Readout.Slot[5].Code, 0);

    AddToReadout(9);  // Volt gets position 3
    EXPECT_EQ(Cat.YScale[9].Disp, 3);
    EXPECT_EQ(Readout.Slot[5].Code, 128 + 9);
    AddToReadout(9);  // already shown: nothing
    EXPECT_EQ(Cat.YScale[9].Disp, 3);
    // Channels 4 to 8 take positions 4 to 8 in turn, after which channel 10 is refused: its Disp
    // stays 0 and the message tells why.
    for (int y = 4; y <= 8; ++y) AddToReadout(y);
    EXPECT_EQ(Cat.YScale[8].Disp, 8);
    AddToReadout(10);
    EXPECT_EQ(Cat.YScale[10].Disp, 0);
    EXPECT_EQ(MessageRow(0), std::string("Ikke mere plads i display. Tryk Shift+DEL først "_w));
    // The removal rebuilds the slots by itself, so channel 13 moves up from slot 2 to slot 1.
    RemoveFromReadout(3);
    EXPECT_EQ(Readout.Slot[1].Code, 128 + 13);
}

TEST_F(ReadoutTest, TheLineFitsItsSizeThenDrawsAndIsBlankedWhenStale) {
    clk::SetManual(1000000);
    Scr.TextColour = 0x00FF00;  // apart from the axis texts
    View.PlotSlot[1].Y = 3;
    GraphRedrawPlots();  // rebuilds the slots: Nm only by default
    Cat.YScale[3].Disp = 3;
    Cat.YScale[13].Disp = 4;
    RebuildReadout();
    FillRuns(5);
    CurrentRunInfo.Rpm100 = 3000;
    SampleRecord r;
    r.Speed = 10000;
    r.Force = 1000;
    WriteReadoutLine(r);  // the first complete line only fits the size
    ASSERT_GT(Readout.CharSize, 0);
    EXPECT_EQ(Readout.Line, " 88Nm  38Hk 100.0Km/t ");
    gfx::SetFont(gfx::Face::CourierNew, true, Readout.CharSize);
    const int x0 = Plots.PlotRect[1].x1 + (gfx::MaxX() - Plots.PlotRect[1].x1) / 32;
    // The font has one width for all characters, so the widest line is Widest times the width of
    // one.
    EXPECT_LE(x0 + Readout.Widest * gfx::TextWidth("X"), gfx::MaxX());
    EXPECT_LE(Readout.CharSize, gfx::MaxX() / 25);

    // Counts pixels by colour in the band of the readout; the viewport is set to the whole screen
    // first so that x and y are screen coordinates.
    auto textPixels = [&] {
        gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
        int n = 0;
        for (int y = Scr.AxisFontSize + 1; y < Scr.AxisFontSize + 1 + gfx::TextHeight("Xy"); ++y)
            for (int x = x0; x < gfx::MaxX(); ++x) n += gfx::GetPixel(x, y) == Scr.TextColour;
        return n;
    };
    WriteReadoutLine(r);
    EXPECT_GT(textPixels(), 50);
    // The line is still there 4 seconds after it was written and gone after 5.5, so the limit lies
    // between the two.
    clk::Advance(4000);
    ReadoutIdleCheck();
    EXPECT_GT(textPixels(), 50);
    clk::Advance(1500);
    ReadoutIdleCheck();
    EXPECT_EQ(textPixels(), 0);
    // Blanking leaves a line of Widest spaces, not an empty string.
    EXPECT_EQ(Readout.Line, std::string(Readout.Widest, ' '));
}

// A line mostly repeats the one before; only the cells whose text changed, or whose pixels were
// drawn over since, are drawn again, and the screen must end up as if every cell had been.
TEST_F(ReadoutTest, ALineDrawsOnlyTheCellsItChangesAndLeavesThePixelsOfAFullLine) {
    clk::SetManual(1000000);
    View.PlotSlot[1].Y = 3;
    GraphRedrawPlots();
    Cat.YScale[3].Disp = 3;
    Cat.YScale[13].Disp = 4;
    RebuildReadout();
    FillRuns(5);
    CurrentRunInfo.Rpm100 = 3000;
    SampleRecord r1, r2;
    r1.Speed = 10000;
    r1.Force = 1000;
    r2 = r1;
    r2.Speed = 10230;
    WriteReadoutLine(r1);  // fits the size
    ASSERT_GT(Readout.CharSize, 0);
    gfx::SetFont(gfx::Face::CourierNew, true, Readout.CharSize);
    const int cw = gfx::TextWidth("X");

    std::vector<gfx::Rect> changed;
    // Taking the changed rectangles also empties the list, so a call whose result is dropped sets
    // the count back to zero. Both edges belong to a rectangle, hence the + 1.
    auto changedWidth = [&] {
        gfx::TakeChanged(changed);
        int w = 0;
        for (const gfx::Rect& c : changed) w += c.x2 - c.x1 + 1;
        return w;
    };
    auto screen = [] {
        gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
        gfx::Image img;
        gfx::GetImage(0, 0, gfx::MaxX(), gfx::MaxY(), img);
        return img;
    };
    // Each step is run twice from the same screen: as the program does it, and with every cell
    // forgotten, which draws the whole line.
    auto sameAsFullLine = [&](const char* what, const std::function<void()>& step) {
        const gfx::Image before = screen();
        step();
        const gfx::Image kept = screen();
        const std::vector<ReadoutCellRec> keptAfter = Readout.Cells;
        gfx::PutImage(0, 0, before);
        // Without remembered cells nothing can be skipped, so this second run is the reference for
        // the first.
        Readout.Cells.clear();
        step();
        EXPECT_TRUE(screen().px == kept.px) << what;
        // Cells and screen go back together to the state after the first run, since the next step
        // relies on cells that describe what is on the screen.
        Readout.Cells = keptAfter;
        gfx::PutImage(0, 0, kept);
    };

    sameAsFullLine("first line", [&] { WriteReadoutLine(r1); });
    changedWidth();
    sameAsFullLine("the same line again", [&] { WriteReadoutLine(r1); });
    changedWidth();
    WriteReadoutLine(r1);
    EXPECT_EQ(changedWidth(), 0) << "an unchanged line draws nothing";
    // Three cells change, one digit of the power and two of the speed, so the limit of four cell
    // widths leaves one to spare.
    WriteReadoutLine(r2);  // 100.0 -> 102.3 Km/t, 38 -> 39 Hk
    const int w = changedWidth();
    EXPECT_GT(w, 0);
    EXPECT_LE(w, 4 * cw) << "only the changed digits";
    // The text is the one already shown, so only the damaged pixels can cause a redraw. The box
    // starts half a cell before cell 3, counted from 0, and so cuts cell 2 in two.
    sameAsFullLine("a box drawn over the middle of the line", [&] {
        gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
        gfx::SetFillColour(0x123456);
        const int x = Plots.PlotRect[1].x1 + (gfx::MaxX() - Plots.PlotRect[1].x1) / 32 + 3 * cw;
        gfx::Bar(x - cw / 2, 0, x + 2 * cw, Scr.AxisFontSize + 10);
        WriteReadoutLine(r2);
    });
    // Here neither the text nor the pixels have changed, only the colour, which must be enough to
    // draw the cells again.
    sameAsFullLine("another text colour", [&] {
        Scr.TextColour = 0x00FF00;
        WriteReadoutLine(r2);
    });
    sameAsFullLine("another background", [&] {
        gfx::SetBkColour(0x202020);
        WriteReadoutLine(r1);
    });
    sameAsFullLine("the plots drawn again", [&] {
        GraphRedrawPlots();
        WriteReadoutLine(r1);
        WriteReadoutLine(r1);
    });
}

// Three plots: the second lies beside the first, its axis numbers right of the first plot's
// edge. The readout keeps to its own plot, also when a later line is longer than the one it was
// sized for (a negative power, a speed of three digits).
TEST_F(ReadoutTest, TheLineKeepsToTheFirstPlotAndLeavesTheSecondPlotsNumbers) {
    clk::SetManual(1000000);
    View.PlotSlot[1].Y = 3;
    View.PlotSlot[2].Y = 1;
    View.PlotSlot[3].Y = 13;
    GraphRedrawPlots();
    ASSERT_LT(Plots.PlotRect[1].x2, gfx::MaxX() / 2 + 1) << "the first plot is the left half";
    Cat.YScale[3].Disp = 3;
    Cat.YScale[13].Disp = 4;
    RebuildReadout();
    FillRuns(5);
    CurrentRunInfo.Rpm100 = 3000;
    // Reads the framebuffer directly, row by row, from the first column right of the plot to the
    // screen edge.
    auto besideIt = [] {
        std::vector<gfx::Rgb> px;
        for (int y = 0; y <= Plots.PlotRect[1].y2; ++y)
            for (int x = Plots.PlotRect[1].x2 + 1; x <= gfx::MaxX(); ++x) px.push_back(gfx::Pixels()[y * gfx::Width() + x]);
        return px;
    };
    const std::vector<gfx::Rgb> before = besideIt();
    SampleRecord fitted, longer;
    // The speed grows from four characters (55.4) to five (147.2), so the second line is one
    // character longer than the one the size was fitted to.
    fitted.Speed = 5540;
    fitted.Force = 1000;
    longer.Speed = 14720;
    longer.Force = -300;
    WriteReadoutLine(fitted);
    // The first call only fits the size; the second one draws.
    WriteReadoutLine(fitted);
    EXPECT_EQ(Readout.Line, " 88Nm  21Hk 55.4Km/t ");
    WriteReadoutLine(longer);
    EXPECT_EQ(Readout.Line, "-27Nm -17Hk 147.2Km/t ");
    int textInPlot = 0;
    for (int y = 0; y < Plots.PlotRect[1].y2; ++y)
        for (int x = Plots.PlotRect[1].x1; x <= Plots.PlotRect[1].x2; ++x) textInPlot += gfx::Pixels()[y * gfx::Width() + x] == Scr.TextColour;
    EXPECT_GT(textInPlot, 200) << "the line is drawn";
    const std::vector<gfx::Rgb> after = besideIt();
    // The offset of the first difference equals the size when there is none; otherwise the failure
    // prints where the first changed pixel lies.
    EXPECT_EQ(std::mismatch(before.begin(), before.end(), after.begin()).first - before.begin(),
              static_cast<ptrdiff_t>(before.size()))
        << "a pixel right of the first plot changed";
}

}  // namespace
