// CPU used by the program while it idles on the help screen, started with a configuration file
// (so the help screen comes up, not the file browser), in a scratch folder of its own that is
// also its home. Two headless runs that differ only in how long they wait (0.5 s and 10.5 s
// after start-up); the difference in CPU time over the difference in wall time is the idle load,
// with start-up and the end sequence cancelled out. Target: at most 1 % of one core.
//
// The diagnosis cases do the same with a simulated diagnosis source connected (trivex-sim --elm
// or --tester, on its own pseudo-terminal, bytes at the line's rate): the program asks it for
// PIDs all the time even at rest, so the cost per answer is what they show. The program speaks
// to a silent source first after 5 s, and the adapter searches its protocol for 2 s more, so
// these runs wait 8 s and 18 s: both have the same start, only the second ten seconds of
// steady polling. The simulator's own CPU over the long run is reported apart; it is not part
// of the target.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/sim_process.h"

namespace {

struct RunCost { double cpuSeconds, wallSeconds; };

RunCost RunIdle(const std::string& dir, const std::string& config, int waitMs) {
    std::string script = dir + "/keys.txt";
    std::ofstream(script) << "wait " << waitMs << "\nkey Alt+X\n";
    std::ofstream(dir + "/IDLE.CFG") << config;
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

// Seconds of CPU a running process has used, from /proc (clock ticks).
double ProcessCpu(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Bytes a running process has read (all descriptors): the simulator reads nothing but requests.
double BytesRead(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    double value = 0;
    while (f >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

struct Scratch {
    std::string dir;
    Scratch() {
        char t[] = "/tmp/trivex_bench_idle.XXXXXX";
        if (mkdtemp(t)) dir = t;
    }
    ~Scratch() {
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
};

// The idle load of the program with this configuration: percent of one core.
double IdlePercent(const std::string& dir, const std::string& config) {
    RunCost shortRun = RunIdle(dir, config, 500);
    RunCost longRun = RunIdle(dir, config, 10500);
    double wall = longRun.wallSeconds - shortRun.wallSeconds;
    return wall > 0 ? 100.0 * (longRun.cpuSeconds - shortRun.cpuSeconds) / wall : 0;
}

void BM_IdleOnHelpScreen(benchmark::State& state) {
    Scratch s;
    if (s.dir.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    double percent = 0;
    // No controller, analyser or diagnosis port: nothing but the main loop's own timers.
    for (auto _ : state) percent = IdlePercent(s.dir, "BOXTYPE=0\r\nGASTYPE=0\r\nDIAGTYPE=0\r\nTRIVPORT=0\r\nGASPORT=0\r\n");
    state.counters["idle_cpu_percent"] = percent;
}
BENCHMARK(BM_IdleOnHelpScreen)->Iterations(1)->Unit(benchmark::kSecond);

// requestBytes: the size of one request ("010C1\r", or the tester's 10-byte frame).
void DiagIdle(benchmark::State& state, const char* source, int diagType, int requestBytes) {
    Scratch s;
    // The controller's line comes first, the diagnosis source's second.
    SimProcess simulator({source}, 2);
    if (s.dir.empty() || !simulator.Up(2)) {
        state.SkipWithError("no scratch folder or no simulator");
        return;
    }
    const std::string config = "BOXTYPE=0\r\nGASTYPE=0\r\nTRIVPORT=0\r\nGASPORT=0\r\nDIAGTYPE=" +
                               std::to_string(diagType) + "\r\nDIAGNOSEPORT=11\r\nCOM[11]=" + simulator.paths[1] +
                               "\r\n";
    double percent = 0, simPercent = 0, answersPerS = 0;
    for (auto _ : state) {
        const double read0 = BytesRead(simulator.pid);
        RunCost shortRun = RunIdle(s.dir, config, 8000);
        const double simBefore = ProcessCpu(simulator.pid), read1 = BytesRead(simulator.pid);
        RunCost longRun = RunIdle(s.dir, config, 18000);
        const double simCpu = ProcessCpu(simulator.pid) - simBefore, read2 = BytesRead(simulator.pid);
        double wall = longRun.wallSeconds - shortRun.wallSeconds;
        percent = wall > 0 ? 100.0 * (longRun.cpuSeconds - shortRun.cpuSeconds) / wall : 0;
        simPercent = 100.0 * simCpu / longRun.wallSeconds;
        answersPerS = wall > 0 ? ((read2 - read1) - (read1 - read0)) / requestBytes / wall : 0;
    }
    state.counters["idle_cpu_percent"] = percent;
    state.counters["simulator_cpu_percent"] = simPercent;
    state.counters["requests_per_s"] = answersPerS;
}

void BM_IdleWithEobdAdapter(benchmark::State& state) { DiagIdle(state, "--elm", 1, 6); }
BENCHMARK(BM_IdleWithEobdAdapter)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleWithDiagnosisTester(benchmark::State& state) { DiagIdle(state, "--tester", 2, 10); }
BENCHMARK(BM_IdleWithDiagnosisTester)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
