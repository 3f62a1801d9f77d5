// Day files: the byte layout as written, saving, and loading with every message of the loader.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>

#include "archive/fixture.h"
#include "archive/pack.h"
#include "base/bytes.h"

namespace {

using Dayfile = ArchiveTest;

// Byte offsets inside one measurement: a 40-byte header, the scale block of 31140 bytes, a second
// 40-byte header and the Dbase block of 3640 bytes. Samples thus start at byte 34860, which is
// unit 1743 of 20 bytes; that 1743 recurs in the positions and sizes below.
constexpr size_t kSecondHeader = 40 + 31140, kDbase = kSecondHeader + 40, kSamples = kDbase + 3640;

TEST_F(Dayfile, SavedMeasurementHasTheLayoutFieldByField) {
    CurrentRunInfo.Make = "VW";
    CurrentRunInfo.Model = "Golf";
    CurrentRunInfo.RegNo = "AB12345";
    CurrentRunInfo.Rpm100 = 3000;
    CurrentRunInfo.Humidity = 45;
    CurrentRunInfo.AirPressure = 1013.25;
    CurrentRunInfo.AirTemp = 21.5;
    CurrentRunInfo.CorrectionFactor = 1.02;
    // Changes a working scale before the save, so the comparison with the file shows that the
    // working copy is what gets written.
    Cat.YScale[3].Gain = 1.25;
    MakeRun(4, 1);
    const std::vector<uint8_t> samples = RunBytes();
    ASSERT_TRUE(SaveMeasurement());

    const std::vector<uint8_t> f = Bytes(Day());
    // A sample record is 160 bytes, or 8 units, so four samples give (1743 + 32) * 20 = 35500
    // bytes.
    ASSERT_EQ(f.size(), (1743u + 4 * 8) * 20);
    // The tag takes 5 bytes, make and model 12 each and the registration number 8, all as a length
    // byte followed by text and zeros. Then come Rpm100 with its low byte first (0x0BB8 = 3000)
    // and the block code in byte 39.
    const uint8_t head[40] = {4, 'N', 'e', 'x', 't', 2, 'V', 'W', 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 'G', 'o',
                              'l', 'f', 0, 0, 0, 0, 0, 0, 0, 7, 'A', 'B', '1', '2', '3', '4', '5', 0xB8, 0x0B, 1};
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 40), std::vector<uint8_t>(head, head + 40));
    // The block's length in 20-byte units, this word included: 1557 * 20 = 31140.
    EXPECT_EQ(le::GetU16(&f[40]), 1557);
    EXPECT_EQ(le::GetU16(&f[42]), 2);
    EXPECT_EQ(le::GetU16(&f[44]), 8);
    EXPECT_EQ(le::GetU16(&f[46]), 63);
    for (size_t i = 48; i < 40 + 208; ++i) ASSERT_EQ(f[i], 0) << i;
    uint8_t ch[kChannelRecordSize];
    // Channel records are 448 bytes and start with channel 1. Seven X records run from offset 208
    // to 3344, where the Y records begin, so Y channel n stands at 3344 + (n - 1) * 448.
    EncodeChannel(Cat.XScale[1], ch);
    EXPECT_EQ(0, std::memcmp(&f[40 + 208], ch, sizeof ch));
    EncodeChannel(Cat.YScale[3], ch);
    EXPECT_EQ(0, std::memcmp(&f[40 + 3344 + 2 * 448], ch, sizeof ch));
    EncodeChannel(Cat.YScale[62], ch);
    EXPECT_EQ(0, std::memcmp(&f[40 + 3344 + 61 * 448], ch, sizeof ch));
    // The 62nd Y record ends at 3344 + 62 * 448 = 31120; the last 20 bytes are zeros that fill the
    // block to 1557 units.
    for (size_t i = 40 + 31120; i < kSecondHeader; ++i) ASSERT_EQ(f[i], 0);

    EXPECT_EQ(0, std::memcmp(&f[kSecondHeader], head, 39)) << "second header differs only in ID2";
    EXPECT_EQ(f[kSecondHeader + 39], 0xDB) << "empty vehicle text";

    // The low bits are the block's length in units, 0xB6 = 182 and 182 * 20 = 3640. The top bit
    // sets this form apart from the old Dbase block, whose count comes without it.
    EXPECT_EQ(le::GetU16(&f[kDbase]), 0x80B6);
    // Bytes 2 and 3 can carry the correction method and its complement; this test sets no method
    // and expects zeros.
    for (size_t i = kDbase + 2; i < kDbase + 8; ++i) EXPECT_EQ(f[i], 0);
    EXPECT_EQ(le::GetF64(&f[kDbase + 8]), 45);
    EXPECT_EQ(le::GetF64(&f[kDbase + 16]), 1013.25);
    EXPECT_EQ(le::GetF64(&f[kDbase + 24]), 21.5);
    EXPECT_EQ(le::GetF64(&f[kDbase + 32]), 1.02);
    // The samples are the run buffer's bytes, with no conversion on the way to the file.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + kSamples, f.end()), samples);
}

// A text of blanks counts as empty and gives 0xDB; one visible character gives 0xF3.
TEST_F(Dayfile, SampleCodeFollowsTheVehicleText) {
    struct Case {
        const char* text;
        uint8_t id2;
    } cases[] = {{"", 0xDB}, {"    ", 0xDB}, {"  x", 0xF3}};
    int n = 0;
    for (const Case& c : cases) {
        std::memset(VehicleText, 0, sizeof VehicleText);
        // Puts the text at byte 100, so a check of the first characters alone would miss it.
        std::memcpy(VehicleText + 100, c.text, std::strlen(c.text));
        MakeRun(1, 1);
        ASSERT_TRUE(SaveMeasurement());
        const std::vector<uint8_t> f = Bytes(Day());
        // The three saves go into the same day file, one sample each, so measurement n starts n *
        // 1751 units in.
        const size_t at = static_cast<size_t>(n) * (1743 + 8) * 20;
        EXPECT_EQ(f[at + 39], 1);
        EXPECT_EQ(f[at + kSecondHeader + 39], c.id2) << '"' << c.text << '"';
        // The 3600 text bytes stand in the block whichever code was chosen, right after the four
        // atmosphere values that end at byte 40.
        EXPECT_EQ(0, std::memcmp(&f[at + kDbase + 40], VehicleText, 3600));
        ++n;
    }
}

TEST_F(Dayfile, SecondSaveFollowsTheFirstAndBothAreListedToday) {
    Save("VW", "Golf", "AB1", 30, 1);
    Save("Opel", "Astra", "CD2", 10, 2);
    const std::vector<IndexRecord> ix = Index();
    ASSERT_EQ(ix.size(), 2u);
    EXPECT_EQ(EntryPosition(ix[0]), 0);
    // The second measurement starts where the first one's 30 samples end: 1743 + 240 = unit 1983.
    EXPECT_EQ(EntryPosition(ix[1]), 1743 + 8 * 30);
    EXPECT_EQ(EntryEnd(ix[0]), EntryPosition(ix[1]));
    EXPECT_EQ(EntryEnd(ix[1]), static_cast<int32_t>(Bytes(Day()).size() / 20)) << "last entry ends at the file's end";
    EXPECT_EQ(EntryFileName(ix[1]), Day());
    EXPECT_EQ(EntryId2(ix[0]), 0xDB) << "the entry copies the second header";

    ArchiveStart();  // the search date is today's day file
    Arc.SearchMode = kSearchDate;
    BuildResultList();
    ASSERT_EQ(Arc.ListLast, 1);
    EXPECT_EQ(EntryMake(ix[Arc.ResultList[0]]), "VW");
    EXPECT_EQ(EntryMake(ix[Arc.ResultList[1]]), "Opel");
    EXPECT_EQ(EntrySizeKb(ix[0]), 39);  // (1743 + 240) * 20 / 1024 = 38.7
    EXPECT_EQ(EntrySizeKb(ix[1]), 36);  // (1743 + 80) * 20 / 1024 = 35.6
}

TEST_F(Dayfile, FirstSaveOfAYearMakesItsFolder) {
    SetDate(2014, 1, 1, 0, 0, 5);
    EXPECT_FALSE(std::filesystem::exists(Home + "2014"));
    // The check above shows that the year folder was not there beforehand, so this save must have
    // made it.
    Save("VW", "Golf", "", 2, 1);
    EXPECT_TRUE(std::filesystem::exists(Home + "2014/0101.DAT"));
    EXPECT_EQ(DayFileName(".DAT"), Home + "2014/0101.DAT");
}

TEST_F(Dayfile, LoadBringsBackSamplesVehicleAtmosphereTextAndScales) {
    CurrentRunInfo.Rpm100 = 3456;
    CurrentRunInfo.Humidity = 55;
    CurrentRunInfo.CorrectionFactor = 0.97;
    std::memcpy(VehicleText, "Turbo", 5);
    Cat.YScale[3].Gain = 2.5;
    Cat.YScale[3].ScaleMax[2] = 777;
    // Taken before the working copy is changed below, as the value the load has to bring back.
    const double defaultMax5 = Cat.YScale[3].ScaleMax[5];
    const std::vector<uint8_t> samples = Save("Saab", "900", "XY99", 25, 3);

    // Another state in memory before the load.
    ResetRunInfo();
    std::memset(VehicleText, 0, sizeof VehicleText);
    LoadWorkingScales();
    Cat.YScale[3].ScaleMax[5] = 1;  // a scale point the file does not carry would be reset
    // Empties the buffer, so the samples compared below can come only from the file.
    ResetRunBuffer();

    SearchAll();
    ASSERT_TRUE(LoadSlot(0));
    EXPECT_EQ(RunBytes(), samples);
    // A plain load fills CurrentRunInfo as well as ShownRunInfo; a compare load, tested further
    // down, leaves the current one alone.
    EXPECT_EQ(CurrentRunInfo.Make, "Saab");
    EXPECT_EQ(CurrentRunInfo.Model, "900");
    EXPECT_EQ(CurrentRunInfo.RegNo, "XY99");
    EXPECT_EQ(CurrentRunInfo.Rpm100, 3456);
    EXPECT_EQ(ShownRunInfo.Humidity, 55);
    EXPECT_EQ(ShownRunInfo.CorrectionFactor, 0.97);
    EXPECT_EQ(std::string(VehicleText, 5), "Turbo");
    EXPECT_EQ(Cat.YScale[3].Gain, 2.5);
    EXPECT_EQ(Cat.YScale[3].ScaleMax[2], 777);
    EXPECT_EQ(Cat.YScale[3].ScaleMax[5], defaultMax5);
    EXPECT_EQ(Messages(), "");
}

// The method counts only if the next byte is its complement and the code is known. Zeros fail
// because the complement of 0 is 0xFF, and 4 followed by 0 fails because 0xFB is needed. 9 with
// 0xF6 is a correct pair, but its code is outside the table.
TEST_F(Dayfile, CorrectionMethodTravelsInTheDbaseBlockAndOlderFilesReadUnknown) {
    struct Case {
        const char* name;
        uint8_t method;               // saved with
        uint8_t byte2, byte3;         // what the Dbase block's bytes 2 and 3 are made
        bool patch;
        uint8_t want;
    } cases[] = {
        {"SAE J1349", kMethodSae, 0, 0, false, kMethodSae},
        {"DIN", kMethodDin, 0, 0, false, kMethodDin},
        {"older writer: zeros", kMethodSae, 0, 0, true, kMethodUnknown},
        {"no complement", kMethodSae, 4, 0, true, kMethodUnknown},
        {"code beyond the table", kMethodSae, 9, 0xF6, true, kMethodUnknown},
    };
    for (const Case& c : cases) {
        // Day file and index both go, so each case is saved at position 0 and the fixed offsets
        // and slot 0 hold.
        std::filesystem::remove(Day());
        std::filesystem::remove(Home + "BILER.INX");
        CurrentRunInfo.Method = c.method;
        Save("Saab", "900", "XY99", 3, 1);
        std::vector<uint8_t> f = Bytes(Day());
        if (!c.patch) {
            EXPECT_EQ(f[kDbase + 2], c.method) << c.name;
            EXPECT_EQ(f[kDbase + 3], 0xFF ^ c.method) << c.name;
            for (size_t i = kDbase + 4; i < kDbase + 8; ++i) EXPECT_EQ(f[i], 0) << c.name;
        } else {
            f[kDbase + 2] = c.byte2;
            f[kDbase + 3] = c.byte3;
            WriteBytes(Day(), f);
        }
        // A value that no case expects, so a load that left the field alone would be noticed.
        ShownRunInfo.Method = 77;
        ResetRunBuffer();
        SearchAll();
        ASSERT_TRUE(LoadSlot(0)) << c.name;
        EXPECT_EQ(ShownRunInfo.Method, c.want) << c.name;
    }
    EXPECT_EQ(CorrectionMethodName(kMethodUnknown), "Ukendt metode");
}

TEST_F(Dayfile, ZeroSamplesLoadAsAnEmptyRun) {
    Save("VW", "Up", "", 0, 1);
    EXPECT_EQ(Bytes(Day()).size(), 1743u * 20);
    // Fills the buffer first; the count of 0 below then shows that the load emptied it.
    MakeRun(5, 9);
    SearchAll();
    EXPECT_TRUE(LoadSlot(0));
    EXPECT_EQ(RunBuf.RunCount, 0);
}

TEST_F(Dayfile, MarkedMeasurementLoadsWithWarningAndEndsTheOneBefore) {
    const std::vector<uint8_t> a = Save("A", "", "", 6, 1);
    const std::vector<uint8_t> b = Save("B", "", "", 4, 2);
    // Positions are in 20-byte units: B's first header follows A's six samples, at 1743 + 48 =
    // 1791.
    ASSERT_TRUE(MarkDeleted(Day(), 1743 + 6 * 8));
    SearchAll();
    ASSERT_TRUE(LoadSlot(0));
    EXPECT_EQ(RunBytes(), a) << "the load stops at the next header though it is marked";
    EXPECT_FALSE(Said("Advarsel målingen måske slettet"_w));
    ASSERT_TRUE(LoadSlot(1));
    EXPECT_EQ(RunBytes(), b);
    EXPECT_TRUE(Said("Advarsel målingen måske slettet"_w));
}

TEST_F(Dayfile, MarkDeletedOverwritesOnlyAHeader) {
    Save("A", "", "", 6, 1);
    std::vector<uint8_t> before = Bytes(Day());
    // Unit 1743 + 8 is where the second sample starts, inside the file but without a tag. The next
    // call, at unit 100000, lies far past the end.
    EXPECT_FALSE(MarkDeleted(Day(), 1743 + 8)) << "a sample is no header";
    EXPECT_FALSE(MarkDeleted(Day(), 100000));
    EXPECT_EQ(Bytes(Day()), before);
    ASSERT_TRUE(MarkDeleted(Day(), 0));
    std::vector<uint8_t> after = Bytes(Day());
    EXPECT_EQ(std::string(after.begin() + 1, after.begin() + 5), "Slet");
    // Both tags are four letters long, so the length byte stays the same. Putting "Next" back must
    // restore the whole file, which shows that marking touched those four letters alone.
    after[1] = 'N', after[2] = 'e', after[3] = 'x', after[4] = 't';
    EXPECT_EQ(after, before);
}

// A compare load adds the stored run behind the live one and takes over the file's scales, while
// CurrentRunInfo stays with the live vehicle. ShownRunInfo follows the stored run.
TEST_F(Dayfile, CompareAppendsAndKeepsTheCurrentVehicle) {
    Cat.YScale[5].Gain = 3;
    Cat.YScale[6].ScaleMin[17] = Cat.YScale[6].ScaleMax[17] = 0;  // a point the file will not carry
    CurrentRunInfo.Method = kMethodDin;
    const std::vector<uint8_t> stored = Save("Stored", "M", "R1", 5, 4);
    CurrentRunInfo.Make = "Live";
    CurrentRunInfo.Method = kMethodSae;
    CurrentRunInfo.Rpm100 = 2500;
    MakeRun(3, 5);
    const std::vector<uint8_t> live = RunBytes();
    Cat.YScale[5].Gain = 9;            // the file's scales still replace the working copy
    Cat.YScale[6].ScaleMax[17] = 42;   // ... but a compare does not reset to the definitions first
    SearchAll();
    ASSERT_TRUE(LoadSlot(0, true));
    std::vector<uint8_t> both = live;
    both.insert(both.end(), stored.begin(), stored.end());
    // The live samples must come first and unchanged, with the stored run's bytes directly after
    // them.
    EXPECT_EQ(RunBytes(), both);
    EXPECT_EQ(CurrentRunInfo.Make, "Live");
    EXPECT_EQ(CurrentRunInfo.Rpm100, 2500);
    EXPECT_EQ(ShownRunInfo.Make, "Stored");
    // The compared run is named by its own vehicle and method beside the live one.
    const int32_t at = static_cast<int32_t>(live.size() / kSampleRecordSize);
    // The live run holds three records, so index 3 is the marker that opens the compared section.
    // Its vehicle is looked up through that marker's header and position.
    const RunInfo* noted = SectionRunInfo(MarkerHeader(RunBuf.RunSamples[at]), at);
    ASSERT_NE(noted, nullptr);
    EXPECT_EQ(noted->Make, "Stored");
    EXPECT_EQ(noted->Method, kMethodDin);
    EXPECT_EQ(Cat.YScale[5].Gain, 3);
    EXPECT_EQ(Cat.YScale[6].ScaleMax[17], 42);
    // The same slot loaded plainly does start from the definitions, so the 42 that survived the
    // compare goes away.
    ASSERT_TRUE(LoadSlot(0, false));
    EXPECT_EQ(Cat.YScale[6].ScaleMax[17], Cat.YScaleDef[6].ScaleMax[17]);
}

// Damages a saved measurement at known places; the loader tells what it found.
TEST_F(Dayfile, LoaderMessagesForDamagedMeasurements) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string message;
        // What LoadSlot returns. Damage to the headers or a wrong scale count stops the load,
        // while a bad scale version, Rpm100 or Dbase block gives a message and the load still
        // succeeds.
        bool reached;
    } cases[] = {
        {"cut in the first header", [](auto& f) { f.resize(30); }, "Pos:0For kort fil", false},
        {"cut in the second header", [](auto& f) { f.resize(kSecondHeader + 20); }, "Pos:0 ID:1  For kort fil", false},
        {"bad ID2", [](auto& f) { f[kSecondHeader + 39] = 0x07; }, "Fejl i ID2 feltet i filen ", false},
        {"scale count too big", [](auto& f) { le::PutU16(&f[40], 1600); }, "Fejl:Skala format i fil for nyt. ", false},
        {"scale count small", [](auto& f) { le::PutU16(&f[40], 1000); }, "Konverterer skalaer. ", false},
        {"scale version", [](auto& f) { le::PutU16(&f[42], 3); }, "Fejl i skalaformat ", true},
        {"RPM100 900", [](auto& f) { le::PutU16(&f[kSecondHeader + 37], 900); }, "RPM100 fejl i filen ", true},
        {"Dbase count", [](auto& f) { le::PutU16(&f[kDbase], 0x8000 | 200); }, "Fejl i Dbase feltet i filen: ", true},
        {"cut in the Dbase", [](auto& f) { f.resize(kDbase + 100); }, std::string("Uventet slutning på filen: "_w), true},
        {"no Dbase at all", [](auto& f) { f.resize(kDbase); }, "Database mangler...", true},
    };
    Save("A", "", "", 3, 1);
    const std::vector<uint8_t> good = Bytes(Day());
    // The list and index come from the undamaged file and are not built again, so each damaged
    // copy is reached through the same good entry.
    SearchAll();
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.damage(f);
        WriteBytes(Day(), f);
        ClearMessages();
        EXPECT_EQ(LoadSlot(0), c.reached) << c.what;
        EXPECT_TRUE(Said(std::string(c.message))) << c.what << ": " << Messages();
        // Loading must leave even a damaged day file byte for byte as it was.
        EXPECT_EQ(Bytes(Day()), f) << "the loader wrote to the file: " << c.what;
    }
    // With RPM100 900 the run gets 3000.
    std::vector<uint8_t> f = good;
    le::PutU16(&f[kSecondHeader + 37], 900);
    WriteBytes(Day(), f);
    ASSERT_TRUE(LoadSlot(0));
    // The load succeeds with the value replaced, in the shown and the current run alike.
    EXPECT_EQ(ShownRunInfo.Rpm100, 3000);
    EXPECT_EQ(CurrentRunInfo.Rpm100, 3000);
}

// Walks through the ways a load can fail before any sample is read: no index, a day file that is
// missing, and an entry whose position lies past the file's end.
TEST_F(Dayfile, LoaderMessagesBeforeTheFile) {
    ClearMessages();
    // Sets up a list of one result by hand while no index exists, so LoadSlot gets as far as
    // reading the entry.
    Arc.HaveList = true;
    Arc.ResultList.assign(1, 0);
    Arc.ListLast = 0;
    EXPECT_FALSE(LoadSlot(0));  // no index at all: the empty entry in hand
    EXPECT_TRUE(Said("Benyt (F)ind måling først. "_w));

    Save("A", "", "", 3, 1);
    SearchAll();
    // Renamed, not removed, so that the same file can come back for the last case.
    std::filesystem::rename(Day(), Day() + ".gone");
    ClearMessages();
    EXPECT_FALSE(LoadSlot(0));
    EXPECT_TRUE(Said(std::string("Kan ikke finde filen"_w) + Day()));

    std::filesystem::rename(Day() + ".gone", Day());
    std::vector<IndexRecord> ix = Index();
    // Unit 999999 is about 20 MB into a file of some 35 KB. The change is made in a copy of the
    // record, so the index has to be written back before the load can meet it.
    SetEntryPositions(ix[0], 999999, 0);
    WriteBytes(Home + "BILER.INX", std::vector<uint8_t>(ix[0].b, ix[0].b + kIndexRecordSize));
    ClearMessages();
    EXPECT_FALSE(LoadSlot(0));
    EXPECT_TRUE(Said("Der er ikke flere målinger "_w));
}

// Builds a day file by hand: a header with the given ID2 followed by raw blocks.
std::vector<uint8_t> Header(uint8_t id2, uint16_t rpm = 3000) {
    IdHeader h;
    h.Make = "Old";
    h.Rpm100 = rpm;
    h.Id2 = id2;
    std::vector<uint8_t> b(40);
    EncodeHeader(h, b.data());
    return b;
}

// In this old form the first header carries the sample code itself, and the samples follow at
// once, with no scale block, second header or Dbase block between.
TEST_F(Dayfile, SampleCode0AReadsTwentyByteSamplesWithoutDbase) {
    std::vector<uint8_t> f = Header(0x0A);
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> s(20, 0);
        le::PutI16(&s[0], static_cast<int16_t>(1000 + i));
        le::PutI16(&s[2], static_cast<int16_t>(50 + i));
        // The 20 bytes fill the start of the sample record, so byte 19 becomes the high byte of
        // Lambda.
        s[19] = 7;
        f.insert(f.end(), s.begin(), s.end());
    }
    std::filesystem::create_directories(Home + "2013");
    WriteBytes(Day(), f);
    // These files are written by hand and not saved by the archive, so they have to be scanned
    // into the index before a search can find them.
    IndexDayFile(Day());
    SearchAll();
    ASSERT_TRUE(LoadSlot(0));
    ASSERT_EQ(RunBuf.RunCount, 3);
    EXPECT_EQ(RunBuf.RunSamples[2].Speed, 1002);
    EXPECT_EQ(RunBuf.RunSamples[2].Force, 52);
    EXPECT_EQ(RunBuf.RunSamples[2].Lambda >> 8, 7);
    EXPECT_EQ(RunBuf.RunSamples[2].Distance, 0) << "the rest of the record is zero";
    EXPECT_EQ(Messages(), "");
}

TEST_F(Dayfile, OldDbaseBlockBecomesLabelledLines) {
    std::vector<uint8_t> f = Header(0x32);  // 20-byte samples, Dbase block follows
    std::vector<uint8_t> db(84 * 20, 0);
    // The old form has a plain count of units without the top bit, 84 * 20 = 1680 bytes, followed
    // from byte 2 by text fields of 20 bytes.
    le::PutU16(&db[0], 84);
    le::PutPStr(&db[2 + 0 * 20], 20, "1013");
    le::PutPStr(&db[2 + 71 * 20], 20, "VW");
    f.insert(f.end(), db.begin(), db.end());
    f.insert(f.end(), 20, 1);
    std::filesystem::create_directories(Home + "2013");
    WriteBytes(Day(), f);
    IndexDayFile(Day());
    SearchAll();
    ASSERT_TRUE(LoadSlot(0));
    EXPECT_EQ(RunBuf.RunCount, 1);
    EXPECT_EQ(std::string(VehicleText, 25), std::string("Lufttryk      [mbar]:1013"));
    // Lines in the vehicle text are 76 characters apart. Field 71 lands on the second line,
    // because the empty fields before it are passed over.
    EXPECT_EQ(std::string(VehicleText + 76, 23), std::string("Bilmærke            :VW"_w));
    EXPECT_EQ(VehicleText[76 * 2], '\0') << "empty fields take no line";
}

TEST_F(Dayfile, OldScaleBlockIsReadPastAndItsScalesConverted) {
    uint8_t one[6] = {0x81, 0, 0, 0, 0, 0};
    // Six-byte reals hold an exponent biased by 129 in the first byte and the sign in the top bit
    // of the last. 0x82 gives a factor of 2; 0xA0 is the sign plus a fraction of 0.25, so the
    // value is -1.25 * 2 = -2.5.
    uint8_t minus25[6] = {0x82, 0, 0, 0, 0, 0xA0};
    uint8_t half[6] = {0x80, 0, 0, 0, 0, 0};
    // An exponent byte of 0 means zero, whatever the other bytes hold.
    uint8_t zero[6] = {0, 9, 9, 9, 9, 9};
    EXPECT_EQ(Real48(one), 1.0);
    EXPECT_EQ(Real48(minus25), -2.5);
    EXPECT_EQ(Real48(half), 0.5);
    EXPECT_EQ(Real48(zero), 0.0);

    std::vector<uint8_t> old(616 * 20, 0);
    // Old channel records are 340 bytes and start at byte 80, eight of them before the first Y
    // channel. Y channel 2 is therefore record 9, at 80 + 9 * 340 = 3140.
    uint8_t* y2 = &old[80 + (8 + 1) * 340];
    le::PutPStr(y2, 20, "Kgm");
    std::memcpy(y2 + 21, minus25, 6);                  // gain
    // Scale points count from 1, so point 3 is the third six-byte real. The minima start at byte
    // 33 and the maxima at 135, which leaves room for 17 points.
    std::memcpy(y2 + 33 + 6 * 2, one, 6);              // ScaleMin[3]
    std::memcpy(y2 + 135 + 6 * 2, minus25, 6);         // ScaleMax[3]
    std::memcpy(y2 + 135 + 6 * 3, one, 6);             // ScaleMax[4] without a minimum: left out
    y2[339] = 3;
    OldScales conv;
    ConvertOldScales(old.data(), conv);
    EXPECT_EQ(conv.Y[2].Name, "Kgm");
    EXPECT_EQ(conv.Y[2].Gain, -2.5);
    EXPECT_EQ(conv.Y[2].ScaleMin[3], 1.0);
    EXPECT_EQ(conv.Y[2].ScaleMax[3], -2.5);
    EXPECT_EQ(conv.Y[2].ScaleMax[4], 0.0);
    EXPECT_EQ(conv.Y[2].ScaleIdx, 3);

    // Puts an old measurement together: a header with code 0, the 616-unit scale block, a second
    // header with the sample code, and one 160-byte sample without a Dbase block.
    std::vector<uint8_t> f = Header(0);
    f.insert(f.end(), old.begin(), old.end());
    std::vector<uint8_t> h2 = Header(0xDA);
    f.insert(f.end(), h2.begin(), h2.end());
    f.insert(f.end(), 160, 2);
    std::filesystem::create_directories(Home + "2013");
    WriteBytes(Day(), f);
    IndexDayFile(Day());
    const std::string before = Cat.YScale[2].Name;
    SearchAll();
    ASSERT_TRUE(LoadSlot(0));
    EXPECT_EQ(RunBuf.RunCount, 1);
    EXPECT_EQ(Cat.YScale[2].Name, before) << "old scales are not applied";
    // The entry's position stays at the first header, although its code is taken from the second.
    EXPECT_EQ(EntryPosition(Index()[0]), 0);
    EXPECT_EQ(EntryId2(Index()[0]), 0xDA) << "the entry carries the header after the old block";
}

TEST_F(Dayfile, DiskFullCutsTheDayFileBackAndLeavesTheIndex) {
    Save("A", "", "", 5, 1);
    const std::vector<uint8_t> file = Bytes(Day());
    const std::vector<uint8_t> index = Bytes(Home + "BILER.INX");
    // Each n lets the disk fill up at a different change of the save. After any of them the day
    // file must be back at its old length and content, and the index must not have been touched.
    for (int n : {1, 2, 3, 5}) {
        faultfs::Install(faultfs::Kind::DiskFull, n);
        // 2000 samples are 320000 bytes, a long run for the disk to fill up in.
        MakeRun(2000, 2);
        ClearMessages();
        EXPECT_FALSE(SaveMeasurement()) << n;
        faultfs::Uninstall();
        EXPECT_TRUE(Said("Disk Full")) << n;
        EXPECT_EQ(Bytes(Day()), file) << n;
        EXPECT_EQ(Bytes(Home + "BILER.INX"), index) << n;
    }
}

// If the index were written first, a power cut could leave an entry that points at samples which
// never reached the disk.
TEST_F(Dayfile, SaveSyncsTheDayFileBeforeTheIndexLearnsOfIt) {
    faultfs::Install(faultfs::Kind::None, 0);
    Save("A", "", "", 5, 1);
    const std::vector<std::string>& log = faultfs::Get().log;
    // Gives the place of the first matching log line, or the log's length if there is none.
    auto at = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    EXPECT_LT(at("write 0307.DAT"), at("sync 0307.DAT"));
    EXPECT_LT(at("sync 0307.DAT"), at("write BILER.INX"));
    // Without this check an index write that never happened would pass the line above, since a
    // missing entry counts as the log's length.
    EXPECT_LT(at("write BILER.INX"), static_cast<long>(log.size()));
}

TEST_F(Dayfile, CannotOpenTheDayFile) {
    std::filesystem::create_directories(Day());  // a folder where the file should be
    MakeRun(2, 1);
    EXPECT_FALSE(SaveMeasurement());
    EXPECT_TRUE(Said(std::string("Kan ikke åbne "_w) + Day() + ": en mappe, ingen fil ")) << Messages();
    // The save must stop at the day file; an index entry would name a measurement that was not
    // stored.
    EXPECT_FALSE(std::filesystem::exists(Home + "BILER.INX"));
}

// A main folder that takes no writes (no write access, a read-only mount) is not a full disk:
// the save and the index rebuild name the file and what the system answered; only a disk that
// is really full says "Disk Full".
TEST_F(Dayfile, AFolderThatTakesNoWritesIsNotCalledAFullDisk) {
    Save("A", "", "", 5, 1);
    // Static, so that the lambdas below can read it without capturing it.
    static int Refusal = 0;
    struct Case {
        int err;
        std::string why;     // the system's answer in the file layer's words
        std::string written;  // what a refused write says
    } cases[] = {
        {EACCES, "File acces denied. (5)", ""},
        {EPERM, "File acces denied. (5)", ""},
        {EROFS, "CRITICAL: Disk write-protected (150)", ""},
        {EIO, "CRITICAL: Device write fault (160)", ""},
        {ENOSPC, "IO-err: Disk write errr: Disk may be full (101)", "Disk Full"},
        {EDQUOT, "IO-err: Disk write errr: Disk may be full (101)", "Disk Full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Refusal = c.err;
        // Starts from the real file functions and replaces three of them, so the other operations
        // keep working.
        afile::Ops = afile::SystemFiles();
        // Every open that may create or change a file, every write and every rename is refused.
        afile::Ops.Open = [](const std::string& path, afile::Mode mode) {
            // Reading stays possible, so the rebuild can go through the day file and is refused
            // only when it comes to write.
            if (mode == afile::Mode::Read) return afile::SystemFiles().Open(path, mode);
            afile::NoteError(Refusal);
            return -1;
        };
        afile::Ops.Write = [](int, int64_t, const void*, int64_t) -> int64_t {
            afile::NoteError(Refusal);
            return -1;
        };
        afile::Ops.Rename = [](const std::string&, const std::string&) {
            afile::NoteError(Refusal);
            return false;
        };
        ClearMessages();
        MakeRun(3, 2);
        EXPECT_FALSE(SaveMeasurement());
        // A refused open names the day file and the reason for all six errors, even for a full
        // disk; "Disk Full" is expected from the rebuild alone.
        EXPECT_EQ(Messages(), std::string("Kan ikke åbne "_w) + Day() + ": " + c.why + " ");
        ClearMessages();
        RebuildIndexFrom(Home + "2013/");
        // The rebuild is stopped at its journal, BILER.JNL, so that is the file its message names
        // and the index itself is not reached.
        EXPECT_EQ(Messages(), c.written.empty() ? "Kan ikke skrive " + Home + "BILER.JNL: " + c.why + " " : c.written);
        // The replaced functions are global: they have to be put back before the index is checked
        // and before another test runs.
        afile::UseSystemFiles();
        EXPECT_EQ(Index().size(), 1u) << "the index is left as it was";
    }
}

}  // namespace
