#include <gtest/gtest.h>

#include "app/app.h"
#include "base/text.h"
#include "run_trivex.h"

TEST(AppTest, HelpScreenInItsBoxWithTheThreeLabels) {
    TrivexRun t("help");
    ASSERT_EQ(t.Run("wait 50\ndump screen.txt\nshot screen.png\nkey Alt+X\n"), 0) << t.Read("stderr.txt");
    std::string dump = t.Read("screen.txt");
    std::string top = TrivexRun::Line(dump, 1);
    EXPECT_NE(top.find("[ Diverse ]"), std::string::npos) << top;
    EXPECT_NE(top.find("[ Trivex2000 ]"), std::string::npos);
    EXPECT_NE(top.find("[ Akser ]"), std::string::npos);
    // The 39 lines stand in rows 3..41 from column 4, exactly as written (trailing blanks trimmed).
    for (int i = 1; i <= 39; ++i) {
        std::string want = text::Cp1252ToUtf8(HelpLine(i));
        while (!want.empty() && want.back() == ' ') want.pop_back();
        std::string expected = want.empty() ? "" : "   " + want;
        EXPECT_EQ(TrivexRun::Line(dump, i + 2), expected) << "help line " << i;
    }
    EXPECT_TRUE(fs::file_size(t.dir / "screen.png") > 1000);
}

TEST(AppTest, ExtendedKeyWithoutCommandWritesItsCodeAndAltXSaysSlut) {
    TrivexRun t("alt9");
    ASSERT_EQ(t.Run("key Alt+9\nwait 20\ndump a.txt\nkey Alt+X\n"), 0) << t.Read("stderr.txt");
    std::string dump = t.Read("a.txt");
    EXPECT_EQ(TrivexRun::Line(dump, 43), "128");
    std::string log = t.Read("StatusScr.txt");
    EXPECT_NE(log.find("128"), std::string::npos);
    EXPECT_NE(log.find("Slut."), std::string::npos);
}

TEST(AppTest, BadScriptLineIsReportedWithItsNumber) {
    TrivexRun t("badscript");
    EXPECT_NE(t.Run("key a\nkey NoSuchKey\n"), 0);
    EXPECT_NE(t.Read("stderr.txt").find(":2:"), std::string::npos) << t.Read("stderr.txt");
}

TEST(AppTest, NextStartRestoresTheViewOfTheLastRun) {
    TrivexRun t("restore");
    ASSERT_EQ(t.Run("key F3\nkey 4\nkey Alt+X\n"), 0) << t.Read("stderr.txt");
    std::string state = t.Read("TRIVEX/DirarEze.bin");
    ASSERT_EQ(state.size(), 74u);
    EXPECT_EQ(state[2], 3);  // Rpm as X
    EXPECT_EQ(state[3], 4);  // mbar in plot 1
    EXPECT_EQ(state[7], 1);  // the graph screen was up
    // Second start: the help screen comes first and the plots at once after it; ending with the
    // close request runs the same end sequence and keeps the restored view.
    ASSERT_EQ(t.Run("wait 20\nclose\n"), 0);
    state = t.Read("TRIVEX/DirarEze.bin");
    EXPECT_EQ(state[2], 3);
    EXPECT_EQ(state[3], 4);
    EXPECT_EQ(state[7], 1);
}

TEST(AppTest, VehicleFieldsTakeTheDanishLettersAndSurviveTheRestart) {
    TrivexRun t("vehicle");
    ASSERT_EQ(t.Run("key d\ntext Škoda\nkey Enter\ntext Fabia Æø\nkey Enter\ntext AB 123\nkey Enter\nkey Alt+X\n"), 0)
        << t.Read("stderr.txt");
    std::string state = t.Read("TRIVEX/DirarEze.bin");
    ASSERT_EQ(state.size(), 74u);
    EXPECT_EQ(state.substr(42, 1 + 4), std::string("\x04") + "koda");  // Š is not among the allowed letters
    EXPECT_EQ(state.substr(54, 1 + 8), std::string("\x08") + text::Utf8ToCp1252("Fabia Æø"));
    EXPECT_EQ(state.substr(66, 1 + 6), std::string("\x06") + "AB 123");
}

TEST(AppTest, WithoutAParameterTheFileBrowserChoosesTheConfiguration) {
    TrivexRun t("browser");
    t.Write("anlaeg.cfg", "HOVEDDIR=valgt\r\n");
    t.Write("Andet.CFG", "HOVEDDIR=forkert\r\n");
    t.Write("notes.txt", "");
    // The list: ../, Andet.CFG, anlaeg.cfg, t.cfg (names as on disk, in name order).
    ASSERT_EQ(t.Run("wait 50\nkey Down\nkey Down\nkey Enter\nwait 1500\nkey Alt+X\n", ""), 0)
        << t.Read("stderr.txt");
    EXPECT_EQ(t.Read("valgt/DirarEze.bin").size(), 74u);
    EXPECT_FALSE(fs::exists(t.dir / "forkert"));
}

TEST(AppTest, LeavingTheFileBrowserReadsNoConfiguration) {
    TrivexRun t("browser_esc");
    t.Write("anlaeg.cfg", "HOVEDDIR=valgt\r\n");
    ASSERT_EQ(t.Run("wait 50\nkey Esc\nwait 50\ndump after.txt\nkey Alt+X\n", ""), 0) << t.Read("stderr.txt");
    EXPECT_NE(TrivexRun::Line(t.Read("after.txt"), 1).find("[ Trivex2000 ]"), std::string::npos);
    EXPECT_EQ(t.Read("TRIVEX/DirarEze.bin").size(), 74u);
}

TEST(AppTest, ConfigurationFileNamedOnTheCommandLineIsRead) {
    TrivexRun t("config");
    t.Write("anlaeg.cfg", "HOVEDDIR=maal\r\nPLOT2=4\r\n");
    ASSERT_EQ(t.Run("key Alt+X\n", "anlaeg"), 0) << t.Read("stderr.txt");
    // ".CFG" was appended and found in another case; the main folder moved to maal/.
    std::string state = t.Read("maal/DirarEze.bin");
    ASSERT_EQ(state.size(), 74u);
    EXPECT_EQ(state[4], 4);  // PLOT2
}
