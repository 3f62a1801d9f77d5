// Saves that never finished and loads through damaged blocks: the torn bytes at the end of a day
// file are moved aside before the next save appends, the scan gives them no entry, and a load
// never carries another measurement's bytes into its run.
#include "archive/fixture.h"
#include "archive/journal.h"
#include "base/bytes.h"

namespace {

using Torn = ArchiveTest;

constexpr int64_t kB = 20 * (kMeasurementFixedUnits + 8 * 5);  // where B starts: after A, 5 samples

TEST_F(Torn, NextSaveAppendsBehindTheLastWholeMeasurement) {
    Save("A", "", "", 5, 1);
    Save("B", "", "", 7, 2);
    const std::vector<uint8_t> whole = Bytes(Day());
    ASSERT_EQ(static_cast<int64_t>(whole.size()), kB + 20 * (kMeasurementFixedUnits + 8 * 7));
    // B cut in its first header, its scale block, its second header, its Dbase block, in a
    // sample, and a few bytes into a unit of a sample.
    for (int64_t cut : {kB + 20, kB + 20 * 700, kB + 20 * 1560, kB + 20 * 1600, kB + 20 * (kMeasurementFixedUnits + 8 + 3),
                        kB + 20 * (kMeasurementFixedUnits + 16 + 3) + 7}) {
        SCOPED_TRACE(cut);
        WriteBytes(Day(), std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        std::filesystem::remove(Home + "BILER.INX");
        std::filesystem::remove(Home + "2013/0307.TRN");
        ResetArchive();
        ClearMessages();
        IndexDayFile(Day());
        ASSERT_EQ(Index().size(), 1u) << "the torn measurement was indexed";
        EXPECT_EQ(EntryMake(Index()[0]), "A");
        EXPECT_TRUE(Said("Ufuldstændig måling ikke indekseret: "_w) || cut % 20 != 0 || cut == kB + 20);

        const std::vector<uint8_t> c = Save("C", "", "", 9, 3);
        const std::vector<uint8_t> now = Bytes(Day());
        EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.begin() + kB), std::vector<uint8_t>(whole.begin(), whole.begin() + kB));
        EXPECT_EQ(Bytes(Home + "2013/0307.TRN"), std::vector<uint8_t>(whole.begin() + kB, whole.begin() + cut))
            << "the torn bytes are kept beside the day file";
        ASSERT_EQ(Index().size(), 2u);
        EXPECT_EQ(EntryPosition(Index()[1]), kB / 20);
        SearchAll();
        ASSERT_TRUE(LoadSlot(1));
        EXPECT_EQ(RunBytes(), c);
    }
}

TEST_F(Torn, ASaveKilledMidWayIsMovedAsideAtTheNextStart) {
    Save("A", "", "", 5, 1);
    const std::vector<uint8_t> before = Bytes(Day());
    const std::vector<uint8_t> index = Bytes(Home + "BILER.INX");
    // What a save leaves when the process dies after 3 of its 1000 samples: its journal and
    // part of its bytes, cut exactly on a sample (no shape tells that it is not whole).
    ASSERT_TRUE(JournalSave(Day(), kB, 20 * (kMeasurementFixedUnits + 8 * 1000), 0));
    Save("B", "", "", 3, 2);  // stands in for the first bytes of the killed save
    std::vector<uint8_t> torn = Bytes(Day());
    ASSERT_TRUE(JournalSave(Day(), kB, 20 * (kMeasurementFixedUnits + 8 * 1000), 0));
    WriteBytes(Home + "BILER.INX", index);
    ResetArchive();
    RecoverArchive();
    EXPECT_EQ(Bytes(Day()), before);
    EXPECT_EQ(Bytes(Home + "BILER.INX"), index);
    EXPECT_EQ(Bytes(Home + "2013/0307.TRN"), std::vector<uint8_t>(torn.begin() + kB, torn.end()));
    EXPECT_FALSE(std::filesystem::exists(JournalFileName()));
    EXPECT_TRUE(Said("Afbrudt gemning flyttet til "_w));
}

TEST_F(Torn, AWrongDbaseCountNeitherLoadsTheNextHeaderNorSavesAPhantom) {
    Save("A", "", "", 5, 1);
    const std::vector<uint8_t> b = Save("B", "", "", 6, 2);
    std::vector<uint8_t> f = Bytes(Day());
    // A's Dbase block claims 3 units less: its samples are read 3 units early, so B's header
    // falls inside a record rather than at its start.
    le::PutU16(&f[20 * (kHeaderUnits + kScaleUnits + kHeaderUnits)], 0x80B3);
    WriteBytes(Day(), f);
    SearchAll();
    ASSERT_TRUE(LoadSlot(0));
    for (int i = 0; i < RunBuf.RunCount; ++i) {
        uint8_t raw[kSampleRecordSize];
        EncodeSample(RunBuf.RunSamples[i], raw);
        for (int u = 0; u < 8; ++u) ASSERT_FALSE(IsHeaderTag(raw + 20 * u)) << "sample " << i << " holds B's header";
    }
    // Saved as it stands (key G) and indexed: three measurements, no phantom among them.
    ASSERT_TRUE(SaveMeasurement());
    EXPECT_EQ(Index().size(), 3u);
    SearchAll();
    ASSERT_TRUE(LoadSlot(1));
    EXPECT_EQ(RunBytes(), b);
}

TEST_F(Torn, ASampleThatLooksLikeAHeaderIsNotWritten) {
    MakeRun(4, 1);
    uint8_t raw[kSampleRecordSize];
    EncodeSample(RunBuf.RunSamples[2], raw);
    PutTag(raw + 60, "Slet");  // the fourth unit of the record
    DecodeSample(raw, RunBuf.RunSamples[2]);
    CurrentRunInfo.Make = "A";
    ASSERT_TRUE(SaveMeasurement());
    EXPECT_TRUE(Said(" prøver ikke gemt"_w));
    EXPECT_EQ(Index().size(), 1u);
    SearchAll();
    ASSERT_TRUE(LoadSlot(0));
    EXPECT_EQ(RunBuf.RunCount, 3);
}

TEST_F(Torn, AnEntryThatNamesAnotherVehicleDoesNotLoadItsSamples) {
    Save("A", "", "", 5, 1);
    Save("B", "", "", 6, 2);
    // B's entry made to point at A, as an index older than a pack would.
    std::vector<uint8_t> ix = Bytes(Home + "BILER.INX");
    le::PutI32(&ix[kIndexRecordSize + 140], 0);
    WriteBytes(Home + "BILER.INX", ix);
    SearchAll();
    EXPECT_FALSE(LoadSlot(1));
    EXPECT_TRUE(Said("Indekset passer ikke til filen "_w));
    // The day file was indexed again: both entries point at their own measurements.
    ASSERT_EQ(Index().size(), 2u);
    for (const IndexRecord& r : Index()) EXPECT_EQ(EntryPosition(r), EntryMake(r) == "A" ? 0 : kB / 20);
}

}  // namespace
