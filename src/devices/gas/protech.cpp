// Protech gas tester, 9600 8N1. Start and stop are the same command, 02 "5M084" 03
// (02 35 4D 30 38 34 03); while measuring the tester sends 67-byte text answers by itself.
// Fields by 1-based position and length, decimal texts padded with blanks:
//
//   CO (5, 5) %   HC (10, 5) ppm   CO2 (15, 5) %   O2 (20, 5) %   lambda (37, 5)
//   oil temperature (52, 5) degC; the fields at 29 and 61 and the other bytes are not used
//
// An answer starts with STX (02) and ends with CR ETX (0D 03), 67 bytes in all; it carries no
// check. Whatever comes before an STX is noise or the rest of an answer lost, and an STX whose
// 67th byte is not ETX starts no answer: the next answer is found by these two bytes, wherever
// the line's noise or a lost byte has left the reading. An answer whose six fields are not all
// numbers is damaged and refused alone.
#include <cstring>
#include <string>

#include "core/settings.h"
#include "devices/gas/gas83.h"
#include "devices/gas/gas83_port.h"
#include "serial/ports.h"

namespace gas83 {

ProtechScan ProtechFind(const uint8_t* buf, size_t n, size_t& at) {
    for (size_t i = 0; i < n; ++i) {
        if (buf[i] != kProtechStx) continue;
        at = i;
        if (n - i < kProtechSize) return ProtechScan::Wait;
        if (buf[i + kProtechSize - 1] == kProtechEtx) return ProtechScan::Answer;
    }
    at = n;
    return ProtechScan::Wait;
}

bool ProtechParse(const uint8_t* f, size_t n, Reading& r) {
    if (n != kProtechSize || f[0] != kProtechStx || f[n - 1] != kProtechEtx) return false;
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

void Drop(size_t n) {
    uint8_t* b = Gas83.Answer;
    const size_t size = Gas83.AnswerSize;
    if (n >= size) {
        Gas83.AnswerSize = 0;
        return;
    }
    std::memmove(b, b + n, size - n);
    Gas83.AnswerSize = static_cast<uint16_t>(size - n);
}

// The tester sends by itself; a silence needs nothing of the driver.
bool ReadValues(bool) {
    const int port = Cfg.GASPORT;
    bool stored = false;
    for (int pass = 0; pass < 8; ++pass) {
        const uint16_t waiting = BytesWaiting(port);
        const size_t room = kGasAnswerMax - Gas83.AnswerSize;
        if (waiting == 0 || room == 0) break;
        const int16_t got = ReadBlock(port, Gas83.Answer + Gas83.AnswerSize,
                                      static_cast<uint16_t>(waiting < room ? waiting : room), 0);
        if (got <= 0) break;
        Gas83.AnswerSize = static_cast<uint16_t>(Gas83.AnswerSize + got);
        for (;;) {
            size_t at = 0;
            const ProtechScan found = ProtechFind(Gas83.Answer, Gas83.AnswerSize, at);
            if (found == ProtechScan::Wait) {
                Drop(at);  // at most the start of an answer stays
                break;
            }
            Reading r;
            if (ProtechParse(Gas83.Answer + at, kProtechSize, r)) stored = StoreLive(r);
            Drop(at + kProtechSize);
        }
    }
    return stored;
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
