/*
 * Couples the controller model to a pseudo-terminal: a pass takes in what the program sent, runs
 * the model to a given time, then moves its output through a backlog onto the line and the truth
 * into a CSV file. The caller makes these passes with SimPump, or a thread made by SimStart makes
 * them against the steady clock. One mutex keeps passes and queries apart, so a query copies the
 * state as it stands between two passes.
 */
#include "sim/sim.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "sim/pty.h"

namespace sim {

struct Simulator {
    std::mutex Lock;
    Controller C;
    Pty Line;
    std::vector<uint8_t> Backlog;  // frames the program has not taken off the line yet
    std::thread Pump;
    std::atomic<bool> Running{false};
    std::FILE* Csv = nullptr;
    // Index of the first History entry not yet in the CSV file.
    size_t CsvWritten = 0;
};

namespace {

constexpr size_t kMaxBacklog = 65536;  // beyond this a real line just loses the bytes

// The caller holds Lock; the mutex is not recursive, so nothing in here may take it again. Input
// goes in before the model advances, so that a command already counts for the frames of this pass.
void PumpLocked(Simulator* s, double nowS) {
    uint8_t buf[512];
    for (size_t n; (n = PtyRead(s->Line, buf, sizeof buf)) > 0;) ControllerReceive(s->C, buf, n);
    ControllerAdvance(s->C, nowS);
    // While unplugged the model still runs and its History grows; just the bytes are dropped.
    if (s->C.Unplugged) s->C.Out.clear();
    // Commands that arrived in the same pass are answered at once (the identification).
    s->Backlog.insert(s->Backlog.end(), s->C.Out.begin(), s->C.Out.end());
    s->C.Out.clear();
    if (s->Line.Master >= 0) {
        // The line may take fewer bytes than offered. The rest stays at the front, so the program
        // gets the bytes in their order.
        const size_t w = PtyWrite(s->Line, s->Backlog.data(), s->Backlog.size());
        s->Backlog.erase(s->Backlog.begin(), s->Backlog.begin() + static_cast<long>(w));
    }
    // The oldest bytes go first: of 70000 waiting, the first 4464 are dropped, which can cut a
    // frame in two.
    if (s->Backlog.size() > kMaxBacklog)
        s->Backlog.erase(s->Backlog.begin(), s->Backlog.end() - static_cast<long>(kMaxBacklog));
    if (s->Csv) {
        for (; s->CsvWritten < s->C.History.size(); ++s->CsvWritten) {
            const Truth& t = s->C.History[s->CsvWritten];
            // A frame that was not sent still gets its line, marked by an eighth field.
            std::fprintf(s->Csv, "%.3f;%.3f;%.1f;%.3f;%.3f;%.0f;%.1f%s\n", t.TimeS, t.SpeedKmh, t.WheelForceN,
                         t.WheelPowerKw, t.EnginePowerKw, t.Rpm, t.BrakeForceN, t.Sent ? "" : ";silent");
        }
        std::fflush(s->Csv);
    }
}

}  // namespace

Simulator* SimCreate(const ControllerParams& params) {
    auto* s = new Simulator;
    ControllerInit(s->C, params);
    return s;
}

// The thread uses s, so it is joined before the line, the file and the memory go. Null is
// accepted.
void SimDestroy(Simulator* s) {
    if (!s) return;
    SimStop(s);
    PtyClose(s->Line);
    if (s->Csv) std::fclose(s->Csv);
    delete s;
}

bool SimOpenPty(Simulator* s, std::string& slavePath) {
    std::lock_guard<std::mutex> g(s->Lock);
    return PtyOpenPath(s->Line, slavePath);
}

void SimPump(Simulator* s, double nowS) {
    std::lock_guard<std::mutex> g(s->Lock);
    PumpLocked(s, nowS);
}

// A second call while running changes nothing; assigning over a joinable std::thread would end the
// process.
bool SimStart(Simulator* s) {
    if (s->Running) return true;
    s->Running = true;
    s->Pump = std::thread([s] {
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        double start;
        {
            std::lock_guard<std::mutex> g(s->Lock);
            // With the model at 12.5 s, a thread that has run for 2 s pumps to 14.5 s, so model
            // time does not jump back.
            start = s->C.M.S.T;
        }
        int waitMs = 2;
        while (s->Running) {
            if (s->Line.Master >= 0) PtyWait(s->Line, waitMs);
            else std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));  // unplugged
            const double now = start + std::chrono::duration<double>(clock::now() - t0).count();
            std::lock_guard<std::mutex> g(s->Lock);
            PumpLocked(s, now);
            // Asleep until the next frame is due or the program sends something; a backlog the
            // line did not take is offered again soon, and a stop is seen within 100 ms.
            double untilS = s->C.PeriodWord != 0 ? s->C.NextFrameS - now : 0.1;
            if (!s->Backlog.empty() || now < s->C.FloodUntilS) untilS = 0.002;
            // Rounded to whole milliseconds: 0.0374 s gives 37. A frame already overdue gives a
            // negative wait, which the lower bound turns into 1 ms.
            waitMs = static_cast<int>(std::clamp(untilS * 1000.0 + 0.5, 1.0, 100.0));
        }
    });
    return true;
}

// Takes no Lock, and the caller must not hold it: the thread may need it to finish its last pass
// before the join returns.
void SimStop(Simulator* s) {
    if (!s->Running) return;
    s->Running = false;
    if (s->Pump.joinable()) s->Pump.join();
}

std::vector<Truth> SimTruth(Simulator* s, size_t from) {
    std::lock_guard<std::mutex> g(s->Lock);
    const auto& h = s->C.History;
    // With 10 frames, from = 7 gives the last three and from = 10 an empty vector, so a caller can
    // go on from the count it already has.
    if (from >= h.size()) return {};
    return std::vector<Truth>(h.begin() + static_cast<long>(from), h.end());
}

bool SimWriteTruthCsv(Simulator* s, const std::string& path) {
    std::lock_guard<std::mutex> g(s->Lock);
    // The earlier file is closed first, so a failed open leaves no file at all and later passes
    // write no lines.
    if (s->Csv) std::fclose(s->Csv);
    s->Csv = std::fopen(path.c_str(), "w");
    if (!s->Csv) return false;
    std::fprintf(s->Csv, "time_s;speed_kmh;wheel_force_n;wheel_power_kw;engine_power_kw;rpm;brake_force_n\n");
    // Frames from before this call are left out: with 250 in History, the first line written is
    // the 251st.
    s->CsvWritten = s->C.History.size();
    return true;
}

BrakeSetting SimBrake(Simulator* s) {
    std::lock_guard<std::mutex> g(s->Lock);
    return s->C.Brake;
}

SetupSetting SimSetup(Simulator* s) {
    std::lock_guard<std::mutex> g(s->Lock);
    return s->C.Setup;
}

uint16_t SimPeriodWord(Simulator* s) {
    std::lock_guard<std::mutex> g(s->Lock);
    return s->C.PeriodWord;
}

int SimIdentifications(Simulator* s) {
    std::lock_guard<std::mutex> g(s->Lock);
    return s->C.Identifications;
}

int SimRepeats(Simulator* s) {
    std::lock_guard<std::mutex> g(s->Lock);
    return s->C.Repeats;
}

int SimVersions(Simulator* s) {
    std::lock_guard<std::mutex> g(s->Lock);
    return s->C.Versions;
}

int16_t SimNernstOffset(Simulator* s) {
    std::lock_guard<std::mutex> g(s->Lock);
    return s->C.NernstOffset;
}

// The pointer is cast unchecked and must be a Simulator. 45 kW gives 0.5, 120 kW is held at 1, and
// a negative power or no frame yet gives 0.
double SimEngineLoad(void* simulator) {
    auto* s = static_cast<Simulator*>(simulator);
    std::lock_guard<std::mutex> g(s->Lock);
    const auto& h = s->C.History;
    if (h.empty()) return 0;
    // Over a full-load figure a little above what the simulated engine gives.
    return std::clamp(h.back().EnginePowerKw / 90.0, 0.0, 1.0);
}

double SimTime(Simulator* s) {
    std::lock_guard<std::mutex> g(s->Lock);
    return s->C.M.S.T;
}

void SimInject(Simulator* s, Fault f, int arg) {
    std::lock_guard<std::mutex> g(s->Lock);
    ControllerInject(s->C, f, arg);
}

void SimUnplug(Simulator* s) {
    std::lock_guard<std::mutex> g(s->Lock);
    PtyClose(s->Line);
    // Otherwise frames queued for the old line would come out on the next one.
    s->Backlog.clear();
    s->C.Unplugged = true;
}

bool SimReplug(Simulator* s, bool powerCycled, std::string& slavePath) {
    std::lock_guard<std::mutex> g(s->Lock);
    if (powerCycled) ControllerPowerUp(s->C);
    s->C.Unplugged = false;
    return PtyOpenPath(s->Line, slavePath);
}

// Goes past the pseudo-terminal, so it needs no open line. What the controller puts out in reply
// waits for the next pass.
void SimReceive(Simulator* s, const std::string& bytes) {
    std::lock_guard<std::mutex> g(s->Lock);
    ControllerReceive(s->C, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void SimSetThrottle(Simulator* s, double throttle) {
    std::lock_guard<std::mutex> g(s->Lock);
    s->C.M.S.ThrottleOverride = throttle;
}

void SimVehicle(void* ctx, double& kmh, double& rpm) {
    auto* s = static_cast<Simulator*>(ctx);
    std::lock_guard<std::mutex> g(s->Lock);
    // The model's speed is in m/s: 25 becomes 90 km/h. Both values are read under one lock and so
    // belong to the same moment.
    kmh = s->C.M.S.V * 3.6;
    rpm = s->C.M.S.Rpm;
}

H8Boot SimH8(Simulator* s) {
    std::lock_guard<std::mutex> g(s->Lock);
    return s->C.Boot;
}

void SimSetH8Faults(Simulator* s, const H8Faults& f) {
    std::lock_guard<std::mutex> g(s->Lock);
    s->C.Boot.Faults = f;
}

void SimH8PowerCycle(Simulator* s) {
    std::lock_guard<std::mutex> g(s->Lock);
    H8PowerCycle(s->C.Boot);
    // With a zero period word the pump thread expects no next frame and just looks in every 100
    // ms.
    s->C.PeriodWord = 0;
}

}  // namespace sim
