// The setup screen at 1920x1080: one rewrite of its live parts, which the screen does every
// 25 ms while it is up (the gas box once a second). No devices: the null drivers' texts and
// the live values as at start, the port list read from /dev each time as on the screen.
//   BM_LivePass:        the PC, roller-box and diagnosis parts (every pass).
//   BM_LivePassWithGas: the same and the gas part (once a second).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/app.h"
#include "app/setupscreen.h"
#include "core/live.h"
#include "platform/gfx.h"
#include "ui/screen.h"

namespace {

void OpenSetupScreen() {
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);  // no print system: the static part only
    ResetAll();
    ResetScreen();
    gfx::InitFramebuffer(1920, 1080);
    OpenScreen();
    SetupScreenOpen();
}

void BM_LivePass(benchmark::State& state) {
    OpenSetupScreen();
    for (auto _ : state) {
        Live.LiveSpeed += 1;  // a value that changes, as on the rollers
        SetupScreenLive(false);
    }
}
BENCHMARK(BM_LivePass)->Unit(benchmark::kMillisecond);

void BM_LivePassWithGas(benchmark::State& state) {
    OpenSetupScreen();
    for (auto _ : state) SetupScreenLive(true);
}
BENCHMARK(BM_LivePassWithGas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
