#include "devices/rollerbox/ktr600.h"

#include "base/text.h"
#include "core/live.h"
#include "core/settings.h"
#include "core/state.h"
#include "devices/rollerbox/boxlink.h"
#include "serial/ports.h"

Ktr600State Dos1, Dos2, Win1;

void ResetKtr600() { Dos1 = Dos2 = Win1 = Ktr600State{}; }

namespace {

using namespace ktr600;

bool OpenDos1() { return OpenBoxPort(9600, 2, "KTR600-1 Trivexport"_w, Dos1.Session); }
bool OpenDos2() { return OpenBoxPort(9600, 1, "KTR600-2 Trivexport"_w, Dos2.Session); }
bool OpenWin1() { return OpenBoxPort(9600, 1, "KTR600-2 Trivexport"_w, Win1.Session); }

void BrakeStep(int64_t& lastCommandMs) { SendPendingBrake(lastCommandMs, ConstSpeedWord, BrakeCommand); }

bool SendSetup() {
    SetRts(Cfg.TRIVPORT, true);
    SendCommand(SetupCommand());
    return true;
}

void SetUpAgain(const Ktr600State& s, bool setup) {
    if (setup) SendSetup();
    if (s.PeriodByte != 0) SendCommand(PeriodCommand(s.PeriodByte));
}
void ReinstructDos1() { SetUpAgain(Dos1, false); }
void ReinstructDos2() { SetUpAgain(Dos2, true); }
void ReinstructWin1() { SetUpAgain(Win1, true); }

ver30x::FrameKind Decode(Ktr600State& s, Counting counting, const uint8_t* frame) {
    return DecodeFrame(frame, counting, s.Memory, RollerBox.BoxPeriod, RollerBox.DistanceTotal, Live);
}
ver30x::FrameKind DecodeDos1(const uint8_t* f) { return Decode(Dos1, Counting::PerPeriod, f); }
ver30x::FrameKind DecodeDos2(const uint8_t* f) { return Decode(Dos2, Counting::PerPeriod, f); }
ver30x::FrameKind DecodeWin1(const uint8_t* f) { return Decode(Win1, Counting::RunningTotals, f); }

// A frame is read only when it is all there; the DOS boxes' 100 ms of idle time-out is for the
// frame that their repeat request brings. DOS 1 has no brake: its request is swallowed.
constexpr BoxLine kDos1Line{{kFrameSize, kFrameMark, true, 100}, nullptr, DecodeDos1, ReinstructDos1};
constexpr BoxLine kDos2Line{{kFrameSize, kFrameMark, true, 100}, BrakeStep, DecodeDos2, ReinstructDos2};
constexpr BoxLine kWin1Line{{kFrameSize, kFrameMark, false, 0}, BrakeStep, DecodeWin1, ReinstructWin1};

bool Read(const BoxLine& line, Ktr600State& s) {
    return ReadBoxSample(line, s.Session, s.Memory, s.CurrentFrame, s.LastCommandMs);
}
bool ReadDos1() { return Read(kDos1Line, Dos1); }
bool ReadDos2() { return Read(kDos2Line, Dos2); }
bool ReadWin1() { return Read(kWin1Line, Win1); }

uint16_t Dos1Quantise(double& seconds) { return QuantiseDos1(seconds); }
uint16_t Dos2Quantise(double& seconds) { return QuantiseDos2(seconds); }

bool NoSetup() { return false; }

bool StartWith(Ktr600State& state, uint8_t (*quantise)(double&), double seconds) {
    if (Cfg.TRIVPORT == 0) return false;
    const uint8_t n = quantise(seconds);
    RollerBox.BoxPeriod = seconds != 0 ? seconds : 1.0;
    state.PeriodByte = n;
    SendCommand(PeriodCommand(n));
    return true;
}
bool Dos1Start(double seconds) { return StartWith(Dos1, QuantiseDos1, seconds); }
bool Dos2Start(double seconds) { return StartWith(Dos2, QuantiseDos2, seconds); }
bool Win1Start(double seconds) { return StartWith(Win1, QuantiseDos2, seconds); }

bool StopWith(Ktr600State& state) {
    state.PeriodByte = 0;
    SendCommand(PeriodCommand(0));
    DiscardUntilQuiet(500);
    return true;
}
bool Dos1Stop() { return StopWith(Dos1); }
bool Dos2Stop() { return StopWith(Dos2); }
bool Win1Stop() { return StopWith(Win1); }

// Frames in flight would run into the answer: they stop for the question and go on after it.
void DescribeWith(Ktr600State& state, std::string& out) {
    const uint8_t streaming = state.PeriodByte;
    if (streaming != 0) StopWith(state);
    out = AskVersion();
    if (streaming != 0) {
        state.PeriodByte = streaming;
        SendCommand(PeriodCommand(streaming));
    }
}
void Dos1Describe(std::string& out) { DescribeWith(Dos1, out); }
void Dos2Describe(std::string& out) { DescribeWith(Dos2, out); }
void Win1Describe(std::string& out) { DescribeWith(Win1, out); }

constexpr BoxDriver kDos1{
    .Open = OpenDos1,                // 9600 baud, 2 stop bits
    .ReadSample = ReadDos1,          // per-period counts, 'R' retry; the brake request swallowed
    .QuantisePeriod = Dos1Quantise,  // (256 - n) x 16.384 ms
    .SendSetup = NoSetup,            // nothing to set up: false
    .StartSampling = Dos1Start,      // 'A' n
    .StopSampling = Dos1Stop,        // 'A' 0, then read until 500 ms of silence
    .ServiceScreen = Dos1ServiceScreen,  // the eight A/D inputs and two frequencies
    .Describe = Dos1Describe,        // 'V', the frames paused for it
};

constexpr BoxDriver kDos2{
    .Open = OpenDos2,                // 9600 baud, 1 stop bit
    .ReadSample = ReadDos2,          // per-period counts, 'R' retry, the brake at each frame
    .QuantisePeriod = Dos2Quantise,  // (1 + (255 - n) div 4) x 65.535 ms
    .SendSetup = SendSetup,          // RTS on, the 11-byte 'P' frame
    .StartSampling = Dos2Start,      // 'A' n
    .StopSampling = Dos2Stop,        // 'A' 0, then read until 500 ms of silence
    .ServiceScreen = Dos2ServiceScreen,  // as DOS 1, and P for the parameter file
    .Describe = Dos2Describe,        // 'V', the frames paused for it
};

constexpr BoxDriver kWin1{
    .Open = OpenWin1,                // 9600 baud, 1 stop bit
    .ReadSample = ReadWin1,          // running totals at 1 MHz, read as the Ver30x frame is
    .QuantisePeriod = Dos2Quantise,  // as DOS 2
    .SendSetup = SendSetup,          // as DOS 2
    .StartSampling = Win1Start,      // as DOS 2
    .StopSampling = Win1Stop,        // as DOS 2
    .ServiceScreen = Win1ServiceScreen,  // the converted inputs, and P for the parameter file
    .Describe = Win1Describe,        // as DOS 2
};

}  // namespace

const BoxDriver& BoxDos1() { return kDos1; }
const BoxDriver& BoxDos2() { return kDos2; }
const BoxDriver& BoxWin1() { return kWin1; }
