/*
 * Carries out three operator keys of a measurement: timing on or off, the averaging time, and the
 * engine rpm at 100 km/h. What each one does depends on Meas.RunState.
 */
#include "measure/keys.h"

#include <string>

#include "base/message.h"
#include "core/settings.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "base/text.h"
#include "devices/gas/gasdriver.h"
#include "devices/rollerbox/boxdriver.h"
#include "measure/physics.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "ui/screen.h"

void TimeMeasurementKey() {
    if (Meas.RunState == kPowerRun) {
        msg::Tell("Fejl: Ruller kører "_w);
        return;
    }
    if (Meas.RunState == kNotMeasuring) {
        // Gas timing is tried only when the timed measurement did not start, and diagnosis timing
        // only when GasStart fails too.
        if (!StartTimedMeasurement()) SetRunState(GasStart() ? kGasTimed : kDiagTimed);
    } else {
        StopMeasurement();
    }
    // The state is read again, so a stop and a start that did not take effect give the same
    // message.
    if (Meas.RunState == kNotMeasuring) {
        msg::Tell("Tid FRA..."_w);
        return;
    }
    msg::Tell("Tid TIL...."_w);
    if (View.CurrentX != 1) {
        View.CurrentX = 1;
        CallRedrawPlots();
    }
}

void AveragingTimeKey() {
    // A reference, so the answer goes straight into the setting of the running method.
    double& t = Meas.RunState == kPowerRun ? Cfg.MIDFREM : Cfg.MIDTID;
    std::string_view prompt = Meas.RunState == kPowerRun ? "Midlingstid [sek]"_w : "Tidsmåling  [sek]"_w;
    AskReal(prompt, t, 5, 2, 0, 5);
    BoxQuantisePeriod(t);
}

void Rpm100Key(bool shift, int drawnIndex) {
    if (shift || Meas.RunState != kPowerRun) {
        AskWord(" Omdrejninger ved 100km/t "_w, CurrentRunInfo.Rpm100, 1000, 20000);
    } else {
        // The driver holds the engine at 3000 rpm; the speed is that of the record drawn last.
        bool ok = drawnIndex >= 0 && drawnIndex < RunBuf.RunCount;
        // Without a valid record the speed is 0, for which Rpm100FromSpeed returns 3000.
        double v = ok ? RunBuf.RunSamples[drawnIndex].Speed : 0;
        CurrentRunInfo.Rpm100 = Rpm100FromSpeed(v);
    }
    msg::Tell(std::string(" Omdrejninger ved 100km/t "_w) + Int(CurrentRunInfo.Rpm100) + " ");
    SetRunState(kNotMeasuring);
}
