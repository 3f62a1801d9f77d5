// The gas manager with the null set and with a driver that records its calls; the registry.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "devices/gas/registry.h"
#include "gas/gas_fixture.h"

namespace {

// One letter per driver call, in the order made. It stands outside the fixture because the driver
// functions get no argument that could lead them to a test object.
std::string calls;
bool RecPrepare() { calls += "P"; return true; }
void RecDescribe(std::string& out) { out = "rec"; }
// No values ever come from this driver, so as soon as it measures, the manager sees a silent
// analyser.
bool RecRead(bool) { return false; }
bool RecStop() { calls += "-"; return true; }
bool RecStart() { calls += "+"; return true; }
bool RecRelease() { calls += "R"; return true; }
// Succeeds only with a port set, which lets a test choose between an opened and a not opened
// analyser through Cfg alone.
bool RecOpen() { calls += "O"; return Cfg.GASPORT != 0; }
// The text tells which kind of display was asked for: "asked" for the interactive one, "silent"
// for the other.
void RecStatus(TextOut out, bool interactive) { out(interactive ? "asked" : "silent"); }
constexpr GasDriver kRecorder{.Prepare = RecPrepare, .Describe = RecDescribe, .ReadValues = RecRead,
                              .StopMeasuring = RecStop, .StartMeasuring = RecStart, .Release = RecRelease,
                              .Open = RecOpen, .ShowStatus = RecStatus};

class GasManagerTest : public GasTest {
protected:
    void SetUp() override {
        GasTest::SetUp();
        // The log outlives a test, so it is emptied for each one, after the base set-up so that
        // nothing done there is counted.
        calls.clear();
    }
};

// The missing port is named only by the status line; the toggle without a port just tells the
// description "NA".
TEST_F(GasManagerTest, NullSetWithAndWithoutPort) {
    GasStartup();  // GASTYPE 0
    std::string d;
    GasDescribeText(d);
    EXPECT_EQ(d, "NA");
    EXPECT_FALSE(GasInstalled());
    EXPECT_EQ(GasMgr.State, kGasNoType);
    GasShowStatusLine(&Keep, true);
    EXPECT_EQ(AllTold(), "Ingen GASTester COM port defineret"_w);

    Told().clear();
    GasToggle();  // no port: nothing is started
    EXPECT_EQ(AllTold(), "NA");
    // With a port the same toggle announces the start, yet Active stays false.
    Cfg.GASPORT = 3;
    Told().clear();
    GasToggle();
    EXPECT_EQ(AllTold(), std::string("Gastester til "_w) + "NA");
    EXPECT_FALSE(GasMgr.Active);  // the null set never measures
    Told().clear();
    GasShowStatusLine(&Keep, true);
    EXPECT_EQ(AllTold(), "NA");
}

TEST_F(GasManagerTest, InstallOpenToggleAndClose) {
    Cfg.GASPORT = 4;
    GasInstall(kRecorder);
    // Installing prepares before it opens and does not start the measurement.
    EXPECT_EQ(calls, "PO");
    EXPECT_TRUE(GasInstalled());
    EXPECT_EQ(GasMgr.State, kGasOpened);
    EXPECT_EQ(AllTold(), std::string("GAS COM"_w) + "4" + std::string(" Init "_w));

    Told().clear();
    GasToggle();
    GasToggle();
    EXPECT_EQ(calls, "PO+-");
    EXPECT_EQ(AllTold(), std::string("Gastester til "_w) + std::string("Gastester fra "_w));
    EXPECT_FALSE(GasMgr.Active);
    GasClose();
    // Closing stops the analyser again although the second toggle had already done so, and only
    // then releases it.
    EXPECT_EQ(calls, "PO+--R");
}

TEST_F(GasManagerTest, TypeWithoutPortSaysSoOnce) {
    GasInstall(kRecorder);  // GASPORT 0
    EXPECT_EQ(GasMgr.State, kGasNotOpened);
    // The first call tells the message and returns true; the second returns false and adds no
    // text, so the text appears once in what was told.
    EXPECT_TRUE(GasStateMessage(&Keep, false));
    EXPECT_FALSE(GasStateMessage(&Keep, false));
    EXPECT_EQ(AllTold(), "Ingen gastester COM-port "_w);
    Told().clear();
    GasShowStatusLine(&Keep, true);
    EXPECT_EQ(AllTold(), "Ingen GASTester COM port defineret"_w);
}

// Time counts from the start: nothing at 6000 ms, a display at 6001. That display starts a new
// count, so 12001 shows nothing and 12002 brings the second.
TEST_F(GasManagerTest, SilenceWhileMeasuringShowsStatusEverySixSeconds) {
    // With the clock set by hand the one-millisecond steps are exact and the test does not wait.
    clk::SetManual(1'000'000);
    Cfg.GASPORT = 4;
    GasInstall(kRecorder);
    GasStart();
    Told().clear();
    GasPoll();
    clk::Advance(kGasSilenceMs);
    GasPoll();
    EXPECT_EQ(AllTold(), "");  // 6000 ms is not yet silence
    clk::Advance(1);
    GasPoll();
    clk::Advance(kGasSilenceMs);
    GasPoll();
    clk::Advance(1);
    GasPoll();
    const std::string told = AllTold();
    int shown = 0;
    // Stepping on by one after a hit keeps find from returning the same place again. The loop
    // condition ends before npos could be stepped.
    for (size_t at = 0; (at = told.find("silent", at)) != std::string::npos; ++at) ++shown;
    EXPECT_EQ(shown, 2);
}

// Showing the status (Shift+S, the setup screen once a second) is no sign of silence: the next
// poll neither shows the status again nor asks the analyser with silent set.
TEST_F(GasManagerTest, ShowingTheStatusLeavesTheSilenceAlone) {
    clk::SetManual(1'000'000);
    Cfg.GASPORT = 4;
    GasInstall(kRecorder);
    GasStart();
    // The polls run at 0 to 4000 ms, all within the silence limit, so the one text expected in
    // each round is the direct display's.
    for (int second = 0; second < 5; ++second) {
        Told().clear();
        GasShowStatusLine(&Keep, second % 2 == 0);
        GasPoll();
        EXPECT_EQ(AllTold(), second % 2 == 0 ? "asked" : "silent") << second;
        clk::Advance(1000);
    }
    Told().clear();
    clk::Advance(kGasSilenceMs);
    GasPoll();
    // The display made by the poll has \x02 in front; the direct calls above do not.
    EXPECT_EQ(AllTold(), std::string("\x02") + "silent");  // a real silence still is one
}

// Types run from 1 to 17, and the numbers on either side give an empty text.
TEST(GasRegistry, EveryTypeInListOrderHasItsDriver) {
    EXPECT_EQ(GasTypeText(1), "Siemens EBOX 5-gas infrarød NOx"_w);
    EXPECT_EQ(GasTypeText(9), "Bosch ETT 8.36 4-Gasmåler (ETT 8.21 .. 8.38) "_w);
    EXPECT_EQ(GasTypeText(17), "Protech Gastester"_w);
    EXPECT_EQ(GasTypeText(0), "");
    EXPECT_EQ(GasTypeText(18), "");
    for (uint8_t t = 1; t <= kGasTypeCount; ++t) {
        const GasDriver& d = GasDriverOf(t);
        // Compared by address: GasDriverOf must return the one null set itself, not an equal copy.
        // The int cast prints the type as a number and not as a character.
        EXPECT_NE(&d, &NullGasDriver()) << int(t);
        std::string text;
        d.Describe(text);
        // The list text and the driver are looked up separately, so a driver put in the wrong
        // place shows here as a foreign description.
        EXPECT_EQ(text, GasTypeText(t)) << int(t);
    }
    EXPECT_EQ(&GasDriverOf(0), &NullGasDriver());
    // A number far beyond the list also falls back to the null set.
    EXPECT_EQ(&GasDriverOf(200), &NullGasDriver());
}

}  // namespace
