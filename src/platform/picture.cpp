#include "platform/picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <vector>

#include "base/message.h"
#include "base/paths.h"
#include "base/rfile.h"

namespace {
// A picture for a screen of a few thousand pixels each way; the file is read whole first, so
// that a FIFO or a device under the picture's name cannot hold the program in the library's open.
constexpr int64_t kMaxPictureBytes = int64_t{128} << 20;
int LastErr = 0;
}  // namespace

bool LoadPicture(const std::string& path, gfx::Image& out) {
    std::vector<uint8_t> bytes;
    LastErr = rfile::ReadAll(path, kMaxPictureBytes, bytes);
    if (LastErr != 0) return false;
    SDL_Surface* loaded = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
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
        if (LastErr != 0 && LastErr != ENOENT) msg::Tell("(" + rfile::ErrorText(LastErr, false) + ") ");
        name.clear();
        return false;
    }
    const gfx::Viewport vp = gfx::GetViewport();
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::PutImageStretched(x1, y1, x2, y2, img, invert);
    gfx::SetViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
    return true;
}
