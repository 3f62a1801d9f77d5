// The OPUS 40: a data set of text lines four times a second, unasked, each line ending LF CR:
//   "OPUS40", CO %, HC ppm, CO2 %, O2 %, lambda, rpm, then "E".
#include <string>

#include "sim/gas83_sim_internal.h"

namespace sim::g83 {

namespace {

void Take(GasSim&, uint8_t) {}

void Tick(GasSim& g) {
    if (!GasOwnFrameDue(g)) return;
    const GasTruth t = GasTruthAt(g.Load);
    std::string f;
    auto line = [&](const std::string& s) { f += s + "\n\r"; };
    line("OPUS40");
    line(GasFixed(t.CO, 0, 2));
    line(GasFixed(t.HC, 0, 0));
    line(GasFixed(t.CO2, 0, 2));
    line(GasFixed(t.O2, 0, 2));
    line(GasTakeBadCheck(g) ? "-.-" : GasFixed(t.Lambda, 0, 3));
    line(GasFixed(800 + 3000 * g.Load, 0, 0));
    line("E");
    GasEmit(g, std::vector<uint8_t>(f.begin(), f.end()));
}

constexpr GasProtocol kOpus{.Take = Take, .Tick = Tick};

}  // namespace

const GasProtocol& GasOpusProtocol() { return kOpus; }

}  // namespace sim::g83
