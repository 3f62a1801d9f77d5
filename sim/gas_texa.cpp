// The TEXA analyser: answers each frame from the program; measures after the start sequence
// (its last frame 'E'), stops on '$' (also part of the sequence, before 'E').
//   frame   02 31 00 cmd 00 n  data(n-2)  sum 03     the sum makes all bytes before 03 add to 0
//   '?'  -> 02 31 00 3F 00 03 <status> sum 03         81 measuring, 80 not measuring
//   'P'  -> 02 31 00 50 00 16 then 02,O2 07,CO 06,CO2 in 1/1000 %, 05,HC ppm as 32-bit
//           big-endian numbers, sum 03
#include <cmath>

#include "sim/gas83_sim_internal.h"

namespace sim::g83 {

namespace {

void Answer(GasSim& g, uint8_t cmd, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f = {0x02, 0x31, 0x00, cmd, 0x00, static_cast<uint8_t>(data.size() + 2)};
    f.insert(f.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
    f.push_back(static_cast<uint8_t>(0x100 - sum));
    if (GasTakeBadCheck(g)) f[data.size() >= 5 ? 8 : 6] ^= 0x40;  // a status or a value hit
    f.push_back(0x03);
    GasEmit(g, f);
}

void PutGroup(std::vector<uint8_t>& d, uint8_t id, double v) {
    const auto n = static_cast<uint32_t>(static_cast<int32_t>(std::lround(v)));
    d.insert(d.end(), {id, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                       static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
}

void Command(GasSim& g, uint8_t cmd) {
    if (cmd == 'E') g.Started = true;
    if (cmd == '$') g.Started = false;
    if (cmd == '?') {
        const int status = g.Status >= 0 ? g.Status : (g.Started ? 0x81 : 0x80);
        Answer(g, '?', {static_cast<uint8_t>(status)});
    }
    if (cmd == 'P') {
        const GasTruth t = GasTruthAt(g.Load);
        std::vector<uint8_t> d;
        PutGroup(d, 2, t.O2 * 1000);
        PutGroup(d, 7, t.CO * 1000);
        PutGroup(d, 6, t.CO2 * 1000);
        PutGroup(d, 5, t.HC);
        Answer(g, 'P', d);
    }
}

void Take(GasSim& g, uint8_t b) {
    g.In.push_back(b);
    if (g.In[0] != 0x02) {
        g.In.clear();
        return;
    }
    if (g.In.size() < 6 || g.In.size() != g.In[5] + 6u) return;
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < g.In.size(); ++i) sum = static_cast<uint8_t>(sum + g.In[i]);
    if (b == 0x03 && sum == 0) Command(g, g.In[3]);
    g.In.clear();
}

void Tick(GasSim&) {}

constexpr GasProtocol kTexa{.Take = Take, .Tick = Tick};

}  // namespace

const GasProtocol& GasTexaProtocol() { return kTexa; }

}  // namespace sim::g83
