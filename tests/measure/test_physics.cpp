/*
 * Checks the arithmetic that turns stored measurement records into displayed figures: power,
 * torque, engine speed, lambda, mass flows and the values of the plot channels. The first tests
 * call the formulas directly with hand-computed results. The channel tests share one fixture,
 * which resets the global settings, view, catalogue and measuring state before filling a record
 * with raw integers and a set of derived values. Each channel number is then looked up against
 * that record, so a changed scale, offset or channel number shows as a wrong value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/settings.h"
#include "core/catalogue.h"
#include "core/state.h"
#include "measure/physics.h"
#include "measure/run.h"
#include "measure/runbuffer.h"

TEST(Power, CurveAndLiveFormulas) {
    // 1000 N at 100 km/h; N = 3000 rpm at 100 km/h.
    EXPECT_NEAR(CurvePowerHk(10000, 1000, 1), 37.73, 0.005);
    // Speed is in 0.01 km/h: 10000 is 27.78 m/s, and times 1000 N that gives 27.78 kW.
    EXPECT_NEAR(CurvePowerKw(10000, 1000, 1), 27.78, 0.005);
    EXPECT_NEAR(LivePowerHk(10000, 1000), 37.74, 0.005);  // 736 W per hp in the readout
    // Torque needs no speed, because engine and road speed keep a fixed ratio: 27778 W over 314.16
    // rad/s (3000 rpm) is 88.42 Nm.
    EXPECT_NEAR(CurveTorqueNm(1000, 3000, 1), 88.42, 0.005);
    EXPECT_NEAR(CurveTorqueKgm(1000, 3000, 1), 9.008, 0.0005);
    EXPECT_NEAR(LiveTorqueNm(1000, 3000), 88.42, 0.005);
    EXPECT_NEAR(EngineRpm(5000, 3000), 1500, 1e-9);
    // The print correction scales the curves only.
    EXPECT_NEAR(CurvePowerHk(10000, 1000, 1.1), 1.1 * 10000.0 / 265032 * 1000, 1e-9);
    EXPECT_NEAR(CurveTorqueNm(1000, 3000, 0.9), 0.9 * 88.4193, 0.001);
}

// The result is 3000 * 10000 / v. One outside the range is replaced by 3000, not clamped to the
// nearest limit.
TEST(Power, Rpm100FromTheRKey) {
    struct { double v; int want; } cases[] = {
        {5000, 6000},  // 50 km/h at 3000 rpm
        {1000, 3000},  // 30000 is outside 1000..20000
        {0, 3000},     // no speed: 10000 stands in
        {30000, 1000},
        {31000, 3000},  // 968 is below 1000
    };
    for (auto& c : cases) EXPECT_EQ(Rpm100FromSpeed(c.v), c.want) << c.v;
}

TEST(Power, SectionMarkersSetRpm100FromFiveHundredAndOne) {
    SectionHeader h;
    SampleRecord sample;
    sample.Force = 2500;  // an ordinary record's force is no rpm
    // A marker of 500 or less leaves the previous 2800 in force.
    struct { uint16_t marker; double want; } cases[] = {{3200, 3200}, {501, 501}, {500, 2800}, {0, 2800}};
    for (auto& c : cases) {
        h.Rpm100 = c.marker;
        EXPECT_EQ(NextRpm100(MakeMarker(h), 2800), c.want) << c.marker;
    }
    EXPECT_EQ(NextRpm100(sample, 2800), 2800);
}

TEST(Gas, LimitsAndComputedLambda) {
    EXPECT_NEAR(LambdaFromGas(1, 14, 100, 0.5), 0.989, 0.0005);
    EXPECT_DOUBLE_EQ(LambdaFromGas(0, 0, 0, 20), 6.55);  // pure air

    // Values too high, negative and not a number are mixed here. NaN fails every ordered
    // comparison, so it needs handling that a plain min and max may not give; it must end as 0.
    GasValues g{40, 400, 40000, -1, 70000, std::numeric_limits<double>::quiet_NaN(), -2, 700};
    LimitGas(g);
    EXPECT_EQ(g.CO, 32);
    EXPECT_EQ(g.CO2, 300);
    EXPECT_EQ(g.HC, 32000);
    EXPECT_EQ(g.O2, 0);
    EXPECT_EQ(g.NO, 65535);
    EXPECT_EQ(g.NO2, 0);
    EXPECT_EQ(g.Lambda, 0);
    EXPECT_EQ(g.Opacity, 655);
}

TEST(Gas, MassFlowsOfARecord) {
    SampleRecord r;
    r.CO = 1000;   // 1 %
    r.CO2 = 1400;  // 14 %
    r.HC = 100;
    r.NO = 50;
    r.AirMass = 20000;
    MassFlows m = MassFlowsOf(r);
    // The factor is 1 + 1/14.7: the exhaust weighs as much as the air plus its fuel at 14.7 to 1.
    const double ae = 20000 * 1.0680272108843538;
    EXPECT_NEAR(m.CO, 0.01 * ae * 0.963, 1e-9);
    EXPECT_NEAR(m.CO2, 0.14 * ae * 1.523, 1e-9);
    EXPECT_NEAR(m.HC, 0.0001 * ae * 4.416, 1e-9);
    EXPECT_NEAR(m.NOx, 0.00005 * ae * 1.037, 1e-9);
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetViewState();
        InitCatalogue();
        LoadWorkingScales();
        ResetMeasureState();
        r.Speed = 10000; r.Force = 1000; r.Pressure = -250; r.HC = 120; r.CO = 1234;
        r.O2 = 2500; r.CO2 = 1410; r.Volt = 13800; r.Lambda = 1020; r.Temp = 853;
        r.Frq1 = 500; r.Frq2 = 1500; r.AD[0] = 35461; r.AD[7] = 32867; r.Distance = 402;
        r.DiagRpm = 2500; r.DiagSpeed = 8050; r.DiagSlot[3] = 77; r.Temp2 = -15;
        r.NO = 310; r.NO2 = 12; r.Opacity = 250; r.AirMass = 25500;
        // Each slot gets a different value, so a channel reading the wrong slot fails; 54, for
        // example, must return the 11 of slot 1.
        for (int i = 0; i < kDerivedCount; ++i) d[i] = 10 + i;
        // Twice the record's own force, to tell engine mode from wheel mode. It must follow the
        // loop, which would overwrite it.
        d[kEngineForce] = 2000;
    }
    SampleRecord r;
    double d[kDerivedCount];
};

TEST_F(ChannelTest, EveryYChannel) {
    ValueContext c;
    c.Rpm100 = 3000;
    struct { int y; double want; } cases[] = {
        {1, 88.4193}, {2, 9.00767}, {3, 37.7313}, {4, -250}, {5, 120}, {6, 1.234}, {7, 2.5},
        {8, 14.1}, {9, 13.8}, {10, 1.02}, {11, 85.3}, {12, 3000}, {13, 100},
        {14, 50},                      // Gain 10
        {15, 150},
        {16, (35461 - 34350) / 1111.0},  // AD1 with its own offset and gain
        {23, 100},                     // AD8: (32867 - 32767) / 1
        {24, 402}, {25, 2500}, {26, 80.5}, {28, 27.7778}, {29, 1.02 * 14.7},
        {33, 77},                      // Ctrl+3 slot, template gain 1
        {50, -1.5}, {51, 310}, {52, 12}, {53, 2.5},
        {54, 11}, {57, 14}, {58, 15}, {61, 18}, {62, 25.5},
    };
    for (auto& k : cases) {
        // Impossible start values expose a channel that reports success without writing its
        // result.
        double v1 = -1e9, v2 = -1e9;
        ASSERT_TRUE(ChannelValue(k.y, r, d, c, v1, v2)) << k.y;
        EXPECT_NEAR(v1, k.want, 1e-3) << "Y " << k.y;
    }
    double v1, v2;
    // This channel fills both outputs, horsepower first and torque in Nm second.
    ASSERT_TRUE(ChannelValue(27, r, d, c, v1, v2));
    EXPECT_NEAR(v1, 37.7313, 1e-3);
    EXPECT_NEAR(v2, 88.4193, 1e-3);
    for (int y : {0, 40, 45, 49, 63}) EXPECT_FALSE(ChannelValue(y, r, d, c, v1, v2)) << y;
}

TEST_F(ChannelTest, EngineModePrintCorrectionAndMissingRpm100) {
    ValueContext c;
    c.Rpm100 = 3000;
    c.EngineMode = true;
    c.PrintCorrection = 1.1;
    double v1, v2;
    ASSERT_TRUE(ChannelValue(3, r, d, c, v1, v2));
    EXPECT_NEAR(v1, 10000.0 / 265032 * 2000 * 1.1, 1e-9);  // the engine force of the record
    ASSERT_TRUE(ChannelValue(13, r, d, c, v1, v2));
    EXPECT_EQ(v1, 100);  // speed is not corrected

    c.Rpm100 = 0;  // torque and rpm undefined without Rpm100
    // 27 fails with the others because half of it is torque; power alone needs only speed and
    // force.
    for (int y : {1, 2, 12, 27}) EXPECT_FALSE(ChannelValue(y, r, d, c, v1, v2)) << y;
    EXPECT_TRUE(ChannelValue(3, r, d, c, v1, v2));

    View.PrintCorrection = 0.95;
    View.MaxEngineView = true;
    ValueContext cur = CurveContext(2500);
    EXPECT_EQ(cur.Rpm100, 2500);
    EXPECT_EQ(cur.PrintCorrection, 0.95);
    EXPECT_TRUE(cur.EngineMode);
}

TEST_F(ChannelTest, EveryXChannel) {
    ValueContext c;
    c.Rpm100 = 3000;
    struct { int x; double want; } cases[] = {
        {1, 12.5}, {2, 100}, {3, 3000}, {4, 80.5}, {5, 2500}, {6, 402}, {7, 150},
    };
    for (auto& k : cases) {
        double v = -1;
        ASSERT_TRUE(XValue(k.x, r, c, 12.5, v)) << k.x;
        EXPECT_NEAR(v, k.want, 1e-9) << "X " << k.x;
    }
    // The time axis multiplies by its gain, 12.5 * 2 = 25, whereas the Y channels above divide by
    // theirs.
    Cat.XScale[1].Gain = 2;  // the time axis in other units
    double v;
    ASSERT_TRUE(XValue(1, r, c, 12.5, v));
    EXPECT_EQ(v, 25);
    EXPECT_FALSE(XValue(8, r, c, 0, v));
}

TEST_F(ChannelTest, GasChannelsLookBackTheirDelay) {
    Meas.GasDelay[kGasCO] = 4;
    Meas.GasDelay[kGasHC] = 3;
    Meas.GasDelay[kGasLambda] = 1;
    Meas.GasDelay[kGasNO] = 2;
    Meas.MaxGasDelay = 4;
    // 29 is computed from lambda and shares its delay. The derived 54 and 61 expect 4, the longest
    // delay set, while force and speed channels expect none.
    struct { int y; int want; } cases[] = {
        {6, 4}, {5, 3}, {10, 1}, {29, 1}, {51, 2}, {52, 0}, {54, 4}, {61, 4}, {3, 0}, {13, 0},
    };
    for (auto& k : cases) EXPECT_EQ(ChannelDelay(k.y), k.want) << k.y;
}
