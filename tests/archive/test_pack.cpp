// Removing marked measurements for good, and rebuilding the index from the day files.
#include <algorithm>

#include "archive/fixture.h"
#include "archive/pack.h"

namespace {

using Pack = ArchiveTest;

// The record number of the entry of the given make.
int RecordOf(const std::vector<IndexRecord>& ix, const std::string& make) {
    for (size_t i = 0; i < ix.size(); ++i)
        if (EntryMake(ix[i]) == make) return static_cast<int>(i);
    return -1;
}

// Puts order, number and marks into one comparison: a marked C reads C(S).
std::vector<std::string> Makes(const std::vector<IndexRecord>& ix) {
    std::vector<std::string> m;
    for (const IndexRecord& r : ix) m.push_back(EntryMake(r) + (EntryDeleted(r) ? "(S)" : ""));
    return m;
}

TEST_F(Pack, RemovingTheSecondOfThreeMovesTheThirdBackByTheSecondsSize) {
    const std::vector<uint8_t> a = Save("A", "", "", 5, 1);
    Save("B", "", "", 7, 2);
    const std::vector<uint8_t> c = Save("C", "", "", 3, 3);
    const std::vector<uint8_t> day = Bytes(Day());
    // A ends and B starts at 1743 + 5 * 8 = 1783, and B is 1743 + 7 * 8 = 1799 units long, so C
    // stands at 3582 here and has to move back to 1783.
    const int32_t cBefore = EntryPosition(Index()[2]);

    MarkListEntryDeleted(1);
    // The argument is an index record that names the day file to pack, not the one measurement to
    // remove; the marks in that file decide what goes.
    RemoveMarkedInFile(1);

    const std::vector<IndexRecord> ix = Index();
    ASSERT_EQ(Makes(ix), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(EntryPosition(ix[1]), cBefore - (1743 + 8 * 7)) << "2 + 1557 + 2 + 182 units and the samples";
    EXPECT_EQ(EntryEnd(ix[1]), static_cast<int32_t>(Bytes(Day()).size() / 20));
    // The packed file is the first and the third measurement, byte for byte.
    std::vector<uint8_t> expect(day.begin(), day.begin() + (1743 + 5 * 8) * 20);
    expect.insert(expect.end(), day.begin() + cBefore * 20, day.end());
    EXPECT_EQ(Bytes(Day()), expect);
    EXPECT_FALSE(std::filesystem::exists(Home + "2013/PACKFIL.TMP"));
    EXPECT_FALSE(std::filesystem::exists(Home + "BILER.TMP"));

    // LoadSlot goes through the result list, which has to be built again now that the records have
    // new numbers.
    SearchAll();
    ASSERT_TRUE(LoadSlot(1));
    EXPECT_EQ(RunBytes(), c);
    ASSERT_TRUE(LoadSlot(0));
    EXPECT_EQ(RunBytes(), a);
}

TEST_F(Pack, RemovingTheOnlyMeasurementDeletesTheDayFile) {
    Save("A", "", "", 5, 1);
    SearchAll();
    Arc.ListPos = 0;
    EXPECT_TRUE(DeleteSelected());
    EXPECT_FALSE(std::filesystem::exists(Day()));
    EXPECT_FALSE(std::filesystem::exists(Home + "2013/PACKFIL.TMP"));
    EXPECT_TRUE(Index().empty());
    EXPECT_EQ(Arc.ListLast, -1);
    // An empty list has ListLast -1, but the position stays at 0 and does not follow it below.
    EXPECT_EQ(Arc.ListPos, 0);
}

TEST_F(Pack, DeleteSelectedKeepsThePositionInsideTheList) {
    Save("A", "", "", 2, 1);
    Save("B", "", "", 2, 2);
    Save("C", "", "", 2, 3);
    SearchAll();
    Arc.ListPos = 2;
    ASSERT_TRUE(DeleteSelected());
    // C was slot 2 and the new last slot is 1, so the position is pulled back to it.
    EXPECT_EQ(Arc.ListLast, 1);
    EXPECT_EQ(Arc.ListPos, 1);
    EXPECT_EQ(Makes(Index()), (std::vector<std::string>{"A", "B"}));

    Arc.ListPos = 7;
    ClearMessages();
    EXPECT_FALSE(DeleteSelected()) << "no measurement selected";
    EXPECT_EQ(Makes(Index()), (std::vector<std::string>{"A", "B"}));
}

TEST_F(Pack, DeleteRemovesOnlyTheMarksOfItsOwnDayFile) {
    Save("A", "", "", 2, 1);
    Save("B", "", "", 2, 2);
    // Each date has its own day file: A and B go to 0307.DAT, C to 0308.DAT. Deleting A packs the
    // first, and C keeps both its mark and its data.
    SetDate(2013, 3, 8);
    Save("C", "", "", 2, 3);
    MarkListEntryDeleted(RecordOf(Index(), "C"));
    SearchAll();
    Arc.ListPos = 0;  // A
    ASSERT_TRUE(DeleteSelected());
    EXPECT_EQ(Makes(Index()), (std::vector<std::string>{"B", "C(S)"}));
    EXPECT_TRUE(std::filesystem::exists(Day("2013/0308"))) << "C's day file is not packed";
    ASSERT_TRUE(ReadListEntry(1, true));
    EXPECT_EQ(ResultLine(1, Arc.IndexEntry)[0], 'S');
}

TEST_F(Pack, ChoiceFourRemovesTheMarkedOnesOfEveryDayFile) {
    const std::vector<uint8_t> a = Save("A", "", "", 2, 1);
    Save("B", "", "", 3, 2);
    SetDate(2013, 3, 8);
    Save("C", "", "", 4, 3);
    const std::vector<uint8_t> d = Save("D", "", "", 5, 4);
    // B is the last of its file and C the first of its own, so one file is just shortened, while
    // in the other D moves forward to position 0.
    MarkListEntryDeleted(RecordOf(Index(), "B"));
    MarkListEntryDeleted(RecordOf(Index(), "C"));
    RemoveAllMarked();
    EXPECT_EQ(Makes(Index()), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(Bytes(Day()).size(), (1743u + 2 * 8) * 20);
    EXPECT_EQ(Bytes(Day("2013/0308")).size(), (1743u + 5 * 8) * 20);
    EXPECT_EQ(EntryPosition(Index()[1]), 0);
    SearchAll();
    ASSERT_TRUE(LoadSlot(1));
    EXPECT_EQ(RunBytes(), d);
}

TEST_F(Pack, ChoiceFiveRebuildsFromThisYearOnlyAndChoiceTwoBringsTheRestBack) {
    SetDate(2012, 12, 31);
    Save("Old", "", "", 2, 1);
    SetDate(2013, 3, 7);
    Save("A", "", "", 2, 2);
    SetDate(2013, 4, 1);
    Save("B", "", "", 2, 3);
    const std::vector<IndexRecord> all = Index();

    RebuildYearIndex();
    EXPECT_EQ(Makes(Index()), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(Said("Der er ikke flere målinger "_w));

    // The folder's entries are added at the end, so Old comes last although it is the earliest:
    // the index keeps the order of scanning, not of dates.
    IndexFolder(Home + "2012/");
    EXPECT_EQ(Makes(Index()), (std::vector<std::string>{"A", "B", "Old"}));
    IndexFolder(Home + "2012/");
    EXPECT_EQ(Index().size(), 3u) << "no entry twice";
    const std::vector<IndexRecord> now = Index();
    EXPECT_EQ(0, std::memcmp(now[2].b, all[0].b, kIndexRecordSize));

    ClearMessages();
    SetDate(2015, 1, 1);
    RebuildYearIndex();
    EXPECT_TRUE(Said(" Mappe " + Home + "2015/ Ikke fundet "));
    IndexFolder(Home + "2015/");
    EXPECT_TRUE(Said(" Kan ikke pakkes - Ingen filer fundet "));
}

TEST_F(Pack, RescanDropsEntriesThatAPackLeftBehind) {
    // A crash between the packed day file and the rewritten index leaves entries that point at
    // old positions; the next scan of the day file puts the index right.
    Save("A", "", "", 2, 1);
    Save("B", "", "", 3, 2);
    const std::vector<uint8_t> c = Save("C", "", "", 4, 3);
    MarkListEntryDeleted(1);
    // Copied after the mark and before the pack: B stands at 1759 and C at 3526. After the pack C
    // starts at 1759, so the old entry for B points at C, and no measurement starts at 3526.
    const std::vector<uint8_t> oldIndex = Bytes(Home + "BILER.INX");
    RemoveMarkedInFile(1);
    WriteBytes(Home + "BILER.INX", oldIndex);

    IndexDayFile(Day());
    const std::vector<IndexRecord> ix = Index();
    ASSERT_EQ(Makes(ix), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(EntryPosition(ix[1]), 1743 + 2 * 8);
    SearchAll();
    ASSERT_TRUE(LoadSlot(1));
    EXPECT_EQ(RunBytes(), c);
}

TEST_F(Pack, PackAndIndexRewriteReachTheDiskBeforeTheyReplaceAnything) {
    Save("A", "", "", 2, 1);
    Save("B", "", "", 3, 2);
    // Installed without a fault, just for its log, and after the two saves so that their writes
    // stay out of it.
    faultfs::Install(faultfs::Kind::None, 0);
    MarkListEntryDeleted(0);
    RemoveMarkedInFile(0);
    const std::vector<std::string>& log = faultfs::Get().log;
    // Gives the place of the first such entry, or the log's size when there is none.
    auto at = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    const long n = static_cast<long>(log.size());
    EXPECT_LT(at("sync PACKFIL.TMP"), at("rename PACKFIL.TMP 0307.DAT"));
    // The comparison above would hold even with no rename in the log, since a missing entry counts
    // as the largest place; this line makes sure it happened. The sync must come first, or a crash
    // could leave the new name on a file whose data never reached the disk.
    EXPECT_LT(at("rename PACKFIL.TMP 0307.DAT"), n);
    EXPECT_LT(at("sync BILER.TMP"), at("rename BILER.TMP BILER.INX"));
    EXPECT_LT(at("rename BILER.TMP BILER.INX"), n);
    EXPECT_EQ(std::count(log.begin(), log.end(), "remove 0307.DAT"), 0) << "the day file is replaced, not deleted";
    EXPECT_EQ(faultfs::Get().unsyncedRenames, 0);
}

TEST_F(Pack, FailedPackLeavesDayFileAndIndexAsTheyWere) {
    Save("A", "", "", 2, 1);
    Save("B", "", "", 3, 2);
    MarkListEntryDeleted(0);
    // Taken after the mark, because marking changes both files.
    const std::vector<uint8_t> day = Bytes(Day()), index = Bytes(Home + "BILER.INX");
    std::filesystem::create_directories(Home + "2013/PACKFIL.TMP");  // the temporary file cannot be made
    RemoveMarkedInFile(0);
    EXPECT_TRUE(Said("Kan ikke oprette " + Home + "2013/PACKFIL.TMP"));
    EXPECT_EQ(Bytes(Day()), day);
    EXPECT_EQ(Bytes(Home + "BILER.INX"), index);
}

TEST_F(Pack, UnreadableIndexIsReported) {
    // Nothing has been saved in this test, so there is no index to read.
    RemoveMarkedInFile(0);
    EXPECT_TRUE(Said(" DeleteMarkedSingleFile "));
    RemoveAllMarked();
    EXPECT_TRUE(Said(" DeleteMarkedFiles"));
}

}  // namespace

namespace {

using keys::Key;

TEST_F(Pack, MenuCarriesOutTheChosenLineAndProposesItNextTime) {
    Save("A", "", "", 2, 1);
    Save("B", "", "", 2, 2);
    MarkListEntryDeleted(0);
    // The menu comes back after each choice, so all its keys can be queued at once; the emptied
    // queue shows that each of them was asked for.
    Type("4\r");      // remove the marked ones
    Type("3\r");      // delete the index ...
    Type("j\r");      // ... yes
    Press(Key::Esc);  // leave
    PackMenu();
    EXPECT_TRUE(keys::QueueEmpty());
    EXPECT_EQ(Arc.PackMenuChoice, 3);
    EXPECT_FALSE(std::filesystem::exists(Home + "BILER.INX"));
    EXPECT_EQ(Bytes(Day()).size(), (1743u + 2 * 8) * 20) << "A was removed by choice 4";

    Type("5\r");  // a new index from this year
    Type("9\r");  // out of range: refused, the field stays
    Press(Key::Esc);
    PackMenu();
    EXPECT_TRUE(keys::QueueEmpty());
    EXPECT_EQ(Arc.PackMenuChoice, 5);
    // The rebuilt index can list only what the day file still holds, and A's data was taken out by
    // the earlier choice 4.
    ASSERT_EQ(Index().size(), 1u);
    EXPECT_EQ(EntryMake(Index()[0]), "B");
}

}  // namespace
