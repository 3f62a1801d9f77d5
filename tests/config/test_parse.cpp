// ParseConfigLine: what each line sets and exactly what it writes.
#include <functional>
#include <vector>

#include "config_fixture.h"
#include "platform/gfx.h"

namespace {

// Each of these tails starts at the bracket that closes a count, and the case supplies the count
// itself. In the cases below it is the number of characters in the refused value: "256" gives [3,
// "-1" gives [2 and "2147483648" gives [10. Keys with a narrower range, such as DISP=9 or
// BOXTYPE=8, still answer with the byte text.
const std::string kByteErr = "] - heltal mellem 0 og 255 forventet\r\n";
const std::string kWordErr = "] - heltal mellem 0 og 32767 forventet\r\n";
const std::string kLongErr = "] - heltal mellem -2^31 og 2^31 forventet\r\n";
const std::string kRealErr = "] - real tal forventet\r\n";

// The counters read 0,0 because the cases call ParseConfigLine directly, with no file being read.
// The argument is the part of the line left when parsing gave up, in capitals: "YSCALE[63].NAME=X"
// leaves "NAME=X", while a line with no known key comes back whole. {key} is the wait for a key,
// so a report without its wait fails too.
std::string Unknown(const std::string& rest) {
    return "\r\nLinie 0,0: Kender ikke parameteren: " + rest + "\r\n{key}";
}

// The lines of one case run in order on the same fresh settings, and output is what they write
// together. The check reads the global settings afterwards, so it needs no captures.
struct Case {
    std::vector<std::string> lines;  // Windows-1252
    std::string output;              // the exact transcript
    std::function<void()> check;
};

// The std::string constructor from a string_view is explicit, so a view cannot go straight into
// the braced list of lines. This makes the conversion and keeps the length.
std::string W(std::string_view cp1252) { return std::string(cp1252); }

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. When you add a refused value, pair it with a check that the old or default value
// survived, as most refusals here do.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // Key and value delimiting.
        {{"GASPORT = 3"}, "", [] { EXPECT_EQ(Cfg.GASPORT, 3); }},
        {{"GASPORT=3"}, "", [] { EXPECT_EQ(Cfg.GASPORT, 3); }},
        {{"gasport 3"}, "", [] { EXPECT_EQ(Cfg.GASPORT, 3); }},
        {{"GASPORT=3 ; COM3"}, "", [] { EXPECT_EQ(Cfg.GASPORT, 3); }},
        {{"GASPORT=4", "GASPORT="}, "", [] { EXPECT_EQ(Cfg.GASPORT, 4); }},
        {{"GASPORT=4", "GASPORT=ABC"}, "Syntaksfejl: \"GASPORT=ABC\" [3" + kByteErr,
         [] { EXPECT_EQ(Cfg.GASPORT, 4); }},
        {{"GASPORT=$1f"}, "", [] { EXPECT_EQ(Cfg.GASPORT, 31); }},
        // Bytes and words refuse what does not fit instead of keeping the low bits.
        {{"GASPORT=256"}, "Syntaksfejl: \"GASPORT=256\" [3" + kByteErr, [] { EXPECT_EQ(Cfg.GASPORT, 0); }},
        {{"GASPORT=-1"}, "Syntaksfejl: \"GASPORT=-1\" [2" + kByteErr, [] { EXPECT_EQ(Cfg.GASPORT, 0); }},
        {{"PVALUE=65000"}, "", [] { EXPECT_EQ(Cfg.PVALUE, 65000); }},
        {{"IVALUE=65535"}, "", [] { EXPECT_EQ(Cfg.IVALUE, 65535); }},
        {{"IVALUE=65536"}, "Syntaksfejl: \"IVALUE=65536\" [5" + kWordErr, [] { EXPECT_EQ(Cfg.IVALUE, 2000); }},
        {{"TRIVBAUD=-2147483648"}, "", [] { EXPECT_EQ(Cfg.TRIVBAUD, INT32_MIN); }},
        {{"TRIVBAUD 2147483648"}, "Syntaksfejl: \"TRIVBAUD 2147483648\" [10" + kLongErr,
         [] { EXPECT_EQ(Cfg.TRIVBAUD, 9600); }},
        {{"INERTIMASSE1=1.5E3"}, "", [] { EXPECT_EQ(Cfg.INERTIMASSE1, 1500); }},
        {{"MOMENTOFFS = -12.25"}, "", [] { EXPECT_EQ(Cfg.MOMENTOFFS, -12.25); }},
        {{"VCUTOFF=4O"}, "Syntaksfejl: \"VCUTOFF=4O\" [2" + kRealErr, [] { EXPECT_EQ(Cfg.VCUTOFF, 40); }},
        {{"VCUTOFF=4,5"}, "Syntaksfejl: \"VCUTOFF=4,5\" [3" + kRealErr, [] { EXPECT_EQ(Cfg.VCUTOFF, 40); }},
        // Comments and unknown lines.
        {{"* GASPORT=3"}, "", [] { EXPECT_EQ(Cfg.GASPORT, 0); }},
        {{"  ;GASPORT=3"}, "", [] { EXPECT_EQ(Cfg.GASPORT, 0); }},
        {{"   ;kommentar"}, Unknown("   ;KOMMENTAR"), [] {}},
        {{"Foo=1"}, Unknown("FOO=1"), [] {}},
        {{"Foo=1 * ;"}, "", [] {}},
        {{"VOLTOFFSET1=5"}, "", [] {
             // VOLTOFF is itself a flag key and the beginning of VOLTOFFSET1. Flags accept text
             // after them, as "TIDOFF og mere" shows, so trying the short key first would set the
             // flag and lose the 5.
             EXPECT_EQ(Cfg.VOLTOFFSET1, 5);
             EXPECT_FALSE(Cfg.VOLTOFF);
         }},
        // Channel keys.
        {{"YSCALE[63].NAME=X"}, Unknown("NAME=X"), [] { EXPECT_EQ(Cat.YScaleDef[62].Name, ""); }},
        {{"YSCALE[1]NAME=Nm2"}, Unknown("AME=NM2"), [] { EXPECT_EQ(Cat.YScaleDef[1].Name, ""); }},
        {{"YSCALE[1].NAME=Moment Nm ; comment"}, "", [] {
             // A channel name keeps its case and even a semicolon, unlike GASPORT, where the text
             // after " ;" is dropped. This name has exactly 19 characters, the most the field
             // holds, so nothing is cut.
             EXPECT_EQ(Cat.YScaleDef[1].Name, "Moment Nm ; comment");
         }},
        {{"YSCALE[2].NAME=Moment i Newtonmeter ved hjul"}, "", [] {
             // "Moment i " takes 9 characters, which leaves room for 10 more: "Newtonmete". The
             // rest is dropped without a report.
             EXPECT_EQ(Cat.YScaleDef[2].Name, "Moment i Newtonmete");
         }},
        {{W("YSCALE[4].NAME=Strøm A"_w)}, "", [] { EXPECT_EQ(Cat.YScaleDef[4].Name, "Strm A"); }},
        {{"YSCALE[X].NAME=X"}, Unknown(".NAME=X"), [] {}},
        {{"OBDSCALE[$0C] GAIN 0.25"}, "", [] { EXPECT_EQ(Cat.ObdScale[12].Gain, 0.25); }},
        {{"OBDSCALE[159].OFFSET=40"}, "", [] { EXPECT_EQ(Cat.ObdScale[159].Offset, 40); }},
        {{"OBDSCALE[160].GAIN=1"}, Unknown("GAIN=1"), [] { EXPECT_EQ(Cat.ObdScale[160].Gain, 0); }},
        {{"OBDSCALE[1].EXPORT"}, Unknown("EXPORT"), [] {}},
        {{"OBDSCALE[5].GAIN=x"}, "Syntaksfejl: \"GAIN=X\" [1" + kRealErr, [] {}},
        {{"XSCALE[1].EXPORT"}, "", [] { EXPECT_EQ(View.ExportFlag[1], 1); }},
        {{"YSCALE[2].EXPORT und mehr"}, "", [] { EXPECT_EQ(View.ExportFlag[9], 1); }},
        {{"XSCALE[8].EXPORT"}, Unknown("EXPORT"), [] {}},
        {{"YSCALE[3].MAX[2]=400"}, "", [] { EXPECT_EQ(Cat.YScaleDef[3].ScaleMax[2], 400); }},
        {{"YSCALE[3].MIN[$11]=-60"}, "", [] { EXPECT_EQ(Cat.YScaleDef[3].ScaleMin[17], -60); }},
        {{"XSCALE[2].DELTA[1] 5"}, "", [] { EXPECT_EQ(Cat.XScaleDef[2].ScaleDelta[1], 5); }},
        {{"YSCALE[3].MAX[18]=400"}, "", [] { EXPECT_EQ(Cat.YScaleDef[3].ScaleMax[17], 0); }},
        {{"YSCALE[3].MAX[2]=abc"}, "Syntaksfejl: \"X =ABC\" [3" + kRealErr,
         [] { EXPECT_EQ(Cat.YScaleDef[3].ScaleMax[2], 0); }},
        // DISP, DEFAULT and PLOT outside their ranges never reach the catalogue.
        {{"YSCALE[1].DISP=8"}, "", [] { EXPECT_EQ(Cat.YScaleDef[1].Disp, 8); }},
        {{"YSCALE[1].DISP=9"}, "Syntaksfejl: \"DISP=9\" [1" + kByteErr, [] { EXPECT_EQ(Cat.YScaleDef[1].Disp, 0); }},
        {{"XSCALE[3].DEFAULT=17"}, "", [] { EXPECT_EQ(Cat.XScaleDef[3].ScaleIdx, 17); }},
        {{"XSCALE[3].DEFAULT=0"}, "Syntaksfejl: \"DEFAULT=0\" [1" + kByteErr,
         [] { EXPECT_EQ(Cat.XScaleDef[3].ScaleIdx, 0); }},
        {{"OBDSCALE[0].DIAGNOSEPID=255"}, "", [] { EXPECT_EQ(Cat.ObdScale[0].DiagnosePid, 255); }},
        {{"OBDSCALE[0].DIAGNOSEPID=256"}, "Syntaksfejl: \"DIAGNOSEPID=256\" [3" + kByteErr, [] {}},
        {{"PLOT2=62"}, "", [] { EXPECT_EQ(View.PlotSlot[2].Y, 62); }},
        {{"PLOT2=63"}, "Syntaksfejl: \"PLOT2=63\" [2" + kByteErr, [] { EXPECT_EQ(View.PlotSlot[2].Y, 0); }},
        // Texts.
        {{"PRINTER=HP LaserJet 4 ;kontor"}, "", [] { EXPECT_EQ(Cfg.PRINTER, "HP LASERJET 4 "); }},
        {{"HOVEDDIR=D:\\MAALING"}, "", [] { EXPECT_EQ(View.HomeDir, "D:/MAALING/"); }},
        {{"HOVEDDIR=/data/Maaling/"}, "", [] { EXPECT_EQ(View.HomeDir, "/data/Maaling/"); }},
        {{"HOVEDDIR=/home/firstname.lastname/maalinger/trivex/" + std::string(43, 'a')}, "",
         [] { EXPECT_EQ(View.HomeDir, "/home/firstname.lastname/maalinger/trivex/" + std::string(43, 'a') + "/"); }},
        {{"HOVEDDIR=/home/firstname.lastname/maalinger/trivex/" + std::string(44, 'a')},
         "HOVEDDIR /home/firstname.lastname/maalinger/trivex/" + std::string(44, 'a') +
             "/ er for lang (h\xF8jst 86 tegn med den sidste /, s\xE5 dagfilens navn st\xE5r i BILER.INX); "
             "hovedmappen forbliver /data/x/\r\n",
         [] { EXPECT_EQ(View.HomeDir, "/data/x/"); }},
        // Paths keep the letters from 176 up, which the reader drops from every other line.
        {{"HOVEDDIR=/data/m\xE5linger/"}, "", [] { EXPECT_EQ(View.HomeDir, "/data/m\xE5linger/"); }},
        {{"FLASHRAM=/fw/R\xE6kke.bin"}, "", [] { EXPECT_EQ(Cfg.FLASHRAM, "/fw/R\xE6kke.bin"); }},
        {{"PRINTER=K\xF8kken"}, "", [] { EXPECT_EQ(Cfg.PRINTER, "KKKEN"); }},
        {{"BMPBILLEDE=/nowhere/Billede.BMP"}, "{msg:/nowhere/Billede.BMP ikke fundet }",
         [] { EXPECT_EQ(Cfg.BMPBILLEDE, "/nowhere/Billede.BMP"); }},
        // Flags, thickness, colours.
        {{"TYK", "STREGTYKKELSE=2"}, "", [] { EXPECT_EQ(Cfg.STREGTYKKELSE, 2); }},
        {{"STREGTYKKELSE=2", "TYK"}, "", [] { EXPECT_EQ(Cfg.STREGTYKKELSE, 3); }},
        {{"TIDOFF og mere"}, "", [] { EXPECT_TRUE(Cfg.TIDOFF); }},
        {{"KURVEFARVE3=99"}, "", [] { EXPECT_EQ(Cfg.KURVEFARVE[3], 0xFFFF00u); }},
        {{"KURVEFARVE8=2"}, "", [] { EXPECT_EQ(Cfg.KURVEFARVE[8], 0x008000u); }},
        {{"TEKSTFARVE=300"}, "Syntaksfejl: \"TEKSTFARVE=300\" [3" + kByteErr,
         [] { EXPECT_EQ(Cfg.TEKSTFARVE, 0xFFFF00u); }},
        {{"BAGFARVE=1"}, "", [] {
             // The refused TEKSTFARVE=300 case ends with this same value, so it is the default,
             // and a BAGFARVE line must leave it alone.
             EXPECT_EQ(Cfg.TEKSTFARVE, 0xFFFF00u);
             EXPECT_EQ(Cfg.GRIDFARVE, 0xFF0000u);
         }},
        // Speedometer points.
        {{"SPEEDOMETERKONTROL 40 60 80 100"}, "", [] {
             const double* p = Cfg.SPEEDOMETERKONTROL;
             // The points are numbered from 1. The range p + 1 to p + 6 covers points 1 to 5, and
             // the fifth has to stay 0 because the line gives only four numbers.
             EXPECT_EQ(std::vector<double>(p + 1, p + 6), (std::vector<double>{40, 60, 80, 100, 0}));
         }},
        {{"SPEEDOMETERKONTROL=50  70 90"}, "", [] {
             const double* p = Cfg.SPEEDOMETERKONTROL;
             // The second blank after 50 ends the list. Points 2 and 3 stay 0, so 70 does not move
             // up into either of them, and nothing is reported.
             EXPECT_EQ(std::vector<double>(p + 1, p + 4), (std::vector<double>{50, 0, 0}));
         }},
        {{"SPEEDOMETERKONTROL 1 2 3 4 5 6 7 8 9 10 11"}, "", [] {
             // Ten points are kept. The eleventh number is passed over in silence and must not
             // overwrite the tenth.
             EXPECT_EQ(Cfg.SPEEDOMETERKONTROL[10], 10);
         }},
        // Keys of the Linux installation.
        {{"COM[3]=/dev/ttyUSB0"}, "", [] { EXPECT_EQ(Cfg.COM[3], "/dev/ttyUSB0"); }},
        {{"com[$FF] /dev/serial/by-id/Box"}, "", [] { EXPECT_EQ(Cfg.COM[255], "/dev/serial/by-id/Box"); }},
        {{"COM[0]=/dev/ttyS9"}, Unknown("=/DEV/TTYS9"), [] {}},
        {{"COM[256]=/dev/ttyS9"}, Unknown("=/DEV/TTYS9"), [] {}},
        {{"BOXTYPE=7"}, "", [] { EXPECT_EQ(Cfg.BOXTYPE, 7); }},
        {{"BOXTYPE=8"}, "Syntaksfejl: \"BOXTYPE=8\" [1" + kByteErr, [] { EXPECT_EQ(Cfg.BOXTYPE, 0); }},
        {{"GASTYPE=17"}, "", [] { EXPECT_EQ(Cfg.GASTYPE, 17); }},
        {{"DIAGTYPE=3"}, "Syntaksfejl: \"DIAGTYPE=3\" [1" + kByteErr, [] { EXPECT_EQ(Cfg.DIAGTYPE, 0); }},
        {{"BOXPREAMBLE=1b1B4944"}, "", [] { EXPECT_EQ(Cfg.BOXPREAMBLE, std::string("\x1B\x1B\x49\x44", 4)); }},
        {{"BOXPREAMBLE=1B1B49"}, "Syntaksfejl: \"BOXPREAMBLE=1B1B49\" [6] - 8 hexadecimale cifre forventet\r\n",
         [] { EXPECT_EQ(Cfg.BOXPREAMBLE, std::string("\x1B\x1BID", 4)); }},
        {{"BOXPREAMBLE=1B1B49GG"}, "Syntaksfejl: \"BOXPREAMBLE=1B1B49GG\" [8] - 8 hexadecimale cifre forventet\r\n",
         [] {}},
    };
    return cases;
}

// Output and settings are checked together for every case, because a refused line has to write its
// report and also leave the setting as it was.
TEST_F(ConfigTest, LinesSetTheirSettingAndWriteExactly) {
    for (const Case& c : Cases()) {
        // GoogleTest calls SetUp once for the whole test, so the loop has to call it again for
        // each case. Otherwise the 31 from GASPORT=$1f would still be there when GASPORT=256
        // expects 0, and the transcripts would run together.
        SetUp();
        // This has to follow SetUp, and it gives the refused HOVEDDIR case a known folder to keep
        // and to name in its report. The prefix used there has 42 characters: with 43 letters and
        // the final slash it makes 86 and is accepted, with 44 it makes 87 and is refused.
        View.HomeDir = "/data/x/";
        // Order matters within a case. TYK followed by STREGTYKKELSE=2 ends at 2, while the
        // reverse order ends at 3, so the later line wins.
        for (const std::string& line : c.lines) ParseConfigLine(line);
        // The last line is the one under test and the earlier ones only prepare for it, so it
        // names the case in a failure. A case therefore needs at least one line, since back() on
        // an empty vector is undefined.
        SCOPED_TRACE(c.lines.back());
        // Both sides are turned into UTF-8 so that a mismatch prints readable Danish letters
        // instead of single Windows-1252 bytes.
        EXPECT_EQ(text::Cp1252ToUtf8(Transcript), text::Cp1252ToUtf8(c.output));
        c.check();
    }
}

TEST_F(ConfigTest, UnknownLineNamesBothLineCounters) {
    // The counters are set by hand because ParseConfigLine only reports them and does not count.
    // The first is the line in the main file, the second the line in the include file.
    CfgReader.MainLine = 12;
    CfgReader.IncludeLine = 3;
    // Y channels count from 1, so index 0 is refused like 63 is. The report shows only what
    // follows the channel part, which makes the two counters the way to find the line.
    ParseConfigLine("YSCALE[0].GAIN=1");
    EXPECT_EQ(Transcript, "\r\nLinie 12,3: Kender ikke parameteren: GAIN=1\r\n{key}");
}

}  // namespace
