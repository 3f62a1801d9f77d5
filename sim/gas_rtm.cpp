// The simulated RTM 1x0 opacity meter (GASTYPE 16). Commands between STX and ETX; each is
// answered with STX, an echo, ETX. Once "dPsDauer "ein"" has switched continuous output on it
// sends its reading every averaging time ("dPsAZeit 100": 100 ms) as four hex digits:
//   02 '01A4' 03        reading 420
//   02 'DBl warm' 03    not ready yet (warming up)
#include <cstdio>
#include <cstdlib>

#include "sim/gas_sim_internal.h"

namespace sim {

namespace {

void SpoilEnd(std::string& b) { b.back() = '\x04'; }

void Receive(GasSim& g) {
    for (;;) {
        const size_t stx = g.In.find('\x02');
        const size_t etx = stx == std::string::npos ? std::string::npos : g.In.find('\x03', stx + 1);
        if (etx == std::string::npos) {
            if (stx == std::string::npos) g.In.clear();
            else g.In.erase(0, stx);
            return;
        }
        const std::string cmd = g.In.substr(stx + 1, etx - stx - 1);
        g.In.erase(0, etx + 1);
        g.Commands.push_back(cmd);
        if (cmd == "dPsDauer \"ein\"") {
            g.Streaming = true;
            g.NextStreamS = g.Now + g.StreamPeriodS;
        } else if (cmd == "dPsDauer \"aus\"") {
            g.Streaming = false;
        } else if (cmd == "dBsStart \"Trueb\"") {
            g.Measuring = true;
        } else if (cmd == "dBsStdby") {
            g.Measuring = g.Streaming = false;
        } else if (cmd.rfind("dPsAZeit ", 0) == 0) {
            g.StreamPeriodS = std::max(0.02, std::atof(cmd.c_str() + 9) / 1000.0);
        }
        GasEmit(g, "\x02" "d" + cmd.substr(1) + " ok\x03", nullptr, nullptr);
    }
}

void Advance(GasSim& g) {
    if (!g.Streaming) return;
    for (int n = 0; g.Now >= g.NextStreamS && n < 10; ++n) {
        g.NextStreamS += g.StreamPeriodS;
        if (g.NotReadyLeft > 0) {
            --g.NotReadyLeft;
            GasEmit(g, "\x02" "DBl warm\x03", nullptr, nullptr);
            continue;
        }
        GasSent rec = GasAt(g);
        rec.Fields = kSentOpacity;
        char b[8];
        std::snprintf(b, sizeof b, "\x02%04X\x03", static_cast<unsigned>(rec.Opacity));
        GasEmit(g, b, &rec, SpoilEnd);
    }
    if (g.Now >= g.NextStreamS) g.NextStreamS = g.Now + g.StreamPeriodS;  // a long pause: no backlog
}

}  // namespace

const GasSimOps kRtmSimOps{.Receive = Receive, .Advance = Advance};

}  // namespace sim
