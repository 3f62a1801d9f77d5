// Number conversion of configuration values, and the path rules of the Linux installation.
#include <optional>
#include <vector>

#include "config/values.h"
#include "config_fixture.h"
#include "base/paths.h"

namespace {

TEST(ConfigValues, IntegersDecimalOrDollarHex) {
    // An empty optional stands for text that has to be refused.
    struct C { const char* text; std::optional<int64_t> value; };
    // The sign goes before the dollar, so "-$10" is -16. A sign or a dollar alone is no number,
    // and nothing may follow the digits. The twenty nines exceed the 64-bit range and must be
    // refused, not wrapped round.
    const std::vector<C> cases = {
        {"0", 0}, {"255", 255}, {"+7", 7}, {"-12", -12}, {"$0C", 12}, {"$ff", 255}, {"-$10", -16},
        {"", {}}, {"$", {}}, {"-", {}}, {"12A", {}}, {"1 2", {}}, {"0x10", {}}, {"$G", {}},
        {"1.0", {}}, {"99999999999999999999", {}},
    };
    for (const C& c : cases) {
        // No case expects -999, so a conversion that reports success without storing a result is
        // caught.
        int64_t v = -999;
        bool ok = ConvertInteger(c.text, v);
        EXPECT_EQ(ok, c.value.has_value()) << c.text;
        // Both conditions are needed: reading an empty optional would be undefined when a bad text
        // is wrongly accepted.
        if (ok && c.value) {
            EXPECT_EQ(v, *c.value) << c.text;
        }
    }
}

TEST(ConfigValues, RealsOfTheFileGrammar) {
    struct C { const char* text; std::optional<double> value; };
    // A decimal point needs digits on both sides, and an exponent needs digits before and after
    // the E. Blanks and tabs may lead but not follow. "1e999" has the right form but exceeds a
    // double, and the words nan and inf are refused as well.
    const std::vector<C> cases = {
        {"0.137", 0.137}, {"-60", -60}, {"+2.5", 2.5}, {"1E3", 1000}, {"2.5e-2", 0.025},
        {" \t3.25", 3.25}, {"32767", 32767},
        {"", {}}, {".5", {}}, {"5.", {}}, {"1,5", {}}, {"1E", {}}, {"E5", {}}, {"1.2.3", {}},
        {"3 ", {}}, {"1e999", {}}, {"nan", {}}, {"inf", {}},
    };
    for (const C& c : cases) {
        double v = -999;
        bool ok = ConvertReal(c.text, v);
        EXPECT_EQ(ok, c.value.has_value()) << c.text;
        if (ok && c.value) {
            EXPECT_DOUBLE_EQ(v, *c.value) << c.text;
        }
    }
}

TEST(Paths, HomeDirSlashesAndLimit) {
    std::string dir = "kept";
    EXPECT_TRUE(paths::HomeDirFromValue("C:\\TRIVEX", dir));
    EXPECT_EQ(dir, "C:/TRIVEX/");
    EXPECT_TRUE(paths::HomeDirFromValue("/srv/Trivex/", dir));
    EXPECT_EQ(dir, "/srv/Trivex/");
    // The longest main folder leaves the day file's name "yyyy/mmdd.DAT" its room in BILER.INX's 99.
    EXPECT_TRUE(paths::HomeDirFromValue(std::string(85, 'a'), dir));
    // 85 letters and the added slash make 86. The day file's name takes another 13 characters,
    // which gives the 99. One more letter makes 87 and is refused below.
    EXPECT_EQ(dir.size(), 86u);
    dir = "kept";
    EXPECT_FALSE(paths::HomeDirFromValue(std::string(86, 'a'), dir));
    EXPECT_FALSE(paths::HomeDirFromValue("", dir));
    // A refused value must leave the caller's folder untouched, for the long text as well as the
    // empty one.
    EXPECT_EQ(dir, "kept");
    EXPECT_LE(paths::DefaultHomeDir().size(), paths::kHomeDirMax);
    EXPECT_TRUE(paths::DefaultHomeDir().ends_with("TRIVEX/"));
}

TEST(Paths, NamesFromTheSystemAreTakenOnlyWhenTheProgramCanOpenThemAgain) {
    // system holds the UTF-8 bytes the file system uses and program the Windows-1252 bytes used
    // inside. A null program is allowed only where held is false.
    struct Case {
        const char* system;
        bool held;
        const char* program;
    } cases[] = {
        {"/data/m\xC3\xA5linger/", true, "/data/m\xE5linger/"},
        {"/data/\xE2\x82\xAC", true, "/data/\x80"},  // the euro sign has a byte
        {"/home/\xE4\xB8\xAD", false, nullptr},        // no Windows-1252 byte
        {"/data/m\xE5linger", false, nullptr},          // not UTF-8
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(paths::ProgramName(c.system, out), c.held) << c.system;
        // The guard keeps the null pointers of the refused names out of the string comparison. The
        // second check converts back, because a name that did not return to the same bytes would
        // open another file or none.
        if (c.held) {
            EXPECT_EQ(out, c.program);
            EXPECT_EQ(paths::SystemName(out), c.system);
        }
    }
    // A home folder whose name cannot be held counts as none: the main folder is in the current one.
    const char* home = getenv("HOME");
    // The value is copied because setenv may change the storage getenv points to. Afterwards home
    // serves only to tell whether the variable was set at all.
    const std::string saved = home ? home : "";
    setenv("HOME", "/home/j\xC3\xB8rgen", 1);
    EXPECT_EQ(paths::DefaultHomeDir(), "/home/j\xF8rgen/TRIVEX/");
    setenv("HOME", "/home/\xE4\xB8\xAD", 1);
    std::string why;
    EXPECT_EQ(paths::DefaultHomeDir(&why), "./TRIVEX/");
    EXPECT_NE(why.find("Windows-1252"), std::string::npos) << why;
    // Where the main folder cannot be in the home folder the operator is told so, and why.
    setenv("HOME", ("/home/" + std::string(73, 'a')).c_str(), 1);  // 87 with "/TRIVEX/"
    EXPECT_EQ(paths::DefaultHomeDir(&why), "./TRIVEX/");
    EXPECT_NE(why.find("~/TRIVEX/ er over 86 tegn"), std::string::npos) << why;
    // "/home/" and 72 letters are 78 characters, and "/TRIVEX/" brings them to 86, which just
    // fits.
    setenv("HOME", ("/home/" + std::string(72, 'a')).c_str(), 1);
    EXPECT_EQ(paths::DefaultHomeDir(&why), "/home/" + std::string(72, 'a') + "/TRIVEX/");
    // The reason left by the failed call before has to be cleared on success, or the operator
    // would be told of a problem that is gone.
    EXPECT_EQ(why, "");
    if (home)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(Paths, ResolveCaseFindsNamesThatDifferOnlyInCase) {
    TempDir t;
    t.Write("Maaling/2013/Biler.inx", "x");
    // The two names differ only in case, so this test needs a file system that keeps them apart.
    t.Write("exact/A.CFG", "x");
    t.Write("exact/a.cfg", "x");
    std::string root = t.path.string() + "/";
    EXPECT_EQ(paths::ResolveCase(root + "MAALING/2013/BILER.INX"), root + "Maaling/2013/Biler.inx");
    EXPECT_EQ(paths::ResolveCase(root + "maaling/"), root + "Maaling/");
    // An exact match wins over a case-insensitive one.
    EXPECT_EQ(paths::ResolveCase(root + "EXACT/a.cfg"), root + "exact/a.cfg");
    EXPECT_EQ(paths::ResolveCase(root + "exact/A.CFG"), root + "exact/A.CFG");
    // What is not there stays as written, after the part that was found.
    EXPECT_EQ(paths::ResolveCase(root + "MAALING/2014/NY.DAT"), root + "Maaling/2014/NY.DAT");
    EXPECT_TRUE(paths::Exists(root + "MAALING/2013/biler.INX"));
    EXPECT_FALSE(paths::Exists(root + "MAALING/2014"));
    EXPECT_TRUE(paths::IsDirectory(root + "MAALING/2013"));
    EXPECT_EQ(paths::ResolveCase(""), "");
}

TEST(Paths, ResolveCaseKeepsRelativePathsRelative) {
    TempDir t;
    t.Write("Sub/Anlaeg.cfg", "x");
    // The current folder belongs to the whole process, so it is put back at the end, before the
    // temporary folder it points to goes away.
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(t.path);
    EXPECT_EQ(paths::ResolveCase("SUB/ANLAEG.CFG"), "Sub/Anlaeg.cfg");
    // The steps "." and ".." stay in the result instead of being folded, and each named part takes
    // its spelling from disk.
    EXPECT_EQ(paths::ResolveCase("./sub/../SUB/anlaeg.CFG"), "./Sub/../Sub/Anlaeg.cfg");
    std::filesystem::current_path(cwd);
}

TEST(Paths, PatternsIgnoreCase) {
    struct C { const char* pattern; const char* name; bool match; };
    // A pattern has to cover the whole name, so "*.cfg" does not match a name ending in .bak. A
    // star may stand for nothing, but the dot in "*.dat" must be there, and a question mark takes
    // exactly one character.
    const std::vector<C> cases = {
        {"*.cfg", "ANLAEG.CFG", true}, {"*.CFG", "anlaeg.cfg", true}, {"*.cfg", "anlaeg.cfg.bak", false},
        {"*.DAT", "0307.dat", true}, {"*.dat", "dat", false}, {"?.cfg", "a.cfg", true},
        {"?.cfg", "ab.cfg", false}, {"*", "", true}, {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},
    };
    for (const C& c : cases) EXPECT_EQ(paths::MatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    EXPECT_EQ(paths::BaseName("/a/b.c"), "b.c");
    EXPECT_EQ(paths::BaseName("anlaeg"), "anlaeg");
}

}  // namespace
