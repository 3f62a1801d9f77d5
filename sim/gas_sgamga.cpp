// SGA9000, MGA1200 and MGA1200 Rekon: a text frame four times a second, unasked. Every number
// field is sent last character first.
//   SGA9000  'S' kind CO2(5) CO(5) HC(5) O2(5) lambda(4) "0000"                      30 bytes
//   MGA1200  02 kind CO2(5) CO(5) HC(5) O2(5) oil(4) "000000000" lambda(5) "00" 03    43 bytes
//   Rekon    02 kind ... lambda(5) "0000000" 03                                      48 bytes
// kind 'M' measuring, 'C' calibrating, 'F' frozen.
#include <algorithm>
#include <string>

#include "sim/gas83_sim_internal.h"

namespace sim::g83 {

namespace {

std::string Field(double v, int width, int decimals) {
    std::string s = GasFixed(v, width, decimals);
    std::reverse(s.begin(), s.end());
    return s;
}

void Take(GasSim&, uint8_t) {}

void Tick(GasSim& g) {
    if (!GasOwnFrameDue(g)) return;
    const GasTruth t = GasTruthAt(g.Load);
    const char kind = g.Status == 'C' || g.Status == 'F' ? static_cast<char>(g.Status) : 'M';
    const bool sga = g.Kind == GasKind::Sga9000;
    std::string f = sga ? "S" : "\x02";
    f += kind;
    f += Field(t.CO2, 5, 2) + Field(t.CO, 5, 2) + Field(t.HC, 5, 0) + Field(t.O2, 5, 2);
    if (sga) {
        f += Field(t.Lambda, 4, 2) + "0000";
    } else {
        f += Field(t.OilTemp, 4, 0) + "000000000" + Field(t.Lambda, 5, 3);
        f += g.Kind == GasKind::Mga1200 ? "00" : "0000000";
        f += '\x03';
    }
    if (GasTakeBadCheck(g)) {
        (sga ? f.front() : f.back()) = 'X';
        f.replace(2, 5, "99.99");
    }
    GasEmit(g, std::vector<uint8_t>(f.begin(), f.end()));
}

constexpr GasProtocol kSgaMga{.Take = Take, .Tick = Tick};

}  // namespace

const GasProtocol& GasSgaMgaProtocol() { return kSgaMga; }

}  // namespace sim::g83
