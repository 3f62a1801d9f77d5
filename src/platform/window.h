// Window backends that show the framebuffer of gfx.h: a real SDL2 window, or a headless one for
// tests and automation that takes its keys from a key script and writes screenshots.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace win {

struct Options {
    bool headless = false;
    int width = 1024, height = 768;  // headless framebuffer size
    std::string keyScript;           // "" = none
};

// Prepares the backend (parses the key script; a bad script line answers false with the message
// in `error`, e.g. "keys.txt:3: unknown key 'Foo'").
bool Configure(const Options& o, std::string& error);
const Options& CurrentOptions();

// Opens the window titled `title` (maximised with caption, or borderless full screen) and sizes
// the framebuffer to it. Re-opening after Close() is the display-mode toggle.
bool Open(const char* title, bool fullscreen);
void Close();
bool IsOpen();
int ErrorCode();
std::string ErrorText();

// Makes what has been drawn visible (cheap when nothing changed).
void Present();

// Non-blocking: lets the key script feed its next input (nothing else to do for a real window).
// Cheap enough for the tight loops that test for a waiting key.
void Poll();

// Blocks until a key is queued, a watched descriptor is readable, the close or display-mode
// flag is raised, or `maxMs` pass. Also drives the key script, and presents what was drawn.
void Wait(int maxMs);
// Non-blocking: advances the key script (headless or --keys); called from the idle step.
void Poll();
void WatchFd(int fd);
void UnwatchFd(int fd);
// The monotonic time in microseconds (steady clock) at which the last wait's poll() returned
// and found `fd` without input; -1 when that wait did not look at it or saw it readable.
int64_t QuietSinceUs(int fd);
// Asked before every wait: true while input has been fetched that no caller has seen yet (the
// serial ports' receive buffers), and then the wait only looks and does not sleep. An answer
// from memory, so that keeping it up to date costs the readers no system call. The asker may
// also change the watched descriptors here, for the wait about to begin.
void SetBeforeWait(bool (*pending)());

bool CloseRequested();       // the window's close request (normal end of the program)

// SIGTERM, SIGINT and SIGHUP raise the close request, so the program ends as Alt+X ends it: the
// brake off, the state file written. A second signal, or an end not done within
// kEndSignalDeadlineS, ends the process at once (exit code 128 + the first signal).
constexpr unsigned kEndSignalDeadlineS = 4;
void CatchEndSignals();
int EndSignal();  // the signal that asked for the end; 0 when none did
bool TakeDisplayToggle();    // Alt+Enter was pressed since the last call
bool ShiftHeld();            // Shift physically down (for a script key: while it is dispatched)

// The headless `dump` command asks the character screen for its text (UTF-8).
void SetDumpProvider(std::function<std::string()> provider);

// What the screen is drawn on: colour bits per pixel of the window (or of the framebuffer when
// headless) and the video driver that shows it ("x11", "wayland", "headless").
struct DisplayInfo {
    int bitsPerPixel = 0;
    std::string driver;
};
DisplayInfo Display();

// Sound: the speaker, or nothing where no audio device exists.
void Beep(int frequencyHz, int durationMs);

}  // namespace win
