/*
 * Draws short texts into a small framebuffer and judges the fonts by the pixels that come out and
 * by the measured widths. The fixture loads the fonts and sets a drawing colour first; a test then
 * picks font and justification, draws, and either asks Inked for the smallest box around the drawn
 * pixels or compares whole pictures. Font, justification and viewport are global state in gfx, so
 * they must be set before the text is drawn.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/gfx.h"

namespace {

struct Box {
    // Starts inside out, so the first pixel found sets all four sides through min and max. With no
    // pixel x2 stays -1, which no real column can be, and Empty tests for that.
    int x1 = INT32_MAX, y1 = INT32_MAX, x2 = -1, y2 = -1;
    bool Empty() const { return x2 < 0; }
};

Box Inked() {
    Box b;
    for (int y = 0; y < gfx::Height(); ++y)
        for (int x = 0; x < gfx::Width(); ++x)
            if (gfx::Pixels()[y * gfx::Width() + x] != 0) {
                b.x1 = std::min(b.x1, x), b.y1 = std::min(b.y1, y);
                b.x2 = std::max(b.x2, x), b.y2 = std::max(b.y2, y);
            }
    return b;
}

struct FontTest : ::testing::Test {
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can take loaded
        // fonts for granted.
        ASSERT_TRUE(gfx::LoadFonts()) << gfx::FontError();
        gfx::InitFramebuffer(400, 200);
        gfx::SetColour(0xFFFF00);
    }
};

TEST_F(FontTest, EveryFaceLoadsInBothWeights) {
    for (auto f : {gfx::Face::CourierNew, gfx::Face::MsSansSerif, gfx::Face::TimesNewRoman, gfx::Face::Arial})
        for (bool bold : {false, true}) {
            ASSERT_TRUE(gfx::SetFont(f, bold, 20));
            // Each face and weight needs a blank picture, or ink from the one before would pass
            // the check.
            gfx::InitFramebuffer(400, 200);
            gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Top);
            gfx::OutTextXY(10, 10, "Hej");
            EXPECT_FALSE(Inked().Empty());
        }
    EXPECT_TRUE(gfx::FontError().empty());
}

TEST_F(FontTest, JustificationPlacesTheTextInsideItsMeasuredBox) {
    gfx::SetFont(gfx::Face::Arial, true, 30);
    const std::string s(std::string_view("Måling"_w));
    const int w = gfx::TextWidth(s), h = gfx::TextHeight(s);
    ASSERT_GT(w, 30);
    EXPECT_EQ(h, 30);
    struct Case {
        gfx::HJust hj;
        gfx::VJust vj;
        int left, top;  // where the measured box must start for text drawn at (200, 100)
    };
    // With w = 100 and h = 30 the centred box starts at (150, 85). The right-justified one starts
    // at column 101, so that its last column, 101 + 100 - 1, is 200 itself.
    const Case cases[] = {
        {gfx::HJust::Left, gfx::VJust::Top, 200, 100},
        {gfx::HJust::Centre, gfx::VJust::Centre, 200 - w / 2, 100 - h / 2},
        {gfx::HJust::Right, gfx::VJust::Bottom, 200 - w + 1, 100 - h + 1},
    };
    for (const Case& c : cases) {
        gfx::InitFramebuffer(400, 200);
        gfx::SetTextJustify(c.hj, c.vj);
        gfx::OutTextXY(200, 100, s);
        Box b = Inked();
        ASSERT_FALSE(b.Empty());
        // Glyphs may stick out of the measured width by one pixel on either side, but not out of
        // the height.
        EXPECT_GE(b.x1, c.left - 1);
        EXPECT_LE(b.x2, c.left + w);
        EXPECT_GE(b.y1, c.top);
        EXPECT_LE(b.y2, c.top + h - 1);
        EXPECT_LT(b.x1, c.left + w / 6);  // and fills most of it
        EXPECT_GT(b.x2, c.left + w * 5 / 6);
        EXPECT_LT(b.y1, c.top + h / 3);  // the å ring reaches near the top
    }
}

TEST_F(FontTest, CourierCellsFitTheGrid) {
    // The grid takes its font size as 1.9 x the cell width; one character must then fit a cell.
    gfx::SetFont(gfx::Face::CourierNew, true, 24);  // cell width 12.8 (1024 / 80)
    int x = gfx::TextWidth("X");
    EXPECT_GE(x, 12);
    EXPECT_LE(x, 13);
    // A narrow and a wide letter must advance alike, and four of them by exactly four times one.
    EXPECT_EQ(gfx::TextWidth("iiii"), 4 * x);
    EXPECT_EQ(gfx::TextWidth("MMMM"), gfx::TextWidth("iiii"));
}

TEST_F(FontTest, TextIsClippedToTheViewport) {
    gfx::SetFont(gfx::Face::TimesNewRoman, false, 40);
    gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Top);
    // The viewport is 40 x 30 pixels and the text starts at absolute (90, 45), so it crosses the
    // left and top edges.
    gfx::SetViewport(100, 50, 139, 79, true);
    gfx::OutTextXY(-10, -5, "WWWWWW");
    Box b = Inked();
    ASSERT_FALSE(b.Empty());
    EXPECT_GE(b.x1, 100);
    EXPECT_LE(b.x2, 139);
    EXPECT_GE(b.y1, 50);
    EXPECT_LE(b.y2, 79);
}

TEST_F(FontTest, Windows1252CharactersHaveTheirOwnGlyphs) {
    gfx::SetFont(gfx::Face::CourierNew, false, 30);
    gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Top);
    auto picture = [](std::string_view s) {
        gfx::InitFramebuffer(60, 40);
        gfx::OutTextXY(5, 5, s);
        // Copied, because the next picture is drawn into the same framebuffer.
        return std::vector<gfx::Rgb>(gfx::Pixels(), gfx::Pixels() + 60 * 40);
    };
    auto euro = picture("€"_w), o = picture("ø"_w), q = picture("?"), e = picture("e");
    EXPECT_NE(euro, q);
    EXPECT_NE(euro, e);
    EXPECT_NE(o, q);
    EXPECT_NE(o, picture("o"));
    EXPECT_EQ(o, picture("\xF8"));  // the same Windows-1252 byte
}

}  // namespace
