#include "devices/diag/diagdriver.h"

#include <vector>

#include "base/message.h"
#include "base/text.h"
#include "core/settings.h"
#include "core/state.h"
#include "devices/diag/eobd.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "serial/ports.h"
#include "ui/listmenu.h"

DiagManager DiagMgr;

namespace {

void NoMenu() {}
void NoInit() {}
void NoName(std::string& out) { out = "NA"; }
bool NoPoll(bool) { return false; }
void NoReset() {}
void NoStart() {}
void NoStop() {}
bool NoOpen() { return false; }
void NoSelect(int) {}

constexpr DiagDriver kNullDriver{
    .Menu = NoMenu,
    .Init = NoInit,
    .Name = NoName,
    .Poll = NoPoll,
    .Reset = NoReset,
    .Start = NoStart,
    .Stop = NoStop,
    .Open = NoOpen,
    .ChannelSelect = NoSelect,
};

constexpr int64_t kAllSentWaitMs = 2000;

void TellOut(std::string_view s) { msg::Tell(s); }

// The status as the port shows it; 3 and 4 are the driver's own. A port that works again after
// an error or after being switched off is connecting until the driver says more.
uint8_t CurrentStatus() {
    const int16_t port = DiagMgr.Port;
    if (port == 0) return kDiagNoPort;
    if (port < 0) return kDiagOff;
    if (PortLastError(port) != 0) return kDiagPortError;
    const uint8_t s = DiagMgr.Status;
    return s == kDiagConnected || s == kDiagConnecting ? s : static_cast<uint8_t>(kDiagConnecting);
}

// After a port change: the driver opens it with its own line settings.
void OpenChosenPort() {
    DiagMgr.RestartCount = 0;
    DiagMgr.LastDataTime = clk::NowMs();
    if (DiagMgr.Driver.Open()) {
        DiagMgr.Status = kDiagConnecting;
        DiagMgr.Driver.Start();
    }
}

}  // namespace

const DiagDriver& NullDiagDriver() { return kNullDriver; }

void ResetDiagnosis() {
    DiagMgr = DiagManager{};
    DiagMgr.Driver = kNullDriver;
    ResetEobd();
}

void InstallDiagnosis(const DiagDriver& driver, bool eobd) {
    DiagMgr.Driver = driver;
    DiagMgr.Eobd = eobd;
    DiagMgr.Port = Cfg.DIAGNOSEPORT;
    DiagMgr.Driver.Init();
    if (DiagMgr.Driver.Open()) {
        DiagMgr.Status = kDiagConnecting;
        DiagMgr.Driver.Start();
    }
    // The silence clock starts here even when Open answered false.
    DiagMgr.LastDataTime = clk::NowMs();
}

void ShowDiagnosisStatus(DiagTextOut out, bool always) {
    const uint8_t status = CurrentStatus();
    DiagMgr.Status = status;
    if (status == DiagMgr.ShownStatus && !always) return;
    const std::string port = std::to_string(DiagPortNumber());
    switch (status) {
        case kDiagNoPort:
            out("Diagnose COM");
            out(" ikke sat op ");
            break;
        case kDiagPortError: {
            std::string e;
            PortErrorText(DiagMgr.Port, e);
            out("Diagnose COM" + port);
            out(" fejl:");
            out(e + " ");
            break;
        }
        case kDiagConnecting: out("Diagnose forbinder til bil.... "); break;
        case kDiagConnected: out("Diagnose forbundet "); break;
        case kDiagOff: out("Diagnose COM" + port + " midlertidig slukket "); break;
        default: out("Ukendt diagnosestatus "); break;
    }
    DiagMgr.ShownStatus = status;
}

bool DiagnosisPollStep() {
    ShowDiagnosisStatus(TellOut, false);
    if (DiagMgr.Port <= 0) {
        DiagMgr.RestartCount = 0;
        // What a switched-off tester still sends is read away: it would wait in the port for
        // nobody, and be taken for the first answer once the operator switches the port on.
        if (DiagMgr.Port < 0) Drain(-DiagMgr.Port);
        return false;
    }
    if (DiagMgr.Status == kDiagConnected) DiagMgr.RestartCount = 0;
    if (DiagMgr.Driver.Poll(false)) {
        DiagMgr.LastDataTime = clk::NowMs();
        // Only restarts without data in between switch the port off: the serial tester never
        // reports connected, and would otherwise be switched off at its fourth silence ever,
        // however long it had answered in between.
        DiagMgr.RestartCount = 0;
        return true;
    }
    const int64_t now = clk::NowMs();
    if (now - DiagMgr.LastDataTime <= DiagMgr.SilenceTimeoutMs) return false;
    DiagMgr.Driver.Poll(true);
    DiagMgr.LastDataTime = now;
    // The fourth restart without data switches the port off until the operator asks for it.
    if (DiagMgr.RestartCount == 3) DiagMgr.Port = static_cast<int16_t>(-DiagMgr.Port);
    else ++DiagMgr.RestartCount;
    return false;
}

void ChooseDiagnosisPort() {
    std::vector<std::string> items;
    std::vector<int> numbers;
    int selection = 1;
    for (int n : SerialPortNumbers()) {
        if (numbers.size() >= 255) break;
        if (n == Cfg.TRIVPORT || n == Cfg.GASPORT) continue;
        numbers.push_back(n);
        items.push_back("COM" + std::to_string(n));
        if (n == DiagPortNumber()) selection = static_cast<int>(numbers.size());
    }
    ListMenu(gfx::MaxX() / 3, 50, true, selection, false, false, items, "Diagnose comporte");
    if (selection < 1 || selection > static_cast<int>(numbers.size())) return;
    if (DiagPortNumber() != 0) StopCom(DiagPortNumber());
    const int chosen = numbers[static_cast<size_t>(selection) - 1];
    DiagMgr.Port = static_cast<int16_t>(chosen);
    Cfg.DIAGNOSEPORT = static_cast<uint8_t>(chosen);
    OpenChosenPort();
}

void ReactivateDiagnosisPort(bool chooseWhenNone) {
    if (DiagMgr.Port < 0) {
        DiagMgr.Port = static_cast<int16_t>(-DiagMgr.Port);
        DiagMgr.RestartCount = 0;
        DiagMgr.LastDataTime = clk::NowMs();
    }
    if (DiagMgr.Port == 0 && chooseWhenNone) ChooseDiagnosisPort();
}

void DiagnosisMenu() {
    ReactivateDiagnosisPort(false);
    DiagMgr.Driver.Menu();
}

void DiagnosisChannelSelect(int slot) {
    if (DiagMgr.Status == kDiagConnected) DiagMgr.Driver.ChannelSelect(slot);
    else ShowDiagnosisStatus(TellOut, true);  // why no list comes: the car's PIDs are not known yet
}

void DescribeDiagnosis(std::string& out) {
    if (DiagMgr.Port != 0) DiagMgr.Driver.Name(out);
    else out = " Ingen diagnose comport defineret";
}

void StopDiagnosis() {
    DiagMgr.Driver.Reset();
    DiagMgr.Driver.Stop();
    const int port = DiagPortNumber();
    if (port == 0) return;
    const int64_t until = clk::NowMs() + kAllSentWaitMs;  // a dead line does not hold the end up
    while (PortIsOpen(port) && !AllSent(port) && clk::NowMs() < until) clk::SleepMs(5);
    StopCom(port);
}
