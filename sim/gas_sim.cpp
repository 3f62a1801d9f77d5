/*
 * Chooses a protocol's operation table by GASTYPE and runs it against a clock the caller supplies:
 * received bytes collect in In, the protocol code answers through GasEmit, and GasSimTake empties
 * Out. GasAt derives the gas values from the load alone. GasServeOpen puts such a simulator on a
 * pseudo-terminal with a thread of its own, or hands the type to the g83 analysers, which run
 * their own line and need only a thread that passes on the load. While a server runs, its lock
 * guards the simulator and the load source.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

#include "sim/gas_sim.h"
#include "sim/gas83_sim.h"
#include "sim/gas_sim_internal.h"
#include "sim/pty.h"

namespace sim {

namespace {

const GasSimOps* OpsOf(int type) {
    switch (type) {
        case 9: case 11: return &kEtt836SimOps;
        case 10: return &kMuxSimOps;
        case 12: case 13: case 14: case 15: return &kAsciiSimOps;
        case 16: return &kRtmSimOps;
        default: return nullptr;
    }
}

// Rounded through the text the answer carries, so the value is the double a reader parses.
double Round(double v, double step) {
    // The step picks the decimals: 0.001 gives three, 0.01 two and 1 none, so a step of 0.1 would
    // lose its decimal.
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", step < 0.005 ? 3 : step < 0.05 ? 2 : 0, std::round(v / step) * step);
    return std::strtod(b, nullptr);
}

}  // namespace

GasSent GasAt(const GasSim& g) {
    // GasSimSetLoad stores the load unchecked, so the range is kept here: a load of 1.4 measures
    // as 1.0. At 0.5 the opacity is 210, which the RTM sends as 00D2. Fields is left to the
    // protocol code, which marks what its answer carried.
    const double l = std::clamp(g.Load, 0.0, 1.0);
    GasSent s;
    s.TimeS = g.Now;
    s.CO = Round(0.05 + 1.5 * l * l, 0.01);
    s.CO2 = Round(13.0 + 2.0 * l, 0.01);
    s.HC = Round(30 + 200 * l, 1);
    s.O2 = Round(1.5 - 1.2 * l, 0.01);
    s.NO = Round(50 + 1500 * l, 1);
    s.Lambda = Round(1.05 - 0.15 * l, 0.001);
    s.OilTemp = Round(80 + 30 * l, 1);
    s.Opacity = Round(10 + 400 * l, 1);
    return s;
}

// A bitwise CRC, low bit first, starting from 0. The single byte 01 gives 8852: the first shift
// brings in 8940, six plain shifts lead to 0225, and the last gives 0112 ^ 8940. The ASCII
// protocols include STX and ETX in the bytes.
uint16_t GasCheck(const std::string& bytes) {
    uint16_t c = 0;
    for (unsigned char b : bytes) {
        c = static_cast<uint16_t>(c ^ b);
        for (int k = 0; k < 8; ++k) {
            const bool low = c & 1;
            c = static_cast<uint16_t>(c >> 1);
            if (low) c = static_cast<uint16_t>(c ^ 0x8940);
        }
    }
    return c;
}

std::string Hex4(uint16_t v) {
    char b[5];
    std::snprintf(b, sizeof b, "%04X", v);
    return b;
}

void GasEmit(GasSim& g, std::string bytes, const GasSent* values, void (*damage)(std::string&)) {
    // Silence drops the answer before any other fault is looked at, so those faults stay armed for
    // the first answer after it.
    if (g.Now < g.SilentUntil) return;
    bool intact = true;
    // Without a damage function the fault stays armed: the RTM's command echoes pass null, so its
    // next reading takes the damage.
    if (g.BadCheckNext && damage) {
        damage(bytes);
        g.BadCheckNext = false;
        intact = false;
    }
    std::string noise;
    for (; g.GarbageNext > 0; --g.GarbageNext) {
        g.Noise = g.Noise * 1103515245u + 12345u;
        // The middle bits are used because the low bits of such a generator repeat after a short
        // period.
        noise += static_cast<char>((g.Noise >> 16) & 0xFF);
    }
    bytes = noise + bytes;
    // A damaged answer is not recorded, so Sent holds only values that went out intact.
    if (values && intact) g.Sent.push_back(*values);
    if (g.SplitNext && bytes.size() > 1) {
        g.SplitNext = false;
        // Noise counts in the length: four noise bytes before an eight-byte answer put the cut
        // after the answer's second byte. The rest waits in Pending until GasSimAdvance finds it
        // due.
        const size_t half = bytes.size() / 2;
        g.Out += bytes.substr(0, half);
        g.Pending.push_back({g.Now + 0.05, bytes.substr(half)});
        return;
    }
    g.Out += bytes;
}

bool GasSimSupports(int gasType) { return OpsOf(gasType) != nullptr; }

GasSim* GasSimCreate(int gasType) {
    const GasSimOps* ops = OpsOf(gasType);
    if (!ops) return nullptr;
    GasSim* g = new GasSim;
    g->Type = gasType;
    g->Ops = ops;
    return g;
}

void GasSimDestroy(GasSim* g) { delete g; }

void GasSimReceive(GasSim* g, const uint8_t* bytes, size_t count, double nowS) {
    // Time never runs backwards, and it is set before the protocol runs because answers are
    // stamped and timed by it.
    g->Now = std::max(g->Now, nowS);
    g->In.append(reinterpret_cast<const char*>(bytes), count);
    g->Ops->Receive(*g);
    // The protocol has already removed what it understood, so this trims only the oldest
    // leftovers.
    if (g->In.size() > 4096) g->In.erase(0, g->In.size() - 4096);  // nonsense it never understood
}

void GasSimAdvance(GasSim* g, double nowS) {
    g->Now = std::max(g->Now, nowS);
    // Due second parts go out before the protocol adds frames of its own. The index stands still
    // after an erase, as the next entry has moved into its place.
    for (size_t i = 0; i < g->Pending.size();) {
        if (g->Pending[i].AtS <= g->Now) {
            g->Out += g->Pending[i].Bytes;
            g->Pending.erase(g->Pending.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    g->Ops->Advance(*g);
}

double GasSimNextDueS(const GasSim* g) {
    // Infinity means that nothing falls due without a new command.
    double due = g->Streaming ? g->NextStreamS : std::numeric_limits<double>::infinity();
    for (const GasSim::Later& l : g->Pending) due = std::min(due, l.AtS);
    return due;
}

std::string GasSimTake(GasSim* g) {
    std::string out;
    out.swap(g->Out);
    return out;
}

void GasSimSetLoad(GasSim* g, double load) { g->Load = load; }

void GasSimInject(GasSim* g, GasFault f, int arg) {
    switch (f) {
        // Silence runs from the simulator's last known time: 300 injected at 2.0 s lasts until 2.3
        // s. Garbage and NotReady replace a count still running, they do not add to it.
        case GasFault::Silence: g->SilentUntil = g->Now + arg / 1000.0; break;
        case GasFault::Garbage: g->GarbageNext = arg; break;
        case GasFault::Split: g->SplitNext = true; break;
        case GasFault::BadCheck: g->BadCheckNext = true; break;
        case GasFault::Error: g->ErrorState = arg != 0; break;
        case GasFault::LeakTest: g->LeakTestState = arg != 0; break;
        case GasFault::NotReady: g->NotReadyLeft = arg; break;
    }
}

std::vector<GasSent> GasSimSent(GasSim* g) { return g->Sent; }
std::vector<std::string> GasSimCommands(GasSim* g) { return g->Commands; }
bool GasSimMeasuring(GasSim* g) { return g->Measuring; }

// Exactly one of Sim and Other is set once opened; Line is used only with Sim. Stop is atomic
// because the threads read it without the lock.
struct GasServe {
    GasSim* Sim = nullptr;
    g83::GasSim* Other = nullptr;  // the analysers of gas83_sim.h, which serve their own line
    Pty Line;
    std::mutex Lock;
    std::thread Thread;
    std::atomic<bool> Stop{false};
    double (*Source)(void*) = nullptr;
    void* SourceContext = nullptr;
};

namespace {

void Serve(GasServe* s) {
    const auto start = std::chrono::steady_clock::now();
    uint8_t buf[512];
    int waitMs = 0;
    while (!s->Stop) {
        PtyWait(s->Line, waitMs);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string out;
        double dueS;
        {
            std::lock_guard<std::mutex> hold(s->Lock);
            // The source runs with the lock held, so it must not call a GasServe function on the
            // same server: the mutex is not recursive.
            if (s->Source) GasSimSetLoad(s->Sim, s->Source(s->SourceContext));
            for (size_t n; (n = PtyRead(s->Line, buf, sizeof buf)) > 0;) GasSimReceive(s->Sim, buf, n, t);
            GasSimAdvance(s->Sim, t);
            out = GasSimTake(s->Sim);
            dueS = GasSimNextDueS(s->Sim);
        }
        // Written outside the lock, so callers need not wait while the bytes cross the line.
        if (!out.empty()) PtyWrite(s->Line, reinterpret_cast<const uint8_t*>(out.data()), out.size());
        PtyLineTime(s->Line, out.size());  // the next answer only once this one has crossed the line
        // Asleep until the program sends or the instrument has something of its own to send; a
        // stop is seen within 50 ms.
        waitMs = static_cast<int>(std::clamp(std::ceil((dueS - t) * 1000), 0.0, 50.0));
    }
}

// GASTYPE -> the analysers with a line thread of their own.
bool OtherKind(int gasType, g83::GasKind& kind) {
    using K = g83::GasKind;
    static constexpr std::pair<int, K> kKinds[] = {{1, K::Ebox},         {2, K::Texa},     {3, K::Sga9000},
                                                   {4, K::Opus40},       {5, K::Mga1200},  {6, K::Mga1200Rekon},
                                                   {7, K::AllenOld},     {8, K::AllenNew}, {17, K::Protech}};
    // kind is written only when the type is found.
    for (const auto& [type, k] : kKinds)
        if (type == gasType) {
            kind = k;
            return true;
        }
    return false;
}

// Their load follows the source as the others' does.
void FollowLoad(GasServe* s) {
    while (!s->Stop) {
        {
            std::lock_guard<std::mutex> hold(s->Lock);
            if (s->Source) g83::GasSimSetLoad(s->Other, s->Source(s->SourceContext));
        }
        // Sleeps without the lock, so setters and injections can get in between.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

GasServe* OpenOther(g83::GasKind kind, std::string& pathOrError) {
    GasServe* s = new GasServe;
    s->Other = g83::GasSimCreate(kind);
    if (!s->Other || !g83::GasSimOpenPty(s->Other, pathOrError) || !g83::GasSimStart(s->Other)) {
        if (s->Other) g83::GasSimDestroy(s->Other);
        if (pathOrError.empty()) pathOrError = "cannot serve the analyser";
        delete s;
        return nullptr;
    }
    // Started last, since the failure path above deletes s and a joinable thread must not be
    // destroyed.
    s->Thread = std::thread(FollowLoad, s);
    return s;
}

}  // namespace

GasServe* GasServeOpen(int gasType, std::string& pathOrError) {
    GasSim* g = GasSimCreate(gasType);
    g83::GasKind kind;
    if (!g && OtherKind(gasType, kind)) return OpenOther(kind, pathOrError);
    if (!g) {
        pathOrError = "no simulator for GASTYPE " + std::to_string(gasType);
        return nullptr;
    }
    GasServe* s = new GasServe;
    s->Sim = g;
    if (!PtyOpenPath(s->Line, pathOrError)) {
        GasSimDestroy(g);
        delete s;
        return nullptr;
    }
    s->Thread = std::thread(Serve, s);
    return s;
}

void GasServeClose(GasServe* s) {
    if (!s) return;
    s->Stop = true;
    // The thread uses s and its simulator until it ends, so both are freed only after the join.
    if (s->Thread.joinable()) s->Thread.join();
    if (s->Other) {
        g83::GasSimDestroy(s->Other);
    } else {
        PtyClose(s->Line);
        GasSimDestroy(s->Sim);
    }
    delete s;
}

void GasServeSetLoad(GasServe* s, double load) {
    std::lock_guard<std::mutex> hold(s->Lock);
    // With a load source set, the thread overwrites this value on its next pass.
    if (s->Other) g83::GasSimSetLoad(s->Other, load);
    else GasSimSetLoad(s->Sim, load);
}

void GasServeLoadSource(GasServe* s, double (*source)(void*), void* context) {
    std::lock_guard<std::mutex> hold(s->Lock);
    // The lock means a call to the old source has finished by the time this returns, and no later
    // one uses the old context. A null source leaves the last load standing.
    s->Source = source;
    s->SourceContext = context;
}

void GasServeInject(GasServe* s, GasFault f, int arg) {
    std::lock_guard<std::mutex> hold(s->Lock);
    if (!s->Other) {
        GasSimInject(s->Sim, f, arg);
        return;
    }
    switch (f) {  // the line faults they share; their status states have faults of their own
        case GasFault::Silence: g83::GasSimInject(s->Other, g83::GasFault::Silence, arg); break;
        case GasFault::Garbage: g83::GasSimInject(s->Other, g83::GasFault::Garbage, arg); break;
        // The 0 selects the other analysers' default gap of 30 ms; those here use 50 ms.
        case GasFault::Split: g83::GasSimInject(s->Other, g83::GasFault::Split, 0); break;
        case GasFault::BadCheck: g83::GasSimInject(s->Other, g83::GasFault::BadCheck, 0); break;
        default: break;
    }
}

// What was sent and understood is kept for the analysers of this file only.
std::vector<GasSent> GasServeSent(GasServe* s) {
    std::lock_guard<std::mutex> hold(s->Lock);
    // The copy is made while the lock is held, so the thread cannot add to the list meanwhile.
    return s->Other ? std::vector<GasSent>{} : GasSimSent(s->Sim);
}

bool GasServeFaultPending(GasServe* s) {
    std::lock_guard<std::mutex> hold(s->Lock);
    // Covers the faults that wait for an answer to use them up; a running silence does not count.
    return !s->Other && (s->Sim->GarbageNext > 0 || s->Sim->SplitNext || s->Sim->BadCheckNext);
}

std::vector<std::string> GasServeCommands(GasServe* s) {
    std::lock_guard<std::mutex> hold(s->Lock);
    return s->Other ? std::vector<std::string>{} : GasSimCommands(s->Sim);
}

}  // namespace sim
