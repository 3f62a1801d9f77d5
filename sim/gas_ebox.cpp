// The Siemens EBOX: frames 10 01 20 D0 cmd data 10 03 crc-lo crc-hi, the CRC-16 of the MODBUS
// kind (FFFF, reflected A001) over the bytes before it. 'Z' 04 starts, 'Z' 03 stops (both
// echoed), 'k' 02 asks for the values:
//   10 01 20 D0 'k' 02 HC 00 02 "000" CO 00 CO2 00 NO 00 O2 00 10 03 crc     texts of numbers
#include <string>

#include "sim/gas83_sim_internal.h"

namespace sim::g83 {

namespace {

constexpr uint8_t kHead[] = {0x10, 0x01, 0x20, 0xD0};

uint16_t Crc(const std::vector<uint8_t>& f, size_t n) {
    uint16_t c = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        c = static_cast<uint16_t>(c ^ f[i]);
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
    }
    return c;
}

void Answer(GasSim& g, uint8_t cmd, const std::string& data) {
    std::vector<uint8_t> f(kHead, kHead + 4);
    f.push_back(cmd);
    f.insert(f.end(), data.begin(), data.end());
    f.insert(f.end(), {0x10, 0x03});
    const uint16_t c = Crc(f, f.size());
    if (GasTakeBadCheck(g)) f[f.size() > 9 ? 6 : 5] ^= 0x08;  // a digit of HC changes
    f.push_back(static_cast<uint8_t>(c));
    f.push_back(static_cast<uint8_t>(c >> 8));
    GasEmit(g, f);
}

void Command(GasSim& g, uint8_t cmd, uint8_t data) {
    if (cmd == 'Z') {
        if (data == 0x04) g.Started = true;
        if (data == 0x03) g.Started = false;
        Answer(g, 'Z', std::string(1, static_cast<char>(data)));
    }
    if (cmd == 'k' && data == 0x02) {
        const GasTruth t = GasTruthAt(g.Load);
        std::string d = "\x02" + GasFixed(t.HC, 0, 0) + std::string("\0\x02" "000", 5);
        for (double v : {t.CO, t.CO2}) d += GasFixed(v, 0, 2) + '\0';
        d += GasFixed(t.NO, 0, 0) + '\0';
        d += GasFixed(t.O2, 0, 2) + '\0';
        Answer(g, 'k', d);
    }
}

void Take(GasSim& g, uint8_t b) {
    g.In.push_back(b);
    const size_t n = g.In.size();
    if (n <= 4 && b != kHead[n - 1]) {
        g.In.clear();
        if (b == kHead[0]) g.In.push_back(b);
        return;
    }
    if (n > 64) {  // no command is this long: a lost end
        g.In.clear();
        return;
    }
    if (n < 9 || g.In[n - 4] != 0x10 || g.In[n - 3] != 0x03) return;
    const uint16_t c = static_cast<uint16_t>(g.In[n - 2] | g.In[n - 1] << 8);
    if (c == Crc(g.In, n - 2) && n >= 10) Command(g, g.In[4], g.In[5]);
    g.In.clear();
}

void Tick(GasSim&) {}

constexpr GasProtocol kEbox{.Take = Take, .Tick = Tick};

}  // namespace

const GasProtocol& GasEboxProtocol() { return kEbox; }

}  // namespace sim::g83
