// The common part of the simulated analysers: the gas values from the engine load, the faults
// on the line, and the pseudo-terminal runner.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "sim/gas83_sim.h"
#include "sim/gas83_sim_internal.h"

namespace sim::g83 {

namespace {

const GasProtocol& ProtocolOf(GasKind k) {
    switch (k) {
        case GasKind::Texa: return GasTexaProtocol();
        case GasKind::Ebox: return GasEboxProtocol();
        case GasKind::AllenOld:
        case GasKind::AllenNew: return GasAllenProtocol();
        case GasKind::Sga9000:
        case GasKind::Mga1200:
        case GasKind::Mga1200Rekon: return GasSgaMgaProtocol();
        case GasKind::Protech: return GasProtechProtocol();
        case GasKind::Opus40: return GasOpusProtocol();
    }
    // Reached only by a value without a case; with no default, a compiler can warn about a kind
    // left out above.
    return GasTexaProtocol();
}

}  // namespace

// A spark-ignition engine with a catalyst: stoichiometric at part load, enriched above three
// quarters load, lean and warm air on overrun.
GasTruth GasTruthAt(double load) {
    load = std::clamp(load, 0.0, 1.0);
    GasTruth t;
    // Both branches give 1.0 at load 0.75, so there is no jump. Full load gives lambda 0.87, CO
    // 3.84 and CO2 12.89; load 0 gives lambda 1.015 and O2 0.6.
    t.Lambda = load > 0.75 ? 1.0 - 0.52 * (load - 0.75) : 1.0 + 0.02 * (0.75 - load);
    t.CO = t.Lambda < 1 ? 0.2 + 28 * (1 - t.Lambda) : 0.2;
    t.O2 = 0.3 + (t.Lambda > 1 ? 20 * (t.Lambda - 1) : 0);
    t.CO2 = 14.9 - 0.5 * t.CO - 0.3 * t.O2;
    t.HC = 90 + 60 * load;
    // Lambda falls below 0.95 at a load of about 0.85, and NO then drops: full load gives 150 +
    // 1600 x 0.6 = 1110.
    t.NO = 150 + 1600 * load * (t.Lambda >= 0.95 ? 1 : 0.6);
    t.OilTemp = 85 + 15 * load;
    return t;
}

namespace {

// Callers hold Lock, so Tick must not take it again: std::mutex is not recursive. Negative seconds
// count as 0, so T never runs back. The held half of a split frame goes out before Tick can add a
// new frame behind it.
void Advance(GasSim& g, double seconds) {
    g.T += std::max(0.0, seconds);
    if (!g.Held.empty() && g.T >= g.HeldDueT) {
        g.Out.insert(g.Out.end(), g.Held.begin(), g.Held.end());
        g.Held.clear();
    }
    g.P->Tick(g);
}

void Run(GasSim* g) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    uint8_t buf[512];
    while (g->Running) {
        PtyWait(g->Line, 1);
        std::vector<uint8_t> out;
        {
            std::lock_guard<std::mutex> l(g->Lock);
            for (size_t n; (n = PtyRead(g->Line, buf, sizeof buf)) > 0;)
                for (size_t i = 0; i < n; ++i) g->P->Take(*g, buf[i]);
            const auto now = Clock::now();
            Advance(*g, std::chrono::duration<double>(now - last).count());
            last = now;
            // The output leaves under the lock but is written without it, so a full line does not
            // block the calls that set load or faults.
            out.swap(g->Out);
        }
        size_t done = 0;
        // PtyWrite may take only part, so the rest is tried again. Testing Running here lets
        // GasSimStop end the thread even when nobody reads the line.
        while (done < out.size() && g->Running) {
            const size_t n = PtyWrite(g->Line, out.data() + done, out.size() - done);
            done += n;
            if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // No next answer before this one has crossed the line: a driver that asks again at once
        // is paced as a real analyser paces it.
        PtyLineTime(g->Line, done);
    }
}

}  // namespace

void GasEmit(GasSim& g, std::vector<uint8_t> frame) {
    // A silenced frame is dropped and not counted; garbage or a split still pending waits for the
    // next frame that gets through.
    if (g.T < g.SilentUntilT) return;
    ++g.Frames;
    for (; g.GarbageBytes > 0; --g.GarbageBytes) {
        g.Noise = g.Noise * 1103515245u + 12345u;
        g.Out.push_back(static_cast<uint8_t>(g.Noise >> 16));
    }
    // A 9 byte frame sends 4 bytes now and 5 after SplitMs, where 0 stands for 30 ms. The fault
    // works once, then -1 switches it off; a frame of one byte leaves it pending.
    if (g.SplitMs >= 0 && frame.size() > 1) {
        const size_t half = frame.size() / 2;
        g.Out.insert(g.Out.end(), frame.begin(), frame.begin() + static_cast<long>(half));
        g.Held.assign(frame.begin() + static_cast<long>(half), frame.end());
        g.HeldDueT = g.T + (g.SplitMs > 0 ? g.SplitMs : 30) / 1000.0;
        g.SplitMs = -1;
        return;
    }
    g.Out.insert(g.Out.end(), frame.begin(), frame.end());
}

// Reading clears the flag, so one injection spoils one check.
bool GasTakeBadCheck(GasSim& g) {
    const bool bad = g.BadCheck;
    g.BadCheck = false;
    return bad;
}

// Pads with blanks on the left: 0.87 with width 6 and 2 decimals gives "  0.87". A longer number
// exceeds the width.
std::string GasFixed(double v, int width, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    return buf;
}

bool GasOwnFrameDue(GasSim& g) {
    if (g.T < g.NextOwnFrameT) return false;
    // Counting from the due time keeps small delays from adding up. After a delay of more than one
    // period the next frame is due at T, so missed frames are not all made up.
    g.NextOwnFrameT = std::max(g.NextOwnFrameT + kOwnFramePeriodS, g.T);
    return true;
}

// The simulator works without a thread through GasSimReceive, GasSimAdvance and GasSimTake. For a
// live line, GasSimOpenPty must come before GasSimStart, which otherwise returns false.
GasSim* GasSimCreate(GasKind kind) {
    auto* g = new GasSim;
    g->Kind = kind;
    g->P = &ProtocolOf(kind);
    return g;
}

void GasSimDestroy(GasSim* g) {
    if (!g) return;
    GasSimStop(g);
    PtyClose(g->Line);
    delete g;
}

void GasSimReceive(GasSim* g, const uint8_t* bytes, size_t n) {
    std::lock_guard<std::mutex> l(g->Lock);
    for (size_t i = 0; i < n; ++i) g->P->Take(*g, bytes[i]);
}

void GasSimAdvance(GasSim* g, double seconds) {
    std::lock_guard<std::mutex> l(g->Lock);
    Advance(*g, seconds);
}

size_t GasSimTake(GasSim* g, uint8_t* out, size_t max) {
    std::lock_guard<std::mutex> l(g->Lock);
    // What exceeds max stays for the next call. While the thread runs, it empties Out itself.
    const size_t n = std::min(max, g->Out.size());
    std::copy(g->Out.begin(), g->Out.begin() + static_cast<long>(n), out);
    g->Out.erase(g->Out.begin(), g->Out.begin() + static_cast<long>(n));
    return n;
}

void GasSimSetLoad(GasSim* g, double load) {
    std::lock_guard<std::mutex> l(g->Lock);
    g->Load = load;
}

void GasSimFollow(GasSim* g, const Model& m) {
    // At the rev limit or with the clutch open the engine counts as unloaded, whatever the
    // throttle says.
    const bool cut = m.S.Rpm >= m.P.Engine.LimitRpm || !m.S.ClutchIn;
    GasSimSetLoad(g, cut ? 0.0 : m.S.Throttle);
}

// arg is milliseconds for Silence and Split, a byte count for Garbage and the value itself for
// Status; BadCheck ignores it.
void GasSimInject(GasSim* g, GasFault f, int arg) {
    std::lock_guard<std::mutex> l(g->Lock);
    switch (f) {
        case GasFault::Silence: g->SilentUntilT = g->T + arg / 1000.0; break;
        case GasFault::Garbage: g->GarbageBytes = arg; break;
        case GasFault::Split: g->SplitMs = arg; break;
        case GasFault::BadCheck: g->BadCheck = true; break;
        case GasFault::Status: g->Status = arg; break;
    }
}

GasTruth GasSimTruth(GasSim* g) {
    std::lock_guard<std::mutex> l(g->Lock);
    return GasTruthAt(g->Load);
}

int GasSimFramesSent(GasSim* g) {
    std::lock_guard<std::mutex> l(g->Lock);
    return g->Frames;
}

bool GasSimStarted(GasSim* g) {
    std::lock_guard<std::mutex> l(g->Lock);
    return g->Started;
}

bool GasSimOpenPty(GasSim* g, std::string& slavePath) {
    return PtyOpenPath(g->Line, slavePath);
}

bool GasSimStart(GasSim* g) {
    if (g->Running || g->Line.Master < 0) return false;
    g->Running = true;
    g->Runner = std::thread(Run, g);
    return true;
}

// Must not be called with Lock held: Run needs it to finish its round, and the join would wait for
// ever. Without a started thread there is nothing to join.
void GasSimStop(GasSim* g) {
    g->Running = false;
    if (g->Runner.joinable()) g->Runner.join();
}

}  // namespace sim::g83
