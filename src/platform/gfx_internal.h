// State shared by the drawing and font files of the graphics layer; nothing outside
// src/platform/ includes this.
#pragma once
#include <vector>

#include "platform/gfx.h"

namespace gfx::detail {

// Absolute, inclusive rectangle that drawing may touch: the viewport when clipping is on,
// always limited to the screen. Empty when x1 > x2 or y1 > y2.
struct Clip {
    int x1, y1, x2, y2;
    bool Empty() const { return x1 > x2 || y1 > y2; }
};

struct State {
    int w = 0, h = 0;
    std::vector<Rgb> fb;
    uint64_t generation = 1;
    std::vector<Rect> changed;  // since the backend last took them; a few, merged
    // Viewports that lie whole inside a changed rectangle: a curve segment drawn in one of them
    // needs no rectangle of its own. Listed rectangles only grow until they are taken.
    Clip coveredClip[4] = {};
    int coveredCount = 0;
    Viewport vp;
    Rgb colour = 0xFFFFFF, bk = 0, fill = 0xFFFFFF;
    WriteMode mode = WriteMode::Copy;
    LineStyle style = LineStyle::Solid;
    int thickness = 1;
    int cpx = 0, cpy = 0;  // current position, viewport-relative
    HJust hj = HJust::Left;
    VJust vj = VJust::Top;
};
extern State G;

Clip CurrentClip();

// Every drawing call names the absolute rectangle it may have written (inclusive, clipped to
// the screen here); the generation changes with it.
void Touch(int x1, int y1, int x2, int y2);
// The same, limited to a clip: lines and frames widened by their thickness.
void TouchIn(const Clip& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int margin);
bool ClipCovered(const Clip& c);  // remembers the clip as covered when a listed rectangle holds it

}  // namespace gfx::detail
