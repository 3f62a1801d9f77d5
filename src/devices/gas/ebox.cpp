// Siemens EBOX 5-gas analyser with NOx, 9600 8N1. Frames both ways:
//
//   10 01 20 D0  cmd  data ..  10 03  crc-lo crc-hi
//
// with a CRC-16 of the MODBUS kind (start FFFF, reflected polynomial A001) over every byte
// before it.
//
//   start measuring  10 01 20 D0 5A 04 10 03 89 AD          'Z' 04
//   stop measuring   10 01 20 D0 5A 03 10 03 38 6C          'Z' 03
//   values request   10 01 20 D0 6B 02 10 03 67 50          'k' 02
//   values answer    10 01 20 D0 6B 02 31 32 30 00 02 30 30 30 30 2E 32 35 00 31 34 2E 38 30 00
//                    38 35 30 00 30 2E 35 30 00 10 03 C2 D1
//                    'k' 02, HC "120" ppm, 00 02, three bytes not used ("000"), then texts
//                    ended by 00: CO "0.25" %, CO2 "14.80" %, NO "850" ppm, O2 "0.50" %
//
// The program asks again after every answer. An answer whose CRC does not match is refused:
// a changed digit would otherwise pass as a value.
#include <algorithm>
#include <array>

#include "core/settings.h"
#include "base/text.h"
#include "devices/gas/gas83.h"
#include "devices/gas/gas83_port.h"
#include "serial/ports.h"

namespace gas83 {

namespace {
constexpr uint8_t kDle = 0x10, kEtx = 0x03, kStx = 0x02;
constexpr uint8_t kHead[] = {kDle, 0x01, 0x20, 0xD0};
}  // namespace

namespace {
// The CRC register after eight shifts of each byte value, so that a byte costs one look-up.
constexpr auto kCrcTable = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i);
        for (int k = 0; k < 8; ++k) r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0xA001) : static_cast<uint16_t>(r >> 1);
        t[i] = r;
    }
    return t;
}();
}  // namespace

uint16_t ModbusCrc(const uint8_t* p, size_t n) {
    uint16_t r = 0xFFFF;
    for (size_t i = 0; i < n; ++i) r = static_cast<uint16_t>((r >> 8) ^ kCrcTable[(r ^ p[i]) & 0xFF]);
    return r;
}

size_t EboxBuild(uint8_t cmd, const uint8_t* data, size_t n, uint8_t* out) {
    std::copy(kHead, kHead + 4, out);
    out[4] = cmd;
    std::copy(data, data + n, out + 5);
    out[5 + n] = kDle;
    out[6 + n] = kEtx;
    const uint16_t crc = ModbusCrc(out, 7 + n);
    out[7 + n] = static_cast<uint8_t>(crc);
    out[8 + n] = static_cast<uint8_t>(crc >> 8);
    return n + 9;
}

bool EboxComplete(const uint8_t* buf, size_t n) { return n >= 4 && buf[n - 4] == kDle && buf[n - 3] == kEtx; }

EboxResult EboxParse(const uint8_t* buf, size_t n, Reading& r) {
    const uint8_t* end = buf + n;
    const uint8_t* f = std::search(buf, end, kHead, kHead + 4);  // bytes before it are line noise
    const size_t len = static_cast<size_t>(end - f);
    if (f == end || len < 9 || !EboxComplete(f, len)) return EboxResult::NoFrame;
    if (ModbusCrc(f, len - 2) != (f[len - 2] | f[len - 1] << 8)) return EboxResult::BadCrc;
    const uint8_t* body = f + 4;
    const uint8_t* bodyEnd = f + len - 4;
    static constexpr uint8_t kValues[] = {'k', kStx}, kNext[] = {0, kStx};
    const uint8_t* hc = std::search(body, bodyEnd, kValues, kValues + 2);
    if (hc == bodyEnd) return EboxResult::NoValues;
    hc += 2;
    const uint8_t* pair = std::search(hc, bodyEnd, kNext, kNext + 2);
    if (bodyEnd - pair < 5) return EboxResult::NoValues;
    auto text = [](const uint8_t* a, const uint8_t* b) {
        return std::string_view(reinterpret_cast<const char*>(a), static_cast<size_t>(b - a));
    };
    Reading got;
    double v = 0;
    if (TextNumber(text(hc, pair), v)) got.Set(kHC, v);
    static constexpr GasField kOrder[] = {kCO, kCO2, kNO, kO2};
    const uint8_t* at = pair + 5;
    for (GasField g : kOrder) {
        if (at >= bodyEnd) break;
        const uint8_t* stop = std::find(at, bodyEnd, 0);
        if (TextNumber(text(at, stop), v)) got.Set(g, v);
        at = stop + 1;
    }
    if (got.Has == 0) return EboxResult::NoValues;
    r = got;
    return EboxResult::Values;
}

}  // namespace gas83

namespace {

using namespace gas83;

void Send(uint8_t cmd, uint8_t data) {
    uint8_t f[10];
    SendBuffer(Cfg.GASPORT, f, static_cast<uint16_t>(EboxBuild(cmd, &data, 1, f)));
}

bool ReadValues(bool silent) {
    const int port = Cfg.GASPORT;
    const uint16_t waiting = BytesWaiting(port);
    if (waiting > kGasAnswerMax - Gas83.AnswerSize) {
        Gas83.AnswerSize = 0;  // no answer is this long: throw it away with the input
        Drain(port);
        return false;
    }
    if (waiting > 0)
        Gas83.AnswerSize = static_cast<uint16_t>(Gas83.AnswerSize + ReadBlock(port, Gas83.Answer + Gas83.AnswerSize, waiting, 0));
    if (!silent && !EboxComplete(Gas83.Answer, Gas83.AnswerSize)) return false;
    Reading r;
    const EboxResult got = EboxParse(Gas83.Answer, Gas83.AnswerSize, r);
    Gas83.AnswerSize = 0;
    Send('k', 0x02);
    return got == EboxResult::Values && StoreLive(r);
}

void Command(uint8_t data) {
    DiscardQuiet(200);
    Send('Z', data);
    DiscardQuiet(200);
}

// The first request goes out with the start: the analyser speaks only when asked.
bool StartMeasuring() {
    Command(0x04);
    Gas83.AnswerSize = 0;
    Send('k', 0x02);
    return true;
}

bool StopMeasuring() {
    Command(0x03);
    return true;
}

bool Prepare() { return PrepareBaud(9600); }
void Describe(std::string& out) { out = "Siemens EBOX 5-gas infrarød NOx"_w; }
bool Open() { return OpenGasPort('N', 1, "Siemens EBOX port"); }

constexpr GasDriver kEbox{
    .Prepare = Prepare,                // GASBAUD 0 -> 9600
    .Describe = Describe,              // "Siemens EBOX 5-gas infrarød NOx"
    .ReadValues = ReadValues,          // collects an answer, then asks again
    .StopMeasuring = StopMeasuring,    // 'Z' 03 between quiet lines
    .StartMeasuring = StartMeasuring,  // 'Z' 04 between quiet lines, then the first request
    .Release = Nothing,                // no modem lines
    .Open = Open,                      // 8N1
    .ShowStatus = NoStatus,            // no status of its own
};

}  // namespace

const GasDriver& EboxGasDriver() { return kEbox; }
