// The Allen analysers: four-byte commands 02 C8 cmd 03; 04 asks the old protocol's 12-byte
// answer, 33 the new one's 19 bytes, 14 follows the opening, 0E stops.
//   old  02 C8 04  CO*100  HC  CO2*10  O2*10  03                      signed 16-bit LE words
//   new  02 C8 33  HC  CO*100  CO2*10  O2*10  00  rpm  oil*10  00 00 03
#include <cmath>

#include "sim/gas83_sim_internal.h"

namespace sim::g83 {

namespace {

void Word(std::vector<uint8_t>& f, double v) {
    const auto w = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
    f.push_back(static_cast<uint8_t>(w));
    f.push_back(static_cast<uint8_t>(w >> 8));
}

void Answer(GasSim& g, bool newProtocol) {
    const GasTruth t = GasTruthAt(g.Load);
    std::vector<uint8_t> f = {0x02, 0xC8, static_cast<uint8_t>(newProtocol ? 0x33 : 0x04)};
    if (newProtocol) {
        Word(f, t.HC);
        Word(f, t.CO * 100);
    } else {
        Word(f, t.CO * 100);
        Word(f, t.HC);
    }
    Word(f, t.CO2 * 10);
    Word(f, t.O2 * 10);
    if (newProtocol) {
        f.push_back(0);
        Word(f, 800 + 3000 * g.Load);
        Word(f, t.OilTemp * 10);
        f.insert(f.end(), {0, 0});
    }
    f.push_back(0x03);
    if (GasTakeBadCheck(g)) {
        f.back() = 0x04;
        f[4] ^= 0x10;
    }
    GasEmit(g, f);
}

void Take(GasSim& g, uint8_t b) {
    g.In.push_back(b);
    const uint8_t start[] = {0x02, 0xC8};
    if (g.In.size() <= 2 && b != start[g.In.size() - 1]) {
        g.In.clear();
        return;
    }
    if (g.In.size() < 4) return;
    const uint8_t cmd = g.In[2];
    const bool whole = b == 0x03;
    g.In.clear();
    if (!whole) return;
    const bool newProtocol = g.Kind == GasKind::AllenNew;
    if (cmd == (newProtocol ? 0x33 : 0x04)) {
        g.Started = true;
        Answer(g, newProtocol);
    }
    if (cmd == 0x0E) g.Started = false;
}

void Tick(GasSim&) {}

constexpr GasProtocol kAllen{.Take = Take, .Tick = Tick};

}  // namespace

const GasProtocol& GasAllenProtocol() { return kAllen; }

}  // namespace sim::g83
