// The car-on-the-rollers model alone: the throttle profile, the declutched run-down the
// program's engine power relies on, the forces its force formula relies on, and the brake modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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
    for (int i = 0; i < 400000 && !idleAgain; ++i) {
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

TEST(SimModel, RunDownIsDeclutchedSoTheEnginesDragPlaysNoPart) {
    // From the same start of a run-down, a car whose engine drags five times as hard coasts
    // exactly alike; driven in gear with the foot off, it does not.
    Model normal, heavy;
    heavy.P.Engine.DragNm *= 5;
    heavy.P.Engine.DragNmPerKrpm *= 5;
    for (Model* m : {&normal, &heavy}) {
        m->S.Stage = Phase::Coast;
        m->S.V = 120 / 3.6;
    }
    Model inGear = heavy;
    inGear.S.ThrottleOverride = 0;
    for (int i = 0; i < 10000; ++i) {
        ModelStep(normal, kDt);
        ModelStep(heavy, kDt);
        ModelStep(inGear, kDt);
        ASSERT_FALSE(normal.S.ClutchIn);
        ASSERT_EQ(normal.S.EngineNm, 0);  // nothing passes the clutch
        ASSERT_EQ(normal.S.V, heavy.S.V) << i;
    }
    EXPECT_TRUE(inGear.S.ClutchIn);
    EXPECT_LT(Kmh(inGear), Kmh(normal) - 5);
}

TEST(SimModel, RunDownMethodFindsTheClutchForceBarTheDrivelineInertia) {
    // Pull force minus run-down force at the same speed is the force at the clutch, short only of
    // what the wheels and driveline take to speed up in the pull and give back in the run-down:
    // the losses behind the clutch are the same at the same speed.
    Model m;
    m.P.Profile.Repeat = false;
    struct Point {
        double TyreN = 0, ClutchN = 0, Accel = 0;
    };
    std::vector<Point> pull(151), coast(151);  // by whole km/h
    for (int i = 0; i < 400000 && m.S.Stage != Phase::Hold; ++i) {
        const double before = Kmh(m);
        ModelStep(m, kDt);
        const int k = static_cast<int>(std::max(before, Kmh(m)));  // the whole km/h crossed, if any
        if (std::min(before, Kmh(m)) >= k || k < 40 || k > 145) continue;
        const Point p{m.S.TyreN, m.S.EngineNm * m.P.Engine.Rpm100 / 265.258, m.S.Accel};
        if (m.S.Stage == Phase::Pull) pull[k] = p;
        if (m.S.Stage == Phase::Coast) coast[k] = p;
    }
    ASSERT_EQ(m.S.Stage, Phase::Hold);
    for (int k = 40; k <= 145; k += 15) {
        const Point& p = pull[k];
        const Point& c = coast[k];
        ASSERT_GT(p.Accel, 0.5) << k;
        ASSERT_LT(c.Accel, 0) << k;
        const double method = p.TyreN - c.TyreN;
        EXPECT_NEAR(method + m.P.Loss.DrivelineKg * (p.Accel - c.Accel), p.ClutchN, 0.5) << k << " km/h";
        EXPECT_LT(p.ClutchN - method, 0.02 * p.ClutchN) << k << " km/h";
    }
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
    // At a steady speed the clutch passes the engine's full-load torque undiminished.
    EXPECT_NEAR(m.S.EngineNm, FullTorqueAt(m.P.Engine, m.S.Rpm), 1.0);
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
