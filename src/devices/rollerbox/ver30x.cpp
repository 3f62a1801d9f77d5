#include "devices/rollerbox/ver30x.h"

#include <cstring>

#include "base/message.h"
#include "core/settings.h"
#include "core/state.h"
#include "base/text.h"
#include "core/live.h"
#include "platform/clock.h"
#include "serial/ports.h"
#include "ui/screen.h"

Ver30xState V30;

void ResetVer30x() { V30 = Ver30xState{}; }

namespace {

using namespace ver30x;

constexpr int kIdleResendMs = 5000;
constexpr int kQuietPolls = 3;
// A box that never falls quiet (frames back to back at a short period) must not hang the
// identification; nor may a port whose bytes never leave.
constexpr int kQuietLimitMs = 2000;
constexpr int kSendLimitMs = 1000;

void Send(const Command& c) { SendBuffer(Cfg.TRIVPORT, c.bytes, c.size); }

bool Open() {
    if (Cfg.TRIVPORT != 0) {
        if (Cfg.TRIVBAUD == 0) Cfg.TRIVBAUD = 19200;
        StartCom(Cfg.TRIVPORT, Cfg.TRIVBAUD, 'N', 8, 1, false, true, std::string("KTR805-2 Trivexport"_w));
    }
    Drain(Cfg.TRIVPORT);
    V30.SeenOpens = PortOpens(Cfg.TRIVPORT);
    return true;
}

// What the controller must be told again after it was gone (port reopened) or started anew
// (its counters went back): it has forgotten the setup and the sampling, and sends no frame.
void Reinstruct() {
    V30.SeenOpens = PortOpens(Cfg.TRIVPORT);
    V30.Memory.HavePrevious = false;
    SetRts(Cfg.TRIVPORT, true);
    Send(SetupCommand());
    if (V30.PeriodWord != 0) Send(PeriodCommand(V30.PeriodWord));
    View.BrakeChanged = true;  // and the brake as it stands
}

bool ReadSample() {
    const int port = Cfg.TRIVPORT;
    if (!PortIsOpen(port)) {
        View.BrakeChanged = false;
        return false;
    }
    if (PortOpens(port) != V30.SeenOpens) Reinstruct();
    if (BytesWaiting(port) < kFrameSize) {
        if (clk::NowMs() > V30.LastCommandMs + kIdleResendMs) Ver30xBrakeStep();
        return false;
    }
    const int16_t got = ReadBlock(port, V30.CurrentFrame, kFrameSize, 0);
    if (got < kFrameSize) {
        msg::Tell(std::string("Trivex Timeout:"_w) + std::to_string(got) + " ");
        return false;
    }
    const FrameCheck check = CheckFrame(V30.CurrentFrame);
    if (check != FrameCheck::Ok) {
        if (check == FrameCheck::BadCheck) ++V30.BadFrames;
        msg::Tell(check == FrameCheck::BadMark ? "Trivex Format error "_w : "checksumfejl "_w);
        Drain(port);
        return false;
    }
    Ver30xBrakeStep();
    // After a silence of more than a few periods the previous frame is no base for differences.
    const int64_t now = clk::NowMs();
    if (static_cast<double>(now - V30.LastFrameMs) > 2500.0 * RollerBox.BoxPeriod) V30.Memory.HavePrevious = false;
    V30.LastFrameMs = now;
    switch (DecodeFrame(V30.CurrentFrame, V30.Memory, RollerBox.BoxPeriod, RollerBox.DistanceTotal, Live, RollerBox.Can)) {
        case FrameKind::Measured: return true;
        case FrameKind::First: return false;
        case FrameKind::Restarted: Reinstruct(); return false;
        case FrameKind::Impossible:
            // The one-byte check lets one random block in 256 through: such a frame is refused
            // like one that fails the check.
            ++V30.BadFrames;
            msg::Tell("checksumfejl "_w);
            return false;
    }
    return false;
}

uint16_t Quantise(double& seconds) { return QuantisePeriod(seconds); }

bool SendSetup() {
    SetRts(Cfg.TRIVPORT, true);
    Send(SetupCommand());
    V30.SeenOpens = PortOpens(Cfg.TRIVPORT);
    return true;
}

bool StartSampling(double seconds) {
    if (Cfg.TRIVPORT == 0) return false;
    const uint16_t n = QuantisePeriod(seconds);
    RollerBox.BoxPeriod = seconds != 0 ? seconds : 1.0;
    V30.PeriodWord = n;
    Send(PeriodCommand(n));
    return true;
}

bool StopSampling() {
    V30.PeriodWord = 0;
    Send(PeriodCommand(0));
    std::string rest;
    ReadCount(Cfg.TRIVPORT, 500, 100, rest);  // what the box had already started to send
    return true;
}

void Describe(std::string& out) {
    // A box that streams frames would answer with frame bytes behind its text: the frames stop
    // for the question and go on at the same period after it.
    const uint16_t streaming = V30.PeriodWord;
    if (streaming != 0) StopSampling();
    IdentifyBox();  // the first answer may be cut by a frame in flight
    out = IdentifyBox();
    if (out.empty()) out = std::string("Ingen styreenhed fundet"_w);
    if (streaming != 0) {
        V30.PeriodWord = streaming;
        Send(PeriodCommand(streaming));
    }
}

constexpr BoxDriver kDriver{Open, ReadSample, Quantise, SendSetup, StartSampling, StopSampling,
                            Ver30xServiceScreen, Describe};

}  // namespace

const BoxDriver& Ver30xDriver() { return kDriver; }

void Ver30xBrakeStep() {
    V30.LastCommandMs = clk::NowMs();
    if (!View.BrakeChanged) return;
    View.BrakeChanged = false;
    if (View.BrakeMode == 2) RollerBox.BrakeWord = ConstSpeedWord(View.ConstSpeed);
    Send(BrakeCommand(View.BrakeMode, View.BrakeLoad, View.AccFactor, RollerBox.BrakeWord));
}

void SendBoxCommand(uint8_t command) {
    const int port = Cfg.TRIVPORT;
    const int64_t start = clk::NowMs();
    int quiet = 0;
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
