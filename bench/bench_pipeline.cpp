// Roller-box frames through the decoder and the sample pipeline, in a power run with all six
// gas write-backs and the derived values. A 115200-baud line carries at most 164 frames/s.
//   BM_DecodeAndProcess/N: check, decode (the Ver30x decoder) and ProcessSample, frames in memory,
//                          in sections of N frames: half of each a pull, half a coast-down, so
//                          the run-down samples search their section for the accelerating force
//                          at the same speed, as in a real run. N = 30000 is one section that
//                          fills the whole run buffer (its marker and 29 999 samples).
//   BM_ReadSampleAndProcess: BoxReadSample over a pseudo-terminal through the port table, then
//                            ProcessSample; the port layer fetches what has arrived with one
//                            read() into its receive buffer and hands frames out from there.
//   BM_BoxPollAndProcess: the same line driven by BoxPoll itself, which also writes the next
//                         averaging time to the controller after every frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "core/catalogue.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "devices/diag/diagdriver.h"
#include "devices/gas/gasdriver.h"
#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/ver30x.h"
#include "core/live.h"
#include "measure/reset.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "serial/ports.h"
#include "ui/screen.h"

namespace {

constexpr int kCycle = 600;          // one power run: 300 frames of pull, 300 of coast-down
constexpr double kPeriodS = 0.2;

// A section of `cycle` frames fits the buffer with its marker.
int CycleOf(int64_t frames) { return static_cast<int>(std::min<int64_t>(frames, kRunCapacity - 1)); }
int FramesOf(int cycle) { return cycle * std::max(1, 8 * kCycle / cycle); }

// Frames of repeated power runs at 0.2 s periods: a pull from 40 to 150 km/h with 500 N on load
// cell 1 over the first half of each cycle, then a coast-down back to 40 km/h with the brake off.
std::vector<uint8_t> MakeFrames(int kCycle = ::kCycle) {
    const int kFrames = FramesOf(kCycle);
    std::vector<uint8_t> all(static_cast<size_t>(kFrames) * ver30x::kFrameSize);
    double metres = 0;
    uint32_t ticks = 1000000;
    for (int i = 0; i < kFrames; ++i) {
        uint8_t* f = &all[static_cast<size_t>(i) * ver30x::kFrameSize];
        f[0] = ver30x::kFrameMark;
        auto put16 = [&](int off, uint16_t v) { f[off] = static_cast<uint8_t>(v); f[off + 1] = static_cast<uint8_t>(v >> 8); };
        auto put32 = [&](int off, uint32_t v) { for (int k = 0; k < 4; ++k) f[off + k] = static_cast<uint8_t>(v >> (8 * k)); };
        const int j = i % kCycle;
        const bool pull = j < kCycle / 2;
        const double kmh = pull ? 40 + 110.0 * j / (kCycle / 2) : 150 - 110.0 * (j - kCycle / 2) / (kCycle / 2);
        metres += kmh / 3.6 * kPeriodS;
        const auto pulses = static_cast<uint32_t>(1000 + metres / 0.137);
        ticks += static_cast<uint32_t>(kPeriodS * 1250000);
        put16(9, pull ? 3000 : 2000);  // (count - 2000) * 0.5 N
        put16(11, 2000);
        put16(7, 32767);
        put16(41, 32767 + 250);
        put32(17, pulses);
        put32(21, ticks);
        put32(25, pulses);
        put32(29, ticks);
        f[69] = ver30x::XorOf(f, 69);
    }
    return all;
}

void Setup() {
    ResetSettings();
    ResetViewState();
    InitCatalogue();
    LoadWorkingScales();
    ResetMeasurement();
    gfx::InitFramebuffer(1024, 768);
    OpenScreen();
    Cfg.VEJECELLEGAIN1 = Cfg.VEJECELLEGAIN2 = 0.5;
    Cfg.VEJECELLEOFFSET1 = Cfg.VEJECELLEOFFSET2 = 2000;
    Cfg.MIDFREM = 0.2;
    Cfg.MIDTILBAGE = 0.5;
    Cfg.MIDTID = 0.5;
    Cfg.CODELAY = 1.0; Cfg.HCDELAY = 1.2; Cfg.CO2DELAY = 1.0; Cfg.O2DELAY = 1.4;
    Cfg.NODELAY = 0.6; Cfg.LADELAY = 0.4;  // six delays above 0: six write-backs per sample
    Cfg.GASPORT = 3;
    Live.LiveCO = 0.5; Live.LiveCO2 = 14.2; Live.LiveHC = 120; Live.LiveO2 = 0.8; Live.LiveNO = 300;
    RollerBox.BoxPeriod = kPeriodS;
    Meas.RunState = kPowerRun;
}

// Each power run opens its section, as the box method does when the speed passes the
// threshold; a buffer without room for the whole section starts again.
void NextFrame(size_t i, int cycle = kCycle) {
    if (RunBuf.RunCount >= kRunCapacity) ResetRunBuffer();
    if (i % static_cast<size_t>(cycle) == 0) {
        if (RunBuf.RunCount + cycle + 1 > kRunCapacity) ResetRunBuffer();
        StartSection();
    }
}

void BM_DecodeAndProcess(benchmark::State& state) {
    Setup();
    const int cycle = CycleOf(state.range(0));
    const size_t frameCount = static_cast<size_t>(FramesOf(cycle));
    std::vector<uint8_t> frames = MakeFrames(cycle);
    size_t i = 0;
    for (auto _ : state) {
        const uint8_t* f = &frames[i * ver30x::kFrameSize];
        NextFrame(i, cycle);
        i = (i + 1) % frameCount;
        if (f[0] != ver30x::kFrameMark || ver30x::XorOf(f, ver30x::kFrameSize) != 0) state.SkipWithError("bad frame");
        ver30x::DecodeFrame(f, V30.Memory, RollerBox.BoxPeriod, RollerBox.DistanceTotal, Live, RollerBox.Can);
        ProcessSample();
    }
    benchmark::DoNotOptimize(RunBuf.RunCount);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DecodeAndProcess)->Arg(600)->Arg(3000)->Arg(30000);

// The controller is a machine of its own: a thread plays it on the master side, writing the
// frame stream in large pieces and keeping at most two pieces (less than the terminal's 4 KiB
// input queue) ahead of what the program has read, and swallows what the program sends. The
// frames still travel through the pseudo-terminal and the whole port layer; the figure is the
// program's side on its one thread. How far ahead it is, the terminal itself tells (its input
// queue, through a descriptor of the thread's own): a count of the samples the program made
// would fall behind for good at every frame the driver reads without a sample (the first one,
// the counters starting again at the wrap of the stream), and the two sides would then wait for
// each other for ever.
constexpr size_t kPiece = 28 * ver30x::kFrameSize;

struct Controller {
    int master = -1;
    int slave = -1;  // only asked how much the program has not yet read
    std::vector<uint8_t> frames;
    std::atomic<bool> stop{false};
};

void RunController(Controller& c) {
    uint64_t written = 0;
    while (!c.stop.load(std::memory_order_relaxed)) {
        int queued = 0;
        if (ioctl(c.slave, FIONREAD, &queued) == 0 && queued > static_cast<int>(kPiece)) {
            std::this_thread::yield();
            continue;
        }
        const size_t at = static_cast<size_t>(written % c.frames.size());
        ssize_t n = write(c.master, &c.frames[at], std::min(kPiece, c.frames.size() - at));
        if (n > 0) written += static_cast<uint64_t>(n);
        char sink[256];
        while (read(c.master, sink, sizeof sink) > 0) {
        }
    }
}

// Opens the pseudo-terminal and starts the box driver on it; -1 when there is none.
int OpenLine(benchmark::State& state) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return -1;
    }
    ResetPorts();
    Cfg.BOXTYPE = kBoxTypeVer30x;
    Cfg.TRIVPORT = 9;
    Cfg.COM[9] = ptsname(master);
    StartRollerBox();
    return master;
}

// Frames from the controller thread over the line, one sample per iteration taken by `take`,
// which counts the polls that found nothing.
template <class Take>
void OverTheLine(benchmark::State& state, Take take) {
    int master = OpenLine(state);
    if (master < 0) return;
    Controller box;
    box.master = master;
    box.slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    box.frames = MakeFrames();
    const size_t frameCount = box.frames.size() / ver30x::kFrameSize;
    std::thread device(RunController, std::ref(box));
    size_t taken = 0;
    int64_t missed = 0;
    for (auto _ : state) {
        NextFrame(taken);
        taken = (taken + 1) % frameCount;
        take(missed);
    }
    box.stop.store(true);
    device.join();
    state.counters["waits"] = static_cast<double>(missed);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    ResetPorts();
    close(box.slave);
    close(master);
}

void BM_BoxPollAndProcess(benchmark::State& state) {
    Setup();
    Cfg.VCUTOFF = 30;  // every frame is above it: the run goes on, and each frame is answered
    OverTheLine(state, [](int64_t& missed) {
        const int32_t before = RunBuf.RunCount;  // NextFrame left room for the sample
        for (BoxPoll(); RunBuf.RunCount == before; BoxPoll()) ++missed;
    });
}
BENCHMARK(BM_BoxPollAndProcess)->UseRealTime();

void BM_ReadSampleAndProcess(benchmark::State& state) {
    Setup();
    OverTheLine(state, [](int64_t& missed) {
        while (!BoxReadSample()) ++missed;
        ProcessSample();
    });
}
BENCHMARK(BM_ReadSampleAndProcess)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
