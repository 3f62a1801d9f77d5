/*
 * Checks the correction of engine power for air pressure, temperature and humidity, first as plain
 * formulas and then through the dialog that asks for them. The dialog tests queue all keys
 * beforehand, since CorrectionDialog reads its answers from that queue: method, pressure,
 * temperature, humidity except for DIN, and last the factor. The result goes to CurrentRunInfo,
 * ShownRunInfo and Live.AtmosphericK, which must agree. One test follows the factor on into the
 * force decoded from a roller box frame.
 */
#include <cmath>
#include <vector>

#include "devices/rollerbox/ver30x_frame.h"
#include "measure/correction.h"
#include "measure/fixture.h"

TEST(Correction, DinAndEfFactors) {
    EXPECT_NEAR(DinFactor(1013, 20), 1.0, 1e-12);
    EXPECT_NEAR(DinFactor(900, 40), std::sqrt(313.0 / 293) * 1013 / 900, 1e-12);
    EXPECT_NEAR(DinFactor(900, 40), 1.1633, 0.0001);
    EXPECT_EQ(EfFactor(990, 25, 0), 1.0);  // standard conditions exactly
    // Half of the 31.69 mbar at saturation. EF takes this off the pressure, leaving 974.15 mbar,
    // and (990 / 974.15) to the power 1.2 is 1.0196.
    EXPECT_NEAR(VapourPressure(25, 50), 15.85, 0.01);
    EXPECT_NEAR(EfFactor(990, 25, 50), 1.0196, 0.0001);
}

// Each method at its reference conditions and at points worked by hand from the published
// formulas (the vapour pressure at 25 degC is 31.69 mbar at saturation).
TEST(Correction, EveryMethodAgainstWorkedPoints) {
    // All methods share one signature so that one loop can run them; DIN knows no humidity, so its
    // lambdas drop the third argument. A tolerance of 0 asks for the exact value.
    struct Case {
        const char* what;
        double (*factor)(double, double, double);
        double p, t, rh, want, tol;
    } cases[] = {
        {"DIN 70020 reference", [](double p, double t, double) { return DinFactor(p, t); }, 1013, 20, 0, 1.0, 1e-12},
        {"DIN hot and low", [](double p, double t, double) { return DinFactor(p, t); }, 900, 40, 0, 1.1633, 1e-4},
        {"EF reference, dry", EfFactor, 990, 25, 0, 1.0, 0},
        {"EF 50 %", EfFactor, 990, 25, 50, 1.0196, 1e-4},
        {"SAE J1349 reference, dry", SaeFactor, 990, 25, 0, 1.0, 1e-12},
        {"SAE 30 %: pd 980.49", SaeFactor, 990, 25, 30, 1.18 * 990 / 980.493 - 0.18, 2e-5},
        {"SAE dry 900 mbar", SaeFactor, 900, 25, 0, 1.18 * 1.1 - 0.18, 1e-12},
        {"SAE dry 35 degC", SaeFactor, 990, 35, 0, 1.18 * std::sqrt(308.0 / 298) - 0.18, 1e-12},
        {"SAE cold, dense air", SaeFactor, 1030, 0, 0, 1.18 * 990 / 1030 * std::sqrt(273.0 / 298) - 0.18, 1e-12},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.factor(c.p, c.t, c.rh), c.want, c.tol) << c.what;
    // SAE corrects less than EF: its slope against the pressure ratio is 1.18, EF's is 1.2.
    EXPECT_LT(SaeFactor(950, 25, 0), EfFactor(950, 25, 0));
}

class CorrectionDialogTest : public MeasureTest {
protected:
    // Joins both message rows, so a test finds a text whichever row it is in.
    static std::string Messages() { return MessageRow(0) + MessageRow(1); }
};

TEST_F(CorrectionDialogTest, StandardConditionsGiveOneAndReachTheShownRun) {
    // None of these starting values is the expected one, so a field the dialog fails to write
    // shows up. Method 0 proposes 990 mbar in place of the stored 1020.
    CurrentRunInfo.AirPressure = 1020;
    CurrentRunInfo.CorrectionFactor = 1.05;
    ShownRunInfo.CorrectionFactor = 1.05;
    Type("0\r\r\r\r");  // method 0, then keep the proposed pressure, temperature and humidity
    Press(keys::Key::Esc);  // keep the computed factor
    CorrectionDialog();
    EXPECT_EQ(CurrentRunInfo.AirPressure, 990);
    EXPECT_EQ(CurrentRunInfo.AirTemp, 25);
    EXPECT_EQ(CurrentRunInfo.Humidity, 0);
    EXPECT_EQ(CurrentRunInfo.CorrectionFactor, 1.0);
    EXPECT_EQ(ShownRunInfo.CorrectionFactor, 1.0);
    EXPECT_EQ(ShownRunInfo.AirPressure, 990);
    EXPECT_EQ(Live.AtmosphericK, 1.0);
}

TEST_F(CorrectionDialogTest, DinOutsideTheRangeIsRefusedWithTheMessage) {
    CurrentRunInfo.CorrectionFactor = 1.05;
    // These conditions give 1.1633, above the limit of 1.10. The factor then becomes 1.0 and does
    // not fall back to the 1.05 from before.
    Type("2\r900\r40\r");
    CorrectionDialog();
    EXPECT_EQ(CurrentRunInfo.CorrectionFactor, 1.0);
    EXPECT_NE(Messages().find("Faktor skal være imellem 0.90 - 1.10"_w), std::string::npos);
    // The fourth Enter accepts the computed factor, because DIN asks for no humidity.
    Type("2\r1013\r20\r\r");
    CorrectionDialog();
    EXPECT_DOUBLE_EQ(CurrentRunInfo.CorrectionFactor, 1.0);
}

TEST_F(CorrectionDialogTest, AnyOtherAnswerIsEf) {
    for (const char* answer : {"x\r", "01\r", "1\r"}) {
        // Each round starts from the reset pressure and temperature, which the two empty answers
        // then accept.
        ResetRunInfo();
        Type(answer);
        Type("\r\r50\r");  // 990 mbar, 25 degC, RH 50 %
        Press(keys::Key::Esc);
        CorrectionDialog();
        EXPECT_NEAR(CurrentRunInfo.CorrectionFactor, 1.0196, 0.0001) << answer;
        EXPECT_EQ(CurrentRunInfo.Humidity, 50) << answer;
    }
}

TEST_F(CorrectionDialogTest, EachAnswerRecordsItsMethodAndThreeIsSae) {
    // The refused DIN case keeps its name in the message but records the method as unknown, so a
    // factor of 1 that DIN did not give is not stored as a DIN result.
    struct { const char* keys; uint8_t method; double k; const char* said; } cases[] = {
        {"3\r990\r25\r30\r", kMethodSae, SaeFactor(990, 25, 30), "SAE J1349"},
        {"1\r990\r25\r30\r", kMethodEf, EfFactor(990, 25, 30), "ISO 1585 / 80/1269/E"},
        {"2\r1013\r20\r", kMethodDin, 1.0, "DIN 70020"},
        {"0\r\r\r\r", kMethodStd, 1.0, "Standardbetingelser"},
        {"2\r900\r40\r", kMethodUnknown, 1.0, "DIN 70020"},  // refused: 1 is no DIN factor
    };
    for (auto& c : cases) {
        ResetRunInfo();
        ClearMessageArea();
        Type(c.keys);
        Press(keys::Key::Esc);
        CorrectionDialog();
        EXPECT_NEAR(CurrentRunInfo.CorrectionFactor, c.k, 1e-12) << c.keys;
        EXPECT_EQ(CurrentRunInfo.Method, c.method) << c.keys;
        EXPECT_EQ(ShownRunInfo.Method, c.method) << c.keys;
        EXPECT_NE(Messages().find(c.said), std::string::npos) << c.keys << Messages();
    }
    // The table takes its SAE value from SaeFactor itself; this line ties that value to a number:
    // 1.18 * 990 / 980.493 - 0.18 = 1.0114, within the tolerance.
    EXPECT_NEAR(SaeFactor(990, 25, 30), 1.0115, 0.0001);
}

TEST_F(CorrectionDialogTest, ProposalsFromPlausibleSensors) {
    // The sensor pressure is relative to 1000 mbar, so -10 proposes 990, and 60 would mean 1060. A
    // temperature of 215 is 21.5 degC.
    struct { double pressure, temp; double wantP, wantT; } cases[] = {
        {-10, 215, 990, 21.5},   // the box's relative pressure and 0.1 degC
        {0, 0, 1005, 18},        // no reading: the stored values stay
        {60, 400, 1005, 18},     // implausible readings are ignored
    };
    for (auto& c : cases) {
        ResetRunInfo();
        // The stored 1005 and 18 differ from the sensor values, so the result tells which of the
        // two was proposed.
        CurrentRunInfo.AirPressure = 1005;
        CurrentRunInfo.AirTemp = 18;
        Live.LivePressure = c.pressure;
        Live.LiveTemp1 = c.temp;
        Type("1\r\r\r\r");
        Press(keys::Key::Esc);
        CorrectionDialog();
        EXPECT_EQ(CurrentRunInfo.AirPressure, c.wantP) << c.pressure;
        EXPECT_EQ(CurrentRunInfo.AirTemp, c.wantT) << c.temp;
    }
}

TEST_F(CorrectionDialogTest, NewFactorScalesTheForceOfFollowingFrames) {
    // Two Ver30x frames, the second with the load cell above its zero.
    Cfg.VEJECELLEGAIN1 = 1;
    // With gain 1 and no further offset the force is the load minus 30000, so a load of 31000
    // gives 1000 N.
    Cfg.VEJECELLEOFFSET1 = 30000;
    Cfg.MOMENTOFFS = 0;
    // The load goes in low byte first: 31000 is 0x7918, so byte 9 holds 0x18 and byte 10 holds
    // 0x79. The other bytes after the mark stay zero.
    auto frame = [](uint16_t load) {
        uint8_t f[ver30x::kFrameSize] = {};
        f[0] = ver30x::kFrameMark;
        f[9] = static_cast<uint8_t>(load);
        f[10] = static_cast<uint8_t>(load >> 8);
        return std::vector<uint8_t>(f, f + ver30x::kFrameSize);
    };
    auto forceOf = [&](uint16_t load) {
        // A fresh memory for each call keeps the first decoding from affecting the second, so only
        // the factor can change the force.
        ver30x::FrameMemory mem;
        double dist = 0;
        ver30x::DecodeFrame(frame(load).data(), mem, 0.5, dist, Live, RollerBox.Can);
        return Live.LiveForce;
    };
    double before = forceOf(31000);
    ASSERT_NEAR(before, 1000, 1e-9);
    Type("2\r1013\r20\r1.05\r");  // DIN gives 1.000; the operator sets 1.05
    CorrectionDialog();
    ASSERT_EQ(CurrentRunInfo.CorrectionFactor, 1.05);
    EXPECT_NEAR(forceOf(31000), 1050, 1e-9);
}

TEST_F(CorrectionDialogTest, EscAtEveryPromptChangesNothing) {
    // The stored values differ from the standard conditions and from the sensor proposals of 1012
    // mbar and 21.5 degC, so taking over either would be noticed.
    CurrentRunInfo.AirPressure = 1005;
    CurrentRunInfo.AirTemp = 18.5;
    CurrentRunInfo.Humidity = 40;
    CurrentRunInfo.CorrectionFactor = 1.0;
    ShownRunInfo = CurrentRunInfo;
    Live.AtmosphericK = 1.0;
    Live.LivePressure = 12;  // plausible sensor values are proposals, not answers
    Live.LiveTemp1 = 215;
    // One Esc for each prompt on the longest path: method, pressure, temperature, humidity and
    // factor.
    for (int i = 0; i < 5; ++i) Press(keys::Key::Esc);
    CorrectionDialog();
    EXPECT_EQ(CurrentRunInfo.AirPressure, 1005);
    EXPECT_EQ(CurrentRunInfo.AirTemp, 18.5);
    EXPECT_EQ(CurrentRunInfo.Humidity, 40);
    EXPECT_EQ(CurrentRunInfo.CorrectionFactor, 1.0);
    EXPECT_EQ(ShownRunInfo.CorrectionFactor, 1.0);
    EXPECT_EQ(Live.AtmosphericK, 1.0);
}
