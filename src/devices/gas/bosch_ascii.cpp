// The four Bosch analysers of the ASCII STX/ETX protocol over the port table (the frames are in
// bosch_ascii.h). The program asks for the measured values with "oMlGas" once per parsed answer
// and not more often than every 200 ms; a silent analyser is asked again every 6 s, when the
// manager also has its status shown.
#include <string>

#include "base/message.h"
#include "base/text.h"
#include "core/live.h"
#include "core/runinfo.h"
#include "core/settings.h"
#include "devices/gas/bosch_ascii.h"
#include "devices/gas/gasdriver.h"
#include "platform/clock.h"
#include "serial/ports.h"
#include "ui/screen.h"

BoschAsciiState BoschAscii;

void ResetBoschAscii() { BoschAscii = BoschAsciiState{}; }

namespace {

using namespace boschgas;

constexpr int kRequestMs = 200;
constexpr int16_t kCommandMs = 500;
constexpr int16_t kStatusMs = 100;
constexpr uint16_t kCheckIdleMs = 20;
constexpr int kSettleMs = 700;
constexpr int kBeaQuietMs = 1400;

int Port() { return Cfg.GASPORT; }

void Send(std::string_view command) { SendText(Port(), Wrap(command)); }

bool IsValuesAnswer(std::string_view text) { return text.find("OMlGa") != std::string_view::npos; }

void Discard(int16_t idleMs) {
    std::string ignored;
    ReadUntilEtx(Port(), idleMs, ignored);
}

// A command whose answer is read and discarded; the modes first drop a pending answer.
void Command(std::string_view command, bool dropPending = true) {
    if (dropPending) Discard(kStatusMs);
    Send(command);
    Discard(kCommandMs);
}

std::string Ask(std::string_view command, int16_t idleMs) {
    Send(command);
    std::string answer;
    ReadUntilEtx(Port(), idleMs, answer);
    return answer;
}

bool Prepare() {
    if (Cfg.GASBAUD == 0) Cfg.GASBAUD = 9600;
    return true;
}

void StartPort(std::string_view name) {
    StartCom(static_cast<uint8_t>(Port()), Cfg.GASBAUD, 'N', 8, 1, false, true, std::string(name));
    ResetBoschAscii();
    Drain(Port());
}

// Remote control and the air pressure for the atmospheric correction.
bool OpenEtt(std::string_view name, bool showPressure) {
    if (Port() == 0) return false;
    StartPort(name);
    clk::SleepMs(kSettleMs);
    Send("oPsRem \"on\"");
    Discard(kCommandMs);
    double mbar = 0;
    const std::string shown = PressureAnswer(Ask("oMlBar", kCommandMs), mbar);
    CurrentRunInfo.AirPressure = mbar;
    if (showPressure) msg::Tell(" " + shown + " ");
    return true;
}

bool Open855() { return OpenEtt("Bosch855 Port", true); }
bool Open870() { return OpenEtt("Bosch870 Gasport", false); }
bool Open871() { return OpenEtt("Bosch871 GasPort", false); }

bool Open250() {
    if (Port() == 0) return false;
    StartPort("Bosch250 Port");
    SendText(Port(), "T503\r\n");
    // Whatever the analyser says after its mode switch, up to 1.4 s of quiet.
    std::string ignored;
    for (ReadUntilEtx(Port(), kBeaQuietMs, ignored); !ignored.empty(); ReadUntilEtx(Port(), kBeaQuietMs, ignored)) {}
    SendText(Port(), WrapChecked("OPsRem \"on\""));
    Discard(kCommandMs);
    return true;
}

// The first values request goes with the start: the exchange runs on the answers, and without
// one to answer it would wait for the manager's silence time-out.
bool Start() {
    Command("oBsStart");
    BoschAscii.Answer.clear();
    Send("oMlGas");
    return true;
}
bool Standby() {
    Command("oBsStdby");
    return true;
}
bool End() {
    Command("oBsEnd");
    return true;
}
bool RemoteOff() {
    Command("oPsRem \"off\"");
    return true;
}
bool StandbyRemoteOff() {
    Standby();
    return RemoteOff();
}

bool ReadValues(bool silent) {
    if (BoschAscii.StatusBusy) return false;
    const int port = Port();
    const uint16_t n = BytesWaiting(port);
    std::string& answer = BoschAscii.Answer;
    if (answer.size() + n > kAnswerMax) {
        // Out of step (garbage, or answers piling up): start again from clean input, and ask
        // again, since the answer that was due went with it.
        answer.clear();
        Drain(port);
        Send("oMlGas");
        return false;
    }
    if (n > 0) {
        std::string got;
        ReadCount(port, 0, static_cast<uint8_t>(n), got);
        answer += got;
    }
    const bool complete = AnswerComplete(answer);
    if (!silent && !(complete && RequestDue(BoschAscii.Pacer, kRequestMs, clk::NowMs()))) return false;
    // After a silence only a whole answer counts: a piece of one would store cut numbers.
    const bool stored = complete && ParseGasAnswer(answer, Live);
    answer.clear();
    Send("oMlGas");
    return stored;
}

void ShowStatus(TextOut out, bool interactive) {
    if (BoschAscii.StatusBusy) return;
    BoschAscii.StatusBusy = true;
    // The status questions read the line, so the values answer the exchange waits for may go
    // with them (or its rest, when its start is held): then the values are asked for again, or
    // the exchange would wait for the 6 s silence. One held whole, or not yet come, stays the
    // one the exchange waits for.
    const bool answerHeld = AnswerComplete(BoschAscii.Answer);
    std::string pending;
    if (interactive) ReadUntilEtx(Port(), kStatusMs, pending);
    const std::string statusAnswer = Ask("oBl", kStatusMs);
    const std::string errorAnswer = Ask("oE", kStatusMs);
    // The last answer's check characters, which would otherwise follow a held values answer
    // into the buffer and keep it from ever looking complete.
    std::string check;
    ReadCount(Port(), kCheckIdleMs, 4, check);
    const std::string status = AnswerPayload(statusAnswer, "Kabel forbundet ? "_w);
    const std::string errors = AnswerPayload(errorAnswer, "Kabel forbundet ? "_w);
    out(errors + " " + status + " ");
    const bool valuesTaken = !answerHeld && (!BoschAscii.Answer.empty() || IsValuesAnswer(pending) ||
                                             IsValuesAnswer(statusAnswer) || IsValuesAnswer(errorAnswer));
    if (!interactive && LeakTestRequested(errors, status) && AskYesNo("Tætn slange og bekræft "_w)) {
        out("Done");
        Send("oBsLktst");  // the analyser is busy with its test: the silence asks again after it
    } else if (valuesTaken) {
        BoschAscii.Answer.clear();
        Send("oMlGas");
    }
    BoschAscii.StatusBusy = false;
}

void Describe855(std::string& out) { out = "Bosch ETT 8.55 4-Gasmåler ASCII STX/ETX "_w; }
void Describe870(std::string& out) { out = "Bosch ETT 8.70 4-Gasmåler "_w; }
void Describe871(std::string& out) { out = "Bosch ETT 8.71 5-Gasmåler "_w; }
void Describe250(std::string& out) { out = "Bosch BEA 250 4/5-Gasmåler (ETT8.70)"_w; }

constexpr GasDriver kEtt855{
    .Prepare = Prepare,          // 9600 baud
    .Describe = Describe855,
    .ReadValues = ReadValues,    // shared by the four
    .StopMeasuring = Standby,
    .StartMeasuring = Start,
    .Release = RemoteOff,
    .Open = Open855,             // also shows the air-pressure answer
    .ShowStatus = ShowStatus,    // shared, with the leak test
};
constexpr GasDriver kEtt870{
    .Prepare = Prepare,
    .Describe = Describe870,
    .ReadValues = ReadValues,
    .StopMeasuring = Standby,
    .StartMeasuring = Start,
    .Release = RemoteOff,
    .Open = Open870,
    .ShowStatus = ShowStatus,
};
constexpr GasDriver kEtt871{
    .Prepare = Prepare,
    .Describe = Describe871,
    .ReadValues = ReadValues,
    .StopMeasuring = Standby,
    .StartMeasuring = Start,
    .Release = StandbyRemoteOff,  // the 5-gas bench is put to stand-by before remote off
    .Open = Open871,
    .ShowStatus = ShowStatus,
};
constexpr GasDriver kBea250{
    .Prepare = Prepare,
    .Describe = Describe250,
    .ReadValues = ReadValues,
    .StopMeasuring = End,         // the BEA 250 stops with "oBsEnd"
    .StartMeasuring = Start,
    .Release = StandbyRemoteOff,
    .Open = Open250,              // mode switch, then remote on with check characters
    .ShowStatus = ShowStatus,
};

}  // namespace

const GasDriver& Ett855Driver() { return kEtt855; }
const GasDriver& Ett870Driver() { return kEtt870; }
const GasDriver& Ett871Driver() { return kEtt871; }
const GasDriver& Bea250Driver() { return kBea250; }
