/*
 * Picks requests out of a byte stream and queues a timed answer to each. The line runner drives it
 * through three callbacks: received bytes fill the queue, due answers leave it, and the next due
 * time tells how long it can wait.
 */
#include "sim/tester.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// The length is given because of the zero bytes; without it the string would end after six.
const std::string kRequest("\x1B\x1B\x4C\x43\x17\x08\x00\x00\x00\x00", 10);

void LineReceive(void* d, const uint8_t* b, size_t n, double s) { TesterReceive(*static_cast<TesterSim*>(d), b, n, s); }
void LineDue(void* d, double s, std::string& out) { TesterDue(*static_cast<TesterSim*>(d), s, out); }
double LineNextDue(void* d) {
    const auto& out = static_cast<TesterSim*>(d)->Out;
    // 1e9 s stands for an empty queue.
    return out.empty() ? 1e9 : out.front().AtS;
}

}  // namespace

std::string TesterAnswer(double kmh, double rpm, uint8_t fill) {
    std::string a(114, '\0');
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>(fill + i);
    // 3000 rpm gives 3189, sent as 0C 75; 90 km/h gives 9000, sent as 23 28.
    const long count = std::clamp(std::lround(rpm * 65536.0 / 61656.0), 0L, 65535L);
    const long speed = std::clamp(std::lround(kmh * 100.0), 0L, 65535L);
    a[54] = static_cast<char>(count >> 8);
    a[55] = static_cast<char>(count & 255);
    a[62] = static_cast<char>(speed >> 8);
    a[63] = static_cast<char>(speed & 255);
    return a;
}

void TesterReceive(TesterSim& t, const uint8_t* bytes, size_t count, double nowS) {
    t.In.append(reinterpret_cast<const char*>(bytes), count);
    for (size_t at; (at = t.In.find(kRequest)) != std::string::npos;) {
        t.In.erase(0, at + kRequest.size());
        ++t.Requests;
        // Counted and removed, but not answered.
        if (t.Silent) continue;
        double kmh = 0, rpm = 800;
        if (t.Vehicle.Read) t.Vehicle.Read(t.Vehicle.Ctx, kmh, rpm);
        t.Out.push_back({nowS + t.AnswerS, TesterAnswer(kmh, rpm, t.Counter++)});
    }
    // The 16 bytes kept are more than the nine an unfinished request can have.
    if (t.In.size() > 64) t.In.erase(0, t.In.size() - 16);
}

void TesterDue(TesterSim& t, double nowS, std::string& out) {
    size_t n = 0;
    while (n < t.Out.size() && t.Out[n].AtS <= nowS) out += t.Out[n++].Bytes;
    t.Out.erase(t.Out.begin(), t.Out.begin() + static_cast<long>(n));
}

TesterLine* TesterCreate(ElmVehicle v) {
    auto* l = new TesterLine;
    l->Device.Vehicle = v;
    l->Runner.Ops = LineOps{LineReceive, LineDue, LineNextDue};
    // Points into the same object, so a TesterLine must not be copied or moved.
    l->Runner.Device = &l->Device;
    return l;
}

bool TesterOpen(TesterLine* l, std::string& pathOrError) { return LineOpen(l->Runner, pathOrError); }
bool TesterStart(TesterLine* l) { return LineStart(l->Runner); }

void TesterDestroy(TesterLine* l) {
    if (!l) return;
    LineClose(l->Runner);
    delete l;
}

}  // namespace sim
