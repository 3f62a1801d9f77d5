// Power, torque and the derived quantities of a sample, and the value of every selectable X and
// Y quantity for a stored record. (Speed and force from the controller counts are computed by
// the controller protocols, devices/rollerbox/roller.h.)
#pragma once
#include <cstdint>

#include "measure/runbuffer.h"
#include "measure/sample.h"

// --- Power and torque: v in 0.01 km/h, f in N, n = Rpm100 ---
// Curves (and the printed screen) use 736.2 W per hp and the print correction.
double CurvePowerHk(double v, double f, double printCorrection);
double CurvePowerKw(double v, double f, double printCorrection);
double CurveTorqueNm(double f, double n, double printCorrection);
double CurveTorqueKgm(double f, double n, double printCorrection);
// The live readout uses 736 W per hp and no print correction.
double LivePowerHk(double v, double f);
double LivePowerKw(double v, double f);
double LiveTorqueNm(double f, double n);
double LiveTorqueKgm(double f, double n);
double EngineRpm(double v, double n);

// N for the records after r: a section marker with an Rpm100 of at least 501 sets it, anything
// else leaves it as it was.
double NextRpm100(const SampleRecord& r, double n);

// Rpm100 measured with the R key: the driver holds 3000 rpm at roller speed v (0.01 km/h).
uint16_t Rpm100FromSpeed(double v);

// --- Gas ---
struct GasValues {
    double CO = 0, CO2 = 0, HC = 0, O2 = 0, NO = 0, NO2 = 0, Lambda = 0, Opacity = 0;
};
// Negative or NaN values become 0, then each gas is held to its analyser range.
void LimitGas(GasValues& g);
// Lambda from the concentrations (CO, CO2, O2 in %, HC in ppm), at most 6.55.
double LambdaFromGas(double co, double co2, double hc, double o2);

constexpr double kExhaustPerAir = 1.0680272108843538;  // 1 + 1/14.7
struct MassFlows {
    double CO = 0, CO2 = 0, HC = 0, NOx = 0;  // mg/s
};
MassFlows MassFlowsOf(const SampleRecord& r);

// --- Values of the selectable quantities ---
struct ValueContext {
    double Rpm100 = 0;            // N of the record's section (curves) or the current setting
    double PrintCorrection = 1.0;  // 1.0 for the export
    bool EngineMode = false;       // power and torque from the engine force
};
// The curve context of the current view (print correction and engine mode as set).
ValueContext CurveContext(double rpm100);

// Y channel y of a record with its derived values (nine doubles). v2 is set for the combined
// Hk-Nm channel (torque). False when the quantity has no value for this record.
bool ChannelValue(int y, const SampleRecord& r, const double* derived, const ValueContext& c,
                  double& v1, double& v2);
// X channel x of a record; elapsedSeconds is the sum of the intervals drawn so far (X 1).
bool XValue(int x, const SampleRecord& r, const ValueContext& c, double elapsedSeconds, double& v);
// The same for n records in a row (a redraw works out whole runs of them): ok[i] is what the
// single form answers for record i, v1, v2 and v what it sets.
void ChannelValues(int y, const SampleRecord* r, const double (*derived)[kDerivedCount], int32_t n,
                   const ValueContext& c, double* v1, double* v2, bool* ok);
void XValues(int x, const SampleRecord* r, const double* elapsedSeconds, int32_t n, const ValueContext& c,
             double* v, bool* ok);
// How many records back a Y channel takes its value and X position: the gas's delay for the
// gas channels, MaxGasDelay for the mass flows, 0 for everything else.
int ChannelDelay(int y);
