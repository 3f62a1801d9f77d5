// SGA9000, MGA1200 and MGA1200 Rekon: 9600 8O2, RTS on while the program runs. The analyser
// sends a fixed-length text frame by itself; the program never asks. Byte 2 says what the frame
// is: 'M' measured values, 'C' calibrating, 'F' frozen. Every number field holds its characters
// last first ("08.41" is 14.80); blanks in a field are padding.
//
//   SGA9000, 30 bytes:  'S' 'M' CO2(5) CO(5) HC(5) O2(5) lambda(4) (4 not used)
//     53 4D 30 38 2E 34 31 35 32 2E 30 20 30 32 31 20 20 30 35 2E 30 20 31 30 2E 31 30 30 30 30
//     CO2 14.80 %, CO 0.25 %, HC 120 ppm, O2 0.50 %, lambda 1.01; a "lambda" above 10 is the
//     oil temperature of an SGA that has no lambda.
//   MGA1200, 43 bytes:  02 'M' CO2(5) CO(5) HC(5) O2(5) oil temperature(4) (9 not used)
//                       lambda(5) (2 not used) 03
//     02 4D 30 38 2E 34 31 35 32 2E 30 20 30 32 31 20 20 30 35 2E 30 20 35 38 20 20
//     30 30 30 30 30 30 30 30 30 30 31 30 2E 31 30 30 03           ... 85 degC, lambda 1.010
//   MGA1200 Rekon, 48 bytes: as MGA1200 with 7 unused bytes after lambda, then 03.
#include "core/settings.h"
#include "base/text.h"
#include "devices/gas/gas83.h"
#include "devices/gas/gas83_port.h"
#include "serial/ports.h"
#include "ui/screen.h"

namespace gas83 {

size_t FixedFrameSize(FixedKind k) {
    switch (k) {
        case FixedKind::Sga9000: return 30;
        case FixedKind::Mga1200: return 43;
        case FixedKind::Rekon: return 48;
    }
    return 30;
}

bool ReversedField(const uint8_t* f, int pos, int len, double& v) {
    char text[16];
    size_t n = 0;
    for (int i = pos - 1 + len - 1; i >= pos - 1 && n < sizeof text; --i)
        if ((f[i] >= '0' && f[i] <= '9') || f[i] == '.') text[n++] = static_cast<char>(f[i]);
    return TextNumber(std::string_view(text, n), v);
}

FixedResult FixedParse(FixedKind k, const uint8_t* f, Reading& r) {
    const size_t size = FixedFrameSize(k);
    const bool marked = k == FixedKind::Sga9000 ? f[0] == 'S' : f[0] == 0x02 && f[size - 1] == 0x03;
    if (!marked) return FixedResult::BadMark;
    if (f[1] == 'C') return FixedResult::Calibrating;
    if (f[1] == 'F') return FixedResult::Frozen;
    if (f[1] != 'M') return FixedResult::Other;
    struct Field {
        GasField what;
        int pos, len;
    };
    static constexpr Field kGases[] = {{kCO2, 3, 5}, {kCO, 8, 5}, {kHC, 13, 5}, {kO2, 18, 5}};
    double v = 0;
    for (const Field& g : kGases)
        if (ReversedField(f, g.pos, g.len, v)) r.Set(g.what, v);
    if (k == FixedKind::Sga9000) {
        if (ReversedField(f, 23, 4, v)) {
            const bool temperature = v > 10;
            r.Set(kGasTemp, temperature ? v : 0);
            r.Set(kLambda, temperature ? 0 : v);
        }
    } else {
        if (ReversedField(f, 23, 4, v)) r.Set(kGasTemp, v);
        if (ReversedField(f, 36, 5, v)) r.Set(kLambda, v);
    }
    return FixedResult::Measured;
}

}  // namespace gas83

namespace {

using namespace gas83;

template <FixedKind K>
bool ReadValues(bool silent) {
    const int port = Cfg.GASPORT;
    if (silent) {
        Drain(port);
        return false;
    }
    const size_t size = FixedFrameSize(K);
    if (BytesWaiting(port) < size) return false;
    uint8_t f[48];
    if (ReadBlock(port, f, static_cast<uint16_t>(size), 0) < static_cast<int16_t>(size)) return false;
    if (K != FixedKind::Sga9000) Drain(port);
    Reading r;
    const char* who = K == FixedKind::Sga9000 ? "\x02SGA " : "\x02MGA ";
    switch (FixedParse(K, f, r)) {
        case FixedResult::BadMark:
            Drain(port);
            if (K == FixedKind::Sga9000) DiscardQuiet(5);
            return false;
        case FixedResult::Calibrating: BigReadout(std::string(who) + "Calibrating\x03"); return false;
        case FixedResult::Frozen: BigReadout(std::string(who) + "Frozen\x03"); return false;
        case FixedResult::Other: return false;
        case FixedResult::Measured: StoreLive(r); return r.Has != 0;
    }
    return false;
}

bool Prepare() { return true; }  // the SGA9000's open sets the baud
bool PrepareMga() { return PrepareBaud(9600); }
void DescribeSga(std::string& out) { out = "SGA9000 4-Gasmåler "_w; }
void DescribeMga(std::string& out) { out = "MGA1200 4-Gasmåler "_w; }
void DescribeRekon(std::string& out) { out = "MGA1200 Rekon 4-Gasmåler "_w; }

template <FixedKind K>
bool Open() {
    static constexpr const char* kNames[] = {"SGA9000 gastester", "MGA1200 port", "MGARekon port"};
    if (K == FixedKind::Sga9000) PrepareBaud(9600);
    if (!OpenGasPort('O', 2, kNames[static_cast<int>(K)])) return false;
    SetRts(Cfg.GASPORT, true);
    return true;
}


constexpr GasDriver kSga{
    .Prepare = Prepare,                           // nothing: the open replaces GASBAUD 0
    .Describe = DescribeSga,                      // "SGA9000 4-Gasmåler "
    .ReadValues = ReadValues<FixedKind::Sga9000>, // one 30-byte frame when all of it is there
    .StopMeasuring = Nothing,                     // the analyser measures by itself
    .StartMeasuring = Nothing,
    .Release = RtsOff,                              // RTS off
    .Open = Open<FixedKind::Sga9000>,             // GASBAUD 0 -> 9600, 8O2, RTS on
    .ShowStatus = NoStatus,                       // no status of its own
};
constexpr GasDriver kMga{
    .Prepare = PrepareMga,                        // GASBAUD 0 -> 9600
    .Describe = DescribeMga,                      // "MGA1200 4-Gasmåler "
    .ReadValues = ReadValues<FixedKind::Mga1200>, // one 43-byte frame, the rest drained
    .StopMeasuring = Nothing,
    .StartMeasuring = Nothing,
    .Release = RtsOff,                              // RTS off
    .Open = Open<FixedKind::Mga1200>,             // 8O2, RTS on
    .ShowStatus = NoStatus,
};
constexpr GasDriver kRekon{
    .Prepare = PrepareMga,                        // GASBAUD 0 -> 9600
    .Describe = DescribeRekon,                    // "MGA1200 Rekon 4-Gasmåler "
    .ReadValues = ReadValues<FixedKind::Rekon>,   // one 48-byte frame, the rest drained
    .StopMeasuring = Nothing,
    .StartMeasuring = Nothing,
    .Release = RtsOff,                              // RTS off
    .Open = Open<FixedKind::Rekon>,               // 8O2, RTS on
    .ShowStatus = NoStatus,
};

}  // namespace

const GasDriver& Sga9000GasDriver() { return kSga; }
const GasDriver& Mga1200GasDriver() { return kMga; }
const GasDriver& Mga1200RekonGasDriver() { return kRekon; }
