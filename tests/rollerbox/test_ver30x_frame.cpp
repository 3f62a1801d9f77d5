// Decoding of Ver30x frames, the conversion functions and the command frames, as pure functions.
#include <gtest/gtest.h>

#include <cmath>

#include "core/settings.h"
#include "devices/rollerbox/ver30x_frame.h"
#include "core/live.h"
#include "rollerbox/frame_builder.h"

using namespace ver30x;

namespace {

// 0.1 m per pulse and 0.5 s frames keep the hand computations short: 139 pulses in 625 000
// ticks are 13.9 m in 0.5 s, 100.08 km/h, a speed value of 10008.
class DecodeTest : public ::testing::Test {
protected:
    FrameMemory mem;
    LiveValues live;
    BoxCanBlock can;
    double distance = 0;
    double period = 0.5;

    void SetUp() override {
        ResetSettings();
        Cfg.TRIGAFSTAND1 = 0.1;
        Cfg.TRIGAFSTAND2 = 0.1;
        Cfg.INERTIMASSE1 = 1000;
        Cfg.INERTIMASSE2 = 0;
        Cfg.VEJECELLEGAIN1 = 0.5;
        Cfg.VEJECELLEOFFSET1 = 1000;
        Cfg.VEJECELLEGAIN2 = 0;
        Cfg.MOMENTOFFS = 60;
    }
    FrameKind kind = FrameKind::First;
    void Decode(FrameBuilder f) { kind = DecodeFrame(f.Data(), mem, period, distance, live, can); }
    void Decode(uint32_t p1, uint32_t t1, uint32_t p2 = 0, uint32_t t2 = 0, uint16_t load = 1000) {
        FrameBuilder f;
        f.Roller(1, p1, t1).Roller(2, p2, t2).Ad(5, load);
        Decode(f);
    }
};

TEST_F(DecodeTest, FirstFrameGivesNoSpeed) {
    Decode(5000, 625000);
    EXPECT_EQ(live.LiveSpeed, 0);
    EXPECT_EQ(live.LiveDistance, 0);
    EXPECT_EQ(live.LiveFrq1, 0);
}

TEST_F(DecodeTest, ConsecutiveFramesGiveSpeedFrequencyDistanceAndInertiaForce) {
    Decode(1000, 1000000);
    Decode(1139, 1625000);
    EXPECT_DOUBLE_EQ(live.LiveSpeed, 10008);
    EXPECT_DOUBLE_EQ(live.LiveFrq1, 2780);  // 278 Hz in 0.1 Hz
    EXPECT_DOUBLE_EQ(live.LiveDistance, 13.9);
    EXPECT_EQ(live.LiveInterval, 500000);
    // 150 pulses: 108.00 km/h. 7.92 km/h (2.2 m/s) more in 0.5 s on 1000 kg is 4400 N of
    // inertia force; the load cell adds (5000 - 1000) x 0.5 and the offset 60.
    Decode(1289, 2250000, 0, 0, 5000);
    EXPECT_DOUBLE_EQ(live.LiveSpeed, 10800);
    EXPECT_NEAR(live.LiveForce, 2000 + 4400 + 60, 1e-9);
    EXPECT_NEAR(live.LiveDistance, 28.9, 1e-12);
    EXPECT_EQ(live.LiveSlip, 2.0);  // roller 2 stands
}

TEST_F(DecodeTest, InertiaForceUsesTheMeanOfTheLastTwoIntervals) {
    Decode(1000, 1000000);
    Decode(1139, 1625000);  // 100.08 km/h: the first speed, with no measured speed before it
    EXPECT_NEAR(live.LiveForce, 60, 1e-9) << "an acceleration from the frame before the first speed";
    Decode(1417, 2625000);  // 125.10 km/h after an interval of 625 000 ticks before it
    // Speed 12510 from 10008 over the mean of 1 000 000 and 625 000 ticks on 1000 kg.
    EXPECT_NEAR(live.LiveForce, (12510 - 10008) / 360.0 * 1000 * 1250000 / 812500.0 + 60, 1e-6);
}

TEST_F(DecodeTest, AtmosphericFactorScalesTheWholeForce) {
    live.AtmosphericK = 1.02;
    Decode(1000, 1000000, 0, 0, 3000);
    EXPECT_NEAR(live.LiveForce, (1000 + 60) * 1.02, 1e-9);
}

TEST_F(DecodeTest, SlipIsTheRatioOfTheRollerSpeeds) {
    Decode(1000, 1000000, 2000, 1000000);
    Decode(1150, 1625000, 2125, 1625000);
    EXPECT_DOUBLE_EQ(live.LiveSpeed, 10800);
    EXPECT_DOUBLE_EQ(live.LiveFrq2, 2500);
    EXPECT_DOUBLE_EQ(live.LiveSlip, 1.2);
}

TEST_F(DecodeTest, ImplausibleIntervalsReadAsFramesWithoutPulses) {
    // One pulse of 0.1 m: 1000 ticks is 450 km/h, 800 ticks 562 km/h and 649 ticks 693 km/h
    // (no roller: line noise that passed the check), and more than four
    // periods is no measurement of one period (frames were lost).
    struct Case {
        uint32_t ticks;
        FrameKind kind;
        bool used;
    } cases[] = {{649, FrameKind::Impossible, false},  {800, FrameKind::Impossible, false},
                 {1000, FrameKind::Measured, true},    {2500000, FrameKind::Measured, true},
                 {2500001, FrameKind::First, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        mem = FrameMemory{};
        live = LiveValues{};
        Decode(1000, 1000000);
        EXPECT_EQ(kind, FrameKind::First);
        live.LiveInterval = -1;
        Decode(1001, 1000000 + c.ticks);
        EXPECT_EQ(kind, c.kind);
        if (c.used) {
            EXPECT_DOUBLE_EQ(live.LiveSpeed, 36.0 * 1250000 / c.ticks);
            EXPECT_EQ(live.LiveInterval, std::nearbyint(c.ticks * 0.8));
        } else if (c.kind == FrameKind::Impossible) {
            EXPECT_EQ(live.LiveInterval, -1) << "an impossible frame changed the live values";
        } else {
            EXPECT_EQ(live.LiveSpeed, 0);
            EXPECT_EQ(live.LiveInterval, 500000);  // the nominal period
        }
    }
}

TEST_F(DecodeTest, CounterRestartGivesNoFalseSpeed) {
    Decode(1000, 1000000);
    Decode(1139, 1625000);
    ASSERT_GT(live.LiveSpeed, 0);
    Decode(12, 90000);  // the controller started again: 1.2 m in 72 ms since
    EXPECT_EQ(live.LiveSpeed, 0);
    EXPECT_NEAR(live.LiveDistance, 13.9, 1e-12);
    Decode(151, 715000);  // counting on from the restart
    EXPECT_DOUBLE_EQ(live.LiveSpeed, 10008);
    Decode(0, 1259000);  // a count of 0 is never trusted
    EXPECT_EQ(live.LiveSpeed, 0);
}

TEST_F(DecodeTest, CountsThatGoBackAreARestartOnlyWhenTheTimeWentBackToo) {
    // After 1139 pulses at 1 625 000 ticks; 0.1 m per pulse.
    struct Case {
        const char* what;
        uint32_t pulses, ticks;
        FrameKind kind;
    } cases[] = {
        {"both from 0 again: 1.2 m in 72 ms since", 12, 90000, FrameKind::Restarted},
        {"both back, but 1.2 m in 7.2 ms since (600 km/h)", 12, 9000, FrameKind::Impossible},
        {"the count back, the time on: noise, here or before", 500, 2250000, FrameKind::Impossible},
        {"a count of 0, the time on", 0, 2250000, FrameKind::Restarted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mem = FrameMemory{};
        Decode(1000, 1000000);
        Decode(1139, 1625000);
        ASSERT_EQ(kind, FrameKind::Measured);
        Decode(c.pulses, c.ticks);
        EXPECT_EQ(kind, c.kind);
    }
}

TEST_F(DecodeTest, WrappingCountersKeepTheirDifference) {
    Decode(0xFFFFFFF0u, 0xFFFF0000u);
    Decode(0x7Bu, 0xFFFF0000u + 625000u);  // both totals passed 2^32
    EXPECT_DOUBLE_EQ(live.LiveSpeed, 10008);
}

TEST_F(DecodeTest, AnalogueChannelsAndProbe) {
    Cfg.VACOFFS = 1000;
    Cfg.VACGAIN = 0.5;
    Cfg.VOLTOFFSET1 = 0;
    Cfg.VOLTGAIN1 = 1;
    Cfg.IPGAIN = 1;
    FrameBuilder f;
    f.Ad(1, 0x1234).Ad(4, 3000).Ad(7, 13800).Ad(8, 777).Word(37, 0).Word(35, 4321).Word(33, 1234);
    Decode(f);
    EXPECT_EQ(live.LiveAD[1], 0x1234);
    EXPECT_EQ(live.LiveAD[8], 777);
    EXPECT_EQ(live.LivePressure, 1000);
    EXPECT_EQ(live.LiveVolt, 13800);
    EXPECT_EQ(live.LiveBoxO2, 0);
    EXPECT_DOUBLE_EQ(live.LiveBoxLambda, 1.009);
    EXPECT_EQ(live.BoxLambdaImpedance, 4321);
    EXPECT_EQ(live.BoxLambdaPower, 1234);
    EXPECT_EQ(live.BoxAirMass, 0);  // no air-mass meter configured
}

TEST_F(DecodeTest, ExternalLambdaReadsChannelOneSigned) {
    Cfg.EXTAFRGAIN = 0.001;
    Cfg.EXTAFROFFSET = 1.0;
    FrameBuilder f;
    f.Ad(1, 0xFF38);  // -200
    Decode(f);
    EXPECT_DOUBLE_EQ(live.LiveBoxLambda, 1.2);
}

TEST_F(DecodeTest, AirMassFromTheVoltInput) {
    Cfg.AIRMASSGAIN = 1;
    Cfg.VOLTOFFSET1 = 0;
    Cfg.VOLTGAIN1 = 1;
    FrameBuilder f;
    f.Ad(7, 3000);  // 3 V: 2.1*27 - 2.1*9 + 6 - 2 = 41.8 g/s
    Decode(f);
    EXPECT_EQ(live.BoxAirMass, 41801);
    f.Ad(7, 500);  // the curve is negative there: held at 0, reported as 1
    Decode(f);
    EXPECT_EQ(live.BoxAirMass, 1);
}

TEST_F(DecodeTest, CanBlock) {
    FrameBuilder f;
    f.Byte(43, 0x18).Word(45, static_cast<uint16_t>(-12)).Word(47, 800).Byte(51, 0xAB).Byte(66, 0xCD);
    Decode(f);
    EXPECT_TRUE(can.NoxValid);
    EXPECT_TRUE(can.LambdaValid);
    EXPECT_EQ(can.CanNox, -12);
    EXPECT_DOUBLE_EQ(can.CanLambda, 1.25);
    EXPECT_NEAR(can.CanO2, 20.9 - 20.9 / 1.25, 1e-12);
    EXPECT_EQ(can.Message[0][0], 0xAB);
    EXPECT_EQ(can.Message[1][7], 0xCD);
    f.Byte(43, 0x04).Word(47, 0);
    Decode(f);
    EXPECT_FALSE(can.NoxValid);
    EXPECT_FALSE(can.LambdaValid);
    EXPECT_EQ(can.CanLambda, 0);
    EXPECT_EQ(can.CanO2, 0);
}

TEST(Ver30xConversions, AtChosenPoints) {
    ResetSettings();
    EXPECT_NEAR(PumpCurrent(16384), 5 - 10000 / 7000.0, 1e-12);
    EXPECT_NEAR(PumpCurrent(-16384), 10000 / 7000.0 - 5, 1e-12);
    EXPECT_EQ(PumpCurrent(0), 0);
    EXPECT_NEAR(O2FromIp(1.0), 8.726315789473684, 1e-12);
    EXPECT_EQ(O2FromIp(-0.5), 0);
    EXPECT_NEAR(LambdaFromIp(-1), 1 / 24.0 - 1 / 4.1 + 1.009, 1e-12);
    EXPECT_NEAR(LambdaFromIp(0), 1.009, 1e-12);
    EXPECT_NEAR(LambdaFromIp(1), 20.9 / (20.9 - 8.726315789473684) + 0.009, 1e-12);
    EXPECT_NEAR(LambdaFromIp(5), 209.009, 1e-9);  // oxygen held at 20.8 %
    EXPECT_NEAR(O2FromLambda(1.1), 1.9, 1e-12);
    EXPECT_EQ(O2FromLambda(1.0), 0);
    EXPECT_EQ(O2FromLambda(0.9), 0);

    Cfg.TEMPGAIN = 1000;  // exactly 1000 selects the sensor curve
    EXPECT_NEAR(BoxTemperature(0, 6400), -981, 1e-9);
    Cfg.TEMPGAIN = 1;
    Cfg.TEMPOFFSET = 32767;
    EXPECT_EQ(BoxTemperature(33617, 6400), 850);
    Cfg.TEMPGAIN = 999.5;
    EXPECT_EQ(BoxTemperature(32768, 6400), 999.5);
}

TEST(Ver30xPeriod, QuantisesToTheControllerWord) {
    struct Case {
        double in;
        uint16_t word;
        double out;
    } cases[] = {{0.5, 9766, 0.5000192}, {0.01, 500, 0.0256}, {10, 65535, 3.355392}, {0, 0, 0}};
    for (const Case& c : cases) {
        double s = c.in;
        EXPECT_EQ(QuantisePeriod(s), c.word) << c.in;
        EXPECT_NEAR(s, c.out, 1e-12) << c.in;
    }
}

std::string Bytes(const Command& c) { return Hex(c.bytes, c.size); }

TEST(Ver30xCommands, ExactBytes) {
    ResetSettings();  // TRIGAFSTAND1 0.137: k = round(3.65) = 4
    EXPECT_EQ(Bytes(PeriodCommand(9766)), "02 41 26 26 03");
    EXPECT_EQ(Bytes(PeriodCommand(0)), "02 41 00 00 03");
    EXPECT_EQ(Bytes(BrakeCommand(0, 30, 6, 0)), "02 43 00 00 03");
    EXPECT_EQ(Bytes(BrakeCommand(1, 30, 6, 0)), "02 43 1E 40 03");
    EXPECT_EQ(Bytes(BrakeCommand(3, 30, 6, 0)), "02 43 06 80 03");
    EXPECT_EQ(Bytes(BrakeCommand(7, 30, 6, 0)), "02 43 03");
    // 50 km/h: 50 x 16.777216 / (3.6 x 0.137 x 4) = 425.2
    EXPECT_EQ(ConstSpeedWord(50), 425);
    EXPECT_EQ(Bytes(BrakeCommand(2, 30, 6, ConstSpeedWord(50))), "02 43 A9 01 03");
    Cfg.REFBREMSRPM = 0.1;
    EXPECT_EQ(Bytes(BrakeCommand(2, 30, 6, ConstSpeedWord(50))), "02 43 F4 01 03");
    Cfg.REFBREMSRPM = 2;  // halves go to the even neighbour
    EXPECT_EQ(ConstSpeedWord(5), 2);
    EXPECT_EQ(ConstSpeedWord(7), 4);

    Cfg.BROFFSET = 300;  // only the low byte, 44, is sent
    Cfg.MAXSPEED = 200;  // m = 200 x 16.777216 / (3.6 x 0.137 x 4) = 1700.9
    EXPECT_EQ(Bytes(SetupCommand()), "02 50 D0 07 E8 FD E8 FD 2C 04 A5 06 03");
    Cfg.TRIGAFSTAND1 = 0.2;  // k = 2.5 rounds to 2
    EXPECT_EQ(PulsesPerHalfMetre(), 2);
    Cfg.TRIGAFSTAND1 = 2.0;  // k = 0.25 rounds to 0, sent as 1
    EXPECT_EQ(PulsesPerHalfMetre(), 1);
    Cfg.TRIGAFSTAND1 = 0;  // an unset travel must not give a wild word
    EXPECT_EQ(PulsesPerHalfMetre(), 255);
    EXPECT_EQ(MaxSpeedWord(), 65535);

    EXPECT_EQ(Bytes(NernstCommand(-5)), "02 49 FB FF 03");
}

}  // namespace
