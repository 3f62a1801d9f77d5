// The key table as a whole: every key is reachable, the Linux keys change no existing match, and
// every key feeds its own setting.
#include <functional>
#include <set>
#include <vector>

#include "config/keys.h"
#include "config_fixture.h"

namespace {

// These tests check the key table that ConfigKeys hands out, with its length returned through n,
// against the matcher and the parser that use it. MatchConfigKey must lead each name back to its
// own row, the rows flagged linuxKey must not overlap with any other name, and a list of sample
// lines must cover every row. The last test takes each line through MatchConfigKey, then
// ParseConfigLine, then a check on the global settings, and needs ConfigTest for the reset state
// and the transcript. The first two only read the table and need no fixture.
TEST(ConfigKeyTable, EveryKeyMatchesItself) {
    size_t n = 0;
    const ConfigKey* keys = ConfigKeys(n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(MatchConfigKey(keys[i].name), &keys[i]) << keys[i].name;
}

TEST(ConfigKeyTable, LinuxKeysNeitherPrefixNorBeginWithAnotherKey) {
    size_t n = 0;
    const ConfigKey* keys = ConfigKeys(n);
    int linuxKeys = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!keys[i].linuxKey) continue;
        ++linuxKeys;
        for (size_t j = 0; j < n; ++j) {
            if (i == j) continue;
            EXPECT_FALSE(keys[j].name.starts_with(keys[i].name)) << keys[i].name << " / " << keys[j].name;
            EXPECT_FALSE(keys[i].name.starts_with(keys[j].name)) << keys[i].name << " / " << keys[j].name;
        }
    }
    EXPECT_EQ(linuxKeys, 11);
}

// One sample line and the check to run straight after it. The checks capture nothing and read the
// global settings, so they see whatever the parser has just left there.
struct KeyCase {
    std::string line;
    std::function<void()> check;
};

TEST_F(ConfigTest, EveryKeyFeedsItsSetting) {
    const std::vector<KeyCase> cases = {
        {"OBDSCALE[$0D].NAME=D fart", [] { EXPECT_EQ(Cat.ObdScale[13].Name, "D fart"); }},
        {"YSCALE[5].GAIN=2.5", [] { EXPECT_EQ(Cat.YScaleDef[5].Gain, 2.5); }},
        {"XSCALE[7].OFFSET=-3", [] { EXPECT_EQ(Cat.XScaleDef[7].Offset, -3); }},
        {"SPEEDOMETERKONTROL 30", [] { EXPECT_EQ(Cfg.SPEEDOMETERKONTROL[1], 30); }},
        {"AIRMASSGAIN=1.25", [] { EXPECT_EQ(Cfg.AIRMASSGAIN, 1.25); }},
        {"PAUSETIME=-1", [] { EXPECT_EQ(Cfg.PAUSETIME, -1); }},
        {"TRIVPORT=1", [] { EXPECT_EQ(Cfg.TRIVPORT, 1); }},
        {"GASPORT=2", [] { EXPECT_EQ(Cfg.GASPORT, 2); }},
        {"EXTRAPORT=3", [] { EXPECT_EQ(Cfg.EXTRAPORT, 3); }},
        {"DIAGNOSEPORT=4", [] { EXPECT_EQ(Cfg.DIAGNOSEPORT, 4); }},
        {"IVALUE=1", [] { EXPECT_EQ(Cfg.IVALUE, 1); }},
        {"PVALUE=2", [] { EXPECT_EQ(Cfg.PVALUE, 2); }},
        {"DVALUE=3", [] { EXPECT_EQ(Cfg.DVALUE, 3); }},
        {"BROFFSET=4", [] { EXPECT_EQ(Cfg.BROFFSET, 4); }},
        {"REFBREMSRPM=1500", [] { EXPECT_EQ(Cfg.REFBREMSRPM, 1500); }},
        {"ACCSPEED=9", [] { EXPECT_EQ(View.AccFactor, 9); }},
        {"KBREMS=0", [] { EXPECT_EQ(View.BrakeLoad, 0); }},
        {"MAXSPEED=250", [] { EXPECT_EQ(Cfg.MAXSPEED, 250); }},
        {"TRIVBAUD=19200", [] { EXPECT_EQ(Cfg.TRIVBAUD, 19200); }},
        {"GASBAUD=4800", [] { EXPECT_EQ(Cfg.GASBAUD, 4800); }},
        {"DIAGNOSEBAUD=38400", [] { EXPECT_EQ(Cfg.DIAGNOSEBAUD, 38400); }},
        {"HOVEDDIR=Maal", [] { EXPECT_EQ(View.HomeDir, "Maal/"); }},
        {"MIDFREM=0.1", [] { EXPECT_EQ(Cfg.MIDFREM, 0.1); }},
        {"MIDTID=0.2", [] { EXPECT_EQ(Cfg.MIDTID, 0.2); }},
        {"MIDTILBAGE=0.3", [] { EXPECT_EQ(Cfg.MIDTILBAGE, 0.3); }},
        {"CODELAY=1", [] { EXPECT_EQ(Cfg.CODELAY, 1); }},
        {"HCDELAY=2", [] { EXPECT_EQ(Cfg.HCDELAY, 2); }},
        {"CO2DELAY=3", [] { EXPECT_EQ(Cfg.CO2DELAY, 3); }},
        {"O2DELAY=4", [] { EXPECT_EQ(Cfg.O2DELAY, 4); }},
        {"NODELAY=5", [] { EXPECT_EQ(Cfg.NODELAY, 5); }},
        {"LADELAY=6", [] { EXPECT_EQ(Cfg.LADELAY, 6); }},
        {"INERTIMASSE1=1", [] { EXPECT_EQ(Cfg.INERTIMASSE1, 1); }},
        {"VEJECELLEGAIN1=2", [] { EXPECT_EQ(Cfg.VEJECELLEGAIN1, 2); }},
        {"VEJECELLEOFFSET1=3", [] { EXPECT_EQ(Cfg.VEJECELLEOFFSET1, 3); }},
        {"INERTIMASSE2=4", [] { EXPECT_EQ(Cfg.INERTIMASSE2, 4); }},
        {"VEJECELLEGAIN2=5", [] { EXPECT_EQ(Cfg.VEJECELLEGAIN2, 5); }},
        {"VEJECELLEOFFSET2=6", [] { EXPECT_EQ(Cfg.VEJECELLEOFFSET2, 6); }},
        {"MOMENTOFFS=7", [] { EXPECT_EQ(Cfg.MOMENTOFFS, 7); }},
        {"TRIGAFSTAND1=8", [] { EXPECT_EQ(Cfg.TRIGAFSTAND1, 8); }},
        {"TRIGAFSTAND2=9", [] { EXPECT_EQ(Cfg.TRIGAFSTAND2, 9); }},
        {"VCUTOFF=10", [] { EXPECT_EQ(Cfg.VCUTOFF, 10); }},
        {"VACOFFS=11", [] { EXPECT_EQ(Cfg.VACOFFS, 11); }},
        {"VACGAIN=12", [] { EXPECT_EQ(Cfg.VACGAIN, 12); }},
        {"EXTAFROFFSET=13", [] { EXPECT_EQ(Cfg.EXTAFROFFSET, 13); }},
        {"EXTAFRGAIN=14", [] { EXPECT_EQ(Cfg.EXTAFRGAIN, 14); }},
        {"IPGAIN=15", [] { EXPECT_EQ(Cfg.IPGAIN, 15); }},
        {"VOLTGAIN1=16", [] { EXPECT_EQ(Cfg.VOLTGAIN1, 16); }},
        {"VOLTOFFSET1=17", [] { EXPECT_EQ(Cfg.VOLTOFFSET1, 17); }},
        {"TEMPGAIN=18", [] { EXPECT_EQ(Cfg.TEMPGAIN, 18); }},
        {"TEMPOFFSET=19", [] { EXPECT_EQ(Cfg.TEMPOFFSET, 19); }},
        {"TEKSTFARVE=15", [] { EXPECT_EQ(Cfg.TEKSTFARVE, 0xFFFFFFu); }},
        {"TEKSTBAGFARVE=1", [] { EXPECT_EQ(Cfg.TEKSTBAGFARVE, 0x0000FFu); }},
        {"TALFARVE=3", [] { EXPECT_EQ(Cfg.TALFARVE, 0x00FFFFu); }},
        {"BAGFARVE=4", [] { EXPECT_EQ(Cfg.BAGFARVE, 0xFF0000u); }},
        {"GRIDFARVE=6", [] { EXPECT_EQ(Cfg.GRIDFARVE, 0xA52A2Au); }},
        {"KURVEFARVE1=0", [] { EXPECT_EQ(Cfg.KURVEFARVE[1], 0u); }},
        {"KURVEFARVE2=7", [] { EXPECT_EQ(Cfg.KURVEFARVE[2], 0xA8A8A8u); }},
        {"KURVEFARVE3=8", [] { EXPECT_EQ(Cfg.KURVEFARVE[3], 0x545454u); }},
        {"KURVEFARVE4=9", [] { EXPECT_EQ(Cfg.KURVEFARVE[4], 0xADD8E6u); }},
        {"KURVEFARVE5=10", [] { EXPECT_EQ(Cfg.KURVEFARVE[5], 0x90EE90u); }},
        {"KURVEFARVE6=11", [] { EXPECT_EQ(Cfg.KURVEFARVE[6], 0xE0FFFFu); }},
        {"KURVEFARVE7=12", [] { EXPECT_EQ(Cfg.KURVEFARVE[7], 0xFF8080u); }},
        {"KURVEFARVE8=13", [] { EXPECT_EQ(Cfg.KURVEFARVE[8], 0xFF80FFu); }},
        {"FONTSIZE=6", [] { EXPECT_EQ(Cfg.FONTSIZE, 6); }},
        {"GRAFDELAY=100", [] { EXPECT_EQ(Cfg.GRAFDELAY, 100); }},
        {"PLOT1=1", [] { EXPECT_EQ(View.PlotSlot[1].Y, 1); }},
        {"PLOT2=2", [] { EXPECT_EQ(View.PlotSlot[2].Y, 2); }},
        {"PLOT3=3", [] { EXPECT_EQ(View.PlotSlot[3].Y, 3); }},
        {"PLOT4=4", [] { EXPECT_EQ(View.PlotSlot[4].Y, 4); }},
        {"PRINT1=1", [] { EXPECT_EQ(Cfg.PRINT[1], 1); }},
        {"PRINT2=2", [] { EXPECT_EQ(Cfg.PRINT[2], 2); }},
        {"PRINT3=3", [] { EXPECT_EQ(Cfg.PRINT[3], 3); }},
        {"PRINT4=4", [] { EXPECT_EQ(Cfg.PRINT[4], 4); }},
        {"PRINT5=5", [] { EXPECT_EQ(Cfg.PRINT[5], 5); }},
        {"PRINT6=6", [] { EXPECT_EQ(Cfg.PRINT[6], 6); }},
        {"PRINT7=7", [] { EXPECT_EQ(Cfg.PRINT[7], 7); }},
        {"PRINT8=8", [] { EXPECT_EQ(Cfg.PRINT[8], 8); }},
        {"PRINTER=Kontor", [] { EXPECT_EQ(Cfg.PRINTER, "KONTOR"); }},
        {"TYK", [] { EXPECT_EQ(Cfg.STREGTYKKELSE, 3); }},
        {"STREGTYKKELSE=4", [] { EXPECT_EQ(Cfg.STREGTYKKELSE, 4); }},
        {"TIDOFF", [] { EXPECT_TRUE(Cfg.TIDOFF); }},
        {"VOLTOFF", [] { EXPECT_TRUE(Cfg.VOLTOFF); }},
        {"TIMERESET", [] { EXPECT_TRUE(Cfg.TIMERESET); }},
        {"BMPBILLEDE=/ingen/Pause.bmp", [] { EXPECT_EQ(Cfg.BMPBILLEDE, "/ingen/Pause.bmp"); }},
        {"BMPLOGO=/ingen/Logo.bmp", [] { EXPECT_EQ(Cfg.BMPLOGO, "/ingen/Logo.bmp"); }},
        {"INCL=/", [] { EXPECT_EQ(CfgReader.IncludeName, "/"); }},
        {"BOXTYPE=1", [] { EXPECT_EQ(Cfg.BOXTYPE, 1); }},
        {"GASTYPE=2", [] { EXPECT_EQ(Cfg.GASTYPE, 2); }},
        {"DIAGTYPE=2", [] { EXPECT_EQ(Cfg.DIAGTYPE, 2); }},
        {"COM[1]=/dev/ttyACM0", [] { EXPECT_EQ(Cfg.COM[1], "/dev/ttyACM0"); }},
        {"RECORDDIR=Logs\\Porte", [] { EXPECT_EQ(Cfg.RECORDDIR, "Logs/Porte"); }},
        {std::string("VAERKSTED=Bilværksted Nord, tlf. 12 34 56 78 ; kommentar"_w),
         [] { EXPECT_EQ(Cfg.VAERKSTED, std::string("Bilværksted Nord, tlf. 12 34 56 78 "_w)); }},
        {"BOXPREAMBLE=00010203", [] { EXPECT_EQ(Cfg.BOXPREAMBLE, std::string("\0\1\2\3", 4)); }},
        {"FLASHRAM=Firmware\\Ram.bin", [] { EXPECT_EQ(Cfg.FLASHRAM, "Firmware/Ram.bin"); }},
        {"FLASHVER20X=v20.img", [] { EXPECT_EQ(Cfg.FLASHVER20X, "v20.img"); }},
        {"FLASHVER30X=/opt/Trivex/v30.img", [] { EXPECT_EQ(Cfg.FLASHVER30X, "/opt/Trivex/v30.img"); }},
        {"FLASHCARDDIR=Kort", [] { EXPECT_EQ(Cfg.FLASHCARDDIR, "Kort"); }},
    };
    std::set<std::string_view> covered;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.line);
        Transcript.clear();
        const ConfigKey* k = MatchConfigKey(AsciiUpper(c.line));
        ASSERT_NE(k, nullptr);
        covered.insert(k->name);
        ParseConfigLine(c.line);
        c.check();
        // INCL and the picture keys report the files they cannot find.
        if (k->name != "INCL" && !k->name.starts_with("BMP")) {
            EXPECT_EQ(Transcript, "");
        }
    }
    size_t n = 0;
    const ConfigKey* keys = ConfigKeys(n);
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(covered.count(keys[i].name)) << "no case for " << keys[i].name;
}

}  // namespace
