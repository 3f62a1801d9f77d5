/*
 * Produces the meter's output slot by slot: the slot number fixes a line's kind and due time, its
 * bytes wait in a queue until the pump's clock reaches them, and from there they go to the
 * pseudo-terminal. A caller can pump with its own time or start a thread that does the same
 * against the steady clock. One mutex covers the queue, the unsent bytes, the history and the
 * line.
 */
#include "sim/airmass.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "sim/pty.h"

namespace sim {

namespace {

constexpr int kCycleSlots = 16;
constexpr double kPi = 3.14159265358979323846;

struct Piece {
    double DueS;
    std::string Bytes;
};

}  // namespace

struct Meter {
    std::mutex Lock;
    MeterParams P;
    Pty Line;
    // Counts up from 0, and each slot adds one History entry, silent ones too, so History[i]
    // belongs to slot i.
    long NextSlot = 0;
    std::deque<Piece> Pending;  // due pieces in time order
    std::string Unsent;         // written late when the line was full
    std::vector<MeterLine> History;
    std::thread Pump;
    std::atomic<bool> Running{false};
};

MeterLineKind MeterSlotKind(const MeterParams& p, long slot) {
    if (!p.Faults) return MeterLineKind::Reading;
    switch (slot % kCycleSlots) {
        case 2: return MeterLineKind::DoubleBurst;
        case 4: return MeterLineKind::Split;
        case 8: return MeterLineKind::Garbage;
        case 9: return MeterLineKind::Overlong;
        case 11: case 12: case 13: case 14: case 15: return MeterLineKind::Silent;
        default: return MeterLineKind::Reading;
    }
}

namespace {

void ScheduleSlot(Meter* m, long slot) {
    const MeterParams& p = m->P;
    MeterLine l;
    l.TimeS = static_cast<double>(slot) * p.PeriodS;
    l.Kind = MeterSlotKind(p, slot);
    switch (l.Kind) {
        case MeterLineKind::Reading:
        case MeterLineKind::Split:
        case MeterLineKind::DoubleBurst: {
            const double flow = p.BaseKgh + p.SwingKgh * std::sin(2 * kPi * l.TimeS / p.SwingPeriodS);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.1f,%.1f\r\n", flow, p.TempC);
            l.Text = buf;
            l.Kgh = std::strtod(buf, nullptr);  // what the line says, to the decimal
            if (l.Kind == MeterLineKind::DoubleBurst) {
                std::snprintf(buf, sizeof buf, "%.1f,%.1f\r\n", l.Kgh + 1.0, p.TempC);
                l.Text += buf;
                l.SecondKgh = std::strtod(buf, nullptr);
            }
            break;
        }
        case MeterLineKind::Garbage: l.Text = "ERR ?#\r\n"; break;
        case MeterLineKind::Overlong:
            for (int i = 0; i < 50; ++i) l.Text += "999.9,";
            l.Text += "\r\n";
            break;
        case MeterLineKind::Silent: break;
    }
    if (l.Kind == MeterLineKind::Split) {
        // Three pieces: inside the number, and between the CR and the LF.
        const size_t cut1 = 2, cut2 = l.Text.size() - 1;
        // For "74.7,21.5" CR LF, 11 characters, cut2 is 10 and the pieces are "74", ".7,21.5" CR
        // and LF. The queue is popped from the front only, so the last piece must fall due before
        // the next slot: 0.04 s against 0.2 s with the defaults.
        m->Pending.push_back({l.TimeS, l.Text.substr(0, cut1)});
        m->Pending.push_back({l.TimeS + p.PieceGapS, l.Text.substr(cut1, cut2 - cut1)});
        m->Pending.push_back({l.TimeS + 2 * p.PieceGapS, l.Text.substr(cut2)});
    } else if (!l.Text.empty()) {
        m->Pending.push_back({l.TimeS, l.Text});
    }
    m->History.push_back(l);
}

// The caller holds Lock. PeriodS must be above 0, since the first loop ends only when the next
// slot's time passes nowS. A late call catches up: a first pump at 1.0 s with the defaults
// schedules slots 0 to 5 at once.
void PumpLocked(Meter* m, double nowS) {
    while (static_cast<double>(m->NextSlot) * m->P.PeriodS <= nowS) ScheduleSlot(m, m->NextSlot++);
    while (!m->Pending.empty() && m->Pending.front().DueS <= nowS) {
        m->Unsent += m->Pending.front().Bytes;
        m->Pending.pop_front();
    }
    if (m->Unsent.empty() || m->Line.Master < 0) return;
    const size_t w = PtyWrite(m->Line, reinterpret_cast<const uint8_t*>(m->Unsent.data()), m->Unsent.size());
    // What PtyWrite did not take stays ahead of later bytes and goes first at the next pump.
    m->Unsent.erase(0, w);
    // Nobody reading: a real line would lose the bytes too.
    if (m->Unsent.size() > 65536) m->Unsent.erase(0, m->Unsent.size() - 65536);
}

}  // namespace

Meter* MeterCreate(const MeterParams& params) {
    auto* m = new Meter;
    m->P = params;
    return m;
}

void MeterDestroy(Meter* m) {
    if (!m) return;
    // The thread uses the line and the Meter, so it is joined before either goes away.
    MeterStop(m);
    PtyClose(m->Line);
    delete m;
}

bool MeterOpenPty(Meter* m, std::string& slavePath) {
    std::lock_guard<std::mutex> g(m->Lock);
    return PtyOpenPath(m->Line, slavePath);
}

void MeterPump(Meter* m, double nowS) {
    std::lock_guard<std::mutex> g(m->Lock);
    PumpLocked(m, nowS);
}

bool MeterStart(Meter* m) {
    if (m->Running) return true;
    m->Running = true;
    m->Pump = std::thread([m] {
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        while (m->Running) {
            // The sleep comes before the lock, so other callers can get Lock between passes.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const double now = std::chrono::duration<double>(clock::now() - t0).count();
            std::lock_guard<std::mutex> g(m->Lock);
            PumpLocked(m, now);
        }
    });
    return true;
}

// Must not be called with Lock held: the pump thread may need it to finish its pass, and join
// would then wait forever.
void MeterStop(Meter* m) {
    if (!m->Running) return;
    m->Running = false;
    if (m->Pump.joinable()) m->Pump.join();
}

std::vector<MeterLine> MeterHistory(Meter* m, size_t from) {
    std::lock_guard<std::mutex> g(m->Lock);
    if (from >= m->History.size()) return {};
    return std::vector<MeterLine>(m->History.begin() + static_cast<long>(from), m->History.end());
}

}  // namespace sim
