// The car-on-the-rollers model alone: the throttle profile, the forces the program's force
// formula relies on, and the brake modes.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/model.h"

using namespace sim;

namespace {

constexpr double kDt = 0.001;

double Kmh(const Model& m) { return m.S.V * 3.6; }

void RunFor(Model& m, double seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kDt + 0.5); i < n; ++i) ModelStep(m, kDt);
}

TEST(SimModel, ProfileIdlesPullsToTopSpeedAndCoastsDown) {
    Model m;
    m.P.Profile.IdleKmh = 30;
    m.P.Profile.TopKmh = 140;
    m.P.Profile.EndKmh = 15;
    double top = 0, idleSpeed = 0;
    bool pulled = false, coasted = false, idleAgain = false;
    for (int i = 0; i < 200000 && !idleAgain; ++i) {
        const Phase before = m.S.Stage;
        ModelStep(m, kDt);
        top = std::max(top, Kmh(m));
        EXPECT_NEAR(m.S.Rpm, Kmh(m) / 100 * m.P.Engine.Rpm100, m.P.Engine.Rpm100 * 0.01);
        if (before == Phase::Idle && m.S.Stage == Phase::Pull) {
            pulled = true;
            idleSpeed = Kmh(m);
        }
        if (before == Phase::Pull && m.S.Stage == Phase::Coast) coasted = true;
        if (before == Phase::Coast && m.S.Stage == Phase::Idle) {
            idleAgain = true;
            EXPECT_NEAR(Kmh(m), 15, 0.2);
        }
    }
    ASSERT_TRUE(pulled && coasted && idleAgain);
    EXPECT_NEAR(idleSpeed, 30, 1.0);  // the pull starts below the default threshold of 40 km/h
    EXPECT_GE(top, 140);
    EXPECT_LT(top, 140.5);
}

TEST(SimModel, TyreForceIsBrakePlusInertiaPlusFriction) {
    // What the program computes as tractive force: load cell + roller mass x acceleration +
    // the bearing friction it configures as MOMENTOFFS.
    Model m;
    m.Brake = {BrakeKind::FixedLoad, 25};
    m.S.ThrottleOverride = 1;
    m.S.V = 40 / 3.6;
    for (int i = 0; i < 20000; ++i) {
        ModelStep(m, kDt);
        ASSERT_NEAR(m.S.TyreN, m.S.BrakeN + m.P.Rig.Mass1 * m.S.Accel + m.P.Rig.FrictionN, 1e-6) << i;
    }
    EXPECT_GT(m.S.BrakeN, 0);
}

TEST(SimModel, ConstantSpeedBrakeHoldsTheTarget) {
    Model m;
    m.S.ThrottleOverride = 1;
    m.S.V = 30 / 3.6;
    m.Brake = {BrakeKind::ConstSpeed, 60};
    RunFor(m, 20);
    EXPECT_NEAR(Kmh(m), 60, 0.3);
    EXPECT_GT(m.S.BrakeN, 1000);  // it is working against full throttle
}

TEST(SimModel, FixedLoadBrakeTakesItsPower) {
    Model m;
    m.S.ThrottleOverride = 1;
    m.S.V = 60 / 3.6;
    m.Brake = {BrakeKind::FixedLoad, 30};
    ModelStep(m, kDt);
    EXPECT_NEAR(m.S.BrakeN * m.S.V, 30000, 30);
}

TEST(SimModel, AccelerationFactorLimitsTheAcceleration) {
    Model free, held;
    for (Model* m : {&free, &held}) {
        m->S.ThrottleOverride = 1;
        m->S.V = 40 / 3.6;
    }
    held.Brake = {BrakeKind::AccFactor, 4};  // 2 km/h per second
    RunFor(free, 5);
    RunFor(held, 5);
    EXPECT_GT(Kmh(free) - 40, 15);
    EXPECT_NEAR(Kmh(held) - 40, 10, 0.1);
}

TEST(SimModel, BrakeFadesAtStandstillAndSlipSlowsRollerTwo) {
    Model m;
    m.Brake = {BrakeKind::FixedLoad, 200};
    m.S.ThrottleOverride = 0.3;
    ModelStep(m, kDt);
    EXPECT_LT(m.S.BrakeN, 10);  // no eddy current without speed
    Model s;
    s.P.Rig.Slip = 0.1;
    s.S.ThrottleOverride = 1;
    s.S.V = 50 / 3.6;
    ModelStep(s, kDt);
    EXPECT_NEAR(s.S.V / s.S.V2, 1.1, 1e-9);
}

}  // namespace
