// CSV export of the run and import of drive-cycle logs.
#include "archive/csv.h"
#include "archive/fixture.h"

namespace {

using Csv = ArchiveTest;

// A width only pads on the left, as 3 at width 5 gives "    3", and a number too long for it is
// written whole, as 123456 at width 4. -1.25 lies exactly halfway between two one-decimal values
// and is expected as -1,2, so an exact tie goes to the even digit. -0.0 must come out without its
// sign.
TEST(CsvNumber, FixedDecimalsDecimalCommaPaddedNeverCut) {
    struct Case {
        double v;
        int width, decimals;
        const char* text;
    } cases[] = {
        {12.345, 4, 2, "12,35"}, {3, 5, 0, "    3"}, {-1.25, 6, 1, "  -1,2"}, {0.5, 4, 3, "0,500"},
        {-0.0, 4, 1, " 0,0"},    {123456, 4, 0, "123456"},
    };
    for (const Case& c : cases) EXPECT_EQ(CsvNumber(c.v, c.width, c.decimals), c.text) << c.v;
}

// Flags 1 to 7 choose X channels, and 7 + n chooses Y channel n. The old flags are cleared first,
// so the columns of an export depend on this call alone.
void SetFlags(std::initializer_list<int> columns) {
    for (auto& f : View.ExportFlag) f = 0;
    for (int c : columns) View.ExportFlag[c] = 1;
}

// The raw fields are scaled on export: speed 5000 reads 50,0, interval 500000 is half a second,
// and CO 1234 reads 1,234.
SampleRecord Sample(int16_t speed, int16_t force, int32_t interval) {
    SampleRecord s;
    s.Speed = speed;
    s.Force = force;
    s.Interval = interval;
    s.CO = 1234;
    return s;
}

// The time column adds up intervals within one section: 0.5 s, then 0.5 + 0.25 = 0.75 s. After the
// second marker the row reads 1,50, the last sample's own interval; neither the first section's
// 0.75 s nor the second of the skipped sample is in it. Markers give no row.
TEST_F(Csv, ExportWritesNamedFileHeaderAndOneRowPerSampleRestartingTimeAtEachSection) {
    SetFlags({1, 2, 7 + 1, 7 + 6, 7 + 27});  // Sek, Km/t, Nm, CO %, Hk-Nm
    ShownRunInfo.Rpm100 = 3000;
    ResetRunBuffer();
    SectionHeader h;
    h.AccelMs = 500;
    StoreSample(MakeMarker(h));
    StoreSample(Sample(5000, 300, 500000));
    StoreSample(Sample(6000, 400, 250000));
    StoreSample(MakeMarker(h));
    StoreSample(Sample(-5, 0, 1000000));  // a negative speed is no row either
    StoreSample(Sample(7000, -100, 1500000));

    const std::string msg = ExportCsv();
    const std::string name = Home + "2013/0307-140531.CSV";
    EXPECT_EQ(msg, "Gemmer " + name + " ");
    // Torque is 265.258 * force / Rpm100, here 265.258 * 300 / 3000 = 26.5258. The expected text
    // goes through CsvNumber itself, so the literal check at the end is what ties it to a real
    // string.
    const std::string nm1 = CsvNumber(265.258 * 300 / 3000, 4, 1);
    EXPECT_EQ(ReadText(name),
              "\"" + Cat.XScale[1].Name + "\";\"" + Cat.XScale[2].Name + "\";\"" + Cat.YScale[1].Name + "\";\"" +
                  Cat.YScale[6].Name + "\";\"" + Cat.YScale[27].Name + "\"\r\n" +
                  " 0,50; 50,0;" + nm1 + ";1,234; \r\n" +
                  " 0,75; 60,0;" + CsvNumber(265.258 * 400 / 3000, 4, 1) + ";1,234; \r\n" +
                  " 1,50; 70,0;" + CsvNumber(265.258 * -100 / 3000, 4, 1) + ";1,234; \r\n");
    EXPECT_EQ(nm1, "26,5");
}

// A run without samples still gets its heading line.
TEST_F(Csv, EmptyRunAndNoColumns) {
    SetFlags({2});
    ResetRunBuffer();
    ExportCsv();
    EXPECT_EQ(ReadText(Home + "2013/0307-140531.CSV"), "\"" + Cat.XScale[2].Name + "\"\r\n");

    // With no column chosen each line shrinks to its line end: one for the heading and one for
    // each of the two samples.
    SetFlags({});
    StoreSample(Sample(100, 1, 1000));
    StoreSample(Sample(200, 1, 1000));
    // The file name carries the time to the second, so a step of 1000 ms gives the second export a
    // name of its own.
    clk::Advance(1000);
    ExportCsv();
    EXPECT_EQ(ReadText(Home + "2013/0307-140532.CSV"), "\r\n\r\n\r\n");
}

TEST_F(Csv, ChannelsWithAGainOfZeroAreLeftBlank) {
    SetFlags({7 + 16});
    Cat.YScale[16].Gain = 0;
    ResetRunBuffer();
    StoreSample(Sample(100, 1, 1000));
    ExportCsv();
    const std::string t = ReadText(Home + "2013/0307-140531.CSV");
    // Skips the heading line. The blank field is a single space, not padded to the column's width.
    EXPECT_EQ(t.substr(t.find("\r\n") + 2), " \r\n");
}

TEST_F(Csv, ExportThatCannotCreateItsFileSaysSo) {
    // A folder under the export's exact name blocks the file. This call makes the year folder too,
    // so a missing parent cannot be the cause.
    std::filesystem::create_directories(Home + "2013/0307-140531.CSV");
    EXPECT_EQ(ExportCsv(), "Kan ikke oprette " + Home + "2013/0307-140531.CSV: en mappe, ingen fil ");
}

// Killed while writing (the layer lets nothing more reach the disk after the export's first
// write): no file stands under the export's name, and the next start removes what is left.
TEST_F(Csv, AnExportKilledMidWayLeavesNoFileUnderItsNameAndTheStartRemovesIt) {
    MakeRun(30000, 1);
    SetFlags({1, kMaxX + 1});
    // Moves the crash from the first change to the third, so the export is stopped at different
    // stages.
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        faultfs::Install(faultfs::Kind::Crash, n);
        ExportCsv();
        faultfs::Uninstall();
        EXPECT_FALSE(std::filesystem::exists(Home + "2013/0307-140531.CSV"));
        // Runs after Uninstall, so that the start's removal reaches the disk.
        ArchiveStart();
        EXPECT_FALSE(std::filesystem::exists(Home + "2013/0307-140531.CSV.tmp"));
    }
    // The clock has not moved, so this is the same name the killed exports aimed at, and nothing
    // they left may block it.
    EXPECT_EQ(ExportCsv(), "Gemmer " + Home + "2013/0307-140531.CSV ");
    EXPECT_GT(std::filesystem::file_size(Home + "2013/0307-140531.CSV"), 30000u);
}

// The result says whether the quoted key was found, not whether a number followed it: a quoted
// value gives true with 0. Starting v at -1 shows that it is really written.
TEST(CycleLine, ValuesStandBetweenTheKeysClosingQuoteAndTheNextQuote) {
    double v = -1;
    const std::string bare = "\"kmt\";15,5;\"sek\";2;\"gear\";1";
    EXPECT_TRUE(CycleValue(bare, "kmt", v));
    EXPECT_EQ(v, 15.5);
    EXPECT_TRUE(CycleValue(bare, "sek", v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(CycleValue(bare, "gear", v));
    EXPECT_EQ(v, 1);
    const std::string quoted = "\"kmt\";\"15,5\";\"sek\";\"2\";\"gear\";\"1\"";
    EXPECT_TRUE(CycleValue(quoted, "kmt", v));
    EXPECT_EQ(v, 0) << "reading stops at the value's own opening quote";
    EXPECT_FALSE(CycleValue("kmt;15;sek;2", "kmt", v)) << "the key needs its quotes";
    EXPECT_TRUE(CycleValue("\"sek\" = 1.2.3", "sek", v));
    EXPECT_EQ(v, 0) << "not a number";
}

TEST_F(Csv, ImportAppendsSamplesAndMarksEveryNewCycle) {
    const std::string path = Root + "/cycle.csv";
    std::ofstream(path, std::ios::binary) << "header line\r\n"
                                            "\"kmt\";0;\"sek\";1;\"gear\";0\r\n"
                                            "\"kmt\";15,5;\"sek\";2;\"gear\";1\r\n"
                                            "\"kmt\";20;\"sek\";3,5;\"gear\";2\r\n"
                                            "\"kmt\";9;\"gear\";2\r\n"
                                            "\"kmt\";0;\"sek\";1;\"gear\";0\n";
    ResetRunBuffer();
    StoreSample(Sample(100, 1, 1000));  // the imported cycle follows what the buffer holds
    ASSERT_TRUE(ImportCycleFile(path));
    // The sample already held, a marker and a sample for the first line, two more samples, then a
    // marker and a sample for the last line. The heading and the line without "sek" add nothing.
    ASSERT_EQ(RunBuf.RunCount, 1 + 2 + 2 + 2);
    const SampleRecord* r = RunBuf.RunSamples;
    EXPECT_TRUE(IsMarker(r[1])) << "the first line at 1.0 s is not after the start value 1.0";
    EXPECT_EQ(r[2].Speed, 0);
    EXPECT_EQ(r[3].Speed, 1550);
    EXPECT_EQ(r[3].Interval, 1000000);
    EXPECT_EQ(r[3].Spare[0], 1) << "the gear in byte 88";
    EXPECT_EQ(r[4].Speed, 2000);
    EXPECT_EQ(r[4].Interval, 1500000);
    EXPECT_TRUE(IsMarker(r[5])) << "the time went back: a new cycle";
    EXPECT_EQ(r[6].Speed, 0);
    EXPECT_EQ(Arc.CycleLastTime, 1.0);

    // The time base carries over to the next import.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "\"kmt\";5;\"sek\";4;\"gear\";3\r\n";
    // 4 s is later than the remembered 1.0 s, so no marker is added: the count goes from 7 to 8
    // and the interval is 3 s.
    ASSERT_TRUE(ImportCycleFile(path));
    EXPECT_EQ(RunBuf.RunCount, 8);
    EXPECT_EQ(RunBuf.RunSamples[7].Interval, 3000000);

    EXPECT_FALSE(ImportCycleFile(Root + "/missing.csv"));
    EXPECT_TRUE(Said(std::string("Kan ikke læse "_w) + Root + "/missing.csv "));
}

}  // namespace
