// CPU used by the program while it idles on the help screen, started with a configuration file
// (so the help screen comes up, not the file browser), in a scratch folder of its own that is
// also its home. Two headless runs that differ only in how long they wait (0.5 s and 10.5 s
// after start-up); the difference in CPU time over the difference in wall time is the idle load,
// with start-up and the end sequence cancelled out. Target: at most 1 % of one core.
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

RunCost RunIdle(const std::string& dir, int waitMs) {
    std::string script = dir + "/keys.txt";
    std::ofstream(script) << "wait " << waitMs << "\nkey Alt+X\n";
    // No controller, analyser or diagnosis port: nothing but the main loop's own timers.
    std::ofstream(dir + "/IDLE.CFG") << "BOXTYPE=0\r\nGASTYPE=0\r\nDIAGTYPE=0\r\nTRIVPORT=0\r\nGASPORT=0\r\n";
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("HOME", dir.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(TRIVEX_BINARY, "trivex", "IDLE.CFG", "--headless", "--keys", script.c_str(), static_cast<char*>(nullptr));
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
    char scratch[] = "/tmp/trivex_bench_idle.XXXXXX";
    if (!mkdtemp(scratch)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string dir = scratch;
    double percent = 0;
    for (auto _ : state) {
        RunCost shortRun = RunIdle(dir, 500);
        RunCost longRun = RunIdle(dir, 10500);
        double wall = longRun.wallSeconds - shortRun.wallSeconds;
        percent = wall > 0 ? 100.0 * (longRun.cpuSeconds - shortRun.cpuSeconds) / wall : 0;
    }
    state.counters["idle_cpu_percent"] = percent;
    std::system(("rm -rf " + dir).c_str());
}
BENCHMARK(BM_IdleOnHelpScreen)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
