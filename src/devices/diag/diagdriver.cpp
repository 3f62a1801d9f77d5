#include "devices/diag/diagdriver.h"

#include "core/settings.h"
#include "platform/clock.h"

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

constexpr DiagDriver kNullDriver{NoMenu, NoInit, NoName, NoPoll, NoReset, NoStart, NoStop, NoOpen, NoSelect};

}  // namespace

const DiagDriver& NullDiagDriver() { return kNullDriver; }

void ResetDiagnosis() {
    DiagMgr = DiagManager{};
    DiagMgr.Driver = kNullDriver;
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
    DiagMgr.LastDataTime = clk::NowMs();
}
