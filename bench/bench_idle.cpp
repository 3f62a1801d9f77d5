// CPU used by the program while it idles on the help screen. Two headless runs that differ only
// in how long they wait; the difference in CPU time over the difference in wall time is the
// idle load, with start-up and the end sequence cancelled out. Target: at most 1 % of one core.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct RunCost { double cpuSeconds, wallSeconds; };

RunCost RunIdle(int waitMs) {
    std::string dir = "/tmp/trivex_bench_idle";
    std::system(("mkdir -p " + dir).c_str());
    std::string script = dir + "/keys.txt";
    std::ofstream(script) << "wait " << waitMs << "\nkey Alt+X\n";
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("HOME", dir.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(TRIVEX_BINARY, "trivex", "--headless", "--keys", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage ru{};
    wait4(pid, &status, 0, &ru);
    auto t1 = std::chrono::steady_clock::now();
    double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    return {cpu, std::chrono::duration<double>(t1 - t0).count()};
}

void BM_IdleOnHelpScreen(benchmark::State& state) {
    double percent = 0;
    for (auto _ : state) {
        RunCost shortRun = RunIdle(500);
        RunCost longRun = RunIdle(4500);
        double wall = longRun.wallSeconds - shortRun.wallSeconds;
        percent = wall > 0 ? 100.0 * (longRun.cpuSeconds - shortRun.cpuSeconds) / wall : 0;
    }
    state.counters["idle_cpu_percent"] = percent;
}
BENCHMARK(BM_IdleOnHelpScreen)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
