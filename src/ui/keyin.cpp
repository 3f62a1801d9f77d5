// Key reads and the idle step. Devices are polled on every KeyWaitingPolling; where the program
// is genuinely waiting (IdleWait) it blocks on the key queue and the ports' descriptors instead
// of spinning, for at most 10 ms so the timers keep their times.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/state.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "ui/screen.h"
#include "ui/screen_internal.h"

namespace {

// Answers whether a key is waiting, reads keys into KeyIn and does the timed screen work in
// between. Each key query runs IdleStep first, which clears old messages, presents the picture and
// polls the window, and only then looks at the queue. The wait functions alternate such a query
// with IdleWait until a key can be read, the window is gone or a close is requested. A screen that
// works for long without a key query therefore neither shows its drawing nor takes in window
// events.
constexpr int64_t kMessageClearMs = 5000;
constexpr int64_t kActivityMs = 5000;
constexpr int64_t kPresentEveryMs = 15;

// Zero width stands for no window: drawing is skipped and the reads give an empty key instead of
// waiting for ever.
bool HaveWindow() { return gfx::Width() > 0; }

void CarryOutDisplayToggle() {
    // What was open when Alt+Enter came goes on where it was: the text window with its cursor
    // (a prompt's field), and the pixel viewport (a list menu's window), scaled to the new size.
    const TextWindowState text = SaveTextWindow();
    const gfx::Viewport vp = gfx::GetViewport();
    const int oldW = gfx::Width(), oldH = gfx::Height();
    gfx::Image whole;
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::GetImage(0, 0, gfx::MaxX(), gfx::MaxY(), whole);
    win::Close();
    Scr.FullScreen = !Scr.FullScreen;
    if (!win::Open("Trivex2000", Scr.FullScreen)) {
        Scr.FullScreen = !Scr.FullScreen;
        if (!win::Open("Trivex2000", Scr.FullScreen)) std::exit(0);
    }
    LayoutGrid();
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::PutImageStretched(0, 0, gfx::MaxX(), gfx::MaxY(), whole);
    RestoreTextWindow(text);
    const double sx = gfx::Width() / static_cast<double>(std::max(oldW, 1));
    const double sy = gfx::Height() / static_cast<double>(std::max(oldH, 1));
    auto r = [](double v) { return static_cast<int>(std::lround(v)); };
    gfx::SetViewport(r(vp.x1 * sx), r(vp.y1 * sy), r((vp.x2 + 1) * sx) - 1, r((vp.y2 + 1) * sy) - 1, vp.clip);
    ScrIn.displayModeChanges++;
}

void IdleStep() {
    ++ScrIn.idleCounter;
    int64_t now = clk::NowMs();
    if (ScrIn.messageWrittenMs != 0 && now - ScrIn.messageWrittenMs > kMessageClearMs) {
        ClearMessageArea();
        ScrIn.messageWrittenMs = 0;
    }
    ShowHeldMessage();
    if (now - ScrIn.activityMarkMs > kActivityMs) {
        ScrIn.activityMarkMs = now;
        if (ActivityFlag && HaveWindow()) {
            gfx::Viewport vp = gfx::GetViewport();
            gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
            gfx::Rgb old = gfx::GetColour();
            gfx::SetColour(Scr.TextColour);
            gfx::SetWriteMode(gfx::WriteMode::Copy);
            gfx::SetLineStyle(gfx::LineStyle::Solid, 1);
            int areaH = gfx::MaxY() - Scr.MessageTop;
            for (int y = gfx::MaxY() - areaH / 4; y <= gfx::MaxY(); ++y)
                gfx::Line(gfx::MaxX() * 19 / 20, y, gfx::MaxX(), y);
            gfx::SetColour(old);
            gfx::SetViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
        }
    }
    if (win::TakeDisplayToggle() && HaveWindow()) CarryOutDisplayToggle();
    if (now - ScrIn.lastPresentMs >= kPresentEveryMs || now < ScrIn.lastPresentMs) {
        ScrIn.lastPresentMs = now;
        win::Present();
    }
    win::Poll();
}

}  // namespace

int64_t ActivityMarkMs() { return ScrIn.activityMarkMs; }

bool KeyWaiting() {
    IdleStep();
    return !keys::QueueEmpty();
}

// The queue is looked at again after the hook, so a key that arrived while the devices were polled
// counts at once.
bool KeyWaitingPolling() {
    bool k = KeyWaiting();
    if (Hooks.PollDevices) Hooks.PollDevices();
    return k || !keys::QueueEmpty();
}

void IdleWait() {
    if (!keys::QueueEmpty()) return;
    // Presented without regard to the 15 ms spacing, so that the latest drawing is visible while
    // the program blocks.
    win::Present();
    ScrIn.lastPresentMs = clk::NowMs();
    int ms = 10;
    if (ScrIn.messageWrittenMs != 0) {
        // Shortens the wait so that a message goes on time: written at 1000 with the clock at
        // 5995, 6 ms remain. The extra 1 is there because IdleStep clears only when more than 5000
        // ms have passed.
        int64_t due = ScrIn.messageWrittenMs + kMessageClearMs + 1 - clk::NowMs();
        if (due < ms) ms = due < 0 ? 0 : static_cast<int>(due);
    }
    // A manual clock moves only when told to, so time is advanced here instead of slept; otherwise
    // loops that wait for a time would not end.
    if (clk::IsManual()) {
        clk::Advance(ms);
        win::Poll();
        return;
    }
    win::Wait(ms);
}

// Takes one key from the queue and blocks until there is one. An ordinary key is one byte; an
// extended key is a 0 followed by its code, so LastChar 0 tells the caller to look at
// LastExtended.
void ReadKeyCode() {
    uint8_t b = 0;
    while (!keys::QueueTake(b)) {
        if (!HaveWindow()) {
            KeyIn = KeyRead{};
            return;
        }
        win::Poll();
        if (keys::QueueEmpty()) win::Wait(10);
    }
    KeyIn.LastChar = b;
    KeyIn.LastUpper = (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 32) : b;
    // Windows-1252 lower-case letters æ ø å ... have their capitals 32 below.
    if ((b >= 0xE0 && b <= 0xFE && b != 0xF7)) KeyIn.LastUpper = static_cast<uint8_t>(b - 32);
    KeyIn.LastExtended = 0;
    if (b == 0) {
        uint8_t e = 0;
        // Both bytes must be taken in the same call, or the code would be read as a character next
        // time.
        while (!keys::QueueTake(e)) {
            win::Poll();
            if (keys::QueueEmpty()) win::Wait(10);
        }
        KeyIn.LastExtended = e;
        if (e == 107) std::exit(0);  // Alt+F4 and the close button end at once
    }
    ++ScrIn.keyCount;
}

// A close request while a screen waits for a key backs the screen out as Esc would, so the main
// loop sees the request; otherwise a closed window would leave the program waiting for ever.
static bool CloseBacksOut() {
    if (!win::CloseRequested()) return false;
    // The whole of KeyIn is set, so a caller sees just what a typed Esc would have given.
    KeyIn.LastChar = 27;
    KeyIn.LastUpper = 27;
    KeyIn.LastExtended = 0;
    return true;
}

void WaitKey() {
    while (!KeyWaiting()) {
        // Reached only with an empty queue, so keys typed before the close request are delivered
        // first.
        if (CloseBacksOut() || !HaveWindow()) {
            if (!HaveWindow()) KeyIn = KeyRead{};
            return;
        }
        IdleWait();
    }
    ReadKeyCode();
}

// Works as WaitKey does, but gives the devices a turn on each pass; EditLine uses it so that
// polling goes on while the user types.
void WaitKeyPolling() {
    while (!KeyWaitingPolling()) {
        if (CloseBacksOut() || !HaveWindow()) {
            if (!HaveWindow()) KeyIn = KeyRead{};
            return;
        }
        IdleWait();
    }
    ReadKeyCode();
}

// Puts the key last read back from KeyIn; the last argument marks an extended key, which has to
// return as two parts.
void UnreadKey() {
    keys::QueueUnread(KeyIn.LastChar, KeyIn.LastExtended, KeyIn.LastChar == 0);
}

bool ShiftHeld() { return win::ShiftHeld(); }

void Beep(int frequencyHz, int durationMs) { win::Beep(frequencyHz, durationMs); }

