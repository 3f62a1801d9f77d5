// The setup screen on O against the simulated rolling road: the six boxes, the values of the
// configuration file, live readings that follow the rollers, and any key leaving it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "private_cups.h"
#include "run_trivex.h"
#include "sim/sim.h"

namespace {

double ValueAfter(const std::string& dump, const std::string& label) {
    const size_t at = dump.find(label);
    if (at == std::string::npos) return -1;
    return std::strtod(dump.c_str() + at + label.size(), nullptr);
}

TEST(SetupScreenTest, ShowsTheBoxesTheConfigurationAndTheLiveSpeed) {
    sim::ControllerParams p;
    p.Model.Profile.IdleS = 0.5;  // the pull follows at once: the speed keeps changing
    sim::Simulator* s = sim::SimCreate(p);
    std::string path;
    ASSERT_TRUE(sim::SimOpenPty(s, path)) << path;
    sim::SimStart(s);

    TrivexRun t("setup");
    setenv("CUPS_SERVER", (t.dir / "no-scheduler.sock").c_str(), 1);  // no print queues
    t.Write("t.cfg", "BOXTYPE=7\r\nTRIVPORT=9\r\nCOM[9]=" + path +
                         "\r\nTRIVBAUD=19200\r\nMIDTID=0.5\r\nMIDFREM=0.25\r\nMIDTILBAGE=0.5\r\nINERTIMASSE1=1234\r\nINERTIMASSE2=56\r\n"
                         "VEJECELLEGAIN1=0.5\r\nVEJECELLEOFFSET1=2000\r\nVCUTOFF=45\r\nIVALUE=1500\r\nHOVEDDIR=maal\r\nKBREMS=0\r\n");
    // Frames flow once a measurement asks for them (Alt+T); out of one the box is not woken.
    ASSERT_EQ(t.Run("wait 300\nkey Alt+T\nwait 1200\nkey o\nwait 700\ndump a.txt\nwait 700\ndump b.txt\nkey x\nwait 100\n"
                    "dump after.txt\nkey Alt+X\n"),
              0)
        << t.Read("stderr.txt");
    sim::SimDestroy(s);
    unsetenv("CUPS_SERVER");

    const std::string a = t.Read("a.txt"), b = t.Read("b.txt");
    for (const char* label : {"[ Program opsætning ]", "[ Program ]", "[ PC Hardware ]", "[ CFG indstillinger ]",
                              "[ Trivex boks ]", "[ Gastester ]", "[ Diagnose ]"})
        EXPECT_NE(a.find(label), std::string::npos) << label << "\n" << a;
    for (const char* value : {"Indeksmappe  = maal/", "Midlingstid ved acceleration = 0.250 sek.",
                              "Midlingstid ved tidsmåling   = 0.500 sek.", "Inertimasse    1/2     =  1234 /   56",
                              "Vejecellegain  1/2     =  0.50 / 0.00", "Vejecelleoffset1/2     =  2000 /     0",
                              "VcutOff                =  45", "IVALUE,PVALUE,DVALUE   =1500,65000,65000",
                              "[ COM9 ]", "[ 19200 baud ]", "KTR805-2 rullefelt Windows Ver30x", "TRIVEX SIM Ver3.07",
                              "Måleblokstørrelse: 160", "Grafikkentype = 1024x768", "Ingen printere fundet...",
                              "Tilgængelige COM-porte i computeren:",
                              "Ingen GASTester COM port defineret", "Ctrl9 ="})
        EXPECT_NE(a.find(value), std::string::npos) << value << "\n" << a;
    const double v1 = ValueAfter(a, "Hastighed   ="), v2 = ValueAfter(b, "Hastighed   =");
    EXPECT_GT(v1, 0) << a;
    EXPECT_NE(v1, v2) << b;
    // The port list of the port table names the controller's line by its number.
    const size_t list = a.find('\n', a.find("Tilgængelige COM-porte i computeren:"));
    const std::string row = a.substr(list + 1, a.find('\n', list + 1) - list - 1);
    EXPECT_TRUE(std::regex_search(row, std::regex("(COM|,)9(,| |$)"))) << row;

    // Any key leaves (the timed measurement's screen was up before, and comes back).
    EXPECT_EQ(t.Read("after.txt").find("[ Program opsætning ]"), std::string::npos) << t.Read("after.txt");
}

// The print system's queues as the printer choice has them, the chosen one above them; a seventh
// queue does not fit the box.
TEST(SetupScreenTest, ListsTheFirstSixPrintQueues) {
    PrivateCups cups;
    std::string why;
    if (!cups.Start(why)) GTEST_SKIP() << "no private print scheduler: " << why;
    TrivexRun t("setup_printers");
    const char* queues[] = {"Kontor1", "Kontor2", "Kontor3", "Kontor4", "Kontor5", "Kontor6", "Kontor7"};
    for (const char* q : queues) ASSERT_TRUE(cups.AddQueue(q, (t.dir / "out" / q).string()));
    t.Write("t.cfg", "PRINTER=KONTOR3;\r\n");
    ASSERT_EQ(t.Run("key o\nwait 300\ndump o.txt\nkey x\nkey Alt+X\n"), 0) << t.Read("stderr.txt");
    const std::string o = t.Read("o.txt");
    EXPECT_NE(o.find("Printer:KONTOR3"), std::string::npos) << o;
    int shown = 0;
    for (const char* q : queues) shown += o.find(std::string(q) + "\n") != std::string::npos ||
                                          o.find(std::string(q) + " ") != std::string::npos;
    EXPECT_EQ(shown, 6) << o;
    EXPECT_EQ(o.find("Ingen printere fundet..."), std::string::npos);
}

}  // namespace
