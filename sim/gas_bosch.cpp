// The simulated ETT 8.36 analyser (4-gas, GASTYPE 9; 5-gas NOx, GASTYPE 11). The program asks
// with two bytes, 82 and a code; each value request is answered with eight bytes: 06, the key,
// five ASCII characters of the value, 04. 82 43 starts measuring, 82 42 stops; neither is
// answered.
#include <cstdio>

#include "sim/gas_sim_internal.h"

namespace sim {

namespace {

struct Code {
    uint8_t Request, Key;
    const char* Format;
    double GasSent::*Value;  // null: a constant the program reads and does not use
    uint8_t Field;
    bool Four, Five;
};

double GasSent::*const kNoValue = nullptr;

const Code kCodes[] = {
    {0x01, 0xC1, "%5.2f", &GasSent::CO, kSentCO, true, true},
    {0x02, 0xC2, "%5.2f", &GasSent::CO2, kSentCO2, true, true},
    {0x08, 0xC8, "%5.0f", &GasSent::HC, kSentHC, true, true},
    {0x20, 0xE0, "%5.2f", &GasSent::O2, kSentO2, true, true},
    {0x88, 0xC8, "%5.0f", kNoValue, 0, true, false},  // propane factor x 1000
    {0x90, 0xD0, "%5.0f", &GasSent::OilTemp, kSentOil, true, false},
    {0x84, 0xC4, "%5.3f", &GasSent::Lambda, kSentLambda, true, true},
    {0x10, 0xD0, "%5.0f", &GasSent::NO, kSentNO, false, true},
};

void SpoilEnd(std::string& b) { b.back() = 0x05; }

void Answer(GasSim& g, const Code& c) {
    const GasSent now = GasAt(g);
    char text[16];
    std::snprintf(text, sizeof text, c.Format, c.Value ? now.*c.Value : 530.0);
    std::string a;
    a += '\x06';
    a += static_cast<char>(c.Key);
    a.append(text, 5);
    a += '\x04';
    GasSent rec = now;
    rec.Fields = c.Field;
    GasEmit(g, a, c.Value ? &rec : nullptr, SpoilEnd);
}

void Receive(GasSim& g) {
    size_t at = 0;
    while (at + 1 < g.In.size()) {
        if (static_cast<uint8_t>(g.In[at]) != 0x82) {
            ++at;
            continue;
        }
        const uint8_t code = static_cast<uint8_t>(g.In[at + 1]);
        at += 2;
        char name[8];
        std::snprintf(name, sizeof name, "82 %02X", code);
        g.Commands.push_back(name);
        if (code == 0x43) g.Measuring = true;
        else if (code == 0x42) g.Measuring = false;
        for (const Code& c : kCodes)
            if (c.Request == code && (g.Type == 11 ? c.Five : c.Four)) Answer(g, c);
    }
    g.In.erase(0, at);
}

void Advance(GasSim&) {}

}  // namespace

const GasSimOps kEtt836SimOps{.Receive = Receive, .Advance = Advance};

}  // namespace sim
