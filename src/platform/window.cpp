// Backend selection and what both backends share: the close and display-mode flags, the key
// script, the watched descriptors and the blocking wait of the program thread.
#include "platform/window.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/keys.h"
#include "platform/keyscript.h"
#include "platform/window_internal.h"

namespace win {
namespace {

// The two flags are atomic because other threads and the signal handler raise them; the remaining
// fields have no such protection.
struct Shared {
    Options opts;
    const detail::Backend* backend = &detail::kSdl;
    std::atomic<bool> close{false}, toggle{false};
    int wakeFd = -1;
    std::vector<int> fds;
    std::vector<pollfd> pfds;
    // The watched descriptors the last wait's poll() found without input, and the monotonic
    // time it returned (microseconds).
    std::vector<int> quiet;
    int64_t quietAtUs = -1;
    bool (*beforeWait)() = nullptr;
    std::function<std::string()> dump;
    int errCode = 0;
    std::string errText;
};
Shared W;

// Created at the first call and then kept. Configure and Open call it early because Wake only uses
// a descriptor that already exists.
int WakeFd() {
    if (W.wakeFd < 0) W.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return W.wakeFd;
}

// Built anew for each script step, so a dump provider set later is picked up.
keyscript::Actions ScriptActions() {
    keyscript::Actions a;
    a.raiseClose = detail::RaiseClose;
    a.raiseDisplayToggle = detail::RaiseDisplayToggle;
    a.dump = W.dump;
    return a;
}

}  // namespace

namespace detail {
void Wake() {
    int fd = W.wakeFd;
    if (fd >= 0) {
        // An eventfd takes an 8-byte number and adds it to its counter: three wakes before a wait
        // make 3, which a single read clears.
        uint64_t one = 1;
        ssize_t n = write(fd, &one, sizeof one);
        (void)n;
    }
}
void RaiseClose() {
    // The flag is set before the wake, so that a thread woken by it finds the flag raised.
    W.close.store(true);
    Wake();
}
void RaiseDisplayToggle() {
    W.toggle.store(true);
    Wake();
}
void SetError(int code, const std::string& text) {
    W.errCode = code;
    W.errText = text;
}
}  // namespace detail

namespace {

// A terminal's Ctrl+C, a logout or a shutdown must not leave the brake as it was: the signal only
// raises the close request, and the loop (or the screen that waits for a key) ends the program
// as Alt+X does. Only async-signal-safe calls in here: an atomic store and write(2).
volatile sig_atomic_t EndSignalSeen = 0;

// The signal handlers use this because stdio is not async-signal-safe.
void Say(const char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    ssize_t r = write(2, text, n);
    (void)r;
}

// Runs when the alarm set by OnEndSignal expires before the process has ended. _exit skips
// destructors and exit handlers; after SIGTERM (15) the exit code is 143.
void OnEndDeadline(int) {
    Say("trivex: slutsekvensen tog for lang tid - afsluttet uden den\n");
    _exit(128 + EndSignalSeen);
}

void OnEndSignal(int sig) {
    if (EndSignalSeen != 0) {
        Say("trivex: afsluttet straks (andet signal)\n");
        _exit(128 + EndSignalSeen);
    }
    // Recorded before the close request is raised, so whoever sees that request can already ask
    // EndSignal for the cause.
    EndSignalSeen = sig;
    alarm(kEndSignalDeadlineS);
    detail::RaiseClose();
}

}  // namespace

// No SA_RESTART is set, so a blocking call may return EINTR when a signal arrives. A process has
// one alarm timer: another alarm() call would replace the deadline.
void CatchEndSignals() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnEndSignal;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
    sa.sa_handler = OnEndDeadline;
    sigaction(SIGALRM, &sa, nullptr);
}

int EndSignal() { return EndSignalSeen; }

bool Configure(const Options& o, std::string& error) {
    W.opts = o;
    W.backend = o.headless ? &detail::kHeadless : &detail::kSdl;
    W.close.store(false);
    W.toggle.store(false);
    // Drops an earlier script even when the new options name none. If loading fails, the options
    // and backend have already changed.
    keyscript::Reset();
    if (!o.keyScript.empty() && !keyscript::Load(o.keyScript, error)) return false;
    WakeFd();
    return true;
}

const Options& CurrentOptions() { return W.opts; }

bool Open(const char* title, bool fullscreen) {
    WakeFd();
    W.errCode = 0;
    W.errText.clear();
    return W.backend->open(title, fullscreen);
}
void Close() { W.backend->close(); }
bool IsOpen() { return W.backend->isOpen(); }
int ErrorCode() { return W.errCode; }
std::string ErrorText() { return W.errText; }

void Present() { W.backend->present(); }

DisplayInfo Display() {
    DisplayInfo d;
    W.backend->display(d);
    return d;
}

void Poll() {
    if (keyscript::Active()) keyscript::Step(ScriptActions());
}

void Wait(int maxMs) {
    // Emptied first, so that after an early return or a failed poll QuietSinceUs answers -1
    // instead of an old time.
    W.quiet.clear();
    Present();
    Poll();
    // Only Configure clears the close flag, so once it is raised each later Wait returns here
    // without sleeping.
    if (!keys::QueueEmpty() || W.close.load() || W.toggle.load()) return;
    int timeout = std::max(maxMs, 0);
    int64_t scriptWait = keyscript::WaitRemaining();
    // The shortest limit wins: maxMs 100, a script step in 30 ms and a present due in 12 ms give
    // 12. Negative answers mean nothing is pending.
    if (scriptWait >= 0 && scriptWait < timeout) timeout = static_cast<int>(scriptWait);
    int due = W.backend->presentDueMs();
    if (due >= 0 && due < timeout) timeout = due;
    if (clk::IsManual()) {
        // With a manual clock the time is advanced instead of slept, and no descriptor is looked
        // at.
        clk::Advance(timeout);
    } else {
        // Asked before the poll list is built, because the callback may change the watched
        // descriptors.
        if (W.beforeWait && W.beforeWait()) timeout = 0;
        W.pfds.clear();
        // The wake descriptor takes slot 0, so the scan for quiet descriptors starts at 1.
        W.pfds.push_back(pollfd{WakeFd(), POLLIN, 0});
        for (int fd : W.fds) W.pfds.push_back(pollfd{fd, POLLIN, 0});
        int n = poll(W.pfds.data(), W.pfds.size(), timeout);
        if (n >= 0) {
            using namespace std::chrono;
            W.quietAtUs = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
            // A hang-up or error also sets revents, so such a descriptor does not count as quiet.
            for (size_t i = 1; i < W.pfds.size(); ++i)
                if (W.pfds[i].revents == 0) W.quiet.push_back(W.pfds[i].fd);
        }
        if (n > 0 && (W.pfds[0].revents & POLLIN)) {
            uint64_t v;
            // Resets the counter; left standing, it would make the next poll return at once.
            ssize_t r = read(W.wakeFd, &v, sizeof v);
            (void)r;
        }
    }
    // A present was pending before the sleep, so it gets another try now.
    if (due >= 0) Present();
    Poll();
}

void WatchFd(int fd) {
    // A descriptor is listed once however often it is added, so one UnwatchFd removes it.
    if (fd >= 0 && std::find(W.fds.begin(), W.fds.end(), fd) == W.fds.end()) W.fds.push_back(fd);
}
void UnwatchFd(int fd) {
    W.fds.erase(std::remove(W.fds.begin(), W.fds.end(), fd), W.fds.end());
    // The system may reuse the number for another device, which must not inherit this quiet time.
    W.quiet.erase(std::remove(W.quiet.begin(), W.quiet.end(), fd), W.quiet.end());
}
int64_t QuietSinceUs(int fd) {
    return std::find(W.quiet.begin(), W.quiet.end(), fd) != W.quiet.end() ? W.quietAtUs : -1;
}
void SetBeforeWait(bool (*pending)()) { W.beforeWait = pending; }

bool CloseRequested() { return W.close.load(); }
// Reads and clears in one step, so a toggle raised meanwhile is not lost; two raised between calls
// count as one.
bool TakeDisplayToggle() { return W.toggle.exchange(false); }
bool ShiftHeld() { return keyscript::ShiftHeld() || W.backend->shiftHeld(); }

void SetDumpProvider(std::function<std::string()> provider) { W.dump = std::move(provider); }

void Beep(int frequencyHz, int durationMs) { W.backend->beep(frequencyHz, durationMs); }

}  // namespace win
