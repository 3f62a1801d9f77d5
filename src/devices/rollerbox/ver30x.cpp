#include "devices/rollerbox/ver30x.h"

#include "base/message.h"
#include "base/text.h"
#include "core/live.h"
#include "core/settings.h"
#include "core/state.h"
#include "devices/rollerbox/boxlink.h"
#include "platform/clock.h"
#include "serial/ports.h"

Ver30xState V30;

void ResetVer30x() { V30 = Ver30xState{}; }

namespace {

using namespace ver30x;

constexpr int kQuietPolls = 3;
// A box that never falls quiet (frames back to back at a short period) must not hang the
// identification; nor may a port whose bytes never leave.
constexpr int kQuietLimitMs = 2000;
constexpr int kSendLimitMs = 1000;

FrameKind Decode(const uint8_t* f) {
    return DecodeFrame(f, V30.Memory, RollerBox.BoxPeriod, RollerBox.DistanceTotal, Live, RollerBox.Can);
}

constexpr BoxLine kLine{{kFrameSize, kFrameMark, false, 0}, Ver30xBrakeStep, Decode, Ver30xReinstruct};

bool Open() { return OpenBoxPort(19200, 1, "KTR805-2 Trivexport"_w, V30.Session); }

bool ReadSample() { return ReadBoxSample(kLine, V30.Session, V30.Memory, V30.CurrentFrame, V30.LastCommandMs); }

constexpr BoxDriver kDriver{
    .Open = Open,                             // 19200 baud unless TRIVBAUD says otherwise
    .ReadSample = ReadSample,                 // the 70-byte frame with the CAN block
    .QuantisePeriod = Ver30xQuantise,         // 51.2 us units, 500..65535
    .SendSetup = Ver30xSendSetup,             // RTS on, the 13-byte 'P' frame
    .StartSampling = Ver30xStartSampling,     // 02 'A' word 03
    .StopSampling = Ver30xStopSampling,       // word 0, then what was on its way is read away
    .ServiceScreen = Ver30xServiceScreen,     // "[ Kalibrering ]" with the CAN lines, image 3
    .Describe = Ver30xDescribe,               // identification after the command preamble
};

}  // namespace

const BoxDriver& Ver30xDriver() { return kDriver; }

void Ver30xBrakeStep(int64_t& lastCommandMs) {
    SendPendingBrake(lastCommandMs, [](double kmh) { return ConstSpeedWord(kmh); },
                     [](uint8_t mode, uint8_t load, uint8_t acc, uint16_t word) {
                         return BrakeCommand(mode, load, acc, word);
                     });
}

void Ver30xReinstruct() {
    Ver30xSendSetup();
    if (V30.PeriodWord != 0) SendCommand(PeriodCommand(V30.PeriodWord));
}

uint16_t Ver30xQuantise(double& seconds) { return QuantisePeriod(seconds); }

bool Ver30xSendSetup() {
    SetRts(Cfg.TRIVPORT, true);
    SendCommand(SetupCommand());
    V30.Session.SeenOpens = PortOpens(Cfg.TRIVPORT);
    return true;
}

bool Ver30xStartSampling(double seconds) {
    if (Cfg.TRIVPORT == 0) return false;
    const uint16_t n = QuantisePeriod(seconds);
    RollerBox.BoxPeriod = seconds != 0 ? seconds : 1.0;
    V30.PeriodWord = n;
    SendCommand(PeriodCommand(n));
    return true;
}

bool Ver30xStopSampling() {
    V30.PeriodWord = 0;
    SendCommand(PeriodCommand(0));
    std::string rest;
    ReadCount(Cfg.TRIVPORT, 500, 100, rest);  // what the box had already started to send
    return true;
}

void Ver30xDescribe(std::string& out) {
    // A box that streams frames would answer with frame bytes behind its text: the frames stop
    // for the question and go on at the same period after it.
    const uint16_t streaming = V30.PeriodWord;
    if (streaming != 0) Ver30xStopSampling();
    IdentifyBox();  // the first answer may be cut by a frame in flight
    out = IdentityText(IdentifyBox(), 0);
    if (streaming != 0) {
        V30.PeriodWord = streaming;
        SendCommand(PeriodCommand(streaming));
    }
}

void SendBoxCommand(uint8_t command) {
    const int port = Cfg.TRIVPORT;
    const int64_t start = clk::NowMs();
    int quiet = 0;
    // Bytes read here are thrown away and restart the count. Three empty reads in a row, each
    // followed by a 1 ms sleep, count as quiet.
    while (quiet < kQuietPolls && clk::NowMs() - start < kQuietLimitMs) {
        uint8_t b;
        if (ReadByte(port, b)) {
            quiet = 0;
        } else {
            ++quiet;
            clk::SleepMs(1);
        }
    }
    SendText(port, Cfg.BOXPREAMBLE);
    SendByte(port, command);
    for (int i = 0; i < kSendLimitMs && !AllSent(port); ++i) {
    }
}

std::string IdentifyBox() {
    SendBoxCommand(kIdentifyCommand);
    std::string answer;
    ReadCount(Cfg.TRIVPORT, 250, 50, answer);
    return answer;
}
