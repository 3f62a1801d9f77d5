// The SDL2 backend. The window, its renderer and its events live on a thread of their own; that
// thread only translates keys into the key queue, raises the close and display-mode flags,
// tracks Shift and shows the frames the program thread hands over in Present(). The program
// thread never touches SDL video objects, and the window thread never reads the framebuffer.
//
// Typed characters come from SDL text input (so the user's keyboard layout gives æ, ø, å, @ ...);
// keys whose code this program defines itself (Ctrl/Alt combinations, Shift+digits on the
// Danish layout, function and cursor keys, Space) are translated from the key-down event, and
// the text event that follows such a key-down is dropped so that nothing arrives twice.
#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/gfx.h"
#include "platform/keys.h"
#include "platform/window_internal.h"

namespace win::detail {
namespace {

constexpr int kFrameMs = 16;  // at most ~60 frames a second reach the screen

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Sdl {
    SDL_Thread* thread = nullptr;  // an SDL thread, so SDL frees its per-thread state on exit
    std::mutex lock;  // guards the hand-over buffer and the start-up result
    std::condition_variable started;
    bool startDone = false, startOk = false;
    int startErrCode = 0;
    std::string startErr;
    std::string title;
    bool fullscreen = false;
    int fbW = 0, fbH = 0;
    int depthBits = 0;        // of the window, taken by the window thread before it reports
    std::string videoDriver;  // started, read by the program thread only after that

    // The last frame presented, whole; Present copies into it only what was drawn since, and
    // the window thread shows from it only the rectangles listed.
    std::vector<gfx::Rgb> handover;
    int handW = 0, handH = 0;
    std::vector<gfx::Rect> handRects;  // changed since the window thread last showed them
    bool handDirty = false;

    std::atomic<bool> open{false}, quit{false}, shift{false};
    Uint32 wakeEvent = 0;
    // On X the window thread waits on the X connection and this eventfd itself, so a frame
    // handed over wakes it without an event sent round through the X server (SDL's own wake-up
    // is a client message and a flush of the connection from the program thread).
    int frameFd = -1;
    std::atomic<bool> fdWake{false};

    // Program thread only.
    uint64_t presentedGen = 0;
    int64_t lastCopyMs = 0;
    bool copyPending = false;
    std::vector<gfx::Rect> changed;

    // Sound.
    SDL_AudioDeviceID audio = 0;
    bool audioTried = false, audioSubsystem = false;
    int audioRate = 0;
    int64_t lastBeepMs = 0;
    std::atomic<int> toneHz{0}, toneLeft{0};
    int tonePhase = 0;
};
Sdl X;

void AudioCallback(void*, Uint8* stream, int len) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    int n = len / 2;
    int hz = X.toneHz.load(), left = X.toneLeft.load();
    for (int i = 0; i < n; ++i) {
        if (left > 0 && hz > 0) {
            int period = std::max(2, X.audioRate / hz);
            out[i] = (X.tonePhase % period) < period / 2 ? 6000 : -6000;
            ++X.tonePhase;
            --left;
        } else {
            out[i] = 0;
        }
    }
    X.toneLeft.store(left);
}

// The device is opened for a beep and closed again a while after the last one: an open device
// keeps SDL's audio thread waking for every buffer of silence, which an idle program must not.
constexpr int64_t kAudioKeepMs = 2000;

bool OpenAudio() {
    if (X.audio) return true;
    if (!X.audioTried) {
        X.audioTried = true;
        X.audioSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    if (!X.audioSubsystem) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = AudioCallback;
    X.toneLeft.store(0);
    X.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (X.audio == 0) {
        X.audioSubsystem = false;  // no device here; stay silent rather than retry every beep
        return false;
    }
    X.audioRate = have.freq;
    SDL_PauseAudioDevice(X.audio, 0);
    return true;
}

void CloseIdleAudio(int64_t now) {
    if (X.audio && X.toneLeft.load() <= 0 && now - X.lastBeepMs > kAudioKeepMs) {
        SDL_CloseAudioDevice(X.audio);
        X.audio = 0;
    }
}

void Put(const keys::Codes& c) {
    if (c.displayToggle) RaiseDisplayToggle();
    if (c.count > 0) {
        keys::QueuePut(c);
        Wake();
    }
}

// Decides what a key-down means. Answers false when the key is left to the text event that
// follows it (plain characters); true when this key-down is the whole story (p may be None).
bool MapKey(const SDL_Keysym& ks, keys::Press& p) {
    using keys::Key;
    const Uint16 mod = ks.mod;
    // Right Alt is AltGr on the Danish layout (@, £, $, €, {, [ ...), and X does not always say
    // so: on character keys only left Alt counts as Alt, and the text event gives the rest.
    const bool altGr = (mod & (KMOD_MODE | KMOD_RALT)) != 0 && !(mod & KMOD_LALT);
    p.shift = (mod & KMOD_SHIFT) != 0;
    p.ctrl = (mod & KMOD_CTRL) != 0;
    p.alt = (mod & KMOD_ALT) != 0;
    const bool numLock = (mod & KMOD_NUM) != 0;
    const SDL_Keycode k = ks.sym;
    if (k >= SDLK_F1 && k <= SDLK_F12) {
        p.key = static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
        return true;
    }
    switch (k) {
        case SDLK_HOME: p.key = Key::Home; return true;
        case SDLK_UP: p.key = Key::Up; return true;
        case SDLK_PAGEUP: p.key = Key::PgUp; return true;
        case SDLK_LEFT: p.key = Key::Left; return true;
        case SDLK_RIGHT: p.key = Key::Right; return true;
        case SDLK_END: p.key = Key::End; return true;
        case SDLK_DOWN: p.key = Key::Down; return true;
        case SDLK_PAGEDOWN: p.key = Key::PgDn; return true;
        case SDLK_INSERT: p.key = Key::Ins; return true;
        case SDLK_DELETE: p.key = Key::Del; return true;
        case SDLK_APPLICATION:
        case SDLK_MENU: p.key = Key::Menu; return true;
        case SDLK_PAUSE: p.key = Key::Pause; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: p.key = Key::Enter; return true;
        case SDLK_ESCAPE: p.key = Key::Esc; return true;
        case SDLK_TAB: p.key = Key::Tab; return true;
        case SDLK_BACKSPACE: p.key = Key::Backspace; return true;
        case SDLK_SPACE: p.key = Key::Space; return true;
        default: break;
    }
    // The keypad: operators give their character unless Ctrl or Alt is down; the digit block
    // is the cursor block while NumLock is off.
    struct KpMap {
        SDL_Keycode sym;
        Key op, nav;
    };
    static constexpr KpMap kKeypad[] = {
        {SDLK_KP_MULTIPLY, Key::KpMul, Key::None}, {SDLK_KP_PLUS, Key::KpAdd, Key::None},
        {SDLK_KP_MINUS, Key::KpSub, Key::None},    {SDLK_KP_DIVIDE, Key::KpDiv, Key::None},
        {SDLK_KP_PERIOD, Key::KpDot, Key::Del},    {SDLK_KP_7, Key::None, Key::Home},
        {SDLK_KP_8, Key::None, Key::Up},           {SDLK_KP_9, Key::None, Key::PgUp},
        {SDLK_KP_4, Key::None, Key::Left},         {SDLK_KP_5, Key::None, Key::Kp5},
        {SDLK_KP_6, Key::None, Key::Right},        {SDLK_KP_1, Key::None, Key::End},
        {SDLK_KP_2, Key::None, Key::Down},         {SDLK_KP_3, Key::None, Key::PgDn},
        {SDLK_KP_0, Key::None, Key::Ins},
    };
    for (const KpMap& m : kKeypad) {
        if (m.sym != k) continue;
        if (m.nav != Key::None && !numLock) {
            p.key = m.nav;
            return true;
        }
        if (p.ctrl || p.alt) {
            p.key = m.op;  // None for digits with NumLock: no code defined
            return true;
        }
        return false;
    }
    if (altGr && !p.ctrl) p.alt = false;  // from here on: character keys
    if (k >= SDLK_a && k <= SDLK_z) {
        if (!p.ctrl && !p.alt) return false;
        p.key = Key::Letter;
        p.ch = static_cast<uint32_t>(k);
        return true;
    }
    if (k >= SDLK_0 && k <= SDLK_9) {
        if (altGr) return false;
        if (!p.ctrl && !p.alt && !p.shift) return false;
        p.key = Key::Digit;
        p.ch = static_cast<uint32_t>(k);
        return true;
    }
    if (p.ctrl || p.alt) {
        p.key = Key::None;  // Ctrl/Alt with other characters: no code
        return true;
    }
    return false;
}

void TypeUtf8(const char* s) {
    std::string cp = text::Utf8ToCp1252(s);
    for (char c : cp) {
        auto b = static_cast<uint8_t>(c);
        if (b < 32 || b == 127) continue;
        keys::Codes k;
        k.bytes[0] = b;
        k.count = 1;
        Put(k);
    }
}

struct Video {
    SDL_Window* window = nullptr;
    bool whole = true;  // the window needs all of the frame: shown, exposed, resized
    int64_t lastUpload = 0;
    bool dropText = false;
    std::vector<SDL_Rect> rects;
};

void Handle(Video& v, const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_QUIT: RaiseClose(); break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_CLOSE: RaiseClose(); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: X.shift.store(false); break;
                case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_EXPOSED: case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED: case SDL_WINDOWEVENT_MAXIMIZED: case SDL_WINDOWEVENT_RESTORED:
                    v.whole = true;
                    break;
                default: break;
            }
            break;
        case SDL_KEYDOWN: {
            X.shift.store((ev.key.keysym.mod & KMOD_SHIFT) != 0);
            keys::Press p;
            v.dropText = MapKey(ev.key.keysym, p);
            if (v.dropText) Put(keys::Translate(p));
            break;
        }
        case SDL_KEYUP: X.shift.store((SDL_GetModState() & KMOD_SHIFT) != 0); break;
        case SDL_TEXTINPUT:
            if (!v.dropText) TypeUtf8(ev.text.text);
            break;
        default: break;
    }
}

// Puts what changed in the hand-over frame on the window surface and hands only those
// rectangles to the display. A window of another size than the frame (resized by hand until
// the program opens it again) gets the frame scaled, whole.
void Show(Video& v) {
    std::lock_guard<std::mutex> g(X.lock);
    if (!v.whole && !X.handDirty) return;
    SDL_Surface* surf = SDL_GetWindowSurface(v.window);
    if (!surf) return;
    const int w = X.handW, h = X.handH;
    const bool fits = w == surf->w && h == surf->h && !X.handover.empty();
    if (v.whole || !fits) {
        X.handRects.assign(1, gfx::Rect{0, 0, w - 1, h - 1});
        if (!fits) {
            SDL_FillRect(surf, nullptr, SDL_MapRGB(surf->format, 0, 0, 0));
            if (SDL_Surface* src = w > 0 && h > 0 && !X.handover.empty()
                    ? SDL_CreateRGBSurfaceWithFormatFrom(X.handover.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888)
                    : nullptr) {
                SDL_BlitScaled(src, nullptr, surf, nullptr);
                SDL_FreeSurface(src);
            }
            SDL_UpdateWindowSurface(v.window);
            X.handRects.clear();
        }
    }
    v.rects.clear();
    if (SDL_MUSTLOCK(surf)) SDL_LockSurface(surf);
    for (const gfx::Rect& r : X.handRects) {
        const int rw = r.x2 - r.x1 + 1, rh = r.y2 - r.y1 + 1;
        if (rw <= 0 || rh <= 0) continue;
        const gfx::Rgb* src = X.handover.data() + static_cast<size_t>(r.y1) * w + r.x1;
        auto* dst = static_cast<uint8_t*>(surf->pixels) + static_cast<size_t>(r.y1) * surf->pitch +
                    static_cast<size_t>(r.x1) * surf->format->BytesPerPixel;
        SDL_ConvertPixels(rw, rh, SDL_PIXELFORMAT_RGB888, src, w * 4, surf->format->format, dst, surf->pitch);
        v.rects.push_back(SDL_Rect{r.x1, r.y1, rw, rh});
    }
    if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
    if (!v.rects.empty()) SDL_UpdateWindowSurfaceRects(v.window, v.rects.data(), static_cast<int>(v.rects.size()));
    X.handRects.clear();
    X.handDirty = false;
    v.whole = false;
    v.lastUpload = SteadyMs();
}

void StartResult(bool ok, int code, const std::string& err) {
    std::lock_guard<std::mutex> g(X.lock);
    X.startDone = true;
    X.startOk = ok;
    X.startErrCode = code;
    X.startErr = err;
    X.started.notify_all();
}

// Every event SDL has or can read now, without waiting; true when there was one.
bool HandlePending(Video& v) {
    SDL_PumpEvents();
    SDL_Event ev;
    bool any = false;
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        Handle(v, ev);
        any = true;
    }
    return any;
}

// A frame was handed over or the thread is asked to stop.
void WakeWindowThread() {
    if (X.fdWake.load()) {
        const uint64_t one = 1;
        ssize_t r = write(X.frameFd, &one, sizeof one);
        (void)r;
        return;
    }
    SDL_Event e{};
    e.type = X.wakeEvent;
    SDL_PushEvent(&e);
}

int WindowThread(void*) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window surface straight from X
    // Only drivers that show something: without a display SDL would fall back to its offscreen
    // driver and the operator would get no window and no error. SDL_VIDEODRIVER still decides.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland,KMSDRM", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        StartResult(false, -2, SDL_GetError());  // -2: no graphics device, as the classic code
        return 0;
    }
    static const Uint32 wake = SDL_RegisterEvents(1);
    X.wakeEvent = wake;

    Video v;
    SDL_Rect area{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0) SDL_GetDisplayBounds(0, &area);
    Uint32 flags = SDL_WINDOW_SHOWN | (X.fullscreen ? (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS)
                                                    : (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_RESIZABLE));
    v.window = SDL_CreateWindow(X.title.c_str(), area.x, area.y, area.w, area.h, flags);
    // The frame goes to the window surface rectangle by rectangle; no renderer, so no GL stack
    // (and its threads) is loaded for nothing.
    if (!v.window || !SDL_GetWindowSurface(v.window)) {
        std::string err = SDL_GetError();
        if (v.window) SDL_DestroyWindow(v.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        StartResult(false, -3, err);
        return 0;
    }
    // Let the window manager show and maximise the window before its size is taken.
    SDL_Event ev;
    int64_t until = SteadyMs() + 400, settle = -1;
    while (SteadyMs() < until) {
        if (SDL_WaitEventTimeout(&ev, 20)) {
            Handle(v, ev);
            if (ev.type == SDL_WINDOWEVENT &&
                (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
                settle = SteadyMs() + 60;
        }
        if (settle >= 0 && SteadyMs() >= settle) break;
    }
    int w = 0, h = 0;
    if (SDL_Surface* surf = SDL_GetWindowSurface(v.window)) w = surf->w, h = surf->h;
    if (w <= 0 || h <= 0) SDL_GetWindowSize(v.window, &w, &h);
    X.fbW = w;
    X.fbH = h;
    X.depthBits = static_cast<int>(SDL_BITSPERPIXEL(SDL_GetWindowPixelFormat(v.window)));
    const char* driver = SDL_GetCurrentVideoDriver();
    X.videoDriver = driver ? driver : "";
    {
        std::lock_guard<std::mutex> g(X.lock);
        X.handover.assign(static_cast<size_t>(w) * h, 0);
        X.handW = w;
        X.handH = h;
        X.handRects.clear();
    }
    // Before the program thread is let go, so that its first frame already wakes the wait.
    const int xfd = XConnectionFd(v.window);
    X.fdWake.store(xfd >= 0 && X.frameFd >= 0);
    Show(v);
    StartResult(true, 0, "");

    while (!X.quit.load()) {
        int timeout = 200;
        bool waitingFrame = false;
        {
            std::lock_guard<std::mutex> g(X.lock);
            waitingFrame = X.handDirty;
        }
        if (waitingFrame) timeout = static_cast<int>(std::max<int64_t>(0, v.lastUpload + kFrameMs - SteadyMs()));
        if (X.fdWake.load()) {
            // Events that Xlib has read already (a frame's upload reads the server's reply, and
            // whatever came with it) never wake the poll: they are taken first.
            if (!HandlePending(v) && !v.whole) {
                pollfd p[2] = {{xfd, POLLIN, 0}, {X.frameFd, POLLIN, 0}};
                if (poll(p, 2, timeout) > 0 && (p[1].revents & POLLIN)) {
                    uint64_t n;
                    ssize_t r = read(X.frameFd, &n, sizeof n);
                    (void)r;
                }
                HandlePending(v);
            }
        } else if (SDL_WaitEventTimeout(&ev, timeout)) {
            Handle(v, ev);
            while (SDL_PollEvent(&ev)) Handle(v, ev);
        }
        if (v.whole || SteadyMs() - v.lastUpload >= kFrameMs) Show(v);
    }
    X.fdWake.store(false);
    SDL_DestroyWindow(v.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}

// Stops the window thread; SDL is shut down whole, so a re-opened window starts afresh.
void StopThread() {
    if (!X.thread) return;
    X.open.store(false);
    X.quit.store(true);
    WakeWindowThread();
    SDL_WaitThread(X.thread, nullptr);
    X.thread = nullptr;
    if (X.audio) {
        SDL_CloseAudioDevice(X.audio);
        X.audio = 0;
    }
    X.audioTried = X.audioSubsystem = false;
    SDL_Quit();
}

// The program may end with the window open (std::exit on the close key); the window thread is
// stopped before the process goes.
struct ExitGuard {
    ~ExitGuard() { StopThread(); }
} exitGuard;

void SdlClose() {
    if (!X.thread) return;
    StopThread();
    X.shift.store(false);
    gfx::InitFramebuffer(0, 0);
}

bool SdlOpen(const char* title, bool fullscreen) {
    SdlClose();
    {
        std::lock_guard<std::mutex> g(X.lock);
        X.startDone = false;
        X.handDirty = false;
    }
    X.title = title ? title : "";
    X.fullscreen = fullscreen;
    X.quit.store(false);
    if (X.frameFd < 0) X.frameFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // kept for later windows
    X.thread = SDL_CreateThread(WindowThread, "window", nullptr);
    if (!X.thread) {
        SetError(-2, SDL_GetError());
        return false;
    }
    std::unique_lock<std::mutex> g(X.lock);
    X.started.wait(g, [] { return X.startDone; });
    if (!X.startOk) {
        SetError(X.startErrCode, X.startErr);
        g.unlock();
        SDL_WaitThread(X.thread, nullptr);
        X.thread = nullptr;
        SDL_Quit();
        return false;
    }
    g.unlock();
    gfx::InitFramebuffer(X.fbW, X.fbH);
    X.presentedGen = 0;
    X.copyPending = false;
    X.open.store(true);
    return true;
}

bool SdlIsOpen() { return X.open.load(); }

void SdlPresent() {
    if (!X.open.load() || gfx::Width() <= 0) return;
    if (X.audio) CloseIdleAudio(SteadyMs());
    uint64_t gen = gfx::Generation();
    if (gen == X.presentedGen) {
        X.copyPending = false;
        return;
    }
    int64_t now = SteadyMs();
    if (now - X.lastCopyMs < kFrameMs && now >= X.lastCopyMs) {
        X.copyPending = true;
        return;
    }
    gfx::TakeChanged(X.changed);
    {
        std::lock_guard<std::mutex> g(X.lock);
        const gfx::Rgb* px = gfx::Pixels();
        const int w = gfx::Width(), h = gfx::Height();
        if (X.handW != w || X.handH != h) {
            X.handover.assign(px, px + static_cast<size_t>(w) * h);
            X.handW = w;
            X.handH = h;
            X.handRects.assign(1, gfx::Rect{0, 0, w - 1, h - 1});
        } else {
            for (const gfx::Rect& r : X.changed) {
                for (int y = r.y1; y <= r.y2; ++y) {
                    const size_t at = static_cast<size_t>(y) * w + r.x1;
                    std::copy_n(px + at, r.x2 - r.x1 + 1, X.handover.data() + at);
                }
                X.handRects.push_back(r);
            }
            if (X.handRects.size() > 64) {  // the window thread fell behind: one rectangle round them all
                gfx::Rect all = X.handRects[0];
                for (const gfx::Rect& r : X.handRects)
                    all = gfx::Rect{std::min(all.x1, r.x1), std::min(all.y1, r.y1), std::max(all.x2, r.x2),
                                    std::max(all.y2, r.y2)};
                X.handRects.assign(1, all);
            }
        }
        X.handDirty = !X.handRects.empty();
    }
    X.presentedGen = gen;
    X.lastCopyMs = now;
    X.copyPending = false;
    WakeWindowThread();
}

int SdlPresentDue() {
    if (!X.copyPending) return -1;
    return static_cast<int>(std::max<int64_t>(0, X.lastCopyMs + kFrameMs - SteadyMs()));
}

bool SdlShift() { return X.shift.load(); }

void SdlDisplay(DisplayInfo& out) {
    if (!X.open.load()) return;
    out.bitsPerPixel = X.depthBits;
    out.driver = X.videoDriver;
}

void SdlBeep(int hz, int ms) {
    if (!X.open.load() || hz <= 0 || ms <= 0 || !OpenAudio() || X.audioRate <= 0) return;
    X.lastBeepMs = SteadyMs();
    X.toneHz.store(hz);
    X.toneLeft.store(static_cast<int>(static_cast<int64_t>(X.audioRate) * ms / 1000));
}

}  // namespace

const Backend kSdl = {SdlOpen, SdlClose, SdlIsOpen, SdlPresent, SdlPresentDue, SdlShift, SdlBeep, SdlDisplay};

}  // namespace win::detail

// Sanitizer builds: what D-Bus and fontconfig keep for the life of the process is theirs.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }
