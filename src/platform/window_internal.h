// The table of operations behind window.h, one per backend, and what the backends share.
#pragma once
#include <string>

#include "platform/window.h"

struct SDL_Window;

namespace win::detail {

struct Backend {
    bool (*open)(const char* title, bool fullscreen);
    void (*close)();
    bool (*isOpen)();
    void (*present)();
    int (*presentDueMs)();  // ms until a throttled present is due; -1 when none is pending
    bool (*shiftHeld)();
    void (*beep)(int frequencyHz, int durationMs);
    void (*display)(DisplayInfo& out);
};
extern const Backend kHeadless;
extern const Backend kSdl;

// Called from any thread: a key was queued or a flag raised, so a blocked Wait() returns.
void Wake();
void RaiseClose();
void RaiseDisplayToggle();
void SetError(int code, const std::string& text);
// The window's X connection, or -1 where SDL does not draw through X (kept in a file of its own:
// the X headers' macros clash with names of ours).
int XConnectionFd(SDL_Window* w);

}  // namespace win::detail
