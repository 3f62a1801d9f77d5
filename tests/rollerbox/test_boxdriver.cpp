// The driver table, its installation, and the brake request with its keys.
#include <gtest/gtest.h>

#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/brake.h"
#include "core/live.h"
#include "serial/ports.h"
#include "rollerbox/box_fixture.h"
#include "ui/fixture.h"

namespace {

class BoxDriverTest : public BoxTest {
protected:
    static std::string Messages() { return MessageRow(0) + MessageRow(1); }
};

TEST_F(BoxDriverTest, NullDriverAnswersFalseEverywhere) {
    for (uint8_t type : {0, 8}) {  // none, and a number beyond the list
        SCOPED_TRACE(type);
        Cfg.BOXTYPE = type;
        StartRollerBox();
        EXPECT_EQ(RollerBox.Type, 0);
        View.BrakeChanged = true;
        EXPECT_FALSE(BoxReadSample());
        EXPECT_FALSE(View.BrakeChanged);  // swallowed
        EXPECT_FALSE(BoxOpen());
        EXPECT_FALSE(BoxSendSetup());
        EXPECT_FALSE(BoxStartSampling(0.5));
        EXPECT_FALSE(BoxStopSampling());
        double s = 0.5;
        EXPECT_EQ(BoxQuantisePeriod(s), 0);
        EXPECT_EQ(s, 0.5);
        std::string d;
        BoxDescribe(d);
        EXPECT_EQ(d, "Ingen Trivexboks");
        BoxServiceScreen();  // does nothing, returns
    }
}

TEST_F(BoxDriverTest, TypeSevenInstallsTheVer30xDriver) {
    EXPECT_EQ(BoxTypeText(7), "KTR805-2 rullefelt Windows Ver30x");
    EXPECT_EQ(BoxTypeText(1), "MCCDAQ 8x16bit A/D USB1608FS enhed");
    EXPECT_TRUE(BoxTypeText(0).empty());
    Cfg.BOXTYPE = 7;
    Cfg.MIDTID = 0.5;
    Cfg.MIDFREM = 0.01;
    Cfg.MIDTILBAGE = 0;
    StartRollerBox();  // no TRIVPORT: present, every send dropped
    EXPECT_EQ(RollerBox.Type, 7);
    QuantiseAveragingTimes();
    EXPECT_DOUBLE_EQ(Cfg.MIDTID, 0.5000192);
    EXPECT_DOUBLE_EQ(Cfg.MIDFREM, 0.0256);
    EXPECT_EQ(Cfg.MIDTILBAGE, 0);
    EXPECT_FALSE(BoxStartSampling(0.5));  // no port configured
    EXPECT_TRUE(BoxStopSampling());
    std::string d;
    BoxDescribe(d);
    EXPECT_EQ(d, "Ingen styreenhed fundet");
}

TEST_F(BoxDriverTest, ChoosingZeroSwitchesTheBrakeOff) {
    SetBrakeLoad(30);
    EXPECT_EQ(View.BrakeMode, 1);
    SetBrakeAccFactor(6);
    EXPECT_EQ(View.BrakeMode, 3);
    SetBrakeConstSpeed(55.5);
    EXPECT_EQ(View.BrakeMode, 2);
    View.BrakeChanged = false;
    SetBrakeLoad(0);
    EXPECT_EQ(View.BrakeMode, 0);
    EXPECT_EQ(View.BrakeLoad, 0);
    EXPECT_TRUE(View.BrakeChanged);
    SetBrakeConstSpeed(0);
    EXPECT_EQ(View.BrakeMode, 0);
}

TEST_F(BoxDriverTest, SpeedStepsOnlyInConstantSpeedModeAndInsideTheRange) {
    View.BrakeMode = 1;
    View.ConstSpeed = 50;
    EXPECT_FALSE(BrakeSpeedStep(true));  // the key means the section view then
    EXPECT_EQ(View.ConstSpeed, 50);

    struct Case {
        double before;
        bool up;
        double after;
        bool changed;
    } cases[] = {{50, true, 50.2, true}, {50, false, 49.8, true}, {255, true, 255, false},
                 {10, false, 10, false}, {10.1, false, 9.9, true}, {254.9, true, 255.1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        View.BrakeMode = 2;
        View.ConstSpeed = c.before;
        View.BrakeChanged = false;
        ClearMessageArea();
        EXPECT_TRUE(BrakeSpeedStep(c.up));
        EXPECT_NEAR(View.ConstSpeed, c.after, 1e-9);
        EXPECT_EQ(View.BrakeChanged, c.changed);
        EXPECT_EQ(Messages(), Num(View.ConstSpeed, 4, 1) + "km/t ");
    }
}

TEST_F(BoxDriverTest, BrakeKeysAskAndSetTheRequest) {
    Type("12\r");
    BrakeKeyLoad();  // proposes 30: the first digit replaces it
    EXPECT_EQ(View.BrakeLoad, 12);
    EXPECT_EQ(View.BrakeMode, 1);
    EXPECT_TRUE(View.BrakeChanged);

    Type("0\r");
    BrakeKeyAccFactor();
    EXPECT_EQ(View.AccFactor, 0);
    EXPECT_EQ(View.BrakeMode, 0);  // a factor of 0 is the brake off, not mode 3 with 0

    View.CurrentX = 2;  // km/h axis: km/h with one decimal
    Type("62.5\r");
    BrakeKeyConstSpeed(3000);
    EXPECT_DOUBLE_EQ(View.ConstSpeed, 62.5);
    EXPECT_EQ(View.BrakeMode, 2);

    View.CurrentX = 3;  // rpm axis: the target in rpm, 3000 rpm at 100 km/h
    Type("1500\r");
    BrakeKeyConstSpeed(3000);
    EXPECT_DOUBLE_EQ(View.ConstSpeed, 50);
    EXPECT_EQ(View.BrakeMode, 2);

    View.BrakeChanged = false;
    View.CurrentX = 6;  // distance: nothing to ask, the request is marked pending anyway
    BrakeKeyConstSpeed(3000);
    EXPECT_EQ(View.ConstSpeed, 50);
    EXPECT_TRUE(View.BrakeChanged);

    Press(keys::Key::Esc);
    View.BrakeLoad = 40;
    View.BrakeMode = 2;
    BrakeKeyLoad();  // left with Esc: nothing chosen
    EXPECT_EQ(View.BrakeLoad, 40);
    EXPECT_EQ(View.BrakeMode, 2);
}

}  // namespace
