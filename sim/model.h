// Physical model of a car on the rolling road: an engine with a full-load torque curve, a
// closed-throttle drag and its flywheel, a clutch, gearing given as engine rpm at 100 km/h, the
// driveline and tyre behind the clutch with their speed-dependent losses and rotating mass, the
// roller's inertia mass and bearing friction, an eddy-current brake under the controller's
// command, and the operator's profile: idle in gear below the power-run threshold, a
// full-throttle pull to a top speed, then a run-down with the clutch out, as an operator does it
// so that the roller turns only the wheels and the driveline. The tyre drives roller 1; roller 2
// follows, slower by the slip fraction while the tyre is driving.
//
// The losses behind the clutch depend on the speed alone, so the run-down measures exactly the
// losses that also act during the pull; what the method cannot see is the force the wheels and
// driveline take to speed up during the pull and give back during the run-down.
//
// Deterministic: the state advances only in ModelStep with the step the caller gives.
#pragma once
#include <utility>
#include <vector>

namespace sim {

struct EngineParams {
    // Full-load torque (Nm) over rpm, linearly interpolated, held flat outside the table.
    std::vector<std::pair<double, double>> FullTorque = {
        {800, 110}, {1500, 150}, {2500, 185}, {3500, 200}, {4500, 195}, {5500, 175}, {6300, 150}};
    double LimitRpm = 6300;  // fuel cut
    double DragNm = 10, DragNmPerKrpm = 5;  // closed-throttle drag: DragNm + DragNmPerKrpm * rpm/1000
    double Rpm100 = 3200;  // engine rpm at 100 km/h in the gear used
    double FlywheelKg = 25;  // crankshaft, flywheel and clutch, as an equivalent mass at the tyre
};

// The car behind the clutch: what the roller drives during the run-down.
struct LossParams {
    double TyreN = 90;          // rolling loss of the tyre on the roller
    double PerKmhN = 0.9;       // losses growing with speed (tyre flexing, driveline churning)
    double PerKmh2N = 0.004;
    double DrivelineKg = 20;    // gearbox, shafts and wheels, as an equivalent mass at the tyre
};

struct RigParams {
    double Travel1 = 0.137, Travel2 = 0.137;  // m of roller surface per pulse
    double Mass1 = 1588, Mass2 = 0;           // equivalent inertia masses, kg
    double FrictionN = 60;                    // bearing friction of the rollers
    double BrakeMaxN = 9000;                  // eddy-current brake force limit
    double BrakeFullKmh = 12;                 // below this the brake fades linearly to nothing
    double Slip = 0;                          // roller 2 speed = roller 1 / (1 + Slip) while driving
};

struct ProfileParams {
    double StartDelayS = 0;  // standing still before anything happens
    double IdleKmh = 30;     // held in gear before the pull (below the power-run threshold)
    double IdleS = 4;        // least time in idle; the pull also waits for the idle speed
    double TopKmh = 150;     // the pull ends here, at the rev limit, or after MaxPullS
    double MaxPullS = 40;
    double EndKmh = 30;      // the coast-down ends here (below the power run's end at 95 % of VCUTOFF)
    bool Repeat = true;      // after the coast-down: idle and pull again; otherwise idle for good
};

enum class Phase { Standing, Idle, Pull, Coast, Hold };

// What the controller's brake is told to do (the brake command of the protocol).
enum class BrakeKind { Off, FixedLoad, ConstSpeed, AccFactor };
struct BrakeDemand {
    BrakeKind Kind = BrakeKind::Off;
    double Value = 0;  // kW for FixedLoad, km/h for ConstSpeed, the factor for AccFactor
};
// Acceleration allowed per unit of the acceleration factor, km/h per second.
constexpr double kAccPerFactorKmhS = 0.5;

struct ModelParams {
    EngineParams Engine;
    LossParams Loss;
    RigParams Rig;
    ProfileParams Profile;
};

struct ModelState {
    double T = 0;              // s since the model started
    double V = 0;              // roller 1 surface speed, m/s
    double X1 = 0, X2 = 0;     // m travelled by roller 1 and roller 2
    double LastEdge1 = 0, LastEdge2 = 0;  // s: time of the latest pulse edge per roller
    double Pulses1 = 0, Pulses2 = 0;      // whole pulses since the start (exact integers)
    Phase Stage = Phase::Standing;
    double PhaseStart = 0;
    double Throttle = 0;
    double ThrottleOverride = -1;  // >= 0: fixed throttle instead of the profile, clutch in
    bool ClutchIn = true;          // out during the run-down
    // Results of the latest step.
    double Rpm = 0;       // of the gearbox input in the gear used; the engine's with the clutch in
    double EngineNm = 0;  // torque the engine delivers into the driveline at the clutch
    double TyreN = 0;   // force of the tyre on the roller
    double BrakeN = 0;  // force the brake takes from the roller (what the load cell reads)
    double V2 = 0;      // roller 2 surface speed, m/s
    double Accel = 0;   // m/s^2
};

struct Model {
    ModelParams P;
    ModelState S;
    BrakeDemand Brake;
};

double FullTorqueAt(const EngineParams& e, double rpm);
void ModelStep(Model& m, double dt);

}  // namespace sim
