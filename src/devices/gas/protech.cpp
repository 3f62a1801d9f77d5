// Protech gas tester, 9600 8N1. Start and stop are the same command, 02 "5M084" 03
// (02 35 4D 30 38 34 03); while measuring the tester sends 67-byte text answers by itself.
// Fields by 1-based position and length, decimal texts padded with blanks:
//
//   CO (5, 5) %   HC (10, 5) ppm   CO2 (15, 5) %   O2 (20, 5) %   lambda (37, 5)
//   oil temperature (52, 5) degC; the fields at 29 and 61 and the other bytes are not used
//
// The answer carries no check: one whose six fields are not all numbers is torn or garbage,
// and is refused with the input, so that reading starts again at the next answer.
#include <string>

#include "core/settings.h"
#include "devices/gas/gas83.h"
#include "devices/gas/gas83_port.h"
#include "serial/ports.h"

namespace gas83 {

bool ProtechParse(const uint8_t* f, size_t n, Reading& r) {
    if (n != kProtechSize) return false;
    struct Field {
        GasField what;
        int pos, len;
    };
    static constexpr Field kFields[] = {{kCO, 5, 5},     {kHC, 10, 5},     {kCO2, 15, 5},
                                        {kO2, 20, 5},    {kLambda, 37, 5}, {kGasTemp, 52, 5}};
    Reading got;
    for (const Field& d : kFields) {
        double v = 0;
        if (!TextNumber(std::string_view(reinterpret_cast<const char*>(f) + d.pos - 1, d.len), v)) return false;
        got.Set(d.what, v);
    }
    r = got;
    return true;
}

}  // namespace gas83

namespace {

using namespace gas83;

bool ReadValues(bool silent) {
    const int port = Cfg.GASPORT;
    if (!silent && BytesWaiting(port) < kProtechSize) return false;
    std::string s;
    ReadCount(port, 0, kProtechSize, s);
    if (s.size() != kProtechSize) return false;
    Reading r;
    if (!ProtechParse(reinterpret_cast<const uint8_t*>(s.data()), s.size(), r)) {
        Drain(port);
        return false;
    }
    return StoreLive(r);
}

bool Toggle() {
    SendText(Cfg.GASPORT, "\x02" "5M084\x03");
    return true;
}

bool Prepare() { return PrepareBaud(9600); }
void Describe(std::string& out) { out = "Protech Gastester"; }
bool Open() { return OpenGasPort('N', 1, "Protech Port"); }

constexpr GasDriver kProtech{
    .Prepare = Prepare,         // GASBAUD 0 -> 9600
    .Describe = Describe,       // "Protech Gastester"
    .ReadValues = ReadValues,   // one 67-byte answer when all of it is there
    .StopMeasuring = Toggle,    // 02 "5M084" 03
    .StartMeasuring = Toggle,   // the same command
    .Release = Nothing,         // no modem lines
    .Open = Open,               // 8N1
    .ShowStatus = NoStatus,     // no status of its own
};

}  // namespace

const GasDriver& ProtechGasDriver() { return kProtech; }
