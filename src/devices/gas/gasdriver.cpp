#include "devices/gas/gasdriver.h"

#include "base/message.h"
#include "base/text.h"
#include "core/settings.h"
#include "devices/gas/bosch_ascii.h"
#include "devices/gas/bosch_ett836.h"
#include "devices/gas/bosch_mux.h"
#include "devices/gas/registry.h"
#include "platform/clock.h"
#include "serial/ports.h"
#include "ui/screen.h"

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

constexpr GasDriver kNullDriver{
    .Prepare = NoPrepare,
    .Describe = NoDescribe,
    .ReadValues = NoRead,
    .StopMeasuring = NoStop,
    .StartMeasuring = NoStart,
    .Release = NoRelease,
    .Open = NoOpen,
    .ShowStatus = NoGasStatus,
};

// A port whose bytes never leave (the device gone) must not hold the end of the program.
constexpr int64_t kCloseSendLimitMs = 2000;

}  // namespace

// The null set from the first moment: a caller before ResetGas finds no empty slots.
GasManager GasMgr = [] {
    GasManager m;
    m.Driver = kNullDriver;
    return m;
}();

void NoGasStatus(TextOut out, bool) { out("NA"); }

const GasDriver& NullGasDriver() { return kNullDriver; }

void ResetGas() {
    GasMgr = GasManager{};
    GasMgr.Driver = kNullDriver;
    ResetBoschAscii();
    ResetBeaMux();
    ResetEtt836();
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

void GasStartup() {
    GasMgr.Type = GasDriverOf(Cfg.GASTYPE).Open != kNullDriver.Open ? Cfg.GASTYPE : 0;
    GasInstall(GasDriverOf(Cfg.GASTYPE));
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

void GasStop() {
    if (Cfg.GASPORT == 0 || !GasMgr.Active) return;
    GasMgr.Driver.StopMeasuring();
    GasMgr.Active = false;
    msg::Tell("Gastester fra "_w);
    GasMgr.LastActivityMs = clk::NowMs();
}

void GasToggle() {
    if (GasMgr.Active) {
        GasStop();
        return;
    }
    GasStart();
    GasStateMessage(msg::Tell, true);
}

void GasClose() {
    GasMgr.Driver.StopMeasuring();
    GasMgr.Driver.Release();
    GasMgr.Active = false;
    if (Cfg.GASPORT == 0) return;
    const int64_t start = clk::NowMs();
    while (!AllSent(Cfg.GASPORT) && clk::NowMs() - start < kCloseSendLimitMs) clk::SleepMs(5);
}

bool GasInstalled() { return GasMgr.Installed; }

void GasDescribeText(std::string& out) { GasMgr.Driver.Describe(out); }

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
    // Showing is no sign of silence: the setup screen shows the status every second, and a
    // silence marked here would have the next poll ask the analyser again and show the status
    // on the message line (or ask for a leak test after Shift+S).
    GasMgr.Driver.ShowStatus(out, interactive);
}
