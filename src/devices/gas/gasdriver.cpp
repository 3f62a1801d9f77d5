#include "devices/gas/gasdriver.h"

#include "base/message.h"
#include "core/settings.h"
#include "base/text.h"
#include "platform/clock.h"
#include "ui/screen.h"

GasManager GasMgr;

namespace {

bool NoPrepare() { return false; }
void NoDescribe(std::string& out) { out = "NA"; }
bool NoRead(bool) { return false; }
bool NoStop() { return false; }
bool NoStart() { return false; }
bool NoRelease() { return false; }
bool NoOpen() {
    GasMgr.State = kGasNoType;
    return false;
}
void NoStatus(TextOut out, bool) { out("NA"); }

constexpr GasDriver kNullDriver{NoPrepare, NoDescribe, NoRead, NoStop, NoStart, NoRelease, NoOpen, NoStatus};

}  // namespace

const GasDriver& NullGasDriver() { return kNullDriver; }

void ResetGas() {
    GasMgr = GasManager{};
    GasMgr.Driver = kNullDriver;
}

void GasInstall(const GasDriver& driver) {
    GasMgr.Driver = driver;
    GasMgr.Installed = driver.Open != kNullDriver.Open;
    GasMgr.Driver.Prepare();
    GasMgr.State = kGasNotOpened;
    if (GasMgr.Driver.Open()) {
        GasMgr.State = kGasOpened;
        msg::Tell("GAS COM"_w);
        msg::Tell(Int(Cfg.GASPORT));
        msg::Tell(" Init "_w);
    }
}

bool GasStart() {
    if (Cfg.GASPORT == 0) return false;
    if (!GasMgr.Active) {
        GasMgr.Active = GasMgr.Driver.StartMeasuring();
        msg::Tell("Gastester til "_w);
        GasMgr.LastActivityMs = clk::NowMs();
    }
    return true;
}

bool GasStateMessage(TextOut out, bool forced) {
    if (!forced && GasMgr.State == GasMgr.ShownState) return false;
    if (GasMgr.State == kGasNoType) out("NA");
    else if (GasMgr.State == kGasNotOpened) out("Ingen gastester COM-port "_w);
    GasMgr.ShownState = GasMgr.State;
    return true;
}

void GasShowStatusLine(TextOut out, bool interactive) {
    if (Cfg.GASPORT == 0) {
        out("Ingen GASTester COM port defineret"_w);
        return;
    }
    GasMgr.Driver.ShowStatus(out, interactive);
    GasMgr.LastActivityMs = 0;
}
