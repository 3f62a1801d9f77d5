#include "devices/gas/bosch_ett836.h"

#include <charconv>
#include <string>

#include "base/text.h"
#include "core/live.h"
#include "core/settings.h"
#include "devices/gas/gasdriver.h"
#include "platform/clock.h"
#include "serial/ports.h"

Ett836State Ett836;

void ResetEtt836() { Ett836 = Ett836State{}; }

namespace ett836 {

const CycleEntry kCycle[kEntries] = {
    {0x01, {true, true}, 0xC1, &LiveValues::LiveCO},
    {0x02, {true, true}, 0xC2, &LiveValues::LiveCO2},
    {0x08, {true, true}, 0xC8, &LiveValues::LiveHC},
    {0x20, {true, true}, 0xE0, &LiveValues::LiveO2},
    {0x88, {true, false}, 0xC8, nullptr},
    {0x90, {true, false}, 0xD0, &LiveValues::LiveGasTemp},
    {0x84, {true, true}, 0xC4, &LiveValues::LiveLambda},
    {0x10, {false, true}, 0xD0, &LiveValues::LiveNO},
};

int NextEntry(int entry, Variant v) {
    for (int i = 1; i <= kEntries; ++i) {
        const int e = (entry + i) % kEntries;
        if (kCycle[e].Enabled[v]) return e;
    }
    return 0;
}

bool DecodeAnswer(const uint8_t* a, size_t size, int lastEntry, LiveValues& live) {
    if (size < kAnswerSize || a[7] != kAnswerEnd) return false;
    const uint8_t key = a[1];
    const CycleEntry* row = nullptr;
    if (lastEntry >= 0 && lastEntry < kEntries && kCycle[lastEntry].Key == key) {
        row = &kCycle[lastEntry];  // C8 and D0 belong to the request just sent
    } else {
        for (const CycleEntry& e : kCycle) {
            if (e.Key != key) continue;
            if (row) return false;  // a shared key out of step with the requests: whose is it?
            row = &e;
        }
    }
    if (!row) return false;
    char text[5];
    size_t n = 0;
    for (int i = 2; i < 7; ++i)
        if (a[i] != ' ') text[n++] = static_cast<char>(a[i]);
    double v = 0;
    auto [end, ec] = std::from_chars(text, text + n, v);
    if (ec != std::errc{} || end != text + n) return false;
    if (row->Value) live.*(row->Value) = v;
    return true;
}

}  // namespace ett836

namespace {

using namespace ett836;

constexpr int kQuietMs = 100;

int Port() { return Cfg.GASPORT; }

void SendRequest(uint8_t code) {
    const uint8_t r[2] = {kRequestMark, code};
    SendBuffer(Port(), r, 2);
}

// Reads until the analyser has been quiet for 100 ms, bounded so that a chattering line cannot
// hold the program.
void DiscardUntilQuiet() {
    uint8_t sink[64];
    const int64_t start = clk::NowMs();
    while (ReadBlock(Port(), sink, sizeof sink, kQuietMs) > 0 && clk::NowMs() - start < 2000) {}
}

bool Prepare() {
    if (Cfg.GASBAUD == 0) Cfg.GASBAUD = 2400;
    return true;
}

bool OpenNamed(std::string_view name) {
    if (Port() == 0) return false;
    StartCom(static_cast<uint8_t>(Port()), Cfg.GASBAUD, 'N', 8, 2, false, true, std::string(name));
    SetRts(Port(), true);
    DiscardUntilQuiet();
    ResetEtt836();
    return true;
}
bool Open4() { return OpenNamed("Bosch GAS port"); }
bool Open5() { return OpenNamed("Bosch GAS Port"); }

bool Mode(uint8_t code) {
    clk::SleepMs(kQuietMs);
    SendRequest(code);
    DiscardUntilQuiet();
    return true;
}
// The cycle's request goes out with the start: without it the first value would wait for the
// manager's silence time-out.
bool Start() {
    Mode(kStartCode);
    SendRequest(kCycle[Ett836.Entry].Code);
    return true;
}
bool Stop() { return Mode(kStopCode); }
bool Release() { return true; }

bool Read(Variant v, bool silent) {
    const int port = Port();
    if (!silent && BytesWaiting(port) < kAnswerSize) return false;
    uint8_t a[kAnswerSize] = {};
    const int16_t got = ReadBlock(port, a, kAnswerSize, 0);
    Drain(port);  // whatever follows is out of step with the requests
    const bool stored = got == static_cast<int16_t>(kAnswerSize) && DecodeAnswer(a, kAnswerSize, Ett836.Entry, Live);
    Ett836.Entry = NextEntry(Ett836.Entry, v);
    SendRequest(kCycle[Ett836.Entry].Code);
    return stored;
}
bool Read4(bool silent) { return Read(kFourGas, silent); }
bool Read5(bool silent) { return Read(kFiveGasNox, silent); }

void Describe4(std::string& out) { out = "Bosch ETT 8.36 4-Gasmåler (ETT 8.21 .. 8.38) "_w; }
void Describe5(std::string& out) { out = "Bosch ETT 8.36 5-Gasmåler NOx teknologisk "_w; }

constexpr GasDriver kFourGasDriver{
    .Prepare = Prepare,        // 2400 baud
    .Describe = Describe4,
    .ReadValues = Read4,       // one answer, then the next request of the cycle
    .StopMeasuring = Stop,
    .StartMeasuring = Start,
    .Release = Release,        // nothing to release
    .Open = Open4,             // two stop bits, RTS on
    .ShowStatus = NoGasStatus, // the binary protocol has no status request
};
constexpr GasDriver kFiveGasDriver{
    .Prepare = Prepare,
    .Describe = Describe5,
    .ReadValues = Read5,       // NO in place of the oil temperature
    .StopMeasuring = Stop,
    .StartMeasuring = Start,
    .Release = Release,
    .Open = Open5,
    .ShowStatus = NoGasStatus,
};

}  // namespace

const GasDriver& Ett836Driver() { return kFourGasDriver; }
const GasDriver& Ett836NoxDriver() { return kFiveGasDriver; }
