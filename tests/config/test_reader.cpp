// Reading whole configuration files: choosing the file, line ends, the include file, every
// report with its wait, and files that are not text at all.
#include <sys/stat.h>

#include <cstdlib>
#include <random>

#include "config/values.h"
#include "config_fixture.h"
#include "platform/gfx.h"
#include "platform/keys.h"
#include "ui/screen.h"

namespace {

// The transcript holds Windows-1252 bytes, so the expected text needs its æ as one byte too. A
// plain UTF-8 literal would never compare equal.
const std::string kReading = std::string("Læser konfigurationsfilen: "_w);

// One run covers a comment, mixed line ends, an unknown line, an include that is found, one that
// is missing, and a last line without a line end. The exact transcript also fixes the order of the
// reports.
TEST_F(ConfigTest, MainFileWithIncludeReportsEveryLineWhereItStands) {
    TempDir t;
    // The third line of the include file names the file itself. An INCL inside an include is
    // reported as unknown instead of being opened, so a file that includes itself cannot loop. It
    // is stored as Sub/extra.cfg but asked for in capitals, which also tests the search regardless
    // of case.
    t.Write("Sub/extra.cfg", "PVALUE=100\nfoo\nINCL=" + t.path.string() + "/SUB/EXTRA.CFG\n");
    std::string main = t.Write("main.cfg", std::string("; Anl\xE6g 1\r\n"
                                                       "TRIVPORT=1\r\n"
                                                       "gasport=2\n"
                                                       "Ukendt linie\r\n"
                                                       "INCL=") + t.path.string() + "/SUB/EXTRA.CFG\r\n"
                                                       "INCL=missing.cfg\r\n"
                                                       "KBREMS=40");
    ReadConfiguration(main);
    std::string sub = t.path.string() + "/SUB/EXTRA.CFG";
    EXPECT_EQ(Transcript, "{cls}" + kReading + main + " " +
                              "\r\nLinie 4,0: Kender ikke parameteren: UKENDT LINIE\r\n{key}" +
                              "Ok\r\n" + kReading + sub + " " +
                              "\r\nLinie 5,2: Kender ikke parameteren: FOO\r\n{key}" +
                              "\r\nLinie 5,3: Kender ikke parameteren: INCL=" + AsciiUpper(sub) + "\r\n{key}" +
                              "Ok\r\nmissing.cfg ikke fundet. Tryk taste\r\n{key}" +
                              "Ok{pause 1000}");
    EXPECT_EQ(Cfg.TRIVPORT, 1);
    EXPECT_EQ(Cfg.GASPORT, 2);
    EXPECT_EQ(Cfg.PVALUE, 100);
    EXPECT_EQ(View.BrakeLoad, 40);  // the last line has no line end
    // Both counters and the include flag have to be back at rest, or a line parsed after the file
    // would be reported with a stale position.
    EXPECT_EQ(CfgReader.MainLine, 0);
    EXPECT_EQ(CfgReader.IncludeLine, 0);
    EXPECT_FALSE(CfgReader.InInclude);
}

TEST_F(ConfigTest, NameWithoutDotGetsCfgAndIsFoundInAnyCase) {
    TempDir t;
    t.Write("anlaeg.cfg", "GASPORT=5\r\n");
    t.Write("v1.d/anlaeg.cfg", "GASPORT=6\r\n");
    // The name has no dot, so .CFG is added, and the lower-case file is then found regardless of
    // case.
    ReadConfiguration(t / "ANLAEG");
    EXPECT_EQ(Cfg.GASPORT, 5);
    // ConfigName keeps the name as asked for plus the added ending, not the spelling found on
    // disk.
    EXPECT_EQ(CfgReader.ConfigName, t / "ANLAEG.CFG");
    ReadConfiguration(t / "v1.d/anlaeg");  // a "." in a folder name does not count
    EXPECT_EQ(Cfg.GASPORT, 6);
}

TEST_F(ConfigTest, MissingMainFileWaitsAndKeepsDefaults) {
    ReadConfiguration("/nonexistent/trivex/anlaeg");
    // The ending is added before the search, so the report names the file that was really looked
    // for. No {cls} or opening message comes first, because those belong to a file that could be
    // opened.
    EXPECT_EQ(Transcript, "\r\n/nonexistent/trivex/anlaeg.CFG ikke fundet. Tryk taste\r\n{key}");
    EXPECT_EQ(Cfg.TRIVPORT, 0);
    EXPECT_EQ(View.BrakeLoad, 30);
    EXPECT_EQ(Cfg.PVALUE, 65000);
    TempDir t;
    ReadConfigFile(t.path.string());  // a folder is no configuration file
    EXPECT_TRUE(Transcript.ends_with(" ikke fundet. Tryk taste\r\n{key}"));
}

// The first fields record what the browser was asked, while folder, name and answer are what the
// test wants it to give back.
struct BrowseCall {
    std::string pattern, folder, name;
    int x = 0, y = 0, calls = 0;
    bool answer = false;
};
// This is global so that the captureless lambda put into CfgIo.Browse can reach it.
BrowseCall Browse;

TEST_F(ConfigTest, WithoutParameterTheBrowserChoosesTheFile) {
    TempDir t;
    t.Write("Valgt.cfg", "GASPORT=9\n");
    Browse = BrowseCall{};
    // The folder has to end in a slash, because the expected transcript joins folder and name with
    // nothing between them.
    Browse.folder = t.path.string() + "/";
    Browse.name = "Valgt.cfg";
    CfgIo.Browse = [](const std::string& pattern, int x, int y, std::string& folder, std::string& name) {
        Browse.pattern = pattern, Browse.x = x, Browse.y = y, ++Browse.calls;
        // Leaving the browser returns false and clears both names, so a caller that ignored the
        // result would have no file name to work with.
        folder = Browse.answer ? Browse.folder : "";
        name = Browse.answer ? Browse.name : "";
        return Browse.answer;
    };
    ReadConfiguration("");  // left with Esc: nothing read, nothing written
    EXPECT_EQ(Browse.calls, 1);
    EXPECT_EQ(Browse.pattern, "*.cfg");
    EXPECT_EQ(Browse.x, 50);
    EXPECT_EQ(Browse.y, 50);
    EXPECT_EQ(Transcript, "");
    Browse.answer = true;
    ReadConfiguration("");
    EXPECT_EQ(Cfg.GASPORT, 9);
    EXPECT_EQ(Transcript, "{cls}" + kReading + Browse.folder + "Valgt.cfg Ok{pause 1000}");
}

TEST_F(ConfigTest, EmptyFileCountsAsOneEmptyLine) {
    TempDir t;
    std::string f = t.Write("tom.cfg", "");
    ReadConfigFile(f);
    // The empty line is accepted in silence, so a file of no bytes gives the same opening and
    // closing as a good one.
    EXPECT_EQ(Transcript, "{cls}" + kReading + f + " Ok{pause 1000}");
}

TEST_F(ConfigTest, BinaryGarbageAndHugeLinesAreReadWithoutHarm) {
    TempDir t;
    std::string content = "GASPORT=1\r\n";
    // This line is a mebibyte long. Only its first 255 characters are kept, and the report further
    // down is expected to show exactly that many.
    content += std::string(1 << 20, 'X') + "\r\n";
    // The literal is split because "\02" would be read as one octal escape. The length is given
    // because a C string would end at the NUL: 9 characters for "TRIVPORT=", then the NUL, the 2
    // and the line feed make 12.
    content += std::string("TRIVPORT=\0" "2\n", 12);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 4096; ++i) content += static_cast<char>(rng() & 0xFF);
    // The leading line feed ends whatever line the random bytes left open. Without it EXTRAPORT
    // would be the tail of garbage and never be recognised.
    content += "\nEXTRAPORT=3\n";
    std::string f = t.Write("skrald.cfg", content);
    ReadConfigFile(f);
    EXPECT_EQ(Cfg.GASPORT, 1);
    EXPECT_EQ(Cfg.EXTRAPORT, 3);
    EXPECT_EQ(Cfg.TRIVPORT, 0);  // the NUL makes the value unreadable
    EXPECT_NE(Transcript.find("Linie 2,0: Kender ikke parameteren: " + std::string(255, 'X') + "\r\n{key}"),
              std::string::npos);
    EXPECT_NE(Transcript.find("Syntaksfejl: \"TRIVPORT="), std::string::npos);
    EXPECT_TRUE(Transcript.ends_with("Ok{pause 1000}"));
}

TEST_F(ConfigTest, LineOf255CharactersKeepsItsLastCharacter) {
    TempDir t;
    // "PRINTER=" has 8 characters, so with 246 letters and the b the line is exactly 255 long. The
    // second file adds a c as character 256, which must vanish while the b stays.
    std::string f = t.Write("lang.cfg", "PRINTER=" + std::string(246, 'a') + "b\r\n");
    ReadConfigFile(f);
    EXPECT_EQ(Cfg.PRINTER, std::string(246, 'A') + "B");
    f = t.Write("laengere.cfg", "PRINTER=" + std::string(246, 'a') + "bc\r\n");
    ReadConfigFile(f);
    EXPECT_EQ(Cfg.PRINTER, std::string(246, 'A') + "B");  // cut at 255
}

TEST_F(ConfigTest, PictureFoundInAnotherCaseIsStoredAsOnDisk) {
    TempDir t;
    t.Write("Billeder/Logo.bmp", "BM");
    // Backslashes become slashes and the wrong case is corrected, and the spelling on disk is what
    // gets stored. The file holds only two bytes, yet no message appears, so this line does not
    // ask for a complete picture.
    ParseConfigLine("BMPLOGO=" + t.path.string() + "\\BILLEDER\\LOGO.BMP");
    EXPECT_EQ(Cfg.BMPLOGO, t / "Billeder/Logo.bmp");
    EXPECT_EQ(Transcript, "");
    ParseConfigLine("BMPBILLEDE=" + t.path.string() + "/billeder");  // a folder is no picture
    EXPECT_EQ(Transcript, "{msg:" + t.path.string() + "/billeder ikke fundet }");
}

TEST_F(ConfigTest, ExampleFileReadsWithoutReports) {
    // Without the variable the path starts at the current folder, so the test then has to be run
    // from the folder that holds examples.
    const char* src = std::getenv("TRIVEX_TEST_SRC");
    std::string path = std::string(src ? src : ".") + "/examples/trivex.cfg";
    ReadConfigFile(path);
    // An exact transcript with nothing between the opening and Ok means that no line of the
    // example was unknown or refused. Every key added to the example has to be one the parser
    // knows.
    EXPECT_EQ(Transcript, "{cls}" + kReading + path + " Ok{pause 1000}");
    EXPECT_EQ(Cfg.TRIVPORT, 1);
    EXPECT_EQ(Cfg.COM[1], "/dev/ttyUSB0");
    EXPECT_EQ(Cfg.BOXTYPE, 7);
    EXPECT_EQ(View.PlotSlot[2].Y, 1);
    EXPECT_EQ(Cat.YScaleDef[3].ScaleMax[2], 400);
    // Copied as it stands, it must make a controller send frames.
    EXPECT_GT(Cfg.MIDFREM, 0);
    EXPECT_GT(Cfg.MIDTID, 0);
    EXPECT_GT(Cfg.MIDTILBAGE, 0);
}

// The default output goes to the text screen and waits there for a key.
TEST_F(ConfigTest, ReportsReachTheTextScreen) {
    // The other tests record reports in Transcript. This puts the default output back, and the
    // screen has to be open before anything is written to it.
    ResetConfigIo();
    ResetScreen();
    gfx::InitFramebuffer(1024, 768);
    ASSERT_TRUE(OpenScreen());
    keys::QueueClear();
    keys::Press enter;
    enter.key = keys::Key::Enter;
    // The key is queued before the unknown line is parsed, because its report waits for one and
    // would otherwise hold up the test. Only one is queued: the syntax error must not use it up.
    keys::QueuePut(keys::Translate(enter));
    ParseConfigLine("GASPORT=ABC");
    ParseConfigLine("Ukendt");
    EXPECT_TRUE(keys::QueueEmpty());  // the unknown line waited for the key
    auto row = [](int r) {
        std::string s = GridRow(r);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    // The syntax report fills row 1 and its line end moves on to row 2. The unknown line's report
    // begins with a line end of its own, so its text stands on row 3.
    EXPECT_EQ(row(1), "Syntaksfejl: \"GASPORT=ABC\" [3] - heltal mellem 0 og 255 forventet");
    EXPECT_EQ(row(3), "Linie 0,0: Kender ikke parameteren: UKENDT");
    ParseConfigLine("BMPBILLEDE=/ingen/idle.bmp");
    // A missing picture is announced through a message and not in the text grid, so it is looked
    // for with MessageRow.
    EXPECT_NE(MessageRow(0).find("/ingen/idle.bmp ikke fundet"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(ConfigTest, EveryKindOfLineEndEndsALine) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        // The trace is a number because a line end would print as nothing visible: 1310 is CR LF,
        // 1000 is LF and 1300 is CR. Reading eol[1] is valid for the single characters, where it
        // is the closing zero.
        SCOPED_TRACE(static_cast<int>(eol[0]) * 100 + static_cast<int>(eol[1]));
        ResetSettings();
        Transcript.clear();
        TempDir t;
        const std::string e = eol;
        // The doubled line end puts an empty line in the file, which must pass without a report.
        // If one kind were not recognised, the settings would run together into one line and the
        // port checks would fail.
        ReadConfigFile(t.Write("a.cfg", "GASPORT=1" + e + "; kommentar" + e + e + "EXTRAPORT=3" + e));
        EXPECT_EQ(Cfg.GASPORT, 1);
        EXPECT_EQ(Cfg.EXTRAPORT, 3);
        EXPECT_EQ(Transcript.find("Kender ikke"), std::string::npos) << Transcript;
    }
}

TEST_F(ConfigTest, EndlessOrHugeFilesAreRefusedWithAMessage) {
    TempDir t;
    const std::string fifo = t / "pipe.cfg";
    // Opening a pipe that nobody writes to normally blocks, so the reader has to refuse it without
    // waiting for data.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Five mebibytes of semicolons would otherwise pass as one long comment, so only the size can
    // be the reason for refusing it.
    std::string big(5 << 20, ';');
    const std::string huge = t.Write("huge.cfg", big);
    struct Case {
        std::string name, said;
    } cases[] = {{"/dev/zero", "/dev/zero er ingen almindelig fil"},
                 {fifo, fifo + " er ingen almindelig fil"},
                 {huge, huge + " er for stor til en konfigurationsfil"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transcript.clear();
        ResetSettings();
        // Each name is tried first as an include and then as the main file, since both ways of
        // opening must refuse it.
        ReadConfigFile(t.Write("main.cfg", "GASPORT=1\nINCL=" + c.name + "\nEXTRAPORT=3\n"));
        EXPECT_NE(Transcript.find(c.said), std::string::npos) << Transcript;
        EXPECT_EQ(Cfg.EXTRAPORT, 3);  // the main file goes on after the refused include
        Transcript.clear();
        ReadConfigFile(c.name);
        EXPECT_NE(Transcript.find(c.said), std::string::npos) << Transcript;
    }
}

TEST_F(ConfigTest, AFileSavedAsUtf8IsReadAsTheOperatorTypedIt) {
    // U+20AC is 0x80 in Windows-1252; read byte by byte its UTF-8 form E2 82 AC would leave the
    // two characters 0x82 0xAC.
    for (const std::string& bom : {std::string(), std::string("\xEF\xBB\xBF")}) {
        TempDir t;
        Transcript.clear();
        ReadConfigFile(t.Write("u.cfg", bom + "GASPORT=1\nUkendt \xE2\x82\xAC\n"));
        EXPECT_EQ(Cfg.GASPORT, 1) << "a BOM spoilt the first key";
        EXPECT_NE(Transcript.find("UKENDT \x80\r\n"), std::string::npos) << Transcript;
    }
}

}  // namespace
