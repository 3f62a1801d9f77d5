/*
 * Checks the drawing calls by reading the framebuffer back pixel by pixel, often by drawing the
 * same thing in two ways and comparing snapshots: xor against copy, clipped against whole, one
 * combined call against the separate ones. Viewport, colours, write mode and line style are global
 * state in gfx; the fixture sets some of it before each test, and the tests set what else they
 * depend on. Seeded noise serves as a background on which a stray write shows. Images, the list of
 * changed rectangles and a PNG file read back through libpng are checked as well.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <cstdio>
#include <random>

#include "platform/gfx.h"

namespace {

using gfx::Rgb;

struct GfxTest : ::testing::Test {
    void SetUp() override {
        gfx::InitFramebuffer(320, 240);
        gfx::SetBkColour(0);
        gfx::SetWriteMode(gfx::WriteMode::Copy);
        gfx::SetLineStyle(gfx::LineStyle::Solid, 1);
    }
    // Returns a copy, so a picture can be kept while drawing goes on.
    static std::vector<Rgb> Snapshot() { return {gfx::Pixels(), gfx::Pixels() + gfx::Width() * gfx::Height()}; }
    // The same seed gives the same numbers on every platform, as the standard fixes the output of
    // mt19937. The viewport is left covering the whole screen, so a test that needs another one
    // must set it afterwards.
    static void Noise(uint32_t seed) {
        std::mt19937 rng(seed);
        for (int y = 0; y <= gfx::MaxY(); ++y)
            for (int x = 0; x <= gfx::MaxX(); ++x) {
                gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
                gfx::PutPixel(x, y, rng() & 0xFFFFFF);
            }
    }
    // Takes absolute screen coordinates, unlike gfx::GetPixel, which counts from the viewport's
    // corner. The point must lie on the screen, as the index is used as it is.
    static Rgb At(int x, int y) { return gfx::Pixels()[y * gfx::Width() + x]; }
};

// The shapes that exclusive-or drawing is used for, with thick and dotted pens, some of them
// reaching past the viewport.
struct Shape {
    const char* name;
    gfx::LineStyle style;
    int thickness;
    // A plain function pointer, so the lambdas in the table can capture nothing. They only issue
    // the shape; viewport, pen and colours come from Prepare, which has to run first.
    void (*draw)();
};
// Coordinates count from the viewport that Prepare sets, 241 x 193 pixels. The thin line from x =
// -20 to 400 therefore leaves it on both sides.
const Shape kShapes[] = {
    {"thin line", gfx::LineStyle::Solid, 1, [] { gfx::Line(-20, 5, 400, 190); }},
    {"thick line", gfx::LineStyle::Solid, 3, [] { gfx::Line(10, 10, 200, 60); }},
    {"thick steep line", gfx::LineStyle::Solid, 4, [] { gfx::Line(50, -30, 80, 300); }},
    {"thick diagonal", gfx::LineStyle::Solid, 5, [] { gfx::Line(0, 0, 150, 150); }},
    {"dotted thick line", gfx::LineStyle::Dotted, 3, [] { gfx::Line(300, 10, 5, 100); }},
    {"rectangle", gfx::LineStyle::Solid, 1, [] { gfx::Rectangle(20, 20, 120, 80); }},
    {"thick rectangle", gfx::LineStyle::Solid, 3, [] { gfx::Rectangle(30, 25, 160, 90); }},
    {"thick tiny rectangle", gfx::LineStyle::Solid, 5, [] { gfx::Rectangle(40, 40, 43, 42); }},
    {"dotted thick rectangle", gfx::LineStyle::Dotted, 3, [] { gfx::Rectangle(-10, 30, 100, 70); }},
    {"bar", gfx::LineStyle::Solid, 1, [] { gfx::Bar(100, 50, 400, 120); }},
    {"point line", gfx::LineStyle::Solid, 3, [] { gfx::Line(60, 60, 60, 60); }},
};

// Sets the line colour and the fill colour alike, because a bar takes the latter and the other
// shapes the former. The write mode is left to the caller.
void Prepare(const Shape& s, Rgb colour) {
    gfx::SetViewport(10, 8, 250, 200, true);
    gfx::SetLineStyle(s.style, s.thickness);
    gfx::SetColour(colour);
    gfx::SetFillColour(colour);
}

TEST_F(GfxTest, XorDrawnTwiceRestoresEveryPixel) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        Noise(7);
        auto before = Snapshot();
        Prepare(s, 0x35C2A7);
        gfx::SetWriteMode(gfx::WriteMode::Xor);
        s.draw();
        // Without this check a shape that drew nothing would pass the comparison after the second
        // draw. That one works because xor with the same value undoes itself: 0x0F ^ 0x35 = 0x3A,
        // and 0x3A ^ 0x35 = 0x0F.
        EXPECT_NE(Snapshot(), before);
        s.draw();
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(GfxTest, XorTouchesEachPixelOfAShapeExactlyOnce) {
    // A pixel hit twice within one call would stay black in the exclusive-or picture while the
    // copy picture shows it, so the two pictures must be identical.
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        gfx::InitFramebuffer(320, 240);
        // White on black makes the modes agree for a pixel hit once, since 0 ^ 0xFFFFFF =
        // 0xFFFFFF. A second hit would turn it back to 0.
        Prepare(s, 0xFFFFFF);
        s.draw();
        auto copied = Snapshot();
        gfx::InitFramebuffer(320, 240);
        Prepare(s, 0xFFFFFF);
        gfx::SetWriteMode(gfx::WriteMode::Xor);
        s.draw();
        EXPECT_EQ(Snapshot(), copied);
    }
}

// A clipper that moved an end point to the edge and started stepping from there could round
// differently and pick neighbouring pixels. The line is therefore drawn whole first, and its part
// inside the viewport is the expected picture.
TEST_F(GfxTest, ClippedLineHasThePixelsOfTheUnclippedLine) {
    std::mt19937 rng(3);
    for (int n = 0; n < 240; ++n) {
        int x1 = int(rng() % 320), y1 = int(rng() % 240), x2 = int(rng() % 320), y2 = int(rng() % 240);
        int t = 1 + int(rng() % 4);
        // The last 40 rounds: an odd n gives a vertical line, an even n a horizontal one.
        const bool grid = n >= 200;  // dotted, one pixel, along a row or a column: the dots keep their phase
        if (grid) {
            if (n % 2) x2 = x1;
            else y2 = y1;
            t = 1;
        }
        gfx::InitFramebuffer(320, 240);
        gfx::SetColour(0xFFFFFF);
        // Below 200 each third line is dotted and the others solid, with a thickness from 1 to 4:
        // n = 4 is solid, n = 6 dotted. From 200 on all are dotted.
        gfx::SetLineStyle(n % 3 && !grid ? gfx::LineStyle::Solid : gfx::LineStyle::Dotted, t);
        gfx::Line(x1, y1, x2, y2);
        auto whole = Snapshot();
        // Only the viewport is set again before the second line, so the line style chosen above
        // has to outlast InitFramebuffer.
        gfx::InitFramebuffer(320, 240);
        gfx::SetViewport(90, 60, 199, 149, true);
        // Subtracting the viewport's corner puts the line on the same absolute pixels as before.
        gfx::Line(x1 - 90, y1 - 60, x2 - 90, y2 - 60);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                bool inside = x >= 90 && x <= 199 && y >= 60 && y <= 149;
                ASSERT_EQ(At(x, y), inside ? whole[y * 320 + x] : 0u) << "line " << n << " at " << x << "," << y;
            }
    }
}

TEST_F(GfxTest, FarEndPointsAreClippedWithoutHarm) {
    gfx::SetViewport(100, 100, 199, 149, true);
    gfx::SetColour(0xFFFFFF);
    gfx::SetLineStyle(gfx::LineStyle::Solid, 3);
    gfx::Line(-32767, -32767, 32767, 32767);
    // Rises 10 rows over 2147483647 columns, the largest difference an int holds. Its middle lies
    // next to x = 0, so within the viewport it stays on row 25, absolute row 125.
    gfx::Line(INT_MIN / 2, 20, INT_MAX / 2, 30);
    // INT_MAX plus the viewport's top, 100, no longer fits an int, so this line tests the step to
    // screen coordinates as well as the clipping.
    gfx::Line(50, 25, 50, INT_MAX);
    int set = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (At(x, y)) {
                ++set;
                ASSERT_TRUE(x >= 100 && x <= 199 && y >= 100 && y <= 149) << x << "," << y;
            }
    EXPECT_GT(set, 200);
    // The nearly horizontal line crosses the whole viewport at its row 25.
    EXPECT_NE(At(100, 125), 0u);
    EXPECT_NE(At(199, 125), 0u);
}

TEST_F(GfxTest, CoordinatesAreViewportRelativeAndClipCanBeOff) {
    gfx::SetViewport(50, 40, 59, 49, true);
    gfx::PutPixel(0, 0, 0x123456);
    gfx::PutPixel(10, 0, 0xFFFFFF);  // outside the viewport: clipped
    EXPECT_EQ(At(50, 40), 0x123456u);
    EXPECT_EQ(At(60, 40), 0u);
    EXPECT_EQ(gfx::GetPixel(0, 0), 0x123456u);
    // Turning clipping off keeps the origin: x = 10 still means column 50 + 10 = 60, which is now
    // drawn.
    gfx::SetViewport(50, 40, 59, 49, false);
    gfx::PutPixel(10, 0, 0xFFFFFF);
    EXPECT_EQ(At(60, 40), 0xFFFFFFu);
    // Absolute (-50, -60), where a read gives 0.
    EXPECT_EQ(gfx::GetPixel(-100, -100), 0u);  // off the screen
}

TEST_F(GfxTest, LinesAndFramesHaveTheirExactPixels) {
    gfx::SetColour(0xFFFFFF);
    gfx::Line(5, 5, 20, 5);  // dotted would leave gaps; solid is every pixel, both ends included
    for (int x = 5; x <= 20; ++x) EXPECT_EQ(At(x, 5), 0xFFFFFFu);
    EXPECT_EQ(At(4, 5), 0u);
    EXPECT_EQ(At(21, 5), 0u);

    gfx::SetLineStyle(gfx::LineStyle::Dotted, 1);
    gfx::Line(0, 10, 15, 10);
    std::string pattern;
    for (int x = 0; x < 16; ++x) pattern += At(x, 10) ? '#' : '.';
    // The dots run two on, two off, counted from the line's first pixel.
    EXPECT_EQ(pattern, "##..##..##..##..");

    gfx::SetLineStyle(gfx::LineStyle::Solid, 1);
    gfx::Line(30, 30, 37, 50);  // steep: one pixel per row, ends included
    EXPECT_EQ(At(30, 30), 0xFFFFFFu);
    EXPECT_EQ(At(37, 50), 0xFFFFFFu);
    int count = 0;
    for (int y = 25; y < 55; ++y)
        for (int x = 25; x < 45; ++x) count += At(x, y) != 0;
    // Rows 30 to 50 with both ends are 21 pixels. The counted window is wider than the line, so a
    // doubled or stray pixel beside it would show.
    EXPECT_EQ(count, 21);

    gfx::InitFramebuffer(320, 240);
    gfx::Rectangle(10, 10, 20, 15);
    count = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) count += At(x, y) != 0;
    // The frame is 11 pixels wide and 6 high: two full rows of 11, and two columns of 4 without
    // the corners already counted.
    EXPECT_EQ(count, 2 * 11 + 2 * 4);
    gfx::SetLineStyle(gfx::LineStyle::Solid, 3);
    gfx::Rectangle(50, 50, 70, 60);
    // A pen of 3 reaches one pixel to each side of the named edge: the left edge at 50 covers
    // columns 49 to 51, which leaves 48 and 52 black.
    EXPECT_NE(At(49, 49), 0u);  // square outer corners
    EXPECT_NE(At(71, 61), 0u);
    EXPECT_EQ(At(52, 52), 0u);  // hollow inside
    EXPECT_EQ(At(48, 50), 0u);
}

// The curves' one-call segments against the calls they stand for: the same pixels, and the same
// state afterwards (a plain line drawn next shows viewport, colour, mode, style and thickness).
TEST_F(GfxTest, ViewportLineAndLinesDoWhatTheSeparateCallsDo) {
    struct Case {
        const char* name;
        // The viewport is in screen coordinates, the line's end points count from the viewport's
        // corner.
        int vx1, vy1, vx2, vy2, thickness, x1, y1, x2, y2;
    };
    const Case kCases[] = {
        {"short, inside", 20, 10, 300, 200, 1, 5, 7, 8, 9},
        {"steep, inside", 20, 10, 300, 200, 1, 100, 3, 96, 180},
        {"one pixel", 20, 10, 300, 200, 1, 40, 40, 40, 40},
        {"on the far corners", 20, 10, 300, 200, 1, 0, 190, 280, 0},
        {"leaving the viewport", 20, 10, 300, 200, 1, 250, 100, 320, 140},
        {"entering from above", 20, 10, 300, 200, 1, 60, -50, 70, 30},
        {"far off", 20, 10, 300, 200, 1, -40000, 5, 40000, 150},
        {"viewport past the screen", 200, 150, 500, 400, 1, 10, 10, 200, 120},
        {"viewport off the screen", 400, 300, 500, 400, 1, 0, 0, 50, 50},
        {"thick", 20, 10, 300, 200, 3, 10, 10, 150, 60},
        {"thickness below 1", 20, 10, 300, 200, 0, 10, 10, 150, 60},
        {"thickness above 64", 20, 10, 300, 200, 99, 10, 10, 150, 60},
    };
    // Gives both ways the same start, with clipping, mode, colour, style and thickness all unlike
    // what the calls under test should leave. A setting they forgot to change would thus show up
    // in the comparison.
    auto begin = [] {
        Noise(5);
        gfx::SetViewport(3, 4, 100, 90, false);
        gfx::SetWriteMode(gfx::WriteMode::Xor);
        gfx::SetColour(0x0F0F0F);
        gfx::SetLineStyle(gfx::LineStyle::Dotted, 2);
        gfx::MoveTo(17, 23);
    };
    // Reads the state first, since LineTo moves the current position. Line style and thickness are
    // not read here but show in the line drawn, so a snapshot must be taken after this call.
    auto after = [] {
        const gfx::Viewport v = gfx::GetViewport();
        const std::vector<int> state = {v.x1, v.y1, v.x2, v.y2, v.clip, int(gfx::GetColour()),
                                        int(gfx::GetWriteMode()), gfx::GetX(), gfx::GetY()};
        gfx::LineTo(150, 100);
        return state;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        begin();
        uint64_t g = gfx::Generation();
        gfx::SetViewport(c.vx1, c.vy1, c.vx2, c.vy2, true);
        gfx::SetWriteMode(gfx::WriteMode::Copy);
        gfx::SetColour(0xFFC080A0);  // the byte above the colour is dropped
        gfx::SetLineStyle(gfx::LineStyle::Solid, c.thickness);
        gfx::Line(c.x1, c.y1, c.x2, c.y2);
        // Must be read before after(), which draws a line of its own. Some cases may change
        // nothing, and then ViewportLine has to leave the generation alone too.
        const bool drew = gfx::Generation() != g;
        const auto separateState = after();
        const auto separate = Snapshot();

        begin();
        g = gfx::Generation();
        gfx::ViewportLine(c.vx1, c.vy1, c.vx2, c.vy2, 0xFFC080A0, c.thickness, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(gfx::Generation() != g, drew);
        EXPECT_EQ(after(), separateState);
        EXPECT_EQ(Snapshot(), separate);

        begin();
        const gfx::LineSegment one{c.x1, c.y1, c.x2, c.y2, 0xFFC080A0};
        gfx::ViewportLines(c.vx1, c.vy1, c.vx2, c.vy2, c.thickness, &one, 1);
        EXPECT_EQ(after(), separateState);
        EXPECT_EQ(Snapshot(), separate);
    }
    // A run of segments in one call, each in its own colour, crossing one another and the edge:
    // the pixels and the state of the calls one by one.
    for (int thickness : {1, 3}) {
        SCOPED_TRACE(thickness);
        // Reuses the end points of the cases but not their viewports or thicknesses. The colours
        // are multiples, 0x102030 for the first segment up to 0xC18240 for the twelfth, so a
        // crossing shows which segment was drawn last.
        std::vector<gfx::LineSegment> run;
        for (const Case& c : kCases)
            run.push_back({c.x1, c.y1, c.x2, c.y2, 0x102030u * static_cast<gfx::Rgb>(run.size() + 1)});
        begin();
        for (const gfx::LineSegment& l : run)
            gfx::ViewportLine(20, 10, 300, 200, l.colour, thickness, l.x1, l.y1, l.x2, l.y2);
        const auto separateState = after();
        const auto separate = Snapshot();
        begin();
        gfx::ViewportLines(20, 10, 300, 200, thickness, run.data(), run.size());
        EXPECT_EQ(after(), separateState);
        EXPECT_EQ(Snapshot(), separate);
    }
}

TEST_F(GfxTest, BarUsesTheFillColourAndClearViewportTheBackground) {
    gfx::SetFillColour(0x00FF00);
    // Red is the line colour, set so that a bar drawn with it by mistake would be seen.
    gfx::SetColour(0xFF0000);
    gfx::Bar(12, 10, 3, 4);  // corners in any order
    EXPECT_EQ(At(3, 4), 0x00FF00u);
    EXPECT_EQ(At(12, 10), 0x00FF00u);
    EXPECT_EQ(At(13, 10), 0u);
    gfx::SetBkColour(0x000080);
    gfx::SetViewport(5, 5, 8, 8, true);
    gfx::ClearViewport();
    EXPECT_EQ(At(5, 5), 0x000080u);
    EXPECT_EQ(At(8, 8), 0x000080u);
    // One pixel outside the cleared viewport the bar's green must remain.
    EXPECT_EQ(At(9, 9), 0x00FF00u);
    // Wider rows, one reaching past the screen: every pixel of the rectangle, none beside it.
    Noise(9);
    const auto before = Snapshot();
    gfx::SetBkColour(0x204060);
    // Runs to column 351 on a screen that ends at 319. A clear that carried on past the row's end
    // would spill into the start of the next row.
    gfx::SetViewport(13, 20, 351, 30, false);
    gfx::ClearViewport();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 13 && y >= 20 && y <= 30;
            ASSERT_EQ(At(x, y), inside ? 0x204060u : before[y * 320 + x]) << x << "," << y;
        }
}

TEST_F(GfxTest, ImagesRoundTripInvertAndStretch) {
    Noise(11);
    auto before = Snapshot();
    gfx::SetViewport(20, 10, 300, 230, true);
    gfx::Image img;
    gfx::GetImage(5, 5, 104, 54, img);  // absolute 25..124 x 15..64
    ASSERT_EQ(img.w, 100);
    ASSERT_EQ(img.h, 50);
    EXPECT_EQ(img.px[0], before[15 * 320 + 25]);
    gfx::SetBkColour(0);
    gfx::ClearDevice();
    gfx::SetViewport(20, 10, 300, 230, true);
    gfx::PutImage(5, 5, img);
    for (int y = 15; y < 65; ++y)
        for (int x = 25; x < 125; ++x) ASSERT_EQ(At(x, y), before[y * 320 + x]);
    EXPECT_EQ(At(24, 15), 0u);

    gfx::SetViewport(0, 0, 10, 10, true);  // restoring is not cut to a small viewport
    gfx::PutImage(25, 15, img, true);
    // The image's last pixel, 25 + 99 and 15 + 49. The complement also sets the byte above the
    // colour, so it is masked to 24 bits.
    EXPECT_EQ(At(124, 64), ~before[64 * 320 + 124] & 0xFFFFFFu);

    gfx::Image part;
    gfx::GetImage(-2, -1, 1, 0, part);  // partly off the screen
    ASSERT_EQ(part.w, 4);
    EXPECT_EQ(part.px[0], 0u);
    // Row 1, column 2 of an image that begins at (-2, -1) is screen pixel (0, 0). The part off the
    // screen reads as 0.
    EXPECT_EQ(part.px[4 + 2], At(0, 0));

    gfx::Image quad;
    quad.w = quad.h = 2;
    quad.px = {1, 2, 3, 4};
    gfx::SetViewport(0, 0, 319, 239, true);
    // Each source pixel becomes a block 3 wide and 2 high: columns 100 to 102 show source column 0
    // and 103 to 105 column 1, and rows 102 and 103 show source row 1.
    gfx::PutImageStretched(100, 100, 105, 103, quad);  // 6 x 4
    EXPECT_EQ(At(100, 100), 1u);
    EXPECT_EQ(At(102, 101), 1u);
    EXPECT_EQ(At(103, 101), 2u);
    EXPECT_EQ(At(105, 103), 4u);
    EXPECT_EQ(At(100, 102), 3u);
    EXPECT_EQ(At(106, 103), 0u);
    gfx::PutImageStretched(200, 100, 201, 101, quad, true);
    // The target is 2 x 2, so nothing is scaled, and the last pixel, 4, is inverted to 0xFFFFFB.
    EXPECT_EQ(At(201, 101), 0xFFFFFBu);
}

TEST_F(GfxTest, GenerationChangesWithDrawing) {
    uint64_t g = gfx::Generation();
    gfx::Line(0, 0, 5, 5);
    EXPECT_NE(gfx::Generation(), g);
    EXPECT_EQ(gfx::ClassicColour(6), gfx::MakeRgb(165, 42, 42));
    EXPECT_EQ(gfx::ClassicColour(16), gfx::MakeRgb(255, 255, 0));
}

// The backends show only the rectangles the drawing named: every pixel that changed must lie in
// one of them, for each kind of drawing, in both write modes, inside and across the viewport.
TEST_F(GfxTest, ChangedRectanglesCoverEveryChangedPixel) {
    // Missing fonts do not fail this test; the text case is then passed over.
    const bool fonts = gfx::LoadFonts();
    auto covered = [](const std::vector<gfx::Rect>& rs, int x, int y) {
        for (const gfx::Rect& r : rs)
            if (x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2) return true;
        return false;
    };
    std::mt19937 rng(7);
    // The standard does not fix how uniform_int_distribution maps the engine's numbers, so a
    // failing round may have another number with another standard library.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<gfx::Rect> rects;
    Noise(3);
    for (int round = 0; round < 300; ++round) {
        // Empties the list, so that the next call names only what this round changed. The snapshot
        // belongs right after it, before any drawing.
        gfx::TakeChanged(rects);
        const std::vector<Rgb> before = Snapshot();
        const int ops = pick(1, 30);
        for (int k = 0; k < ops; ++k) {
            int vx = pick(-20, 300), vy = pick(-20, 220);
            gfx::SetViewport(vx, vy, vx + pick(0, 200), vy + pick(0, 150), pick(0, 3) != 0);
            gfx::SetWriteMode(pick(0, 1) ? gfx::WriteMode::Xor : gfx::WriteMode::Copy);
            gfx::SetLineStyle(pick(0, 1) ? gfx::LineStyle::Dotted : gfx::LineStyle::Solid, pick(1, 6));
            gfx::SetColour(rng() & 0xFFFFFF);
            gfx::SetFillColour(rng() & 0xFFFFFF);
            gfx::SetBkColour(rng() & 0xFFFFFF);
            // End points may lie up to about 60 pixels beyond the screen on each side.
            int a = pick(-60, 380), b = pick(-60, 300), c = pick(-60, 380), d = pick(-60, 300);
            switch (pick(0, 9)) {
                case 0: gfx::Line(a, b, c, d); break;
                case 1: gfx::MoveTo(a, b); gfx::LineTo(c, d); break;
                case 2: gfx::Rectangle(a, b, c, d); break;
                case 3: gfx::Bar(a, b, c, d); break;
                case 4: gfx::PutPixel(a, b, rng() & 0xFFFFFF); break;
                case 5: gfx::ViewportLine(vx, vy, vx + 90, vy + 70, rng() & 0xFFFFFF, pick(1, 3), a / 4, b / 4, c / 4, d / 4); break;
                // Comes up in about one operation in a hundred. A cleared viewport can name a
                // large rectangle, and that would cover for another call that named too little.
                case 6: if (pick(0, 9) == 0) gfx::ClearViewport(); break;
                case 7: {
                    gfx::Image img;
                    gfx::GetImage(a, b, a + pick(0, 40), b + pick(0, 30), img);
                    gfx::PutImage(c, d, img, pick(0, 1));
                    break;
                }
                case 8: {
                    gfx::Image img;
                    gfx::GetImage(a, b, a + pick(0, 20), b + pick(0, 20), img);
                    // The second corner may come before the first, so the target can be turned
                    // round.
                    gfx::PutImageStretched(c, d, c + pick(-10, 60), d + pick(-10, 60), img, pick(0, 1));
                    break;
                }
                case 9:
                    if (!fonts) break;
                    gfx::SetFont(static_cast<gfx::Face>(pick(0, 3)), pick(0, 1), pick(8, 40));
                    gfx::SetTextJustify(static_cast<gfx::HJust>(pick(0, 2)), static_cast<gfx::VJust>(pick(0, 2)));
                    gfx::OutTextXY(a, b, "Hk Nm \xC6\xD8\xC5 jgy|{}");
                    break;
            }
        }
        gfx::TakeChanged(rects);
        // Up to 30 operations must still end in at most 12 rectangles, so separate changes have to
        // be joined.
        ASSERT_LE(rects.size(), 12u);
        for (int y = 0; y < gfx::Height(); ++y)
            for (int x = 0; x < gfx::Width(); ++x)
                if (before[y * gfx::Width() + x] != At(x, y))
                    ASSERT_TRUE(covered(rects, x, y)) << "round " << round << ": pixel " << x << "," << y;
    }
    // The round has already taken its rectangles and nothing was drawn since, so the list must
    // come back empty, not with the old contents.
    gfx::TakeChanged(rects);
    EXPECT_TRUE(rects.empty());
    gfx::ClearDevice();
    gfx::TakeChanged(rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x2 - rects[0].x1 + 1, gfx::Width());
    EXPECT_EQ(rects[0].y2 - rects[0].y1 + 1, gfx::Height());
}

TEST_F(GfxTest, PngHoldsTheFramebuffer) {
    gfx::InitFramebuffer(7, 3);
    gfx::PutPixel(0, 0, 0x102030);
    gfx::PutPixel(6, 2, 0xFFFFFF);
    std::string path = ::testing::TempDir() + "plat_shot.png";
    ASSERT_TRUE(gfx::WritePng(path));
    png_image image{};
    // libpng's simplified API wants the version set before the first call on the structure.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
    EXPECT_EQ(image.width, 7u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_EQ(px[0], 0x10);
    EXPECT_EQ(px[1], 0x20);
    EXPECT_EQ(px[2], 0x30);
    // Row 2, column 6, at three bytes a pixel is byte 60, the red of the last pixel. A row stride
    // of 0 in the read above means rows of 21 bytes without padding.
    EXPECT_EQ(px[(2 * 7 + 6) * 3], 0xFF);
    EXPECT_EQ(px[3], 0);
    std::remove(path.c_str());
    EXPECT_FALSE(gfx::WritePng("/nonexistent-dir/x.png"));
}

}  // namespace
