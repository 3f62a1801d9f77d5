// The recorder's cost per controller period at the fastest period the controller can be set
// to (period word 500 x 51.2 us = 25.6 ms): one 70-byte measurement frame received and one
// 5-byte command sent, as the Ver30x driver does every period. The process CPU time (the
// program thread's formatting and the writer thread's writes together) over the loop, divided by
// the period, is the share of one core; the target is at most 0.1 %.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "serial/recorder.h"

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_RecordOnePeriod(benchmark::State& state) {
    const std::string dir = "/tmp/trivex_bench_recorder";
    std::filesystem::remove_all(dir);
    std::string err;
    if (!StartRecording(dir, err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    uint8_t frame[70] = {0x45};
    for (int i = 1; i < 70; ++i) frame[i] = static_cast<uint8_t>(i * 37);
    const uint8_t command[5] = {0x02, 0x41, 0xF4, 0x01, 0x03};
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        RecordData(1, false, frame, sizeof frame);
        RecordData(1, true, command, sizeof command);
    }
    StopRecording();  // the writer's last batch counts too
    const double cpu = ProcessCpuSeconds() - cpu0;
    if (RecordingCounts().Written != RecordingCounts().Queued)
        state.SkipWithError("the recording stopped: the disk did not keep up");
    const double perPeriod = cpu / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_period"] = perPeriod * 1e6;
    state.counters["core_percent_at_25.6ms"] = perPeriod / 0.0256 * 100.0;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecordOnePeriod)->Iterations(200000);

}  // namespace

BENCHMARK_MAIN();
