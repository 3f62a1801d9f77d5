#include "devices/gas/bosch_rtm.h"

#include <string>

#include "base/text.h"
#include "core/live.h"
#include "core/settings.h"
#include "devices/gas/bosch_ascii.h"
#include "devices/gas/gasdriver.h"
#include "platform/clock.h"
#include "serial/ports.h"
#include "ui/screen.h"

namespace rtm {

Answer Decode(std::string_view answer, double& reading) {
    if (answer.size() < 5) return Answer::Unusable;
    if (answer[1] == 'D') return Answer::NotReady;
    unsigned v = 0;
    for (size_t i = 1; i < 5; ++i) {
        const char c = answer[i];
        unsigned d = 0;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        v = v * 16 + d;
    }
    reading = v;
    return Answer::Reading;
}

}  // namespace rtm

namespace {

using boschgas::kEtx;

int Port() { return Cfg.GASPORT; }

std::string Ask(std::string_view command, int16_t idleMs) {
    SendText(Port(), boschgas::Wrap(command));
    std::string answer;
    ReadUntilEtx(Port(), idleMs, answer);
    return answer;
}

void Discard() {
    std::string ignored;
    ReadUntilEtx(Port(), 100, ignored);
}

bool Prepare() {
    if (Cfg.GASBAUD == 0) Cfg.GASBAUD = 9600;
    return true;
}

bool Open() {
    if (Port() == 0) return false;
    StartCom(static_cast<uint8_t>(Port()), Cfg.GASBAUD, 'N', 8, 1, false, true, "Bosch RTM port");
    ResetBoschAscii();
    clk::SleepMs(700);
    Drain(Port());
    return true;
}

bool Start() {
    Discard();
    // Continuous output off while the filter and the averaging time are set, then on again.
    for (std::string_view c : {"dPsDauer \"aus\"", "dBl", "dPsFil 400 1 8", "dBsStart \"Trueb\"", "dBl", "dPsAZeit 100"})
        Ask(c, 500);
    Ask("dPsDauer \"ein\"", 2000);
    return true;
}

bool Standby() {
    Discard();
    Ask("dBsStdby", 500);
    return true;
}

bool ReadValues(bool silent) {
    const int port = Port();
    std::string& answer = BoschAscii.Answer;
    const uint16_t n = BytesWaiting(port);
    if (answer.size() + n > boschgas::kAnswerMax) {
        answer.clear();
        Drain(port);
        return false;
    }
    if (n > 0) {
        std::string got;
        ReadCount(port, 0, static_cast<uint8_t>(n), got);
        answer += got;
    }
    if (!silent && (answer.empty() || answer.back() != kEtx)) return false;
    // A reading starts at its STX: bytes before it are the rest of something lost.
    const size_t stx = answer.rfind(boschgas::kStx);
    const std::string_view taken = stx == std::string::npos ? std::string_view{} : std::string_view(answer).substr(stx);
    double reading = 0;
    const rtm::Answer a = rtm::Decode(taken, reading);
    answer.clear();
    if (a == rtm::Answer::Unusable) {
        if (silent) Ask("dBl", 200);  // a silent meter is woken by a status request
        return false;
    }
    if (a == rtm::Answer::NotReady) {
        BigReadout("\x02Opacitetsmåler ikke klar endnu!\x03"_w);
        Ask("dBl", 200);
        return true;
    }
    Live.LiveOpacity = reading;
    return true;
}

void Describe(std::string& out) { out = "Bosch RTM 1x0 opacitetsmåler"_w; }

constexpr GasDriver kDriver{
    .Prepare = Prepare,         // 9600 baud
    .Describe = Describe,
    .ReadValues = ReadValues,   // the meter sends by itself; the reading becomes LiveOpacity
    .StopMeasuring = Standby,
    .StartMeasuring = Start,    // filter, averaging time, continuous output
    .Release = Standby,
    .Open = Open,
    .ShowStatus = NoGasStatus,  // the meter has no status display here
};

}  // namespace

const GasDriver& RtmDriver() { return kDriver; }
