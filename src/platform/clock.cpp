/*
 * Gives local wall time from the system clock, or from a settable counter while the manual flag is
 * on. NowMs alone chooses between the two, and Now derives its calendar fields from it, so both
 * follow the same source.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace clk {
namespace {
bool manual = false;
int64_t manualMs = 0;

int64_t WallMs() {
    using namespace std::chrono;
    int64_t utc = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    time_t secs = static_cast<time_t>(utc / 1000);
    struct tm lt{};
    localtime_r(&secs, &lt);
    // An offset of 3600 s adds 3600000 ms. The result jumps when daylight saving starts or ends,
    // so a difference of two readings can be off by that step.
    return utc + static_cast<int64_t>(lt.tm_gmtoff) * 1000;  // local wall time, as the box and logs use
}
}  // namespace

int64_t NowMs() { return manual ? manualMs : WallMs(); }

void SleepMs(int ms) {
    if (manual) { manualMs += ms; return; }
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

LocalTime Now() {
    int64_t t = NowMs();
    time_t secs = static_cast<time_t>(t / 1000);
    struct tm g{};
    gmtime_r(&secs, &g);  // NowMs is already local time
    return {g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec, static_cast<int>(t % 1000)};
}

void SetManual(int64_t ms) { manual = true; manualMs = ms; }
void Advance(int64_t ms) { manualMs += ms; }
void Release() { manual = false; }
bool IsManual() { return manual; }

}  // namespace clk
