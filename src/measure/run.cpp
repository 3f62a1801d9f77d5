/*
 * Turns device readings into stored samples. A sample is built from the live values in one lasting
 * work record and appended to the run buffer, and then its gas readings are copied back to the
 * earlier records they belong to. Mass flows trail behind, up to the newest record that no later
 * gas can still change. Entering a measuring state opens a section, whose marker must be stored
 * before the samples, because it carries the averaging times used when a sample has no interval.
 */
#include "measure/run.h"

#include <cmath>
#include <string>

#include "base/message.h"
#include "core/settings.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "base/text.h"
#include "devices/diag/diagdriver.h"
#include "devices/gas/gasdriver.h"
#include "devices/rollerbox/boxdriver.h"
#include "core/live.h"
#include "measure/physics.h"
#include "measure/runbuffer.h"
#include "platform/clock.h"
#include "ui/screen.h"

MeasureState Meas;

void ResetMeasureState() {
    Meas.RunState = kNotMeasuring;
    DiagMgr.Recording = false;
    Meas.SampleTimeMs = 0;
    for (int& d : Meas.GasDelay) d = 0;
    Meas.MaxGasDelay = 0;
    Meas.WorkRecord = SampleRecord{};
    Meas.LastBoxSampleMs = 0;
    Meas.LastWakeMs = 0;
    Meas.SilenceTold = false;
    Meas.SilenceHeld = false;
    Meas.Ending = false;
    Meas.BoxHeard = false;
    Meas.SectionDue = false;
    Meas.HoldCount = 0;
    Meas.PaceNextMs = 0;
    Meas.LambdaComputed = false;
    Meas.ComputedLambda = 0;
    // The readout callback is dropped as well, so it has to be installed after a reset;
    // ProcessSample skips the readout while it is null.
    Meas.WriteReadoutLine = nullptr;
    ResetRunBuffer();
}

std::string_view RunStateText(int state) {
    switch (state) {
        case 0: return "Måler ikke"_w;
        case 1: return "Trivexboks styret tidsmåling"_w;
        case 2: return "Trivexboks effektmåling"_w;
        case 3: return "Gastester styret tidsmåling"_w;
        case 4: return "Diagnose styret tidsmåling"_w;
        default: return "Ukendt målemetode"_w;
    }
}

namespace {

// Truncation toward zero into a field; a value outside the field's range leaves it unchanged.
template <typename T>
void Field(T& field, double v, double lo, double hi) {
    // NaN fails both comparisons, so it leaves the field unchanged too.
    if (v > lo && v < hi) field = static_cast<T>(v);
}
void FieldI16(int16_t& f, double v) { Field(f, v, -32769.0, 32768.0); }
void FieldU16(uint16_t& f, double v) { Field(f, v, -1.0, 65536.0); }
void FieldI32(int32_t& f, double v) { Field(f, v, -2147483649.0, 2147483648.0); }

double AccelSeconds() { return Meas.RunState == kPowerRun ? Cfg.MIDFREM : Cfg.MIDTID; }
double RundownSeconds() { return Meas.RunState == kPowerRun ? Cfg.MIDTILBAGE : Cfg.MIDTID; }

// Rounds to whole milliseconds: 0.25 s gives 250. Anything that does not fit 16 bits, such as 70
// s, gives 0.
uint16_t Milliseconds(double seconds) {
    double ms = std::nearbyint(1000.0 * seconds);
    return ms > 0 && ms < 65536 ? static_cast<uint16_t>(ms) : 0;
}

}  // namespace

// Setting the state already active does nothing, which lets BoxPoll ask for the power run on each
// fast frame without opening a new section. The state is stored before StartSection, since the
// marker's averaging times depend on it.
void SetRunState(uint8_t state) {
    if (state == Meas.RunState) return;
    Meas.RunState = state;
    DiagMgr.Recording = state != kNotMeasuring;
    if (state == kNotMeasuring) return;
    Meas.LastBoxSampleMs = clk::NowMs();  // the silence of the box is counted from here on
    Meas.SilenceTold = false;
    RollerBox.DistanceTotal = 0;
    StartSection();
    GasStart();
}

void StartSection() {
    Meas.SectionDue = false;
    // The first interval taken from the wall clock counts from the start of the section.
    Meas.SampleTimeMs = clk::NowMs();
    CurrentRunInfo.MidTid = Cfg.MIDTID;  // the run's averaging times travel with its info
    CurrentRunInfo.MidFrem = Cfg.MIDFREM;
    CurrentRunInfo.MidTilbage = Cfg.MIDTILBAGE;
    std::string info = std::string("Info: "_w) + Int(CurrentRunInfo.Rpm100) + "RPM/100kmt  " +
                       Num(CurrentRunInfo.AirPressure, 3, 0) + "mBar " +
                       Num(CurrentRunInfo.AirTemp, 2, 0) + "grC  K=" +
                       Num(CurrentRunInfo.CorrectionFactor, 3, 2) + " " +
                       std::string(CorrectionMethodName(CurrentRunInfo.Method)) + " ";
    msg::Tell(info);

    clk::LocalTime t = clk::Now();
    SectionHeader h;
    h.Rpm100 = CurrentRunInfo.Rpm100;
    h.Date = PackDate(t.year, t.month, t.day);
    h.Time = PackTime(t.hour, t.minute);
    // A power run has separate times for acceleration and run-down; the other methods put MIDTID
    // in both. StoreSample falls back on these for a sample whose interval is too short to use.
    h.AccelMs = Milliseconds(AccelSeconds());
    h.RundownMs = Milliseconds(RundownSeconds());
    SampleRecord marker = MakeMarker(h);

    int last = RunBuf.RunCount - 1;
    if (last >= 0 && IsMarker(RunBuf.RunSamples[last])) {
        // Consecutive starts without samples between them share one marker.
        RunBuf.RunSamples[last] = marker;
        // Overwriting in place bypasses StoreSample, so the generation and the current header are
        // updated here; the marker count stays right as it is.
        ++RunBuf.Generation;
        RunBuf.Header = h;
        NoteSectionRun(h, last, CurrentRunInfo);
        return;
    }
    // The marker takes the place of a zero record appended after the last sample. A full
    // buffer keeps its last sample rather than have it turned into a marker.
    if (!StoreSample(marker)) msg::Tell("Ikke nok hukommelse"_w);
    else NoteSectionRun(h, RunBuf.RunCount - 1, CurrentRunInfo);
}

// The state changes only when the box accepted the request, so a failed start leaves the present
// state and opens no section.
bool StartTimedMeasurement() {
    bool ok = BoxStartSampling(Cfg.MIDTID);
    if (ok) SetRunState(kBoxTimed);
    return ok;
}

// The box is told to stop whichever method was active.
void StopMeasurement() {
    SetRunState(kNotMeasuring);
    BoxStopSampling();
}

// Runs for each sample, so a changed delay or averaging time counts from the next one. An
// averaging time of 0 keeps the previous delays instead of dividing by zero.
void ComputeGasDelays() {
    double t = AccelSeconds();
    if (t == 0) return;
    // Listed in GasIndex order, as g indexes both this table and GasDelay.
    const double secs[kGasCount] = {Cfg.CODELAY, Cfg.HCDELAY, Cfg.CO2DELAY,
                                    Cfg.O2DELAY, Cfg.NODELAY, Cfg.LADELAY};
    int most = 0;
    for (int g = 0; g < kGasCount; ++g) {
        // A delay of 6 s at 0.5 s per sample is 12 records.
        double d = std::nearbyint(secs[g] / t);
        if (!(d > -30000 && d < 30000)) d = 0;  // a nonsense setting must not wrap the index
        Meas.GasDelay[g] = static_cast<int>(d);
        if (Meas.GasDelay[g] > most) most = Meas.GasDelay[g];
    }
    Meas.MaxGasDelay = most;
}

namespace {

// The work record keeps its contents between samples, so a live value outside its field's range
// leaves the previous sample's value in place.
void FillFromLive(SampleRecord& w) {
    const LiveValues& l = Live;
    FieldI32(w.Distance, l.LiveDistance);
    if (l.LiveSpeed >= 0 && l.LiveSpeed < 32767) w.Speed = static_cast<int16_t>(l.LiveSpeed);
    Field(w.Force, l.LiveForce, -32767.0, 32767.0);
    Field(w.Pressure, l.LivePressure, -32767.0, 32767.0);
    Field(w.Volt, l.LiveVolt, -32767.0, 32767.0);
    if (l.LiveFrq1 >= 0 && l.LiveFrq1 < 32767) w.Frq1 = static_cast<int16_t>(l.LiveFrq1);
    if (l.LiveFrq2 >= 0 && l.LiveFrq2 < 32767) w.Frq2 = static_cast<int16_t>(l.LiveFrq2);
    // The live channels are read from index 1: AD[0] takes LiveAD[1] and AD[7] takes LiveAD[8].
    for (int i = 0; i < 8; ++i) FieldU16(w.AD[i], l.LiveAD[i + 1]);
    w.ProbeImpedance = l.BoxLambdaImpedance;
    w.ProbePower = l.BoxLambdaPower;
    // A nonzero gas temperature wins and is stored times ten, 85 as 850; otherwise LiveTemp1 goes
    // in unscaled.
    FieldI16(w.Temp, l.LiveGasTemp != 0 ? 10 * l.LiveGasTemp : l.LiveTemp1);
    FieldI16(w.Temp2, l.LiveTemp2);
    // Has to follow the Volt assignment above, which would undo it.
    if (Cfg.VOLTOFF && l.LiveForce < 0) w.Volt = 0;
    w.DiagSpeed = l.DiagSpeed;
    w.DiagRpm = l.DiagRpm;
    for (int k = 0; k < 10; ++k) w.DiagSlot[k] = l.DiagSlot[k];
}

// Gas values of the sample in the stored scaling, with lambda computed when nothing measures it.
void FillGas(SampleRecord& w) {
    LiveValues& l = Live;
    if (Cfg.GASPORT == 0) {
        l.LiveLambda = l.LiveBoxLambda;
        l.LiveO2 = l.LiveBoxO2;
        // A box reading that happens to equal the last computed lambda must not be thrown away by
        // the comparison below.
        Meas.LambdaComputed = false;
    }
    const BoxCanBlock& can = RollerBox.Can;
    // Comes after the box values so that valid CAN readings replace them.
    if (can.LambdaValid && Cfg.IPGAIN == 0) {
        l.LiveLambda = can.CanLambda;
        l.LiveO2 = can.CanO2;
        Meas.LambdaComputed = false;
    }
    if (can.NoxValid) l.LiveNO = can.CanNox;

    // Our own computed lambda left in LiveLambda is no reading: compute it again from the
    // current gas, or an analyser without lambda would show the first value for ever.
    if (Meas.LambdaComputed && l.LiveLambda == Meas.ComputedLambda) l.LiveLambda = 0;
    // The order is that of the GasValues members, which differs from GasIndex.
    GasValues g{l.LiveCO, l.LiveCO2, l.LiveHC, l.LiveO2, l.LiveNO, l.LiveNO2, l.LiveLambda, l.LiveOpacity};
    LimitGas(g);
    Meas.LambdaComputed = false;
    // Zero stands for no reading, and negative or NaN readings have become zero in LimitGas. The
    // calculation uses the limited gases.
    if (g.Lambda == 0) {
        g.Lambda = LambdaFromGas(g.CO, g.CO2, g.HC, g.O2);
        Meas.LambdaComputed = true;
        Meas.ComputedLambda = g.Lambda;
    }
    // The limited values go back to the live values, and with them the computed lambda, bit for
    // bit, which the equality test at the next sample relies on.
    l.LiveCO = g.CO; l.LiveCO2 = g.CO2; l.LiveHC = g.HC; l.LiveO2 = g.O2;
    l.LiveNO = g.NO; l.LiveNO2 = g.NO2; l.LiveLambda = g.Lambda; l.LiveOpacity = g.Opacity;

    // Scaled and truncated: 12.5 % CO2 is stored as 1250. These casts have no range check of their
    // own and depend on the limits applied by LimitGas.
    w.CO = static_cast<int16_t>(1000 * g.CO);
    w.CO2 = static_cast<int16_t>(100 * g.CO2);
    w.HC = static_cast<int16_t>(g.HC);
    w.O2 = static_cast<int16_t>(1000 * g.O2);
    FieldI16(w.Lambda, 1000 * g.Lambda);  // an analyser's lambda is not bounded
    w.NO = static_cast<uint16_t>(g.NO);
    w.NO2 = static_cast<uint16_t>(g.NO2);
    w.Opacity = static_cast<uint16_t>(100 * g.Opacity);
}

void FillAirMass(SampleRecord& w) {
    const LiveValues& l = Live;
    double a;
    // Sources in order of preference. With EXTRAPORT set its reading is used even when it is 0;
    // the other two are passed over at 0.
    if (Cfg.EXTRAPORT != 0) a = std::nearbyint(l.LiveAirMass * 277.8);
    else if (DiagMgr.Eobd && l.ObdAirMass != 0) a = l.ObdAirMass;
    else if (l.BoxAirMass != 0) a = l.BoxAirMass;
    else {
        // 1.8 mg/s per watt of wheel power on top of the idle flow.
        double p = std::nearbyint(w.Speed * static_cast<double>(w.Force) / 360.0 * 1.8);
        // A negative force counts as idle. At 100 km/h (10000) and 1800 N the power is 50000 W,
        // giving 90000 + 4000 = 94000 mg/s.
        a = (p > 0 ? p : 0) + 4000;
    }
    FieldI32(w.AirMass, a);
}

// Copies gas g of from into to, or 0.
void CopyGas(SampleRecord& to, const SampleRecord& from, int g, bool zero) {
    // NO2 and opacity have no GasIndex, so they stay in the record they were read with.
    switch (g) {
        case kGasCO: to.CO = zero ? 0 : from.CO; break;
        case kGasHC: to.HC = zero ? 0 : from.HC; break;
        case kGasCO2: to.CO2 = zero ? 0 : from.CO2; break;
        case kGasO2: to.O2 = zero ? 0 : from.O2; break;
        case kGasNO: to.NO = zero ? 0 : from.NO; break;
        case kGasLambda: to.Lambda = zero ? 0 : from.Lambda; break;
        default: break;
    }
}

// The gas just read belongs to the sample taken its delay earlier.
void AlignGas(const SampleRecord& now) {
    static const int order[kGasCount] = {kGasCO, kGasO2, kGasCO2, kGasHC, kGasNO, kGasLambda};
    for (int g : order) {
        // With 100 records and a delay of 12 this is index 87, twelve before the newest at 99.
        int idx = RunBuf.RunCount - Meas.GasDelay[g] - 1;
        // Readings from before the buffer's first record are dropped; a negative delay points past
        // the end and leaves that gas where it was stored.
        if (idx < 0 || idx >= RunBuf.RunCount) continue;
        SampleRecord& r = RunBuf.RunSamples[idx];
        if (IsMarker(r)) continue;
        ++RunBuf.Generation;
        bool zero = false;
        if (Meas.RunState == kPowerRun) {
            // A standing roller's record keeps the gas it was stored with.
            if (r.Speed <= 0) continue;
            zero = r.Force < 1;  // run-down samples carry no gas values
        }
        CopyGas(r, now, g, zero);
    }
}

}  // namespace

// BoxPoll also calls this outside a measurement; then only the delays are refreshed.
void ProcessSample() {
    ComputeGasDelays();
    if (Meas.RunState == kNotMeasuring) return;
    ActivityFlag = true;
    if (Meas.SectionDue) StartSection();

    SampleRecord& w = Meas.WorkRecord;
    if (Live.LiveInterval == 0) {
        int64_t now = clk::NowMs();
        int64_t d = now - Meas.SampleTimeMs;
        // Microseconds: 250 ms is stored as 250000. A clock that went back gives 0, which
        // StoreSample replaces with the section's averaging time.
        FieldI32(w.Interval, 1000.0 * static_cast<double>(d > 0 ? d : 0));
        Meas.SampleTimeMs = now;
    } else {
        FieldI32(w.Interval, Live.LiveInterval);
    }
    // The order matters: the air mass estimate needs the speed and force filled in here.
    FillFromLive(w);
    FillGas(w);
    FillAirMass(w);

    if (!StoreSample(w)) {
        // The sample is lost; aligning would keep rewriting the last records with later gas.
        msg::Tell("Ikke nok hukommelse"_w);
        return;
    }
    // Counts back from the newest record, so the sample has to be stored first.
    AlignGas(w);
    // With 100 records and a longest delay of 12, flows are computed up to index 87. Later records
    // can still receive gas, and the running totals take each record once as it is passed.
    ComputeMassFlowsUpTo(RunBuf.RunCount - 1 - Meas.MaxGasDelay);

    if (RunBuf.RunCount >= 5 && View.GraphMode && Meas.WriteReadoutLine)
        Meas.WriteReadoutLine(RunBuf.RunSamples[RunBuf.RunCount - 1]);
}

void ClearRun(bool measuring) {
    ResetRunBuffer();
    ShownRunInfo = CurrentRunInfo;
    // Starting the section also clears SectionDue; otherwise a live run gets its marker from the
    // next ProcessSample.
    if (measuring) StartSection();
    else if (Meas.RunState != kNotMeasuring) Meas.SectionDue = true;
}

// Despite its name, next holds the time of the last due sample, and one is due when more than a
// period has passed since.
bool PacerDue(int64_t& next, double periodSeconds, int64_t now) {
    double period = 1000.0 * periodSeconds;
    // After a gap of more than five periods the pacer starts afresh from now, so the missed
    // samples do not follow in a burst.
    if (static_cast<double>(now) > static_cast<double>(next) + 5 * period) {
        next = now;
        return true;
    }
    if (static_cast<double>(now) > static_cast<double>(next) + period) {
        // Advances by one period and not to now, so late polls do not add up: with 500 ms and next
        // at 10000, a call at 10530 sets 10500, and the following sample is due from 11001.
        next += static_cast<int64_t>(std::nearbyint(period));
        return true;
    }
    // Without this no sample would be due until the clock had caught up with the old time.
    if (now < next) next = now;  // the clock went back
    return false;
}
