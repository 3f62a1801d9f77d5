// Allen 4-gas analysers, 19200 8E2, RTS on while the program runs. The program asks, the
// analyser answers with one binary frame; values are signed 16-bit little-endian words.
//
//   after opening   02 C8 14 03
//   old protocol    request 02 C8 04 03
//                   answer  02 C8 04 19 00 78 00 94 00 05 00 03                    12 bytes
//                           CO 25 / 100 %, HC 120 ppm, CO2 148 / 10 %, O2 5 / 10 %
//   new protocol    request 02 C8 33 03
//                   answer  02 C8 33 78 00 19 00 94 00 05 00 00 00 00 52 03 00 00 03   19 bytes
//                           HC at 3, CO at 5, CO2 at 7, O2 at 9 as above, oil temperature
//                           at 14 in 0.1 degC (85.0); bytes 11..13 and 16..17 not used
//   on stop         02 C8 0E 03
//
// The analyser gives no lambda; lambda 0 lets the run compute it.
#include "core/settings.h"
#include "base/bytes.h"
#include "base/text.h"
#include "devices/gas/gas83.h"
#include "devices/gas/gas83_port.h"
#include "serial/ports.h"

namespace gas83 {

bool AllenParse(bool newProtocol, const uint8_t* f, size_t n, Reading& r) {
    const size_t size = newProtocol ? kAllenNewSize : kAllenOldSize;
    if (n != size || f[0] != 0x02 || f[1] != 0xC8 || f[2] != (newProtocol ? 0x33 : 0x04) || f[size - 1] != 0x03)
        return false;
    auto word = [&](size_t at) { return static_cast<double>(le::GetI16(f + at)); };
    if (newProtocol) {
        r.Set(kHC, word(3));
        r.Set(kCO, word(5) / 100);
        r.Set(kGasTemp, word(14) / 10);
    } else {
        r.Set(kCO, word(3) / 100);
        r.Set(kHC, word(5));
    }
    r.Set(kCO2, word(7) / 10);
    r.Set(kO2, word(9) / 10);
    r.Set(kLambda, 0);
    return true;
}

}  // namespace gas83

namespace {

using namespace gas83;

void Send(uint8_t cmd) {
    const uint8_t f[] = {0x02, 0xC8, cmd, 0x03};
    SendBuffer(Cfg.GASPORT, f, sizeof f);
}

template <bool New>
bool ReadValues(bool silent) {
    if (!Gas83.AllenMeasuring) return false;
    const int port = Cfg.GASPORT;
    const size_t size = New ? kAllenNewSize : kAllenOldSize;
    if (!silent && BytesWaiting(port) < size) return false;
    uint8_t f[kAllenNewSize];
    const int16_t got = ReadBlock(port, f, static_cast<uint16_t>(size), 0);
    Reading r;
    const bool valid = AllenParse(New, f, static_cast<size_t>(got), r);
    Drain(port);
    Send(New ? 0x33 : 0x04);
    if (valid) StoreLive(r);
    return valid;
}

// The first request goes out with the start: the analyser speaks only when asked, and waiting
// for the manager's silence rule would leave the run without gas values for six seconds.
template <bool New>
bool StartMeasuring() {
    Gas83.AllenMeasuring = true;
    Drain(Cfg.GASPORT);
    Send(New ? 0x33 : 0x04);
    return true;
}

bool StopMeasuring() {
    Gas83.AllenMeasuring = false;
    DiscardQuiet(1000);
    Send(0x0E);
    DiscardQuiet(1000);
    return true;
}

bool Prepare() { return PrepareBaud(19200); }
void DescribeOld(std::string& out) { out = "Allen 4 gas old protocol"; }
void DescribeNew(std::string& out) { out = "Allen 4 gas new protocol"; }
bool Open() {
    if (!OpenGasPort('E', 2, "Allen Port")) return false;
    SetRts(Cfg.GASPORT, true);
    Send(0x14);
    return true;
}

constexpr GasDriver kOld{
    .Prepare = Prepare,                      // GASBAUD 0 -> 19200
    .Describe = DescribeOld,                 // "Allen 4 gas old protocol"
    .ReadValues = ReadValues<false>,         // a 12-byte answer, then the next request
    .StopMeasuring = StopMeasuring,          // 02 C8 0E 03 between quiet lines
    .StartMeasuring = StartMeasuring<false>, // marks measuring, first request
    .Release = RtsOff,                         // RTS off
    .Open = Open,                            // 8E2, RTS on, 02 C8 14 03
    .ShowStatus = NoStatus,                  // no status of its own
};
constexpr GasDriver kNew{
    .Prepare = Prepare,                      // GASBAUD 0 -> 19200
    .Describe = DescribeNew,                 // "Allen 4 gas new protocol"
    .ReadValues = ReadValues<true>,          // a 19-byte answer, then the next request
    .StopMeasuring = StopMeasuring,
    .StartMeasuring = StartMeasuring<true>,
    .Release = RtsOff,
    .Open = Open,
    .ShowStatus = NoStatus,
};

}  // namespace

const GasDriver& AllenOldGasDriver() { return kOld; }
const GasDriver& AllenNewGasDriver() { return kNew; }
