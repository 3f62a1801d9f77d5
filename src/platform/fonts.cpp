// TrueType text through FreeType, faces found with fontconfig. A pixel size is the height of
// the character cell (ascent + descent), as Windows sizes its fonts; the grid's font size is
// chosen that way (one Courier character per cell). Glyphs are rendered anti-aliased once per
// (face, size, character) and blended onto the framebuffer from the cache afterwards.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <strings.h>
#include <unordered_map>

#include "base/text.h"
#include "platform/gfx_internal.h"

namespace gfx {
namespace {

using detail::G;

// One family and weight with its FreeType face. The two ratios are set by LoadFonts and turn a
// cell height into a baseline and an em size.
struct Slot {
    const char* family;
    bool bold;
    FT_Face face = nullptr;
    // No computed em size is -1, so the first glyph of a face sets its size.
    long setEm = -1;        // 26.6 em size last given to FreeType
    double ascentShare = 0.8;  // ascent / (ascent + descent)
    double emPerCell = 1.0;    // units per em / (ascent + descent)
};

// Coverage bitmap of one character, w bytes per row without padding. left and top place it
// relative to the pen and the baseline; adv moves the pen in whole pixels.
struct Glyph {
    int left = 0, top = 0, w = 0, h = 0, adv = 0;
    std::vector<uint8_t> cover;
};

struct Fonts {
    FT_Library lib = nullptr;
    bool loaded = false;
    std::string error;
    Slot slots[6] = {{"Liberation Mono", false}, {"Liberation Mono", true},  {"Liberation Sans", false},
                     {"Liberation Sans", true},  {"Liberation Serif", false}, {"Liberation Serif", true}};
    int cur = -1;
    int size = 0;
    std::unordered_map<uint64_t, Glyph> cache;
    // The current face and size's glyphs by Windows-1252 byte, pointing into the cache (its
    // entries stay where they are): a text's characters are looked up without hashing, and an
    // axis redraw writes some hundreds of them.
    const Glyph* byByte[256] = {};
    int byteCur = -1, byteSize = 0;
};
Fonts F;

int SlotOf(Face f, bool bold) {
    int family = 0;
    switch (f) {
        case Face::CourierNew: family = 0; break;
        case Face::MsSansSerif:
        case Face::Arial: family = 1; break;
        case Face::TimesNewRoman: family = 2; break;
    }
    // Bold TimesNewRoman gives 2 * 2 + 1 = 5, the last slot.
    return family * 2 + (bold ? 1 : 0);
}

// The file fontconfig serves for the family, only when it really is that family and weight
// (fontconfig would otherwise quietly substitute another font).
std::string FindFile(const char* family, bool bold) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions have to run before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    std::string file;
    if (match) {
        FcChar8* fam = nullptr;
        FcChar8* path = nullptr;
        int weight = 0, slant = 0;
        // A match without a slant entry is accepted, but one without family, file or weight is
        // refused and leaves the name empty.
        if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch &&
            FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
            strcasecmp(reinterpret_cast<const char*>(fam), family) == 0 &&
            (weight >= FC_WEIGHT_DEMIBOLD) == bold &&
            (FcPatternGetInteger(match, FC_SLANT, 0, &slant) != FcResultMatch || slant == FC_SLANT_ROMAN))
            file = reinterpret_cast<const char*>(path);
        // fam and path point into match, so the path has to be copied into file before this.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return file;
}

const Glyph& GetGlyph(uint32_t cp) {
    // The slot sits from bit 56, the size from bit 32 and the character below. SetFont limits the
    // size to 4000, so the parts cannot overlap.
    uint64_t key = (uint64_t(F.cur) << 56) | (uint64_t(F.size) << 32) | cp;
    auto it = F.cache.find(key);
    if (it != F.cache.end()) return it->second;
    Slot& s = F.slots[F.cur];
    // A cell of 20 pixels in a face with 2048 units per em and a cell of 2320 units gives 20 * 64
    // * 0.8828 = 1130, about 17.7 pixels per em.
    long em = std::lround(F.size * 64.0 * s.emPerCell);
    if (em != s.setEm) {
        // At 72 dpi one point is one pixel, so the 26.6 value is a pixel size. It is held to at
        // least one pixel, while setEm keeps the unlimited value that the next call compares.
        FT_Set_Char_Size(s.face, 0, std::max(em, 64L), 72, 72);
        s.setEm = em;
    }
    Glyph g;
    FT_UInt index = FT_Get_Char_Index(s.face, cp);
    // If loading or rendering fails, the empty glyph is cached all the same: it draws nothing, has
    // no advance and is not tried again.
    if (FT_Load_Glyph(s.face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) == 0 &&
        FT_Render_Glyph(s.face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        FT_GlyphSlot gs = s.face->glyph;
        const FT_Bitmap& bm = gs->bitmap;
        g.left = gs->bitmap_left;
        g.top = gs->bitmap_top;
        g.w = static_cast<int>(bm.width);
        g.h = static_cast<int>(bm.rows);
        // Rounds 26.6 to whole pixels: 615 (9.6 pixels) becomes 647 >> 6 = 10.
        g.adv = static_cast<int>((gs->advance.x + 32) >> 6);
        g.cover.resize(static_cast<size_t>(g.w) * g.h);
        // FreeType's rows lie pitch bytes apart, which can be more than the width; the copy packs
        // them.
        for (int y = 0; y < g.h; ++y)
            std::copy_n(bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch, g.w, g.cover.data() + static_cast<size_t>(y) * g.w);
    }
    return F.cache.emplace(key, std::move(g)).first->second;
}

const Glyph& GlyphOfByte(char ch) {
    if (F.byteCur != F.cur || F.byteSize != F.size) {
        std::fill(std::begin(F.byByte), std::end(F.byByte), nullptr);
        F.byteCur = F.cur;
        F.byteSize = F.size;
    }
    const Glyph*& g = F.byByte[static_cast<uint8_t>(ch)];
    if (!g) g = &GetGlyph(text::Cp1252ToUnicode(static_cast<uint8_t>(ch)));
    return *g;
}

// Each channel (s·a + d·(255 − a) + 127) / 255, rounded to nearest. Red and blue are blended
// side by side in the 16-bit halves of one word: a channel's sum is at most 65 152, so neither
// half carries into the other. t / 255 is (t + 1 + (t >> 8)) >> 8 for every t below 65 535.
inline Rgb Blend(Rgb dst, Rgb src, unsigned a) {
    const unsigned na = 255 - a;
    unsigned rb = (src & 0xFF00FFu) * a + (dst & 0xFF00FFu) * na + 0x7F007Fu;
    rb = ((rb + 0x10001u + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    unsigned g = ((src >> 8) & 255) * a + ((dst >> 8) & 255) * na + 127;
    g = (g + 1 + (g >> 8)) >> 8;
    return rb | (g << 8);
}

}  // namespace

// Can be called again after a failure: the library and the faces already opened are kept, and the
// search resumes at the first slot without a face. F.loaded is set only once all six are ready.
bool LoadFonts() {
    if (F.loaded) return true;
    if (!F.lib && FT_Init_FreeType(&F.lib) != 0) {
        F.error = "FreeType could not be initialised";
        return false;
    }
    if (!FcInit()) {
        F.error = "fontconfig could not be initialised";
        return false;
    }
    for (Slot& s : F.slots) {
        if (s.face) continue;
        std::string file = FindFile(s.family, s.bold);
        std::string name = std::string(s.family) + (s.bold ? " Bold" : " Regular");
        if (file.empty()) {
            F.error = "font " + name + " not found (install the Debian package fonts-liberation2)";
            return false;
        }
        if (FT_New_Face(F.lib, file.c_str(), 0, &s.face) != 0) {
            s.face = nullptr;
            F.error = "font " + name + " could not be read from " + file;
            return false;
        }
        // FreeType gives the descender as a negative number, hence the sign change.
        double asc = s.face->ascender, desc = -s.face->descender;
        // The Windows ascent and descent of the OS/2 table take precedence, as they define the
        // cell height Windows uses.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(s.face, FT_SFNT_OS2)); os2 && os2->usWinAscent > 0) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
        // Keeps the divisions below from a zero or negative cell height.
        if (asc + desc <= 0) asc = s.face->units_per_EM, desc = 0;
        s.ascentShare = asc / (asc + desc);
        s.emPerCell = s.face->units_per_EM / (asc + desc);
    }
    F.loaded = true;
    F.error.clear();
    return true;
}

const std::string& FontError() { return F.error; }

// On failure the previously selected font and size stay in force.
bool SetFont(Face f, bool bold, int pixelSize) {
    if (!LoadFonts()) return false;
    F.cur = SlotOf(f, bold);
    F.size = std::clamp(pixelSize, 1, 4000);
    return true;
}

void SetTextJustify(HJust h, VJust v) {
    G.hj = h;
    G.vj = v;
}

int TextWidth(std::string_view cp1252) {
    if (F.cur < 0) return 0;
    int w = 0;
    for (char c : cp1252) w += GlyphOfByte(c).adv;
    return w;
}

int TextHeight(std::string_view) { return F.cur < 0 ? 0 : F.size; }

bool TextInk(std::string_view cp1252, Rect& out) {
    if (F.cur < 0) return false;
    const int baseline = static_cast<int>(std::lround(F.size * F.slots[F.cur].ascentShare));
    bool any = false;
    int pen = 0;
    for (char ch : cp1252) {
        const Glyph& g = GlyphOfByte(ch);
        if (g.w > 0 && g.h > 0) {
            const Rect r{pen + g.left, baseline - g.top, pen + g.left + g.w - 1, baseline - g.top + g.h - 1};
            out = any ? Rect{std::min(out.x1, r.x1), std::min(out.y1, r.y1), std::max(out.x2, r.x2),
                             std::max(out.y2, r.y2)}
                      : r;
            any = true;
        }
        pen += g.adv;
    }
    return any;
}

void OutTextXY(int x, int y, std::string_view cp1252) {
    if (F.cur < 0 || cp1252.empty()) return;
    detail::Clip c = detail::CurrentClip();
    if (c.Empty()) return;
    int w = TextWidth(cp1252), h = F.size;
    int left = x + G.vp.x1, top = y + G.vp.y1;
    if (G.hj == HJust::Centre) left -= w / 2;
    else if (G.hj == HJust::Right) left -= w - 1;
    if (G.vj == VJust::Centre) top -= h / 2;
    else if (G.vj == VJust::Bottom) top -= h - 1;
    const int baseline = top + static_cast<int>(std::lround(h * F.slots[F.cur].ascentShare));
    const Rgb col = G.colour;
    int tx1 = INT32_MAX, ty1 = INT32_MAX, tx2 = INT32_MIN, ty2 = INT32_MIN;  // what the glyphs covered
    int pen = left;
    for (char ch : cp1252) {
        const Glyph& g = GlyphOfByte(ch);
        int gx = pen + g.left, gy = baseline - g.top;
        int r0 = std::max(0, c.y1 - gy), r1 = std::min(g.h, c.y2 - gy + 1);
        int c0 = std::max(0, c.x1 - gx), c1 = std::min(g.w, c.x2 - gx + 1);
        if (r0 < r1 && c0 < c1) {
            tx1 = std::min(tx1, gx + c0), tx2 = std::max(tx2, gx + c1 - 1);
            ty1 = std::min(ty1, gy + r0), ty2 = std::max(ty2, gy + r1 - 1);
        }
        for (int r = r0; r < r1; ++r) {
            const uint8_t* src = g.cover.data() + static_cast<size_t>(r) * g.w;
            Rgb* dst = G.fb.data() + static_cast<size_t>(gy + r) * G.w + gx;
            for (int k = c0; k < c1; ++k) {
                unsigned a = src[k];
                if (a == 255) dst[k] = col;
                else if (a) dst[k] = Blend(dst[k], col, a);
            }
        }
        pen += g.adv;
    }
    if (tx1 <= tx2) detail::Touch(tx1, ty1, tx2, ty2);
    else ++G.generation;
}

}  // namespace gfx
