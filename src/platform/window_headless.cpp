// The headless backend: the framebuffer without a window, for tests and automation. Keys come
// from the key script (window.cpp); the screen leaves through its `shot` and `dump` lines.
#include "platform/gfx.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace win::detail {
namespace {

bool open = false;

bool HeadlessOpen(const char*, bool) {
    const Options& o = CurrentOptions();
    gfx::InitFramebuffer(o.width > 0 ? o.width : 1024, o.height > 0 ? o.height : 768);
    open = true;
    return true;
}
void HeadlessClose() {
    gfx::InitFramebuffer(0, 0);
    open = false;
}
bool HeadlessIsOpen() { return open; }
void Nothing() {}
int NoneDue() { return -1; }
bool NoShift() { return false; }
void Silent(int, int) {}
// The framebuffer holds 0x00RRGGBB: 24 bits of colour.
void FramebufferDisplay(DisplayInfo& out) {
    out.bitsPerPixel = 24;
    out.driver = "headless";
}

}  // namespace

const Backend kHeadless = {HeadlessOpen, HeadlessClose, HeadlessIsOpen, Nothing, NoneDue, NoShift, Silent, FramebufferDisplay};

}  // namespace win::detail
