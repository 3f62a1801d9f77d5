#include <cmath>
#include <string>
#include <vector>

#include "graph_fixture.h"

namespace {

using Plot = GraphTest;

struct Rect { int x1, y1, x2, y2; };

TEST_F(Plot, LayoutOfEveryCountFollowsTheTable) {
    // The margins are known only after a plot window has been set up, so one call comes first and
    // its result feeds the expected rectangles.
    InitPlotWindow(1, 1, false);
    const int L = Plots.LeftMargin, B = Plots.BottomMargin, M = Scr.MessageTop, W = gfx::MaxX();
    ASSERT_GT(L, 0);
    ASSERT_GT(B, 0);
    struct Case { int count; std::vector<Rect> rects; };
    // Count 6 is not six plots but two side by side at full height. The second column starts at W
    // / 2 + L + 1, which leaves room for its own left margin beside the first plot.
    const Case cases[] = {
        {1, {{L, 0, W, M - B}}},
        {2, {{L, 0, W, M / 2 - B}, {L, M / 2 + 1, W, M - B}}},
        {3, {{L, 0, W / 2, M / 2 - B}, {W / 2 + L + 1, 0, W, M / 2 - B}, {L, M / 2 + 1, W, M - B}}},
        {4, {{L, 0, W / 2, M / 2 - B}, {W / 2 + L + 1, 0, W, M / 2 - B}, {L, M / 2 + 1, W / 2, M - B},
             {W / 2 + L + 1, M / 2 + 1, W, M - B}}},
        {6, {{L, 0, W / 2, M - B}, {W / 2 + L + 1, 0, W, M - B}}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.rects.size(); ++i) {
            const int p = static_cast<int>(i) + 1;
            InitPlotWindow(c.count, p, false);
            const PlotRectRec& r = Plots.PlotRect[p];
            SCOPED_TRACE("count " + std::to_string(c.count) + " plot " + std::to_string(p));
            EXPECT_EQ(r.x1, c.rects[i].x1);
            EXPECT_EQ(r.y1, c.rects[i].y1);
            EXPECT_EQ(r.x2, c.rects[i].x2);
            EXPECT_EQ(r.y2, c.rects[i].y2);
            EXPECT_EQ(Plots.PlotWidth, r.x2 - r.x1);
            EXPECT_EQ(Plots.PlotHeight, r.y2 - r.y1);
            // The viewport takes in the margins.
            gfx::Viewport v = gfx::GetViewport();
            EXPECT_EQ(v.x1, r.x1 - L);
            EXPECT_EQ(v.y2, r.y2 + B);
        }
    }
}

// Gives the Y or X labels of the latest DrawAxes in the order they were recorded, from the low end
// of the axis upwards.
std::vector<std::string> LabelTexts(bool y) {
    std::vector<std::string> out;
    for (const AxisLabelRec& l : Plots.AxisLabels)
        if (l.isY == y) out.push_back(l.text);
    return out;
}

TEST_F(Plot, YLabelsTakeDigitsFromTheLimitsAndSkipTheTopLine) {
    struct Case { double min, max, step; std::vector<std::string> labels; };
    const Case cases[] = {
        // 3 digits and a sign; the integral step shows no decimal; nothing at the top line.
        {-50, 150, 25, {"   -25", "     0", "    25", "    50", "    75", "   100", "   125"}},
        {0.7, 1.1, 0.1, {"0.8000", "0.9000", "1.0000"}},
    };
    for (const Case& c : cases) {
        DrawAxes(1, 1, "Km/t", "Hk", 0, 100, 10, c.min, c.max, c.step);
        EXPECT_EQ(LabelTexts(true), c.labels);
    }
    // Each label is centred on its grid line and actually drawn in the number colour.
    DrawAxes(1, 1, "Km/t", "Hk", 0, 100, 10, -50, 150, 25);
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::SetFont(gfx::Face::CourierNew, true, Scr.AxisFontSize);
    // The bottom line carries no label either, so the first Y label stands one step above -50. X
    // labels sit in the same list and are skipped before v moves on.
    double v = -25;
    for (const AxisLabelRec& l : Plots.AxisLabels) {
        if (!l.isY) continue;
        EXPECT_EQ(l.y, Plots.PlotRect[1].y1 + YToPixelOf(1, v)) << l.text;
        int hits = 0;
        // For a Y label, l.y is the middle of the text and l.x its left edge; for an X label, l.x
        // is the middle.
        const int h = gfx::TextHeight(l.text);
        for (int y = l.y - h / 2; y <= l.y + h / 2; ++y)
            for (int x = l.x; x < l.x + gfx::TextWidth(l.text); ++x) hits += gfx::GetPixel(x, y) == Cfg.TALFARVE;
        EXPECT_GT(hits, 5) << l.text;
        v += 25;
    }
}

TEST_F(Plot, MissingOrTooFineStepsTakeTheDefaultDivision) {
    // Side by side: 6 X divisions and 10 Y divisions; a step far finer than a pixel likewise.
    for (double st : {0.0, 1e-9}) {
        // Without a usable step X gets 60 / 6 = 10 and Y 100 / 10 = 10 per division. Taken as
        // given, 1e-9 would mean 6e10 ticks on X.
        DrawAxes(6, 2, "Km/t", "Hk", 0, 60, st, 0, 100, st);
        const std::vector<std::string> y = LabelTexts(true);
        ASSERT_EQ(y.size(), 9u);
        EXPECT_EQ(y.front(), "    10");
        EXPECT_EQ(y.back(), "    90");
        const std::vector<std::string> x = LabelTexts(false);
        ASSERT_GE(x.size(), 5u);
        EXPECT_EQ(x[1], "10");
    }
}

TEST_F(Plot, CollidingXLabelsAreSkippedNotShifted) {
    // A narrow plot of four with a tick every 10 of 1000: most labels cannot fit.
    DrawAxes(4, 1, "Meter", "Hk", 0, 1000, 10, 0, 100, 10);
    gfx::SetFont(gfx::Face::CourierNew, true, Scr.AxisFontSize);
    const int nameW = gfx::TextWidth("Meter");
    const PlotRectRec& r = Plots.PlotRect[1];
    int prevRight = -1000, count = 0;
    for (const AxisLabelRec& l : Plots.AxisLabels) {
        if (l.isY) continue;
        ++count;
        const double value = std::stod(l.text);
        EXPECT_EQ(l.x, r.x1 + XToPixelOf(1, value)) << l.text;  // centred on its own tick
        const int w = gfx::TextWidth(l.text);
        EXPECT_GT(l.x - w / 2, prevRight + 2) << l.text;
        EXPECT_LT(l.x + w / 2 + nameW, r.x2) << l.text;  // clear of the axis name
        // The right edge is the left edge plus the width, since w / 2 drops half a pixel when w is
        // odd: 7 wide runs from -3 to +4.
        prevRight = l.x - w / 2 + w;
    }
    EXPECT_GT(count, 3);
    EXPECT_LT(count, 30);
    // A fractional step below 10 shows two decimals; the last tick would run into the name.
    DrawAxes(1, 1, "Sek", "Hk", 0, 1, 0.1, 0, 100, 10);
    const std::vector<std::string> x = LabelTexts(false);
    ASSERT_EQ(x.size(), 10u);
    EXPECT_EQ(x[0], "0.00");
    EXPECT_EQ(x[9], "0.90");
}

TEST_F(Plot, GridAndFrameUseTheGridColour) {
    DrawAxes(1, 1, "Km/t", "Hk", 0, 100, 10, 0, 100, 10);
    const PlotRectRec& r = Plots.PlotRect[1];
    const int x = r.x1 + XToPixelOf(1, 50);
    int dots = 0, other = 0;
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    // Rows grow downwards, so the count runs from value 90 to value 10, along the vertical grid
    // line at 50 and away from the frame.
    for (int y = r.y1 + YToPixelOf(1, 90); y <= r.y1 + YToPixelOf(1, 10); ++y) {
        gfx::Rgb c = gfx::GetPixel(x, y);
        if (c == Cfg.GRIDFARVE) ++dots;
        else if (c != 0) ++other;
    }
    const int len = YToPixelOf(1, 10) - YToPixelOf(1, 90);
    EXPECT_GT(dots, len / 3);  // dotted: about half of the pixels
    EXPECT_LT(dots, len * 2 / 3 + 2);
    EXPECT_EQ(At(1, 0, 50), Cfg.GRIDFARVE);    // frame at X min
    EXPECT_EQ(At(1, 100, 50), Cfg.GRIDFARVE);  // frame at X max
}

TEST_F(Plot, ZeroRangeWritesItsMessageAndKeepsThePlot) {
    DrawAxes(1, 1, "Km/t", "Hk", 0, 100, 10, 0, 100, 10);
    struct Case { double xMin, xMax, yMin, yMax; const char* message; };
    // Scales read from a damaged measurement can be anything; none of them may hang the tick loop.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{20, 20, 0, 100, "X-akse fejl "},   {0, 100, 5, 5, "Y-akse fejl "},
                          {0, inf, 0, 100, "X-akse fejl "},   {nan, 100, 0, 100, "X-akse fejl "},
                          {-1e308, 1e308, 0, 100, "X-akse fejl "}, {0, 100, -inf, 0, "Y-akse fejl "},
                          // a range so narrow that a tenth of it is no longer a step above zero
                          {0, 100, 0, 5e-324, "Y-akse fejl "},     {1e-310, 0, 0, 100, "X-akse fejl "}};
    for (const Case& c : cases) {
        ClearMessageArea();
        std::vector<gfx::Rgb> before = Snapshot();
        DrawAxes(1, 1, "Km/t", "Hk", c.xMin, c.xMax, 0, c.yMin, c.yMax, 0);
        EXPECT_EQ(MessageRow(0), c.message);
        std::vector<gfx::Rgb> after = Snapshot();
        const size_t plotArea = static_cast<size_t>(Scr.MessageTop) * gfx::Width();
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + plotArea, after.begin()));
    }
}

// A range up to the largest double is finite, but its last tick plus the rounding allowance is
// not: the tick loops must still end, with the default division.
TEST_F(Plot, RangeUpToTheLargestDoubleEndsItsTicks) {
    const double top = std::numeric_limits<double>::max();
    const struct { double xMin, xMax, yMin, yMax; } cases[] = {{0, 100, 0, top}, {0, top, 0, 100}, {-top / 2, top / 2, 0, 100}};
    for (const auto& c : cases) {
        ClearMessageArea();
        DrawAxes(1, 1, "Km/t", "Hk", c.xMin, c.xMax, 0, c.yMin, c.yMax, 0);
        EXPECT_EQ(MessageRow(0), "");
        EXPECT_GT(Plots.AxisLabels.size(), 2u);
        EXPECT_LE(Plots.AxisLabels.size(), 22u);  // ten divisions an axis, each end labelled
    }
}

TEST_F(Plot, StepThatIsNoNumberTakesTheDefaultDivision) {
    const double steps[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0};
    std::vector<gfx::Rgb> want;
    for (double st : steps) {
        ClearMessageArea();
        DrawAxes(1, 1, "Km/t", "Hk", 0, 100, st, 0, 100, st);
        EXPECT_EQ(MessageRow(0), "");
        // The picture for NaN, drawn first, is the reference; infinity and 0 must match it, which
        // makes all three equal.
        if (want.empty()) want = Snapshot();
        else EXPECT_TRUE(Snapshot() == want) << "step " << st << " draws as a step of 0 does";
    }
}

TEST_F(Plot, FarPointsAreLimitedAndClippedToThePlot) {
    DrawAxes(2, 1, "Km/t", "Hk", 0, 100, 10, 0, 100, 10);
    struct Case { double v; int x, y; };
    const int W = gfx::MaxX();
    // X stops one screen width outside either side, at -W and 2 * W, and Y at 32767 either way. A
    // large Y value gives a negative row because rows grow downwards.
    const Case cases[] = {{1e12, 2 * W, -32767}, {-1e12, -W, 32767}};
    for (const Case& c : cases) {
        EXPECT_EQ(XToPixelOf(1, c.v), c.x);
        EXPECT_EQ(YToPixelOf(1, c.v), c.y);
    }
    std::vector<gfx::Rgb> before = Snapshot();
    Plots.CurveColourIndex = 3;
    // These calls take the Y value before the X value, the reverse of At. In the second line X
    // therefore stays 50 while Y falls, and it is looked for at (50, 10) and (50, 0).
    PlotMoveTo(1, 50, 50);
    PlotLineTo(1, 1e9, 1e9);   // far up and right
    PlotMoveTo(1, 50, 50);
    PlotLineTo(1, -1e9, 50);   // straight down, far below: stays a vertical line
    std::vector<gfx::Rgb> after = Snapshot();
    const PlotRectRec& r = Plots.PlotRect[1];
    int inside = 0;
    for (int y = 0; y < gfx::Height(); ++y)
        for (int x = 0; x < gfx::Width(); ++x) {
            size_t i = static_cast<size_t>(y) * gfx::Width() + x;
            if (before[i] == after[i]) continue;
            const bool in = x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
            EXPECT_TRUE(in) << x << "," << y;
            inside += in;
        }
    // Without this, a curve that drew nothing at all would pass the check above.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(At(1, 50, 10), Cfg.KURVEFARVE[3]);
    EXPECT_EQ(At(1, 50, 0), Cfg.KURVEFARVE[3]);
}

}  // namespace

TEST_F(Plot, MaximumLabelIsCentredOnItsPointWithTheMarkBelow) {
    DrawAxes(1, 1, "Km/t", "Hk", 0, 200, 20, 0, 200, 20);
    const std::string text = "WWWWWWWWWW";
    PlotLabel(text, 1, 100, 100);
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    const int px = Plots.PlotRect[1].x1 + XToPixelOf(1, 100), py = Plots.PlotRect[1].y1 + YToPixelOf(1, 100);
    const int w = gfx::TextWidth(text);
    // Left of the "o", on the point's own row and the rows next to it: the text (it used to sit a
    // whole text height above the point).
    auto textOnRow = [&](int y) {
        for (int x = px - w / 2; x < px - w / 4; ++x)
            if (gfx::GetPixel(x, y) == Cfg.TALFARVE) return true;
        return false;
    };
    int rows = 0;
    for (int dy = -2; dy <= 2; ++dy) rows += textOnRow(py + dy);
    EXPECT_GE(rows, 3);
}
