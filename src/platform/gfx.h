// The drawing layer: one in-memory 32-bit framebuffer (0x00RRGGBB) with the operations of a
// BGI-style graphics library. Coordinates of every drawing call are relative to the current
// viewport and are clipped to it when clipping is on. Texts are Windows-1252 bytes; the font
// layer converts them to Unicode when it draws. The window backends (window.h) only show the
// framebuffer; everything is drawn here on the program thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gfx {

using Rgb = uint32_t;  // 0x00RRGGBB

enum class WriteMode { Copy, Xor };
enum class LineStyle { Solid, Dotted };
enum class HJust { Left, Centre, Right };
enum class VJust { Top, Centre, Bottom };
// The four faces the screens ask for; served by metric-compatible Liberation fonts.
enum class Face { CourierNew, MsSansSerif, TimesNewRoman, Arial };

struct Viewport {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // absolute pixel rectangle, inclusive
    bool clip = true;
};

struct Image {
    int w = 0, h = 0;
    std::vector<Rgb> px;  // row-major, w*h
};

// Creates (or re-creates at a new size) the framebuffer, cleared to black; the viewport becomes
// the whole screen. Colours, fonts and styles are kept.
void InitFramebuffer(int width, int height);
int MaxX();  // width - 1
int MaxY();  // height - 1
int Width();
int Height();
const Rgb* Pixels();
uint64_t Generation();  // changes whenever a pixel may have changed; backends present on change

struct Rect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // absolute pixels, inclusive
};
// The parts of the screen drawn into since the last call, as a few rectangles that cover every
// pixel that may have changed (and some that did not); the list starts again empty. A backend
// that shows the framebuffer passes on only these.
void TakeChanged(std::vector<Rect>& out);

// The 16 classic colour numbers (0 black ... 15 white); any other number is yellow.
Rgb ClassicColour(int n);
constexpr Rgb MakeRgb(int r, int g, int b) { return (Rgb(r & 255) << 16) | (Rgb(g & 255) << 8) | Rgb(b & 255); }

void SetViewport(int x1, int y1, int x2, int y2, bool clip);
Viewport GetViewport();
void ClearViewport();  // fills the viewport with the background colour
void ClearDevice();    // whole screen to background, viewport reset to the whole screen

void SetColour(Rgb c);
Rgb GetColour();
void SetBkColour(Rgb c);
Rgb GetBkColour();
void SetFillColour(Rgb c);
void SetWriteMode(WriteMode m);  // applies to lines, rectangles, bars and pixels
WriteMode GetWriteMode();
void SetLineStyle(LineStyle s, int thickness);

void PutPixel(int x, int y, Rgb c);  // honours the write mode
Rgb GetPixel(int x, int y);          // viewport-relative; 0 outside the screen
void Line(int x1, int y1, int x2, int y2);
void MoveTo(int x, int y);
void LineTo(int x, int y);
int GetX();
int GetY();
// SetViewport(vx1, vy1, vx2, vy2, true), SetWriteMode(Copy), SetColour(c),
// SetLineStyle(Solid, thickness) and Line(x1, y1, x2, y2) in one call: the state they leave is
// the same. For the curves, which draw one short segment after another.
void ViewportLine(int vx1, int vy1, int vx2, int vy2, Rgb c, int thickness, int x1, int y1, int x2, int y2);
struct LineSegment {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Rgb colour = 0;
};
// ViewportLine for each segment in turn, all in one viewport and thickness: the pixels and the
// state left are those of the calls one by one.
void ViewportLines(int vx1, int vy1, int vx2, int vy2, int thickness, const LineSegment* s, size_t n);
// The same segments drawn as they come instead of gathered first, for a curve's inner loop:
// pixels, generation and the state left are those of ViewportLines over the segments drawn.
// Only where no segment needs a changed rectangle of its own (the viewport's clip lies inside
// one already, thickness 1): otherwise BeginDirectLines answers an empty record (no origin),
// and ViewportLines is the way. Nothing else may draw until EndDirectLines.
struct DirectLines {
    Rgb* origin = nullptr;  // the viewport's corner in the framebuffer
    int64_t w = 0;          // framebuffer width
    int64_t ox = 0, oy = 0;  // viewport minus clip corner
    uint64_t cw = 0, ch = 0;  // clip width and height less one
    int vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;
};
DirectLines BeginDirectLines(int vx1, int vy1, int vx2, int vy2, int thickness);
void DirectClippedLine(const DirectLines& d, Rgb c, int x1, int y1, int x2, int y2);
// A segment in colour c, viewport-relative; most of a curve's are one step long and inside the
// clip: their two end pixels are the pixels the walk sets.
inline void DirectLine(const DirectLines& d, Rgb c, int x1, int y1, int x2, int y2) {
    const int64_t ux1 = x1 + d.ox, uy1 = y1 + d.oy, ux2 = x2 + d.ox, uy2 = y2 + d.oy;
    if (!((uint64_t(ux1) <= d.cw) & (uint64_t(ux2) <= d.cw) & (uint64_t(uy1) <= d.ch) & (uint64_t(uy2) <= d.ch))) {
        DirectClippedLine(d, c, x1, y1, x2, y2);
        return;
    }
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    if ((uint64_t(dx + 1) <= 2) & (uint64_t(dy + 1) <= 2)) {
        d.origin[y1 * d.w + x1] = c;
        d.origin[y2 * d.w + x2] = c;
        return;
    }
    // InsideLine's walk (a along the longer axis, b across it), here in line: called out of line
    // it cost a redraw of 30 000 records about a tenth more, as the curve loop around it then
    // saves its registers for every point.
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const int64_t da = xMajor ? adx : ady, db = xMajor ? ady : adx;
    const int64_t stepX = dx >= 0 ? 1 : -1, stepY = dy >= 0 ? d.w : -d.w;
    const int64_t stepA = xMajor ? stepX : stepY, stepB = xMajor ? stepY : stepX;
    Rgb* at = d.origin + y1 * d.w + x1;
    int64_t r = da;
    for (int64_t i = 0;; ++i) {
        *at = c;
        if (i == da) break;
        at += stepA;
        r += 2 * db;
        if (r >= 2 * da) {
            r -= 2 * da;
            at += stepB;
        }
    }
}
// drawn: how many segments went through DirectLine, in colour c the last.
void EndDirectLines(const DirectLines& d, Rgb c, size_t drawn);
void Rectangle(int x1, int y1, int x2, int y2);  // outline in the current colour, style, thickness
void Bar(int x1, int y1, int x2, int y2);        // filled with the fill colour, no outline

// Fonts. SetFont answers false (and FontError says why) when the face cannot be loaded.
bool LoadFonts();  // finds the four faces (regular and bold); false with FontError() on failure
const std::string& FontError();
// pixelSize is the height of the character cell (ascent + descent), as Windows sizes fonts;
// TextHeight answers it. Justification: Left/Top put the text's left edge / cell top at (x, y),
// Right/Bottom its last pixel column / last cell row, Centre the middle.
bool SetFont(Face f, bool bold, int pixelSize);
void SetTextJustify(HJust h, VJust v);
void OutTextXY(int x, int y, std::string_view cp1252);  // in the current colour, always copy mode
int TextWidth(std::string_view cp1252);
int TextHeight(std::string_view cp1252);
// The pixels the glyphs of a text would ink, drawn Left/Top at (0, 0) in the current font; false
// when they ink none. A character cell can be drawn again alone only when its glyph keeps
// inside it.
bool TextInk(std::string_view cp1252, Rect& out);

// Screen rectangles. Coordinates viewport-relative, inclusive; parts outside the screen read as 0.
// Putting an image back is clipped to the screen, not to the viewport, so a saved rectangle is
// always restored whole.
void GetImage(int x1, int y1, int x2, int y2, Image& out);
void PutImage(int x, int y, const Image& img, bool invert = false);
void PutImageStretched(int x1, int y1, int x2, int y2, const Image& img, bool invert = false);

// The pixels under a box or a menu, kept with the screen size they were taken at: when the display
// mode changes while the box is open, the screen is drawn back stretched, and so are they.
struct SavedArea {
    bool saved = false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // absolute pixels, inclusive
    int screenW = 0, screenH = 0;
    Image image;
};
// Both work in absolute pixels whatever the viewport, and leave the viewport as they found it.
void SaveArea(SavedArea& a, int x1, int y1, int x2, int y2);
void RestoreArea(SavedArea& a);  // puts the pixels back and releases them; nothing when none saved

bool WritePng(const std::string& path);  // the whole framebuffer

}  // namespace gfx
