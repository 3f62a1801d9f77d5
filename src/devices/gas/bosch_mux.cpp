// The BEA Mobil over the port table (frames in bosch_mux.h). The gas bench is asked for its
// values every 400 ms; its status and leak test go as with the other Bosch ASCII analysers.
#include <string>

#include "base/text.h"
#include "core/live.h"
#include "core/settings.h"
#include "devices/gas/bosch_ascii.h"
#include "devices/gas/bosch_mux.h"
#include "devices/gas/gasdriver.h"
#include "platform/clock.h"
#include "serial/ports.h"
#include "ui/screen.h"

BeaMuxState BeaMux;

void ResetBeaMux() { BeaMux = BeaMuxState{}; }

namespace {

using namespace beamux;

constexpr int kWaitMs = 500;
constexpr int kWaitStepMs = 5;

int Port() { return Cfg.GASPORT; }

void Send(std::string_view command) { SendText(Port(), Encode(kGasChannel, command)); }

// What has arrived, into the answer; a buffer that would overflow is thrown away with the input.
void ReceiveWaiting() {
    const int port = Port();
    uint8_t buf[256];
    for (int16_t n; (n = ReadBlock(port, buf, sizeof buf, 0)) > 0;) {
        if (!Receive(BeaMux.Rx, buf, static_cast<size_t>(n), BoschAscii.Answer)) {
            Drain(port);
            return;
        }
    }
}

std::string WaitAnswer() {
    BoschAscii.Answer.clear();
    const int64_t start = clk::NowMs();
    for (;;) {
        ReceiveWaiting();
        if (Complete(BeaMux.Rx, BoschAscii.Answer)) break;
        if (clk::NowMs() - start >= kWaitMs) {
            BoschAscii.Answer.clear();
            break;
        }
        clk::SleepMs(kWaitStepMs);
    }
    std::string answer = BoschAscii.Answer;
    BoschAscii.Answer.clear();
    return answer;
}

void Command(std::string_view command) {
    Send(command);
    WaitAnswer();
}

bool Prepare() {
    if (Cfg.GASBAUD == 0) Cfg.GASBAUD = 57600;
    return true;
}

bool Open() {
    if (Port() == 0) return false;
    StartCom(static_cast<uint8_t>(Port()), Cfg.GASBAUD, 'N', 8, 1, false, true, "BEA Mobil port");
    ResetBoschAscii();
    ResetBeaMux();
    Drain(Port());
    Command("OPsRem \"on\"");
    return true;
}

bool Start() {
    WaitAnswer();
    Command("OBsDiag");
    return true;
}
bool Stop() {
    WaitAnswer();
    Command("OBl");
    Command("OBsEnd");
    return true;
}
bool Release() {
    WaitAnswer();
    Command("OBl");
    Command("OBsStdby");
    Command("OPsRem \"off\"");
    return true;
}

bool ReadValues(bool silent) {
    if (BoschAscii.StatusBusy) return false;
    ReceiveWaiting();
    if (!boschgas::RequestDue(BoschAscii.Pacer, kRequestMs, clk::NowMs()) && !silent) return false;
    const bool stored = Complete(BeaMux.Rx, BoschAscii.Answer) && boschgas::ParseGasAnswer(BoschAscii.Answer, Live);
    BoschAscii.Answer.clear();
    Send("OMlGas");
    return stored;
}

void ShowStatus(TextOut out, bool interactive) {
    if (BoschAscii.StatusBusy) return;
    BoschAscii.StatusBusy = true;
    if (interactive) WaitAnswer();
    Send("OBl");
    const std::string status = boschgas::AnswerPayload(WaitAnswer(), "No Data RX ");
    Send("OE");
    const std::string errors = boschgas::AnswerPayload(WaitAnswer(), "No Data RX ");
    out(errors);
    out(status);
    if (!interactive && LeakTestRequested(errors, status) && AskYesNo("Tætn BEA460 slange og bekræft "_w)) {
        out("Done");
        Send("OBsLktst");
    }
    BoschAscii.StatusBusy = false;
}

void Describe(std::string& out) { out = "Bosch BEA Mobil 4/5-Gasmåler (MUX)"_w; }

constexpr GasDriver kDriver{
    .Prepare = Prepare,            // 57600 baud
    .Describe = Describe,
    .ReadValues = ReadValues,      // every 400 ms: parse what came, ask again
    .StopMeasuring = Stop,
    .StartMeasuring = Start,       // "OBsDiag": continuous measuring
    .Release = Release,            // stand-by and remote off
    .Open = Open,                  // remote on, answer awaited
    .ShowStatus = ShowStatus,      // "OBl" and "OE", with the leak test
};

}  // namespace

const GasDriver& BeaMobilDriver() { return kDriver; }
