// CPU of the program in a real window while the box streams: `trivex --demo` in a 1920x1080
// window on an X server of the benchmark's own (Xvfb, started with -displayfd), the simulated
// controller at its fastest period (0.0256 s averaging, about 38 frames/s) in a timed
// measurement, four live plots (Hk, Nm, Diag RPM, kW over Km/t). The load is read from the
// running program, every thread's scheduler time from 3 s to 23 s after its start (start-up and
// the end sequence lie outside).
//   BM_StreamingInWindow: the demo's simulators run as threads of the program, so their CPU is
//                         counted with the program's. program_cpu_percent, xserver_cpu_percent
//                         (Xvfb drawing what it was sent; not part of any target), samples_per_s;
//                         program_cpu_percent_differenced, the same load from a second run that
//                         stops at 3 s (the two runs' CPU difference over their wall-time
//                         difference, which also takes the spread of two start-ups).
//   BM_StreamingSimulatorsOutside/0: the same with the controller simulated by a trivex-sim
//                         process of its own: program_cpu_percent is the program alone (target
//                         0.5 % of a core); simulator_cpu_percent is trivex-sim's.
//   BM_StreamingSimulatorsOutside/1: also the gas analyser (ETT 8.71) and the EOBD adapter
//                         (answers in 30 to 50 ms) in trivex-sim (target 0.75 %).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/demo.h"
#include "bench/sim_process.h"
#include "measure/runbuffer.h"
#include "platform/window.h"

namespace {

struct XServer {
    pid_t pid = -1;
    std::string display;
};

XServer StartXvfb() {
    XServer x;
    int fds[2];
    if (pipe(fds) != 0) return x;
    x.pid = fork();
    if (x.pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n > 0) x.display = ":" + std::string(buf, static_cast<size_t>(n)).substr(0, std::string(buf).find('\n'));
    // The server may say its number a moment before it takes clients: wait for its socket.
    const std::string path = "/tmp/.X11-unix/X" + x.display.substr(x.display.empty() ? 0 : 1);
    for (int tries = 0; tries < 100 && !x.display.empty(); ++tries) {
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        const bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (up) break;
        usleep(50000);
    }
    return x;
}

double ProcessCpuSeconds(pid_t pid) {  // utime + stime from /proc
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    double ut = 0, st = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) ut = std::stod(field);
        if (i == 15) st = std::stod(field);
    }
    return (ut + st) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU time of every thread of a process, in ns from the scheduler's own count (a finer clock
// than the ticks of /proc/<pid>/stat).
double ThreadsCpuSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) return 0;
    double ns = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(tasks + "/" + e->d_name + "/schedstat");
        double run = 0;
        if (f >> run) ns += run;
    }
    closedir(d);
    return ns / 1e9;
}

struct RunCost {
    double cpu = 0, wall = 0, xserver = 0;
    int samples = 0;
    // Taken from the running program between fromMs and toMs after its start.
    double steadyCpu = 0, steadyXserver = 0, steadyWall = 0;
};

RunCost RunStreaming(const XServer& x, const DemoOptions& demo, int waitMs, int fromMs = 0, int toMs = 0) {
    const std::string dir = "/tmp/trivex_bench_window";
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    const std::string script = dir + "/keys.txt", count = dir + "/samples.txt";
    std::ofstream(script) << "wait " << waitMs << "\nkey Alt+X\n";
    RunCost c;
    const double x0 = ProcessCpuSeconds(x.pid);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("HOME", dir.c_str(), 1);
        setenv("DISPLAY", x.display.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        win::Options wo;
        wo.keyScript = script;
        std::string err;
        if (!win::Configure(wo, err)) _exit(126);
        ResetAll();
        StartOptions so;
        so.demo = true;
        so.demoOptions = demo;
        Main(so);
        std::ofstream(count) << RunBuf.RunCount << "\n";
        _exit(0);
    }
    if (toMs > fromMs) {
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(fromMs));
        const double c0 = ThreadsCpuSeconds(pid), xs0 = ThreadsCpuSeconds(x.pid);
        const auto s0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(toMs));
        c.steadyCpu = ThreadsCpuSeconds(pid) - c0;
        c.steadyXserver = ThreadsCpuSeconds(x.pid) - xs0;
        c.steadyWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    auto t1 = std::chrono::steady_clock::now();
    c.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    c.wall = std::chrono::duration<double>(t1 - t0).count();
    c.xserver = ProcessCpuSeconds(x.pid) - x0;
    std::ifstream(count) >> c.samples;
    return c;
}

DemoOptions Streaming() {
    DemoOptions o;
    o.AveragingS = 0.0256;
    o.FourPlots = true;
    return o;
}

struct Load {
    double program = 0, xserver = 0, rate = 0, differenced = 0;
};

// The steady load of one long run; the short run that stops at 3 s gives the sample rate and
// the differenced figure.
bool MeasureStreaming(benchmark::State& state, const XServer& x, const DemoOptions& demo, Load& l) {
    RunCost shortRun = RunStreaming(x, demo, 3000);
    RunCost longRun = RunStreaming(x, demo, 23000, 3000, 23000);
    const double wall = longRun.wall - shortRun.wall;
    if (wall <= 0 || longRun.samples <= shortRun.samples) {
        state.SkipWithError(("the program did not stream: " + std::to_string(shortRun.samples) + " and " +
                             std::to_string(longRun.samples) + " samples").c_str());
        return false;
    }
    l.program = 100.0 * longRun.steadyCpu / longRun.steadyWall;
    l.xserver = 100.0 * longRun.steadyXserver / longRun.steadyWall;
    l.rate = (longRun.samples - shortRun.samples) / wall;
    l.differenced = 100.0 * (longRun.cpu - shortRun.cpu) / wall;
    return true;
}

void StopXvfb(XServer& x) {
    kill(x.pid, SIGTERM);
    waitpid(x.pid, nullptr, 0);
}

void BM_StreamingInWindow(benchmark::State& state) {
    XServer x = StartXvfb();
    if (x.pid < 0 || x.display.empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    Load l;
    for (auto _ : state)
        if (!MeasureStreaming(state, x, Streaming(), l)) break;
    StopXvfb(x);
    state.counters["program_cpu_percent"] = l.program;
    state.counters["xserver_cpu_percent"] = l.xserver;
    state.counters["samples_per_s"] = l.rate;
    state.counters["program_cpu_percent_differenced"] = l.differenced;
}
BENCHMARK(BM_StreamingInWindow)->Iterations(1)->Unit(benchmark::kSecond);

// The same with the simulators in a trivex-sim process of their own, so that program_cpu_percent
// is the program alone: argument 0 the controller only, 1 also the gas analyser (ETT 8.71) and
// the EOBD adapter (answers in 30 to 50 ms). simulator_cpu_percent is trivex-sim's own.
void BM_StreamingSimulatorsOutside(benchmark::State& state) {
    const bool devices = state.range(0) != 0;
    std::vector<std::string> args{"--boxtype", "7"};
    if (devices) args.insert(args.end(), {"--gas", "14", "--elm"});
    SimProcess simulator(args, devices ? 3 : 1);
    if (!simulator.Up(devices ? 3 : 1)) {
        state.SkipWithError("no simulator");
        return;
    }
    XServer x = StartXvfb();
    if (x.pid < 0 || x.display.empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    DemoOptions demo = Streaming();
    demo.BoxDevice = simulator.paths[0];
    demo.GasType = devices ? 14 : 0;
    if (devices) demo.GasDevice = simulator.paths[1], demo.DiagDevice = simulator.paths[2];
    Load l;
    double simulatorPercent = 0;
    for (auto _ : state) {
        const double s0 = ThreadsCpuSeconds(simulator.pid);
        const auto t0 = std::chrono::steady_clock::now();
        if (!MeasureStreaming(state, x, demo, l)) break;
        simulatorPercent = 100.0 * (ThreadsCpuSeconds(simulator.pid) - s0) /
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    StopXvfb(x);
    state.counters["program_cpu_percent"] = l.program;
    state.counters["xserver_cpu_percent"] = l.xserver;
    state.counters["samples_per_s"] = l.rate;
    state.counters["program_cpu_percent_differenced"] = l.differenced;
    state.counters["simulator_cpu_percent"] = simulatorPercent;
}
BENCHMARK(BM_StreamingSimulatorsOutside)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
