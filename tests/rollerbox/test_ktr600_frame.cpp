// Decoding of the earlier generations' frames, their period bytes and command frames, as pure
// functions: the KTR600 39-byte frame counted per period (DOS) or in running totals (Windows),
// and the Ver20x 44-byte frame.
#include <gtest/gtest.h>

#include <cmath>

#include "core/settings.h"
#include "devices/rollerbox/ktr600_frame.h"
#include "devices/rollerbox/ver20x.h"
#include "rollerbox/frame_builder.h"

namespace {

using ktr600::Counting;

FrameBuilder Ktr600Frame() { return FrameBuilder(ktr600::kFrameSize, ktr600::kFrameMark); }

// 0.1 m per pulse at 1 000 000 ticks/s: 139 pulses in 500 000 us are 13.9 m in 0.5 s, 100.08 km/h.
class Ktr600DecodeTest : public ::testing::Test {
protected:
    ver30x::FrameMemory mem;
    LiveValues live;
    double distance = 0;

    void SetUp() override {
        ResetSettings();
        Cfg.TRIGAFSTAND1 = Cfg.TRIGAFSTAND2 = 0.1;
        Cfg.INERTIMASSE1 = 1000;
        Cfg.VEJECELLEGAIN1 = 0.5;
        Cfg.VEJECELLEOFFSET1 = 1000;
        Cfg.VEJECELLEGAIN2 = 1;  // a second load cell these boxes do not have: must not count
        Cfg.VEJECELLEOFFSET2 = 0;
        Cfg.MOMENTOFFS = 60;
    }
    void Decode(Counting counting, uint32_t n1, uint32_t t1, uint16_t load = 1000) {
        FrameBuilder f = Ktr600Frame();
        f.Roller(1, n1, t1).Ad(5, load).Ad(6, 7777);
        ktr600::DecodeFrame(f.Data(), counting, mem, 0.5, distance, live);
    }
};

TEST_F(Ktr600DecodeTest, DosFramesCarryTheirOwnPeriod) {
    struct Case {
        const char* what;
        uint32_t n, t;
        double speed;     // 0.01 km/h
        double interval;  // us
        double metres;    // distance added
        double travel = 0.1;
    } cases[] = {
        {"pulses and time of the period", 139, 500000, 10008, 500000, 13.9},
        {"an interval of 649 us is the nominal one, the count kept", 139, 649, 10008, 500000, 13.9},
        {"650 us is used (a pulse each centimetre: 55.4 km/h)", 1, 650, 3.6 * 1e6 / 650, 650, 0.01, 0.01},
        {"beyond four periods: nominal", 139, 2000001, 10008, 500000, 13.9},
        {"no pulse: no speed and no distance", 0, 0, 0, 500000, 0},
        {"a negative count is none", 0xFFFFFFFFu, 500000, 0, 500000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mem = ver30x::FrameMemory{};
        distance = 0;
        Cfg.TRIGAFSTAND1 = c.travel;
        Decode(Counting::PerPeriod, c.n, c.t);
        EXPECT_DOUBLE_EQ(live.LiveSpeed, c.speed);
        EXPECT_EQ(live.LiveInterval, c.interval);
        EXPECT_NEAR(live.LiveDistance, c.metres, 1e-12);
    }
}

TEST_F(Ktr600DecodeTest, DosForceHasOneLoadCellAndTheInertiaOfTheFrameBefore) {
    Decode(Counting::PerPeriod, 139, 500000);
    // 150 pulses: 108.00 km/h, 7.92 km/h (2.2 m/s) more in 0.5 s on 1000 kg: 4400 N.
    Decode(Counting::PerPeriod, 150, 500000, 5000);
    EXPECT_DOUBLE_EQ(live.LiveSpeed, 10800);
    EXPECT_NEAR(live.LiveForce, (5000 - 1000) * 0.5 + 4400 + 60, 1e-9);
    EXPECT_NEAR(live.LiveDistance, 28.9, 1e-12);
    EXPECT_DOUBLE_EQ(live.LiveFrq1, 3000);  // 300 Hz in 0.1 Hz
}

TEST_F(Ktr600DecodeTest, WindowsFramesAreRunningTotalsWhoseZeroIsTrusted) {
    Decode(Counting::RunningTotals, 0, 1000000);  // counter at 0: a real count, unlike Ver30x
    Decode(Counting::RunningTotals, 139, 1500000);
    EXPECT_DOUBLE_EQ(live.LiveSpeed, 10008);
    Decode(Counting::RunningTotals, 139 + 150, 2000000);
    EXPECT_DOUBLE_EQ(live.LiveSpeed, 10800);
    EXPECT_NEAR(live.LiveDistance, 28.9, 1e-12);
    Decode(Counting::RunningTotals, 100, 2400000);  // the count went back, the time on: no controller's
    EXPECT_DOUBLE_EQ(live.LiveSpeed, 10800);         // refused, the values kept
    Decode(Counting::RunningTotals, 100, 240000);   // both went back: the controller started again
    EXPECT_EQ(live.LiveSpeed, 0);
    Decode(Counting::RunningTotals, 0xFFFFFFF0u, 0xFFFF0000u);
    Decode(Counting::RunningTotals, 0x7Bu, 0xFFFF0000u + 500000u);  // both totals wrapped
    EXPECT_DOUBLE_EQ(live.LiveSpeed, 10008);
}

TEST_F(Ktr600DecodeTest, AnalogueChannels) {
    Cfg.EXTAFRGAIN = 0.001;  // added here; the newer boxes subtract
    Cfg.EXTAFROFFSET = 0.1;
    Cfg.VACOFFS = 1000;
    Cfg.VACGAIN = 0.5;
    Cfg.VOLTOFFSET1 = 0;
    Cfg.VOLTGAIN1 = 2;
    Cfg.TEMPOFFSET = 32767;
    Cfg.TEMPGAIN = 1000;  // linear here: these boxes have no sensor-curve input
    FrameBuilder f = Ktr600Frame();
    f.Ad(1, 870).Ad(4, 3000).Ad(7, 6900).Ad(8, 32768).Word(33, 0xFFFF).Word(35, 0xFFFF).Byte(37, 0x7F);
    ktr600::DecodeFrame(f.Data(), Counting::PerPeriod, mem, 0.5, distance, live);
    EXPECT_DOUBLE_EQ(live.LiveBoxLambda, 0.97);
    EXPECT_EQ(live.LivePressure, 1000);
    EXPECT_EQ(live.LiveVolt, 13800);
    EXPECT_EQ(live.LiveTemp1, 1000);
    EXPECT_EQ(live.LiveAD[4], 3000);
    EXPECT_EQ(live.LiveBoxO2, 0);  // bytes 33..37 carry nothing
    EXPECT_EQ(live.BoxLambdaImpedance, 0);
    EXPECT_EQ(live.BoxAirMass, 0);
}

TEST(Ver20xDecode, TheVer30xFrameWithoutItsCanBlock) {
    ResetSettings();
    Cfg.TRIGAFSTAND1 = 0.1;
    Cfg.INERTIMASSE1 = 0;
    Cfg.IPGAIN = 1;
    Cfg.TEMPGAIN = 1000;
    ver30x::FrameMemory mem;
    LiveValues live;
    double distance = 0;
    FrameBuilder a(ver20x::kFrameSize, ver20x::kFrameMark), b(ver20x::kFrameSize, ver20x::kFrameMark);
    a.Roller(1, 1000, 1000000);
    b.Roller(1, 1139, 1625000).Ad(3, 6400).Word(37, 0).Word(35, 4321).Word(33, 1234);
    ver20x::DecodeFrame(a.Data(), mem, 0.5, distance, live);
    ver20x::DecodeFrame(b.Data(), mem, 0.5, distance, live);
    EXPECT_DOUBLE_EQ(live.LiveSpeed, 10008);  // 1 250 000 ticks per second
    EXPECT_DOUBLE_EQ(live.LiveDistance, 13.9);
    EXPECT_NEAR(live.LiveTemp2, -981, 1e-9);
    EXPECT_DOUBLE_EQ(live.LiveBoxLambda, 1.009);
    EXPECT_EQ(live.BoxLambdaImpedance, 4321);
    EXPECT_EQ(live.BoxLambdaPower, 1234);
    EXPECT_EQ(b.Data()[43], b.Check());  // the check byte ends the frame at 43
}

TEST(Ktr600Period, QuantisesToTheControllerByte) {
    struct Case {
        double in;
        uint8_t n;
        double dos1, dos2;  // seconds written back
    } cases[] = {{1.0, 195, 0.999424, 16 * 0.065535},
                 {0.2, 244, 12 * 0.016384, 3 * 0.065535},
                 {0.01, 245, 11 * 0.016384, 3 * 0.065535},  // the shortest period
                 {10, 4, 252 * 0.016384, 63 * 0.065535},    // the longest
                 {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        double s1 = c.in, s2 = c.in;
        EXPECT_EQ(ktr600::QuantiseDos1(s1), c.n);
        EXPECT_EQ(ktr600::QuantiseDos2(s2), c.n);
        EXPECT_NEAR(s1, c.dos1, 1e-12);
        EXPECT_NEAR(s2, c.dos2, 1e-12);
    }
    double nan = std::nan("");
    EXPECT_EQ(ktr600::QuantiseDos1(nan), 4);
}

std::string Bytes(const ktr600::Command& c) { return Hex(c.bytes, c.size); }

TEST(Ktr600Commands, ExactBytes) {
    ResetSettings();  // TRIGAFSTAND1 0.137: k = 4
    EXPECT_EQ(Bytes(ktr600::PeriodCommand(195)), "41 C3");
    EXPECT_EQ(Bytes(ktr600::PeriodCommand(0)), "41 00");
    EXPECT_EQ(Bytes(ktr600::BrakeCommand(0, 30, 6, 0)), "02 43 00 40 03");  // off: a fixed load of 0
    EXPECT_EQ(Bytes(ktr600::BrakeCommand(1, 30, 6, 0)), "02 43 1E 40 03");
    EXPECT_EQ(Bytes(ktr600::BrakeCommand(3, 30, 6, 0)), "02 43 06 80 03");
    EXPECT_EQ(Bytes(ktr600::BrakeCommand(2, 30, 6, ktr600::ConstSpeedWord(50))), "02 43 A9 01 03");
    Cfg.BROFFSET = 300;
    EXPECT_EQ(Bytes(ktr600::SetupCommand()), "02 50 D0 07 E8 FD E8 FD 2C 04 03");
    Cfg.TRIGAFSTAND1 = 2.0;  // k rounds to 0 and is sent so; the speed word saturates, no division fault
    EXPECT_EQ(Bytes(ktr600::SetupCommand()), "02 50 D0 07 E8 FD E8 FD 2C 00 03");
    EXPECT_EQ(ktr600::ConstSpeedWord(50), 65535);
    EXPECT_EQ(ktr600::ConstSpeedWord(0), 0);
}

}  // namespace
