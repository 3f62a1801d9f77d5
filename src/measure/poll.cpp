// The method steps: one per device, called on every pass of the device polling. A poll that
// brings new data and whose method is active takes one sample.
#include <algorithm>

#include "base/message.h"
#include "core/settings.h"
#include "devices/diag/diagdriver.h"
#include "devices/gas/gasdriver.h"
#include "devices/rollerbox/boxdriver.h"
#include "core/live.h"
#include "measure/run.h"
#include "platform/clock.h"
#include "base/text.h"
#include "ui/screen.h"

namespace {

// The averaging time for the next box sample. Short averaging at high force gives more samples
// where the power rises fastest; the hold keeps the accelerating timing until the gas readings
// of the last accelerating samples have arrived.
double NextAveragingTime() {
    if (Meas.RunState == kBoxTimed) return Cfg.MIDTID;
    double f = Live.LiveForce;
    if (f > 0) {
        double k = 5000.0 / (5000.0 + f);
        if (k < 0.4) k = 0.4;
        Meas.HoldCount = Meas.MaxGasDelay;
        return k * Cfg.MIDFREM;
    }
    if (Meas.HoldCount > 0) {
        --Meas.HoldCount;
        return Cfg.MIDFREM;
    }
    return Cfg.MIDTILBAGE;
}

void PacedSample() {
    if (!PacerDue(Meas.PaceNextMs, Cfg.MIDTID, clk::NowMs())) return;
    Live.LiveInterval = 0;  // the wall clock gives the interval
    ProcessSample();
}

}  // namespace

void BoxPoll() {
    const double silentFor = static_cast<double>(clk::NowMs() - Meas.LastBoxSampleMs);
    const int64_t now = clk::NowMs();
    // The frames after a gap that give no sample yet are no silence.
    const double noFrameFor = static_cast<double>(now - std::max(Meas.LastBoxSampleMs, RollerBox.LastFrameMs));
    if (Meas.RunState == kPowerRun && noFrameFor > 5000.0 * RollerBox.BoxPeriod) {
        SetRunState(kNotMeasuring);  // five reporting periods without a frame
        Live.LiveSpeed = 0;
    }
    // Only a measurement that asks the box for frames notices that none come: the operator is
    // told once (one line in StatusScr.txt), the text stays on the message area for as long as
    // the silence lasts (with the seconds as at its last rewrite, at most 5 s old), and a timed
    // measurement asks the box again every five periods (a controller that was switched off and
    // on has forgotten its setup and its sampling). Out of a measurement the box is asked only
    // until it has sent its first frame, as a power run can only start from frames; a box woken
    // later would start a run by itself.
    const bool asking = Meas.RunState == kBoxTimed || Meas.RunState == kPowerRun;
    if (asking && silentFor > 3000.0 * RollerBox.BoxPeriod) {
        const int seconds = static_cast<int>(silentFor / 1000);
        if (!Meas.SilenceTold || !Meas.SilenceHeld || seconds != Meas.SilenceShownS) {
            const std::string text = std::string("Trivex Timeout:"_w) + std::to_string(seconds) + " s ";
            if (!Meas.SilenceTold) msg::Tell(text);
            HoldMessage(text);
            Meas.SilenceTold = Meas.SilenceHeld = true;
            Meas.SilenceShownS = seconds;
        }
    } else if (Meas.SilenceHeld) {
        HoldMessage("");  // a frame came, or nothing waits for the box any more
        Meas.SilenceHeld = false;
    }
    const bool askAgain = !Meas.Ending && silentFor > 5000.0 * RollerBox.BoxPeriod &&
                          static_cast<double>(now - Meas.LastWakeMs) > 5000.0 * RollerBox.BoxPeriod;
    if (askAgain && Meas.RunState == kBoxTimed) {
        Meas.LastWakeMs = now;
        BoxSendSetup();
        BoxStartSampling(Cfg.MIDTID);
    } else if (askAgain && Meas.RunState == kNotMeasuring && !Meas.BoxHeard && Cfg.VCUTOFF >= 10 && Cfg.MIDFREM > 0) {
        Meas.LastWakeMs = now;
        BoxStartSampling(Cfg.MIDFREM);
    }
    if (!BoxReadSample()) return;
    Meas.BoxHeard = true;
    Meas.LastBoxSampleMs = clk::NowMs();
    Meas.SilenceTold = false;
    if (Cfg.VCUTOFF > 0) {
        double threshold = 100.0 * Cfg.VCUTOFF;
        if (Live.LiveSpeed > threshold && Cfg.VCUTOFF >= 10) SetRunState(kPowerRun);
        // The 5 % hysteresis keeps a run from flickering at the threshold.
        if (Live.LiveSpeed > 0 && Live.LiveSpeed < threshold * 0.95 && Meas.RunState == kPowerRun)
            SetRunState(kNotMeasuring);
        // After Alt+X only the stop may reach the box: a period would start it again.
        if (!Meas.Ending) BoxStartSampling(NextAveragingTime());
    }
    ProcessSample();
}

void GasPoll() {
    int64_t now = clk::NowMs();
    if (GasStateMessage(msg::Tell, false)) GasMgr.LastActivityMs = now;
    if (Cfg.GASPORT == 0) return;
    bool silent = now - GasMgr.LastActivityMs > kGasSilenceMs && GasMgr.Active;
    if (silent) {
        msg::Tell("\x02");
        GasShowStatusLine(msg::Tell, false);
        GasMgr.LastActivityMs = clk::NowMs();
    }
    if (!GasReadValues(silent)) return;
    GasMgr.LastActivityMs = now;
    if (Meas.RunState == kGasTimed) PacedSample();
}

void DiagnosisPoll() {
    if (DiagnosisPollStep() && Meas.RunState == kDiagTimed) PacedSample();
}

void PollMeasurementDevices() {
    GasPoll();
    BoxPoll();
    DiagnosisPoll();
}
