/*
 * Converts stored sample records into the physical quantities that curves, live display and
 * results show. ValueOf and XOf hold the one definition of each Y and X quantity; ChannelValue and
 * XValue apply them to a single record, ChannelValues and XValues to a whole run through tables of
 * loops. A ValueContext carries the rpm at 100 km/h, the print correction and the choice of wheel
 * or engine force. A false result means the quantity cannot be computed and its value must not be
 * used.
 */
#include "measure/physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/settings.h"
#include "core/catalogue.h"
#include "core/state.h"
#include "measure/run.h"
#include "measure/runbuffer.h"

// 265.258 = (100 / 3.6) * 60 / (2 pi): the torque that gives the wheel force f when the engine
// turns n rpm at 100 km/h. Horsepower: 100 * 3.6 * 736.2 on curves, * 736 live; the two places
// have always differed and stored prints depend on it.
double CurvePowerHk(double v, double f, double pc) { return v / 265032.0 * f * pc; }
// Speed is in 1/100 km/h and force in N, hence 360000 = 100 * 3.6 * 1000. At 100 km/h, v = 10000,
// a force of 3600 gives 100 kW.
double CurvePowerKw(double v, double f, double pc) { return v / 360000.0 * f * pc; }
// n is the engine rpm at 100 km/h, not the current rpm, so speed drops out. Force 3600 with n =
// 3000 gives 318.3 Nm. n must not be 0; ValueOf checks that before it calls.
double CurveTorqueNm(double f, double n, double pc) { return f * 265.258 / n * pc; }
double CurveTorqueKgm(double f, double n, double pc) { return f * 265.258 / (n * 9.816) * pc; }
double LivePowerHk(double v, double f) { return v / 264960.0 * f; }
double LivePowerKw(double v, double f) { return v / 360000.0 * f; }
double LiveTorqueNm(double f, double n) { return f * 265.258 / n; }
double LiveTorqueKgm(double f, double n) { return f * 265.258 / (n * 9.816); }
// The rpm grows in proportion to speed: v = 5000 (50 km/h) with n = 3000 gives 1500.
double EngineRpm(double v, double n) { return v / 10000.0 * n; }

// Carries the rpm from section to section: an ordinary record, or a marker holding less than 501,
// leaves n unchanged. CollectResults keeps the same limit.
double NextRpm100(const SampleRecord& r, double n) {
    if (!IsMarker(r)) return n;
    uint16_t m = MarkerHeader(r).Rpm100;
    return m >= 501 ? m : n;
}

// Scales the 3000 rpm the driver holds up to 100 km/h: v = 8000 (80 km/h) gives 3750. A speed
// below 1 is replaced by 10000, which avoids a division by zero and yields 3000. A result outside
// 1000..20000 also becomes 3000, so v = 1000, which would give 30000, returns 3000.
uint16_t Rpm100FromSpeed(double v) {
    if (v < 1) v = 10000;
    double r = std::nearbyint(10000.0 / v * 3000.0);
    if (r < 1000 || r > 20000) return 3000;
    return static_cast<uint16_t>(r);
}

void LimitGas(GasValues& g) {
    auto clamp = [](double& x, double hi) {
        if (!(x >= 0)) x = 0;  // also NaN
        if (x > hi) x = hi;
    };
    clamp(g.CO, 32);
    clamp(g.O2, 32);
    clamp(g.CO2, 300);
    clamp(g.HC, 32000);
    clamp(g.NO, 65535);
    clamp(g.NO2, 65535);
    clamp(g.Opacity, 655);
    // Lambda gets only the lower limit here, written so that NaN becomes 0 as well.
    if (!(g.Lambda >= 0)) g.Lambda = 0;
}

// Fuel with hydrogen/carbon ratio 1.7261 and oxygen/carbon ratio 0.0176:
// 1.5103375 = 3.5 * 1.7261 / 4, 1.422725 = 1 + 1.7261 / 4 - 0.0088.
double LambdaFromGas(double co, double co2, double hc, double o2) {
    // The 0.00001 here and in the denominator keeps both divisions defined when CO, CO2 and HC are
    // all 0. With CO 0.5, CO2 14.5 and O2 0.5 percent and HC 100 ppm, num is 21.528, den 21.455
    // and lambda 1.003.
    double num = co2 + co / 2 + o2 + (1.5103375 / (3.5 + co / (co2 + 0.00001)) - 0.0088) * (co + co2);
    double den = (co + co2 + hc * 8 / 10000 + 0.00001) * 1.422725;
    double l = num / den;
    // Plain air has almost nothing in the denominator, and its huge quotient ends at this cap.
    return l > 6.55 ? 6.55 : l;
}

// The divisors turn record units into fractions: CO is stored in 1/1000 percent, CO2 in 1/100
// percent, HC and NO in ppm. A stored CO of 500 is 0.5 percent, or 0.005 of the exhaust. The flows
// come out in the unit of AirMass.
MassFlows MassFlowsOf(const SampleRecord& r) {
    double ae = r.AirMass * kExhaustPerAir;
    MassFlows m;
    m.CO = r.CO / 100000.0 * ae * 0.963;
    m.CO2 = r.CO2 / 10000.0 * ae * 1.523;
    m.HC = r.HC / 1000000.0 * ae * 4.416;
    m.NOx = r.NO / 1000000.0 * ae * 1.037;
    return m;
}

// Starts from the settings of the view; a caller may override a field afterwards, as TakeSample
// does with EngineMode.
ValueContext CurveContext(double rpm100) {
    ValueContext c;
    c.Rpm100 = rpm100;
    c.PrintCorrection = View.PrintCorrection;
    c.EngineMode = View.MaxEngineView;
    return c;
}

namespace {

// A gain of 0 marks the channel as unusable: the function returns false and leaves v untouched.
bool Scaled(double raw, int y, double& v) {  // (raw - Offset) / Gain
    const ChannelDef& d = Cat.YScale[y];
    if (d.Gain == 0) return false;
    v = (raw - d.Offset) / d.Gain;
    return true;
}

}  // namespace

namespace {

// Written once for both the single value and the batch: with y a constant the batch's loop
// keeps only its own case.
[[gnu::always_inline]] inline bool ValueOf(int y, const SampleRecord& r, const double* derived,
                                          const ValueContext& c, double& v1, double& v2) {
    const double v = r.Speed;
    const double f = c.EngineMode ? derived[kEngineForce] : r.Force;
    const double n = c.Rpm100;
    const double pc = c.PrintCorrection;
    // Only quantity 27 draws a second value, so v2 is cleared for all the others.
    v2 = 0;
    switch (y) {
        case 1: if (n <= 0) return false; v1 = CurveTorqueNm(f, n, pc); return true;
        case 2: if (n <= 0) return false; v1 = CurveTorqueKgm(f, n, pc); return true;
        case 3: v1 = CurvePowerHk(v, f, pc); return true;
        case 4: v1 = r.Pressure; return true;
        case 5: v1 = r.HC; return true;
        case 6: v1 = r.CO / 1000.0; return true;
        case 7: v1 = r.O2 / 1000.0; return true;
        case 8: v1 = r.CO2 / 100.0; return true;
        case 9: v1 = r.Volt / 1000.0; return true;
        case 10: v1 = r.Lambda / 1000.0; return true;
        case 11: v1 = r.Temp / 10.0; return true;
        case 12: if (n <= 0) return false; v1 = EngineRpm(v, n); return true;
        case 13: v1 = v / 100; return true;
        case 14: return Scaled(r.Frq1, 14, v1);
        case 15: return Scaled(r.Frq2, 15, v1);
        case 24: v1 = r.Distance; return true;
        case 25: v1 = r.DiagRpm; return true;
        case 26: v1 = r.DiagSpeed / 100.0; return true;
        case 27:
            if (n <= 0) return false;
            v1 = CurvePowerHk(v, f, pc);
            v2 = CurveTorqueNm(f, n, pc);
            return true;
        case 28: v1 = CurvePowerKw(v, f, pc); return true;
        case 29: v1 = r.Lambda / 1000.0 * 14.7; return true;
        case 50: v1 = r.Temp2 / 10.0; return true;
        case 51: v1 = r.NO; return true;
        case 52: v1 = r.NO2; return true;
        case 53: return Scaled(r.Opacity, 53, v1);
        case 62: v1 = r.AirMass / 1000.0; return true;
        default: break;
    }
    if (y >= 16 && y <= 23) return Scaled(r.AD[y - 16], y, v1);
    if (y >= 30 && y <= 39) {
        const ChannelDef& d = Cat.YScale[y];
        // The gain multiplies here, whereas Scaled divides by it; the two kinds of channel cannot
        // share one helper.
        v1 = (r.DiagSlot[y - 30] - d.Offset) * d.Gain;
        return true;
    }
    if (y >= 54 && y <= 61) {
        v1 = derived[y - 53];  // 54..57 flows [1..4], 58..61 totals [5..8]
        return true;
    }
    return false;  // 40..49 and unknown numbers are never drawn
}

// Only x = 1 uses elapsedSeconds, which is why TakeSample can pass 0 for speed and rpm.
[[gnu::always_inline]] inline bool XOf(int x, const SampleRecord& r, const ValueContext& c, double elapsedSeconds,
                                       double& v) {
    switch (x) {
        case 1: {
            double g = Cat.XScale[1].Gain;
            // Without a positive gain the axis is in plain seconds.
            v = g > 0 ? elapsedSeconds * g : elapsedSeconds;
            return true;
        }
        case 2: v = r.Speed / 100.0; return true;
        case 3: if (c.Rpm100 <= 0) return false; v = EngineRpm(r.Speed, c.Rpm100); return true;
        case 4: v = r.DiagSpeed / 100.0; return true;
        case 5: v = r.DiagRpm; return true;
        case 6: v = r.Distance; return true;
        // X quantity 7 uses the scale of Y channel 15, so a change to that channel's offset or
        // gain moves both.
        case 7: return Scaled(r.Frq2, 15, v);
        default: return false;
    }
}

template <int Y>
void ValuesOf(const SampleRecord* r, const double (*derived)[kDerivedCount], int32_t n, const ValueContext& c,
              double* v1, double* v2, bool* ok) {
    // Where ok[i] is false, v1[i] may still hold what the caller's array held before.
    for (int32_t i = 0; i < n; ++i) ok[i] = ValueOf(Y, r[i], derived[i], c, v1[i], v2[i]);
}
template <int X>
void XsOf(const SampleRecord* r, const double* elapsed, int32_t n, const ValueContext& c, double* v, bool* ok) {
    for (int32_t i = 0; i < n; ++i) ok[i] = XOf(X, r[i], c, elapsed[i], v[i]);
}
template <size_t... Y>
constexpr auto ValuesTable(std::index_sequence<Y...>) {
    // Entry k is the loop compiled for quantity k, so the order of the sequence must stay 0, 1, 2
    // and so on.
    return std::array{&ValuesOf<static_cast<int>(Y)>...};
}
template <size_t... X>
constexpr auto XsTable(std::index_sequence<X...>) {
    return std::array{&XsOf<static_cast<int>(X)>...};
}
// Both tables include 0 and the highest number; a number in range without a case of its own still
// has an entry, whose loop sets ok to false.
constexpr auto kValuesOf = ValuesTable(std::make_index_sequence<kMaxY + 1>());
constexpr auto kXsOf = XsTable(std::make_index_sequence<kMaxX + 1>());

}  // namespace

bool ChannelValue(int y, const SampleRecord& r, const double* derived, const ValueContext& c, double& v1,
                  double& v2) {
    return ValueOf(y, r, derived, c, v1, v2);
}

void ChannelValues(int y, const SampleRecord* r, const double (*derived)[kDerivedCount], int32_t n,
                   const ValueContext& c, double* v1, double* v2, bool* ok) {
    // The table has no entry outside this range. Only ok is filled, so callers must test it before
    // they read v1 or v2.
    if (y < 0 || y > kMaxY) {
        std::fill(ok, ok + n, false);
        return;
    }
    kValuesOf[static_cast<size_t>(y)](r, derived, n, c, v1, v2, ok);
}

bool XValue(int x, const SampleRecord& r, const ValueContext& c, double elapsedSeconds, double& v) {
    return XOf(x, r, c, elapsedSeconds, v);
}

void XValues(int x, const SampleRecord* r, const double* elapsedSeconds, int32_t n, const ValueContext& c,
             double* v, bool* ok) {
    if (x < 0 || x > kMaxX) {
        std::fill(ok, ok + n, false);
        return;
    }
    kXsOf[static_cast<size_t>(x)](r, elapsedSeconds, n, c, v, ok);
}

// The delay belongs to the gas behind a quantity: 29 is lambda times 14.7 and shares the delay of
// 10. The mass flows and totals, 54..61, draw on several gases and take the common MaxGasDelay.
int ChannelDelay(int y) {
    switch (y) {
        case 5: return Meas.GasDelay[kGasHC];
        case 6: return Meas.GasDelay[kGasCO];
        case 7: return Meas.GasDelay[kGasO2];
        case 8: return Meas.GasDelay[kGasCO2];
        case 10: case 29: return Meas.GasDelay[kGasLambda];
        case 51: return Meas.GasDelay[kGasNO];
        default: return (y >= 54 && y <= 61) ? Meas.MaxGasDelay : 0;
    }
}
