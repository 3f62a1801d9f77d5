// Framebuffer and drawing operations. Lines are rasterised from their original end points and
// only the steps that can touch the clip rectangle are visited, so a segment towards a point far
// off the plot costs what its visible part costs and keeps its direction exactly. Every shape is
// emitted as a set of disjoint spans, so exclusive-or drawing hits each pixel once per call and
// a second identical call restores the screen.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/rfile.h"
#include "platform/gfx_internal.h"

namespace gfx {
namespace detail {

State G;

namespace {

inline Clip ClipOf(const Viewport& vp) {
    Clip c{0, 0, G.w - 1, G.h - 1};
    if (vp.clip) {
        c.x1 = std::max(c.x1, vp.x1);
        c.y1 = std::max(c.y1, vp.y1);
        c.x2 = std::min(c.x2, vp.x2);
        c.y2 = std::min(c.y2, vp.y2);
    }
    return c;
}

}  // namespace

Clip CurrentClip() { return ClipOf(G.vp); }

}  // namespace detail

using namespace detail;

namespace {

struct CopyOp {
    Rgb c;
    void operator()(Rgb& p) const { p = c; }
};
struct XorOp {
    Rgb c;
    void operator()(Rgb& p) const { p ^= c; }
};
// Gathers pixel positions, for shapes made of pieces that overlap (dotted or thick rectangle
// outlines in exclusive-or mode).
struct CollectOp {
    std::vector<uint32_t>* out;
    void operator()(Rgb& p) const { out->push_back(static_cast<uint32_t>(&p - G.fb.data())); }
};

template <class Op>
inline void HSpan(int y, int xa, int xb, Op op) {
    Rgb* p = G.fb.data() + static_cast<size_t>(y) * G.w + xa;
    for (int x = xa; x <= xb; ++x) op(*p++);
}
template <class Op>
inline void VSpan(int x, int ya, int yb, Op op) {
    Rgb* p = G.fb.data() + static_cast<size_t>(ya) * G.w + x;
    for (int y = ya; y <= yb; ++y, p += G.w) op(*p);
}
template <class Op>
inline void ClippedHSpan(const Clip& c, int y, int xa, int xb, Op op) {
    if (y < c.y1 || y > c.y2) return;
    xa = std::max(xa, c.x1);
    xb = std::min(xb, c.x2);
    if (xa <= xb) HSpan(y, xa, xb, op);
}

// n pixels set to c, eight to a step so that the compiler writes them with wide stores: the
// clears cover most of the screen. Black, the background of the text and graph screens, is all
// zero bytes: memset is as quick, and under the address checker one check for the span instead
// of one per pixel (clearing the screen was a tenth of a day-file fuzz input).
inline void FillPixels(Rgb* p, size_t n, Rgb c) {
    if (c == 0) {
        std::memset(p, 0, n * sizeof(Rgb));
        return;
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (size_t k = 0; k < 8; ++k) p[i + k] = c;
    for (; i < n; ++i) p[i] = c;
}

constexpr uint16_t kDotted = 0xCCCC;  // two on, two off, as the classic dotted style

// One line in major/minor coordinates (a along the longer axis). Each step emits a span of
// `thick` pixels across the minor axis, so steps never overlap each other.
template <bool XMajor, class Op>
void RasterLine(int64_t a0, int64_t b0, int64_t a1, int64_t b1, int64_t aLo, int64_t aHi, int64_t bLo,
                int64_t bHi, int thick, bool dotted, Op op) {
    const int64_t da = std::llabs(a1 - a0), db = std::llabs(b1 - b0);
    const int sa = a1 >= a0 ? 1 : -1, sb = b1 >= b0 ? 1 : -1;
    const int offLo = -(thick - 1) / 2, offHi = thick / 2;

    int64_t iLo = sa > 0 ? aLo - a0 : a0 - aHi;
    int64_t iHi = sa > 0 ? aHi - a0 : a0 - aLo;
    iLo = std::max<int64_t>(iLo, 0);
    iHi = std::min<int64_t>(iHi, da);
    if (iLo > iHi) return;
    if (db == 0) {
        if (b0 + offHi < bLo || b0 + offLo > bHi) return;
    } else {
        // Steps where the ideal line lies within reach of the clip band, widened by the steps
        // that half a pixel of rounding spans; the exact test per step follows.
        double k = static_cast<double>(da) / static_cast<double>(db);
        double i1 = static_cast<double>((bLo - offHi - b0) * sb) * k;
        double i2 = static_cast<double>((bHi - offLo - b0) * sb) * k;
        double lo = std::floor(std::min(i1, i2) - k) - 1, hi = std::ceil(std::max(i1, i2) + k) + 1;
        if (lo > static_cast<double>(iLo)) iLo = static_cast<int64_t>(lo);
        if (hi < static_cast<double>(iHi)) iHi = static_cast<int64_t>(hi);
        if (iLo > iHi) return;
    }
    // Minor offset after i steps: floor((2·i·db + da) / (2·da)), kept as quotient and remainder.
    int64_t q = 0, r = 0;
    const int64_t twoDa = 2 * da, twoDb = 2 * db;
    if (da > 0 && iLo == 0) {
        r = da;  // the quotient of da / (2·da) is 0
    } else if (da > 0) {
        int64_t num = 2 * iLo * db + da;
        q = num / twoDa;
        r = num % twoDa;
    }
    if (thick == 1 && !dotted) {
        // The common curve segment: one pixel per step, walked by pointer.
        const int64_t stepA = XMajor ? sa : int64_t(sa) * G.w, stepB = XMajor ? int64_t(sb) * G.w : sb;
        int64_t a = a0 + sa * iLo, b = b0 + sb * q;
        int64_t at = XMajor ? b * G.w + a : a * G.w + b;  // an index: b may be off the screen
        Rgb* fb = G.fb.data();
        for (int64_t i = iLo; i <= iHi; ++i) {
            if (b >= bLo && b <= bHi) op(fb[at]);
            at += stepA;
            r += twoDb;
            if (r >= twoDa && da > 0) {
                r -= twoDa;
                b += sb;
                at += stepB;
            }
        }
        return;
    }
    if (thick == 1 && db == 0) {
        // A dotted grid line: one row or column, whose pixel across (b0) lies inside the band
        // as tested above, walked by pointer.
        const int64_t stepA = XMajor ? sa : int64_t(sa) * G.w;
        const int64_t a = a0 + sa * iLo;
        Rgb* p = G.fb.data() + (XMajor ? b0 * G.w + a : a * G.w + b0);
        for (int64_t i = iLo; i <= iHi; ++i, p += stepA)
            if ((kDotted >> (15 - (i & 15))) & 1) op(*p);
        return;
    }
    for (int64_t i = iLo; i <= iHi; ++i) {
        if (!dotted || ((kDotted >> (15 - (i & 15))) & 1)) {
            int64_t b = b0 + sb * q;
            int64_t lo = std::max(b + offLo, bLo), hi = std::min(b + offHi, bHi);
            if (lo <= hi) {
                int a = static_cast<int>(a0 + sa * i);
                if constexpr (XMajor) VSpan(a, static_cast<int>(lo), static_cast<int>(hi), op);
                else HSpan(a, static_cast<int>(lo), static_cast<int>(hi), op);
            }
        }
        r += twoDb;
        if (r >= twoDa && da > 0) {
            r -= twoDa;
            ++q;
        }
    }
}

// Liang–Barsky on doubles, used only to bring absurdly distant end points near the screen
// before the exact integer walk (whose products would otherwise overflow).
bool PreClip(double& x0, double& y0, double& x1, double& y1, double lo, double hi) {
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - lo, hi - x0, y0 - lo, hi - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        double t = q[k] / p[k];
        if (p[k] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy, nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
    x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
    return true;
}

// A solid one-pixel line whose end points both lie inside the clip rectangle, the usual short
// curve segment. The minor offset of every step lies between those of the end points, so each
// step is visible: the walk needs neither the clip band nor a test per step, and it starts at
// step 0, whose offset is 0 with remainder da. The pixels are those RasterLine sets.
template <bool XMajor, class Op>
void InsideLine(int64_t a0, int64_t b0, int64_t a1, int64_t b1, Op op) {
    const int64_t da = std::llabs(a1 - a0), db = std::llabs(b1 - b0);
    const int64_t w = G.w;
    int64_t at = XMajor ? b0 * w + a0 : a0 * w + b0;
    Rgb* fb = G.fb.data();
    if (da == 0) {
        op(fb[at]);
        return;
    }
    const int64_t stepA = XMajor ? (a1 >= a0 ? 1 : -1) : (a1 >= a0 ? w : -w);
    const int64_t stepB = XMajor ? (b1 >= b0 ? w : -w) : (b1 >= b0 ? 1 : -1);
    const int64_t twoDa = 2 * da, twoDb = 2 * db;
    int64_t r = da;
    for (int64_t i = 0;; ++i) {
        op(fb[at]);
        if (i == da) break;
        at += stepA;
        r += twoDb;
        if (r >= twoDa) {
            r -= twoDa;
            at += stepB;
        }
    }
}

template <class Op>
void LineAbs(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Clip& c, int thick, bool dotted, Op op) {
    if (thick == 1 && !dotted && x0 >= c.x1 && x0 <= c.x2 && x1 >= c.x1 && x1 <= c.x2 && y0 >= c.y1 &&
        y0 <= c.y2 && y1 >= c.y1 && y1 <= c.y2) {
        if (std::llabs(x1 - x0) >= std::llabs(y1 - y0)) InsideLine<true>(x0, y0, x1, y1, op);
        else InsideLine<false>(y0, x0, y1, x1, op);
        return;
    }
    constexpr int64_t kFar = int64_t(1) << 24;
    if (std::llabs(x0) > kFar || std::llabs(y0) > kFar || std::llabs(x1) > kFar || std::llabs(y1) > kFar) {
        double fx0 = double(x0), fy0 = double(y0), fx1 = double(x1), fy1 = double(y1);
        if (!PreClip(fx0, fy0, fx1, fy1, -double(kFar) / 2, double(kFar) / 2)) return;
        x0 = std::llround(fx0), y0 = std::llround(fy0), x1 = std::llround(fx1), y1 = std::llround(fy1);
    }
    if (std::llabs(x1 - x0) >= std::llabs(y1 - y0))
        RasterLine<true>(x0, y0, x1, y1, c.x1, c.x2, c.y1, c.y2, thick, dotted, op);
    else
        RasterLine<false>(y0, x0, y1, x1, c.y1, c.y2, c.x1, c.x2, thick, dotted, op);
}

void XorCollected(std::vector<uint32_t>& idx, Rgb c) {
    std::sort(idx.begin(), idx.end());
    idx.erase(std::unique(idx.begin(), idx.end()), idx.end());
    for (uint32_t i : idx) G.fb[i] ^= c;
}

void DrawLine(int x1, int y1, int x2, int y2) {
    const Clip c = ClipOf(G.vp);
    if (c.Empty()) return;
    int64_t ox = G.vp.x1, oy = G.vp.y1;
    TouchIn(c, x1 + ox, y1 + oy, x2 + ox, y2 + oy, G.thickness);
    bool dotted = G.style == LineStyle::Dotted;
    if (G.mode == WriteMode::Xor)
        LineAbs(x1 + ox, y1 + oy, x2 + ox, y2 + oy, c, G.thickness, dotted, XorOp{G.colour});
    else
        LineAbs(x1 + ox, y1 + oy, x2 + ox, y2 + oy, c, G.thickness, dotted, CopyOp{G.colour});
}

template <class Op>
void SolidFrame(const Clip& c, int x1, int y1, int x2, int y2, int thick, Op op) {
    const int lo = (thick - 1) / 2, hi = thick / 2;
    const int X1 = x1 - lo, X2 = x2 + hi;
    for (int y = std::max(y1 - lo, c.y1); y <= std::min(y2 + hi, c.y2); ++y) {
        bool edgeRow = y <= y1 + hi || y >= y2 - lo;
        if (edgeRow || x1 + hi + 1 >= x2 - lo) {
            ClippedHSpan(c, y, X1, X2, op);
        } else {
            ClippedHSpan(c, y, X1, x1 + hi, op);
            ClippedHSpan(c, y, x2 - lo, X2, op);
        }
    }
}

}  // namespace


namespace detail {

namespace {

constexpr int kMaxChanged = 12;

int64_t Area(const Rect& r) { return int64_t(r.x2 - r.x1 + 1) * (r.y2 - r.y1 + 1); }
Rect Union(const Rect& a, const Rect& b) {
    return Rect{std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

}  // namespace

// A rectangle joins one it overlaps or nearly fills together with; past a dozen the pair that
// wastes least is joined, so the list stays short whatever is drawn.
void Touch(int x1, int y1, int x2, int y2) {
    ++G.generation;
    Rect r{std::max(x1, 0), std::max(y1, 0), std::min(x2, G.w - 1), std::min(y2, G.h - 1)};
    if (r.x1 > r.x2 || r.y1 > r.y2) return;
    std::vector<Rect>& list = G.changed;
    // Most drawing lands inside what is listed already (a redraw after its clear, the next
    // segment of a curve): that costs a look at a few rectangles, newest first.
    for (size_t i = list.size(); i-- > 0;) {
        const Rect& q = list[i];
        if (r.x1 >= q.x1 && r.x2 <= q.x2 && r.y1 >= q.y1 && r.y2 <= q.y2) return;
    }
    for (;;) {
        bool joined = false;
        for (size_t i = 0; i < list.size(); ++i) {
            const Rect u = Union(list[i], r);
            if (Area(u) <= Area(list[i]) + Area(r) + 256) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                r = u;
                joined = true;
                break;
            }
        }
        if (!joined) break;
    }
    list.push_back(r);
    if (list.size() <= kMaxChanged) return;
    size_t bi = 0, bj = 1;
    int64_t best = INT64_MAX;
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j) {
            int64_t waste = Area(Union(list[i], list[j])) - Area(list[i]) - Area(list[j]);
            if (waste < best) best = waste, bi = i, bj = j;
        }
    list[bi] = Union(list[bi], list[bj]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(bj));
}

void TouchIn(const Clip& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int margin) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int64_t ax = std::max<int64_t>(x1 - margin, c.x1), bx = std::min<int64_t>(x2 + margin, c.x2);
    const int64_t ay = std::max<int64_t>(y1 - margin, c.y1), by = std::min<int64_t>(y2 + margin, c.y2);
    if (ax > bx || ay > by) {
        ++G.generation;
        return;
    }
    Touch(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx), static_cast<int>(by));
}

bool ClipCovered(const Clip& c) {
    for (int i = 0; i < G.coveredCount; ++i) {
        const Clip& k = G.coveredClip[i];
        if (k.x1 == c.x1 && k.y1 == c.y1 && k.x2 == c.x2 && k.y2 == c.y2) return true;
    }
    for (const Rect& q : G.changed)
        if (c.x1 >= q.x1 && c.x2 <= q.x2 && c.y1 >= q.y1 && c.y2 <= q.y2) {
            G.coveredClip[G.coveredCount < 4 ? G.coveredCount++ : 3] = c;
            return true;
        }
    return false;
}

}  // namespace detail

void TakeChanged(std::vector<Rect>& out) {
    out.swap(G.changed);
    G.changed.clear();
    G.coveredCount = 0;
}

void InitFramebuffer(int width, int height) {
    G.w = std::max(width, 0);
    G.h = std::max(height, 0);
    G.fb.assign(static_cast<size_t>(G.w) * G.h, 0);
    G.vp = Viewport{0, 0, G.w - 1, G.h - 1, true};
    G.cpx = G.cpy = 0;
    G.changed.clear();
    G.coveredCount = 0;
    detail::Touch(0, 0, G.w - 1, G.h - 1);
}

int MaxX() { return G.w - 1; }
int MaxY() { return G.h - 1; }
int Width() { return G.w; }
int Height() { return G.h; }
const Rgb* Pixels() { return G.fb.data(); }
uint64_t Generation() { return G.generation; }

Rgb ClassicColour(int n) {
    static constexpr Rgb table[16] = {
        MakeRgb(0, 0, 0),       MakeRgb(0, 0, 255),     MakeRgb(0, 128, 0),     MakeRgb(0, 255, 255),
        MakeRgb(255, 0, 0),     MakeRgb(255, 0, 255),   MakeRgb(165, 42, 42),   MakeRgb(168, 168, 168),
        MakeRgb(84, 84, 84),    MakeRgb(173, 216, 230), MakeRgb(144, 238, 144), MakeRgb(224, 255, 255),
        MakeRgb(255, 128, 128), MakeRgb(255, 128, 255), MakeRgb(255, 255, 0),   MakeRgb(255, 255, 255)};
    return (n >= 0 && n < 16) ? table[n] : MakeRgb(255, 255, 0);
}

void SetViewport(int x1, int y1, int x2, int y2, bool clip) {
    G.vp = Viewport{x1, y1, x2, y2, clip};
    G.cpx = G.cpy = 0;
}
Viewport GetViewport() { return G.vp; }

void ClearViewport() {
    int x1 = std::max(G.vp.x1, 0), y1 = std::max(G.vp.y1, 0);
    int x2 = std::min(G.vp.x2, G.w - 1), y2 = std::min(G.vp.y2, G.h - 1);
    detail::Touch(x1, y1, x2, y2);
    if (x1 <= x2)
        for (int y = y1; y <= y2; ++y)
            FillPixels(G.fb.data() + static_cast<size_t>(y) * G.w + x1, static_cast<size_t>(x2 - x1 + 1), G.bk);
    G.cpx = G.cpy = 0;
}

void ClearDevice() {
    std::fill(G.fb.begin(), G.fb.end(), G.bk);
    G.vp = Viewport{0, 0, G.w - 1, G.h - 1, true};
    G.cpx = G.cpy = 0;
    detail::Touch(0, 0, G.w - 1, G.h - 1);
}

void SetColour(Rgb c) { G.colour = c & 0xFFFFFF; }
Rgb GetColour() { return G.colour; }
void SetBkColour(Rgb c) { G.bk = c & 0xFFFFFF; }
Rgb GetBkColour() { return G.bk; }
void SetFillColour(Rgb c) { G.fill = c & 0xFFFFFF; }
void SetWriteMode(WriteMode m) { G.mode = m; }
WriteMode GetWriteMode() { return G.mode; }
void SetLineStyle(LineStyle s, int thickness) {
    G.style = s;
    G.thickness = std::clamp(thickness, 1, 64);
}

void PutPixel(int x, int y, Rgb c) {
    Clip cl = CurrentClip();
    x += G.vp.x1;
    y += G.vp.y1;
    if (x < cl.x1 || x > cl.x2 || y < cl.y1 || y > cl.y2) return;
    detail::Touch(x, y, x, y);
    Rgb& p = G.fb[static_cast<size_t>(y) * G.w + x];
    if (G.mode == WriteMode::Xor) p ^= (c & 0xFFFFFF);
    else p = c & 0xFFFFFF;
}

Rgb GetPixel(int x, int y) {
    x += G.vp.x1;
    y += G.vp.y1;
    if (x < 0 || y < 0 || x >= G.w || y >= G.h) return 0;
    return G.fb[static_cast<size_t>(y) * G.w + x];
}

void Line(int x1, int y1, int x2, int y2) { DrawLine(x1, y1, x2, y2); }
namespace {

void SetLineState(int vx1, int vy1, int vx2, int vy2, Rgb c, int thickness) {
    G.vp = Viewport{vx1, vy1, vx2, vy2, true};
    G.cpx = G.cpy = 0;
    G.mode = WriteMode::Copy;
    G.colour = c & 0xFFFFFF;
    G.style = LineStyle::Solid;
    G.thickness = std::clamp(thickness, 1, 64);
}

// One solid copy-mode segment, viewport-relative to (vx1, vy1), inside the non-empty clip cl.
// covered: cl is known to lie inside a changed rectangle (it stays so until they are taken).
void SegmentIn(const Clip& cl, bool& covered, int vx1, int vy1, Rgb c, int x1, int y1, int x2, int y2) {
    // The short segment inside the plot is walked here, without the general line's setup.
    const int64_t ax = int64_t(x1) + vx1, ay = int64_t(y1) + vy1, bx = int64_t(x2) + vx1, by = int64_t(y2) + vy1;
    if (covered || (covered = detail::ClipCovered(cl))) ++G.generation;
    else detail::TouchIn(cl, ax, ay, bx, by, G.thickness);
    if (G.thickness == 1 && ax >= cl.x1 && ax <= cl.x2 && bx >= cl.x1 && bx <= cl.x2 && ay >= cl.y1 &&
        ay <= cl.y2 && by >= cl.y1 && by <= cl.y2) {
        if (std::llabs(bx - ax) >= std::llabs(by - ay)) InsideLine<true>(ax, ay, bx, by, CopyOp{c});
        else InsideLine<false>(ay, ax, by, bx, CopyOp{c});
        return;
    }
    LineAbs(ax, ay, bx, by, cl, G.thickness, false, CopyOp{c});
}

}  // namespace

void ViewportLine(int vx1, int vy1, int vx2, int vy2, Rgb c, int thickness, int x1, int y1, int x2, int y2) {
    SetLineState(vx1, vy1, vx2, vy2, c, thickness);
    const Clip cl = ClipOf(G.vp);
    if (cl.Empty()) return;
    bool covered = false;
    SegmentIn(cl, covered, vx1, vy1, G.colour, x1, y1, x2, y2);
}

void ViewportLines(int vx1, int vy1, int vx2, int vy2, int thickness, const LineSegment* s, size_t n) {
    if (n == 0) return;
    SetLineState(vx1, vy1, vx2, vy2, s[n - 1].colour, thickness);
    if (const DirectLines d = BeginDirectLines(vx1, vy1, vx2, vy2, thickness); d.origin) {
        for (size_t k = 0; k < n; ++k) DirectLine(d, s[k].colour & 0xFFFFFF, s[k].x1, s[k].y1, s[k].x2, s[k].y2);
        G.generation += n;  // a curve's batch after a clear
        return;
    }
    const Clip cl = ClipOf(G.vp);
    if (cl.Empty()) return;
    bool covered = false;
    for (size_t k = 0; k < n; ++k)
        SegmentIn(cl, covered, vx1, vy1, s[k].colour & 0xFFFFFF, s[k].x1, s[k].y1, s[k].x2, s[k].y2);
}

DirectLines BeginDirectLines(int vx1, int vy1, int vx2, int vy2, int thickness) {
    const Clip cl = ClipOf(Viewport{vx1, vy1, vx2, vy2, true});
    DirectLines d;
    if (cl.Empty() || std::clamp(thickness, 1, 64) != 1 || !detail::ClipCovered(cl)) return d;
    d.origin = G.fb.data() + int64_t(vy1) * G.w + vx1;
    d.w = G.w;
    d.ox = int64_t(vx1) - cl.x1, d.oy = int64_t(vy1) - cl.y1;
    d.cw = uint64_t(int64_t(cl.x2) - cl.x1), d.ch = uint64_t(int64_t(cl.y2) - cl.y1);
    d.vx1 = vx1, d.vy1 = vy1, d.vx2 = vx2, d.vy2 = vy2;
    return d;
}

void DirectClippedLine(const DirectLines& d, Rgb c, int x1, int y1, int x2, int y2) {
    const Clip cl{int(d.vx1 - d.ox), int(d.vy1 - d.oy), int(d.vx1 - d.ox + int64_t(d.cw)),
                  int(d.vy1 - d.oy + int64_t(d.ch))};
    LineAbs(int64_t(x1) + d.vx1, int64_t(y1) + d.vy1, int64_t(x2) + d.vx1, int64_t(y2) + d.vy1, cl, 1, false,
            CopyOp{c});
}

void EndDirectLines(const DirectLines& d, Rgb c, size_t drawn) {
    if (drawn == 0) return;
    SetLineState(d.vx1, d.vy1, d.vx2, d.vy2, c, 1);
    G.generation += drawn;
}

void MoveTo(int x, int y) { G.cpx = x, G.cpy = y; }
void LineTo(int x, int y) {
    DrawLine(G.cpx, G.cpy, x, y);
    G.cpx = x, G.cpy = y;
}
int GetX() { return G.cpx; }
int GetY() { return G.cpy; }

void Rectangle(int x1, int y1, int x2, int y2) {
    Clip c = CurrentClip();
    if (c.Empty()) return;
    x1 += G.vp.x1, x2 += G.vp.x1, y1 += G.vp.y1, y2 += G.vp.y1;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    detail::TouchIn(c, x1, y1, x2, y2, G.thickness);
    const bool xr = G.mode == WriteMode::Xor;
    if (G.style == LineStyle::Solid) {
        if (xr) SolidFrame(c, x1, y1, x2, y2, G.thickness, XorOp{G.colour});
        else SolidFrame(c, x1, y1, x2, y2, G.thickness, CopyOp{G.colour});
        return;
    }
    auto sides = [&](auto op) {
        LineAbs(x1, y1, x2, y1, c, G.thickness, true, op);
        LineAbs(x2, y1, x2, y2, c, G.thickness, true, op);
        LineAbs(x2, y2, x1, y2, c, G.thickness, true, op);
        LineAbs(x1, y2, x1, y1, c, G.thickness, true, op);
    };
    if (!xr) {
        sides(CopyOp{G.colour});
        return;
    }
    std::vector<uint32_t> idx;
    sides(CollectOp{&idx});
    XorCollected(idx, G.colour);
}

void Bar(int x1, int y1, int x2, int y2) {
    Clip c = CurrentClip();
    if (c.Empty()) return;
    x1 += G.vp.x1, x2 += G.vp.x1, y1 += G.vp.y1, y2 += G.vp.y1;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    detail::TouchIn(c, x1, y1, x2, y2, 0);
    for (int y = std::max(y1, c.y1); y <= std::min(y2, c.y2); ++y) {
        if (G.mode == WriteMode::Xor) ClippedHSpan(c, y, x1, x2, XorOp{G.fill});
        else ClippedHSpan(c, y, x1, x2, CopyOp{G.fill});
    }
}

void GetImage(int x1, int y1, int x2, int y2, Image& out) {
    x1 += G.vp.x1, x2 += G.vp.x1, y1 += G.vp.y1, y2 += G.vp.y1;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    out.w = x2 - x1 + 1;
    out.h = y2 - y1 + 1;
    out.px.assign(static_cast<size_t>(out.w) * out.h, 0);
    for (int y = std::max(y1, 0); y <= std::min(y2, G.h - 1); ++y) {
        int xa = std::max(x1, 0), xb = std::min(x2, G.w - 1);
        if (xa > xb) continue;
        std::copy_n(G.fb.data() + static_cast<size_t>(y) * G.w + xa, xb - xa + 1,
                    out.px.data() + static_cast<size_t>(y - y1) * out.w + (xa - x1));
    }
}

void SaveArea(SavedArea& a, int x1, int y1, int x2, int y2) {
    const Viewport vp = G.vp;
    G.vp = Viewport{0, 0, G.w - 1, G.h - 1, true};
    a.saved = true;
    a.x1 = x1, a.y1 = y1, a.x2 = x2, a.y2 = y2;
    a.screenW = G.w;
    a.screenH = G.h;
    GetImage(x1, y1, x2, y2, a.image);
    G.vp = vp;
}

void RestoreArea(SavedArea& a) {
    if (!a.saved) return;
    const Viewport vp = G.vp;
    G.vp = Viewport{0, 0, G.w - 1, G.h - 1, true};
    if (a.screenW == G.w && a.screenH == G.h) {
        PutImage(a.x1, a.y1, a.image);
    } else if (a.screenW > 0 && a.screenH > 0) {
        const double sx = G.w / static_cast<double>(a.screenW), sy = G.h / static_cast<double>(a.screenH);
        auto r = [](double v) { return static_cast<int>(std::lround(v)); };
        PutImageStretched(r(a.x1 * sx), r(a.y1 * sy), r((a.x2 + 1) * sx) - 1, r((a.y2 + 1) * sy) - 1, a.image);
    }
    G.vp = vp;
    a.saved = false;
    a.image = Image{};
}

void PutImage(int x, int y, const Image& img, bool invert) {
    x += G.vp.x1;
    y += G.vp.y1;
    detail::Touch(x, y, x + img.w - 1, y + img.h - 1);
    const Rgb mask = invert ? 0xFFFFFF : 0;
    for (int row = std::max(0, -y); row < img.h && y + row < G.h; ++row) {
        int c0 = std::max(0, -x), c1 = std::min(img.w, G.w - x);
        const Rgb* src = img.px.data() + static_cast<size_t>(row) * img.w;
        Rgb* dst = G.fb.data() + static_cast<size_t>(y + row) * G.w + x;
        for (int col = c0; col < c1; ++col) dst[col] = (src[col] ^ mask) & 0xFFFFFF;
    }
}

void PutImageStretched(int x1, int y1, int x2, int y2, const Image& img, bool invert) {
    if (img.w <= 0 || img.h <= 0) return;
    x1 += G.vp.x1, x2 += G.vp.x1, y1 += G.vp.y1, y2 += G.vp.y1;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int64_t dw = int64_t(x2) - x1 + 1, dh = int64_t(y2) - y1 + 1;
    const Rgb mask = invert ? 0xFFFFFF : 0;
    detail::Touch(x1, y1, x2, y2);
    std::vector<int> srcCol(static_cast<size_t>(dw));
    for (int64_t i = 0; i < dw; ++i) srcCol[i] = static_cast<int>((i * img.w) / dw);
    for (int y = std::max(y1, 0); y <= std::min(y2, G.h - 1); ++y) {
        const Rgb* src = img.px.data() + static_cast<size_t>(((y - y1) * int64_t(img.h)) / dh) * img.w;
        Rgb* dst = G.fb.data() + static_cast<size_t>(y) * G.w;
        for (int x = std::max(x1, 0); x <= std::min(x2, G.w - 1); ++x)
            dst[x] = (src[srcCol[x - x1]] ^ mask) & 0xFFFFFF;
    }
}

bool WritePng(const std::string& path) {
    if (G.w <= 0 || G.h <= 0) return false;
    int err = 0;
    FILE* f = rfile::OpenStream(path, "wb", rfile::kAnySize, err);
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(G.w) * 3);
    volatile bool ok = false;  // survives the longjmp of a libpng error
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, G.w, G.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < G.h; ++y) {
            const Rgb* src = G.fb.data() + static_cast<size_t>(y) * G.w;
            for (int x = 0; x < G.w; ++x) {
                row[3 * x] = static_cast<png_byte>(src[x] >> 16);
                row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
                row[3 * x + 2] = static_cast<png_byte>(src[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

}  // namespace gfx
