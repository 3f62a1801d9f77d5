// SDL's window-manager record names the X display, and with it the X headers.
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/window_internal.h"

namespace win::detail {

int XConnectionFd(SDL_Window* w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}

}  // namespace win::detail
