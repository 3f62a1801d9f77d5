// OPUS 40 4-gas analyser, 9600 8N1, RTS on while the program runs. It sends data sets of text
// lines by itself, each line ending in LF CR, the set ending in a line "E":
//
//   "OPUS40" 0A 0D  "0.25" 0A 0D  "120" 0A 0D  "14.80" 0A 0D  "0.50" 0A 0D  "1.010" 0A 0D
//   "850" 0A 0D  "E" 0A 0D
//
// a heading, then CO %, HC ppm, CO2 %, O2 %, lambda and one line the program does not use. A
// lambda line above 10 is an air-fuel ratio (14.7 is lambda 1). Of each line only '-', '.' and
// the digits count. A set with fewer lines was cut by a lost byte or a start in mid-set: it is
// refused.
#include <algorithm>
#include <iterator>

#include "core/settings.h"
#include "base/text.h"
#include "devices/gas/gas83.h"
#include "devices/gas/gas83_port.h"
#include "serial/ports.h"

namespace gas83 {

size_t OpusSetEnd(const uint8_t* buf, size_t n) {
    for (size_t i = 0; i + 2 < n; ++i)
        if (buf[i] == 'E' && buf[i + 1] == '\n' && buf[i + 2] == '\r') return i + 3;
    return 0;
}

bool OpusParse(const uint8_t* set, size_t n, Reading& r) {
    // The lines are counted back from the "E" line: noise in front of a set (even with a CR in
    // it) then only lengthens the heading.
    static constexpr GasField kOrder[] = {kCO, kHC, kCO2, kO2, kLambda};
    constexpr int kValueLines = 5, kAfterLambda = 1;
    size_t ends[kValueLines + kAfterLambda + 2];  // where the last lines end, last first
    int found = 0;
    for (size_t i = n; i-- > 0 && found < static_cast<int>(std::size(ends));)
        if (set[i] == '\r') ends[found++] = i;
    // The "E" line, the unused line, five values, and the end of the heading.
    if (found < static_cast<int>(std::size(ends))) return false;
    Reading got;
    for (int k = 0; k < kValueLines; ++k) {
        const size_t from = ends[2 + kValueLines - k] + 1, to = ends[1 + kValueLines - k];
        char text[32];
        size_t len = 0;
        for (size_t i = from; i < to; ++i) {
            const uint8_t c = set[i];
            if (((c >= '0' && c <= '9') || c == '.' || c == '-') && len < sizeof text) text[len++] = static_cast<char>(c);
        }
        double v = 0;
        if (!TextNumber(std::string_view(text, len), v)) return false;
        if (kOrder[k] == kLambda && v > 10) v /= 14.7;
        got.Set(kOrder[k], v);
    }
    r = got;
    return true;
}

}  // namespace gas83

namespace {

using namespace gas83;

// Takes the set at the front of the answer buffer away, keeping what followed it.
void Consume(size_t n) {
    std::copy(Gas83.Answer + n, Gas83.Answer + Gas83.AnswerSize, Gas83.Answer);
    Gas83.AnswerSize = static_cast<uint16_t>(Gas83.AnswerSize - n);
}

bool ReadValues(bool silent) {
    const int port = Cfg.GASPORT;
    const uint16_t room = static_cast<uint16_t>(kGasAnswerMax - Gas83.AnswerSize);
    const uint16_t waiting = std::min<uint16_t>(BytesWaiting(port), room);
    if (waiting > 0)
        Gas83.AnswerSize = static_cast<uint16_t>(Gas83.AnswerSize + ReadBlock(port, Gas83.Answer + Gas83.AnswerSize, waiting, 0));
    const size_t end = OpusSetEnd(Gas83.Answer, Gas83.AnswerSize);
    if (end == 0) {
        // A full buffer without an end marker is no data set; a silent analyser's half set
        // will never be finished.
        if (Gas83.AnswerSize == kGasAnswerMax || silent) {
            Gas83.AnswerSize = 0;
            Drain(port);
        }
        return false;
    }
    Reading r;
    const bool ok = OpusParse(Gas83.Answer, end, r);
    Consume(end);
    return ok && StoreLive(r);
}

bool Prepare() { return PrepareBaud(9600); }
void Describe(std::string& out) { out = "OPUS 40 4-Gasmåler "_w; }
bool Open() {
    if (!OpenGasPort('N', 1, "Opus40 Port")) return false;
    SetRts(Cfg.GASPORT, true);
    return true;
}

constexpr GasDriver kOpus{
    .Prepare = Prepare,          // GASBAUD 0 -> 9600
    .Describe = Describe,        // "OPUS 40 4-Gasmåler "
    .ReadValues = ReadValues,    // collects lines up to the end marker
    .StopMeasuring = Nothing,    // the analyser measures by itself
    .StartMeasuring = Nothing,
    .Release = RtsOff,           // RTS off
    .Open = Open,                // 8N1, RTS on
    .ShowStatus = NoStatus,      // no status of its own
};

}  // namespace

const GasDriver& Opus40GasDriver() { return kOpus; }
