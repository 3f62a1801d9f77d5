// The diagnosis keys in the real program against the simulated adapter: Ins in a Ctrl+0 plot
// chooses the slot's PID from the car's list, Shift+P shows it in the EOBD menu, and the end
// sequence closes the traffic log.
#include <gtest/gtest.h>

#include "run_trivex.h"
#include "sim/elm.h"

namespace {

void Car(void*, double& kmh, double& rpm) {
    kmh = 50;
    rpm = 1600;
}

TEST(AppDiagTest, InsInADiagnosisPlotChoosesThePidAndShiftPShowsIt) {
    sim::ElmParams p;
    p.SearchS = 0.2;
    sim::ElmLine* elm = sim::ElmCreate(p, sim::ElmVehicle{Car, nullptr});
    std::string path;
    ASSERT_TRUE(sim::ElmOpen(elm, path) && sim::ElmStart(elm)) << path;
    TrivexRun t("diag_keys");
    t.Write("t.cfg", "DIAGTYPE=1\nDIAGNOSEPORT=12\nCOM[12]=" + path + "\n");
    // The first request goes out 5 s after the start (the silence restart); the round of bit
    // maps takes a second more.
    const int rc = t.Run("wait 8000\nkey Ctrl+0\nkey Ins\nkey Down\nkey Enter\nwait 1500\nkey Shift+P\ndump menu.txt\n"
                         "key q\nkey Alt+X\n");
    sim::ElmDestroy(elm);
    ASSERT_EQ(rc, 0) << t.Read("stderr.txt");
    const std::string menu = t.Read("menu.txt");
    EXPECT_NE(TrivexRun::Line(menu, 1).find("[ EOBD diagnosemenu ]"), std::string::npos) << menu;
    EXPECT_NE(TrivexRun::Line(menu, 1).find("[ COM12 ]"), std::string::npos);
    EXPECT_NE(TrivexRun::Line(menu, 1).find("[ 115200Baud ]"), std::string::npos);
    EXPECT_NE(menu.find("0 : PID 0x04 : D Load"), std::string::npos) << menu;
    EXPECT_NE(menu.find("1 : Slukket"), std::string::npos);
    const std::string status = t.Read("StatusScr.txt");
    EXPECT_NE(status.find("Diagnose forbundet "), std::string::npos) << status;
    EXPECT_NE(t.Read("DXMLog.txt").find("PID:0x01041 : "), std::string::npos);  // D Load was asked for
}

}  // namespace
