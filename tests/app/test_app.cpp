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

// A home folder such as /home/firstname.lastname is longer than the Windows program's main folder
// could be: the archive and the state file stay in it, from whatever folder the program starts.
TEST(AppTest, ALongHomeFolderKeepsOneMainFolderWhereverTheProgramStarts) {
    TrivexRun t("longhome");
    t.home = t.dir / "firstname.lastname";
    ASSERT_GE(t.home.string().size(), 40u);
    for (const char* d : {"firstname.lastname", "menu", "terminal"}) fs::create_directories(t.dir / d);
    const std::string cfg = (t.dir / "t.cfg").string();
    t.Write("t.cfg", "");
    t.cwd = t.dir / "menu";
    ASSERT_EQ(t.Run("key 4\nkey g\nkey Alt+X\n", cfg), 0) << t.Read("stderr.txt");
    t.cwd = t.dir / "terminal";
    ASSERT_EQ(t.Run("dump d.txt\nkey Alt+X\n", cfg), 0) << t.Read("stderr.txt");
    std::ifstream f(t.home / "TRIVEX" / "DirarEze.bin", std::ios::binary);
    std::string state((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(state.size(), 74u);
    EXPECT_EQ(state[3], 4);  // the second start took the first one's view and kept it
    EXPECT_TRUE(fs::exists(t.home / "TRIVEX" / "BILER.INX"));
    EXPECT_FALSE(fs::exists(t.dir / "menu" / "TRIVEX"));
    EXPECT_FALSE(fs::exists(t.dir / "terminal" / "TRIVEX"));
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

// A start that cannot come up says so where a shell or a desktop entry sees it: on standard
// error, with an exit code that is not 0, and at once rather than waiting for a key.
TEST(AppTest, AStartWithoutAScreenOrInputFailsVisibly) {
    struct Case {
        const char* env;
        const char* args;
        int exitCode;
        const char* stderrHas;
    } cases[] = {
        {"-u DISPLAY -u WAYLAND_DISPLAY", "t.cfg", 1, "hverken DISPLAY eller WAYLAND_DISPLAY er sat"},
        {"-u WAYLAND_DISPLAY DISPLAY=:9876", "t.cfg", 1, "DISPLAY=:9876"},
        {"-u DISPLAY -u WAYLAND_DISPLAY", "--headless", 2, "--headless uden --keys"},
    };
    for (const Case& c : cases) {
        TrivexRun t("nodisplay");
        t.Write("t.cfg", "");
        const std::string cmd = "cd '" + t.dir.string() + "' && timeout 20 env " + c.env + " HOME='" + t.dir.string() +
                                "' SDL_AUDIODRIVER=dummy '" + TRIVEX_BINARY + "' " + c.args +
                                " </dev/null >stdout.txt 2>stderr.txt";
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc)) << c.env;
        EXPECT_EQ(WEXITSTATUS(rc), c.exitCode) << c.env << " " << c.args;
        EXPECT_NE(t.Read("stderr.txt").find(c.stderrHas), std::string::npos) << t.Read("stderr.txt");
        if (c.exitCode == 1) EXPECT_NE(t.Read("stdout.txt").find("Grafik fejl : "), std::string::npos);
    }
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

TEST(AppTest, EveryKeyWaitEndsWhenTheScriptRunsOut) {
    // The port terminal on no port, and the calibration screens of the controller and of the USB
    // module (here without its library): the end of the script is the window's close request,
    // and the program ends from there as from the main loop.
    const std::pair<const char*, const char*> cases[] = {
        {"Alt+P", "TRIVPORT=0\r\n"}, {"Alt+C", "TRIVPORT=0\r\n"}, {"Alt+C", "BOXTYPE=1\r\n"}};
    for (const auto& [key, cfg] : cases) {
        TrivexRun r(std::string("closewait_") + key);
        r.Write("t.cfg", cfg);
        EXPECT_EQ(r.Run(std::string("key ") + key + "\nwait 300\n"), 0) << key << " " << cfg;
    }
}

TEST(AppTest, APromptGoesOnWhereItWasAfterAltEnter) {
    TrivexRun r("prompt_toggle");
    ASSERT_EQ(r.Run("key Alt+A\nwait 100\ndump a.txt\nkey Alt+Enter\nwait 200\ntext 4\nwait 100\ndump b.txt\nkey Esc\n"), 0);
    const std::string a = r.Read("a.txt"), b = r.Read("b.txt");
    // The acceleration factor's field shows its value 6; the typed 4 replaces it in the field.
    size_t col = std::string::npos;
    for (int i = 1; i <= 42 && col == std::string::npos; ++i) {
        const std::string before = TrivexRun::Line(a, i), after = TrivexRun::Line(b, i);
        for (size_t c = 0; c < std::min(before.size(), after.size()); ++c)
            if (before[c] == '6' && after[c] == '4') { col = c; break; }
    }
    EXPECT_NE(col, std::string::npos) << b;
    EXPECT_EQ(TrivexRun::Line(b, 1).find('4'), std::string::npos) << "nothing typed at the top left";
}
