#include "app/idlepicture.h"

#include "core/settings.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "ui/screen.h"

namespace {
// The screen under the picture, so that a key that draws nothing of its own (an unknown key)
// still finds the screen it left.
gfx::Image Under;
bool Shown = false;
}  // namespace

bool IdlePictureCheck(int64_t now, int64_t pictureTimer) {
    if (pictureTimer == 0 || now <= pictureTimer + Cfg.PAUSETIME) return false;
    if (Cfg.BMPBILLEDE.empty() || Scr.MessageTop <= 0) return true;
    const gfx::Viewport vp = gfx::GetViewport();
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::GetImage(0, 0, gfx::MaxX(), Scr.MessageTop - 1, Under);
    gfx::SetViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
    Shown = DrawPicture(Cfg.BMPBILLEDE, 0, 0, gfx::MaxX(), Scr.MessageTop - 1, false);
    return true;
}

void IdlePictureGone() {
    if (!Shown) return;
    Shown = false;
    const gfx::Viewport vp = gfx::GetViewport();
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::PutImage(0, 0, Under);
    gfx::SetViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
    Under = gfx::Image{};
}

bool IdlePictureShown() { return Shown; }
