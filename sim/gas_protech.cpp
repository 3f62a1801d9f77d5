// The Protech tester: 02 "5M084" 03 starts and stops it; while measuring it sends a 67-byte
// text answer four times a second (1-based positions):
//   1 STX, 2 "5M0", 5 CO(5), 10 HC(5), 15 CO2(5), 20 O2(5), 29 rpm(5), 37 lambda(5),
//   52 oil temperature(5), 61 NO(5), 66 CR, 67 ETX; blanks between.
#include <string>

#include "sim/gas83_sim_internal.h"

namespace sim::g83 {

namespace {

void Take(GasSim& g, uint8_t b) {
    static const std::string kToggle = "\x02" "5M084\x03";
    g.In.push_back(b);
    if (b != static_cast<uint8_t>(kToggle[g.In.size() - 1])) {
        g.In.clear();
        if (b == 0x02) g.In.push_back(b);
        return;
    }
    if (g.In.size() < kToggle.size()) return;
    g.In.clear();
    g.Started = !g.Started;
    g.NextOwnFrameT = g.T + kOwnFramePeriodS;
}

void Tick(GasSim& g) {
    if (!GasOwnFrameDue(g) || !g.Started) return;
    const GasTruth t = GasTruthAt(g.Load);
    std::string f = "\x02" "5M0";
    f += GasTakeBadCheck(g) ? std::string("  -.-") : GasFixed(t.CO, 5, 2);
    f += GasFixed(t.HC, 5, 0) + GasFixed(t.CO2, 5, 2) + GasFixed(t.O2, 5, 2) + "    ";
    f += GasFixed(800 + 3000 * g.Load, 5, 0) + "   " + GasFixed(t.Lambda, 5, 3) + std::string(10, ' ');
    f += GasFixed(t.OilTemp, 5, 1) + "    " + GasFixed(t.NO, 5, 0) + "\r\x03";
    GasEmit(g, std::vector<uint8_t>(f.begin(), f.end()));
}

constexpr GasProtocol kProtech{.Take = Take, .Tick = Tick};

}  // namespace

const GasProtocol& GasProtechProtocol() { return kProtech; }

}  // namespace sim::g83
