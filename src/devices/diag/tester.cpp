#include "devices/diag/tester.h"

#include <cstring>

#include "core/live.h"
#include "core/settings.h"
#include "devices/diag/diagdriver.h"
#include "serial/ports.h"

namespace tester {

void BuildRequest(uint8_t out[kRequestSize]) {
    std::memcpy(out, kCardPreamble, 4);
    out[4] = 0x17;
    out[5] = 0x08;
    std::memset(out + 6, 0, 4);
}

Reading DecodeAnswer(const uint8_t a[kAnswerSize]) {
    Reading r;
    const uint32_t count = static_cast<uint32_t>(a[54] << 8 | a[55]);
    r.Rpm = static_cast<uint16_t>((count * 61656u + 32768u) / 65536u);
    r.Speed = static_cast<uint16_t>(a[62] << 8 | a[63]);
    return r;
}

}  // namespace tester

namespace {

using namespace tester;

void Nothing() {}
void Name(std::string& out) { out = "KTR804 & KTR805 seriel port Diagnose"; }
void NoSelect(int) {}

void SendRequest(int port) {
    uint8_t req[kRequestSize];
    BuildRequest(req);
    Drain(port);
    SendBuffer(port, req, kRequestSize);
}

bool Open() {
    if (Cfg.DIAGNOSEPORT == 0) return false;
    if (Cfg.DIAGNOSEBAUD == 0) Cfg.DIAGNOSEBAUD = kDefaultBaud;
    StartCom(Cfg.DIAGNOSEPORT, Cfg.DIAGNOSEBAUD, 'N', 8, 1, false, false, "KTR803-807 diagnose");
    return true;
}

bool Poll(bool restart) {
    const int port = DiagPortNumber();
    if (restart) SendRequest(port);
    // The answer comes in pieces over some 60 ms: the idle wait sleeps until the rest is there.
    const uint16_t waiting = BytesWaiting(port);
    WakeAfter(port, waiting < kAnswerSize ? kAnswerSize - waiting : kAnswerSize);
    if (waiting < kAnswerSize) return false;
    uint8_t answer[kAnswerSize] = {};
    if (ReadBlock(port, answer, kAnswerSize, 0) < static_cast<int16_t>(kAnswerSize)) return false;
    const Reading r = DecodeAnswer(answer);
    Live.DiagSpeed = r.Speed;
    Live.DiagRpm = r.Rpm;
    SendRequest(port);
    return true;
}

constexpr DiagDriver kTester{
    .Menu = Nothing,
    .Init = Nothing,
    .Name = Name,
    .Poll = Poll,
    .Reset = Nothing,
    .Start = Nothing,
    .Stop = Nothing,
    .Open = Open,
    .ChannelSelect = NoSelect,
};

}  // namespace

const DiagDriver* TesterDriver() { return &kTester; }
