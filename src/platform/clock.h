// Wall clock and sleeping. Tests may replace the clock with a manual one.
#pragma once
#include <cstdint>

namespace clk {

int64_t NowMs();  // local wall time in ms since the calendar origin (1970 here), 64-bit
void SleepMs(int ms);

struct LocalTime { int year, month, day, hour, minute, second, ms; };
LocalTime Now();

// Tests: a manual clock. SetManual(t) freezes NowMs at t; Advance moves it; Release goes back
// to the wall clock. SleepMs on a manual clock advances it instead of sleeping.
void SetManual(int64_t ms);
void Advance(int64_t ms);
void Release();
bool IsManual();

}  // namespace clk
