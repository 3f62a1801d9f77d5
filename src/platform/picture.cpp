#include "platform/picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include "base/message.h"
#include "base/paths.h"

bool LoadPicture(const std::string& path, gfx::Image& out) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return false;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_XRGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!s) return false;
    out.w = s->w;
    out.h = s->h;
    out.px.resize(static_cast<size_t>(out.w) * static_cast<size_t>(out.h));
    SDL_LockSurface(s);
    for (int r = 0; r < out.h; ++r) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + r * s->pitch);
        for (int c = 0; c < out.w; ++c) out.px[static_cast<size_t>(r) * out.w + c] = row[c] & 0xFFFFFFu;
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return out.w > 0 && out.h > 0;
}

bool DrawPicture(std::string& name, int x1, int y1, int x2, int y2, bool invert) {
    if (name.empty()) return false;
    gfx::Image img;
    // Names come from configuration files written for Windows: "\\" and any case.
    if (!LoadPicture(paths::OnDisk(paths::ToSlashes(name)), img)) {
        msg::Tell("Kan ikke finde " + name + " ");
        name.clear();
        return false;
    }
    const gfx::Viewport vp = gfx::GetViewport();
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::PutImageStretched(x1, y1, x2, y2, img, invert);
    gfx::SetViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
    return true;
}
