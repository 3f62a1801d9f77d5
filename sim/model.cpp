#include "sim/model.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constexpr double kKmh = 3.6;
constexpr double kForcePerNmRpm100 = 1.0 / 265.258;  // tyre force = torque * rpm100 / 265.258

double Ramp(double v, double full) { return std::clamp(v / full, 0.0, 1.0); }

void AdvanceProfile(Model& m) {
    ModelState& s = m.S;
    const ProfileParams& p = m.P.Profile;
    const double kmh = s.V * kKmh, inPhase = s.T - s.PhaseStart;
    auto enter = [&](Phase ph) {
        s.Stage = ph;
        s.PhaseStart = s.T;
    };
    switch (s.Stage) {
        case Phase::Standing:
            if (inPhase >= p.StartDelayS) enter(Phase::Idle);
            break;
        case Phase::Idle:
            if (inPhase >= p.IdleS && kmh >= p.IdleKmh - 1) enter(Phase::Pull);
            break;
        case Phase::Pull:
            if (kmh >= p.TopKmh || inPhase >= p.MaxPullS || s.Rpm >= m.P.Engine.LimitRpm) enter(Phase::Coast);
            break;
        case Phase::Coast:
            if (kmh <= p.EndKmh) enter(p.Repeat ? Phase::Idle : Phase::Hold);
            break;
        case Phase::Hold:
            break;
    }
    switch (s.Stage) {
        case Phase::Standing: s.Throttle = 0; break;
        case Phase::Idle:
        case Phase::Hold: s.Throttle = std::clamp(0.2 + 0.25 * (p.IdleKmh - kmh), 0.0, 1.0); break;  // the driver's foot
        case Phase::Pull: s.Throttle = 1.0; break;
        case Phase::Coast: s.Throttle = 0; break;
    }
    if (s.ThrottleOverride >= 0) s.Throttle = std::min(1.0, s.ThrottleOverride);
    // The operator declutches for the run-down; a held throttle means driving in gear.
    s.ClutchIn = s.Stage != Phase::Coast || s.ThrottleOverride >= 0;
}

// The force the brake asks of the roller, before its own limits.
double BrakeWanted(const Model& m, double drive, double mass) {
    const double v = m.S.V;
    switch (m.Brake.Kind) {
        case BrakeKind::Off: return 0;
        case BrakeKind::FixedLoad: return v > 0 ? m.Brake.Value * 1000.0 / v : 0;
        case BrakeKind::ConstSpeed: {
            constexpr double kTimeConstantS = 0.4;
            const double wantedAccel = (m.Brake.Value / kKmh - v) / kTimeConstantS;
            return drive - mass * wantedAccel;
        }
        case BrakeKind::AccFactor: return drive - mass * (m.Brake.Value * kAccPerFactorKmhS / kKmh);
    }
    return 0;
}

}  // namespace

double FullTorqueAt(const EngineParams& e, double rpm) {
    const auto& c = e.FullTorque;
    if (c.empty()) return 0;
    if (rpm <= c.front().first) return c.front().second;
    for (size_t i = 1; i < c.size(); ++i) {
        if (rpm <= c[i].first) {
            const double f = (rpm - c[i - 1].first) / (c[i].first - c[i - 1].first);
            return c[i - 1].second + f * (c[i].second - c[i - 1].second);
        }
    }
    return c.back().second;
}

void ModelStep(Model& m, double dt) {
    ModelState& s = m.S;
    const EngineParams& e = m.P.Engine;
    const RigParams& r = m.P.Rig;
    AdvanceProfile(m);

    const double kmh = s.V * kKmh;
    s.Rpm = kmh / 100.0 * e.Rpm100;
    // The engine's torque as a force at the tyre, in the gear used; nothing with the clutch out.
    double engineForce = 0;
    if (s.ClutchIn) {
        const double throttle = s.Rpm >= e.LimitRpm ? 0.0 : s.Throttle;
        // A stalled engine (rollers standing) has no drag to give.
        const double drag = (e.DragNm + e.DragNmPerKrpm * s.Rpm / 1000.0) * Ramp(s.Rpm, 300);
        engineForce = (throttle * FullTorqueAt(e, s.Rpm) - (1.0 - throttle) * drag) * e.Rpm100 * kForcePerNmRpm100;
    }
    const LossParams& l = m.P.Loss;
    const double moving = Ramp(s.V, 0.05);
    const double losses = moving * l.TyreN + l.PerKmhN * kmh + l.PerKmh2N * kmh * kmh;
    const double friction = moving * r.FrictionN;
    const double flywheel = s.ClutchIn ? e.FlywheelKg : 0.0;
    const double mass = r.Mass1 + r.Mass2 + l.DrivelineKg + flywheel;
    const double drive = engineForce - losses - friction;  // what would accelerate the rollers

    const double brakeLimit = r.BrakeMaxN * Ramp(kmh, r.BrakeFullKmh);
    s.BrakeN = std::clamp(BrakeWanted(m, drive, mass), 0.0, brakeLimit);
    s.Accel = (drive - s.BrakeN) / mass;
    double v = s.V + s.Accel * dt;
    if (v < 0) v = 0;
    s.Accel = (v - s.V) / dt;
    // What the flywheel takes to speed up never reaches the clutch; what reaches it, less the
    // losses behind it and what the wheels and driveline take to speed up, is the tyre's force
    // on the roller.
    const double atClutch = engineForce - flywheel * s.Accel;
    s.EngineNm = atClutch / (e.Rpm100 * kForcePerNmRpm100);
    s.TyreN = atClutch - losses - l.DrivelineKg * s.Accel;

    const double v2Before = s.V2;
    s.V2 = s.TyreN > 0 ? v / (1.0 + r.Slip) : v;
    const double dx1 = (s.V + v) / 2.0 * dt, dx2 = (v2Before + s.V2) / 2.0 * dt;
    auto edges = [&](double& x, double dx, double travel, double& pulses, double& lastEdge) {
        const double before = std::floor(x / travel);
        x += dx;
        const double after = std::floor(x / travel);
        if (after > before && dx > 0) {
            lastEdge = s.T + dt * (after * travel - (x - dx)) / dx;
            pulses += after - before;
        }
    };
    edges(s.X1, dx1, r.Travel1, s.Pulses1, s.LastEdge1);
    edges(s.X2, dx2, r.Travel2, s.Pulses2, s.LastEdge2);
    s.V = v;
    s.T += dt;
}

}  // namespace sim
