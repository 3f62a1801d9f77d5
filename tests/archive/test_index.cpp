// BILER.INX: the scan that fills it, the search over it, the result list and its keys.
#include "archive/fixture.h"
#include "archive/pack.h"
#include "base/bytes.h"

namespace {

using keys::Key;
using IndexFile = ArchiveTest;

// The header is encoded first, then the file name and the positions are set in the same record.
// Positions count units of 20 bytes, so the default end of 1743 stands for byte 34860. The tag
// "Slet" gives a record marked for deletion, "Next" one that is not.
IndexRecord Record(const std::string& make, const std::string& model, const std::string& regNo,
                   const std::string& file, int32_t pos = 0, int32_t end = 1743, const char* tag = "Next") {
    IdHeader h;
    h.Tag = tag;
    h.Make = make;
    h.Model = model;
    h.RegNo = regNo;
    h.Rpm100 = 3000;
    h.Id2 = 0xDB;
    IndexRecord r;
    EncodeHeader(h, r.b);
    SetEntryFileName(r, file);
    SetEntryPositions(r, pos, end);
    return r;
}

// The records lie back to back with nothing before or between them, so a record's place in the
// vector is also its number in the index: the third one is 2 in Arc.ResultList.
void WriteIndex(const std::string& home, const std::vector<IndexRecord>& recs) {
    std::vector<uint8_t> b;
    for (const IndexRecord& r : recs) b.insert(b.end(), r.b, r.b + kIndexRecordSize);
    ArchiveTest::WriteBytes(home + "BILER.INX", b);
}

TEST_F(IndexFile, SearchMatchesAnywhereInItsFieldIgnoringTheCaseOfAToZOnly) {
    const IndexRecord golf = Record("VW Golf", "GOLF GTI", "AB12345", "/m/2013/0307.DAT");
    const IndexRecord polo = Record("Polo VW", "2.0 TDI", "pl 99", "/m/2013/0412.DAT");
    // The literal is split because a hex escape takes every hex digit that follows it: written in
    // one piece, the "b" would be read as part of the escape.
    const IndexRecord dansk = Record("\xE6" "ble", "", "", "/m/2012/0307.DAT");  // "æble"
    struct Case {
        uint8_t mode;
        std::string text;
        bool golf, polo, dansk;
    } cases[] = {
        {kSearchMake, "vw", true, true, false},
        {kSearchMake, "golf", true, false, false},
        {kSearchModel, "golf", true, false, false},
        {kSearchMake, "\xC6", false, false, false},  // "Æ" does not find "æ"
        {kSearchMake, "\xE6", false, false, true},
        {kSearchMake, "", false, false, false},  // an empty text finds nothing
        {kSearchRegNo, "PL", false, true, false},
        {kSearchModel, "2.0", false, true, false},
        {kSearchDate, "/m/2013/03", true, false, false},  // a month
        {kSearchDate, "2013", true, true, false},
        {kSearchAll, "", true, true, true},
    };
    for (const Case& c : cases) {
        Arc.SearchMode = c.mode;
        // Every field gets the same text, so the mode alone decides which one is searched. That is
        // why "2.0" may hit only in the model, and why an empty text hits under kSearchAll but not
        // under kSearchMake.
        Arc.SearchMake = Arc.SearchModel = Arc.SearchRegNo = Arc.SearchDate = c.text;
        EXPECT_EQ(MatchesSearch(golf), c.golf) << int(c.mode) << " " << c.text;
        EXPECT_EQ(MatchesSearch(polo), c.polo) << int(c.mode) << " " << c.text;
        EXPECT_EQ(MatchesSearch(dansk), c.dansk) << int(c.mode) << " " << c.text;
    }
}

// ResultList holds record numbers of the index, and ListLast is the position of the last hit, not
// the number of hits. Records 0 and 2 match here, which gives ListLast 1 and kEmptySlot behind
// them. No hit at all gives -1.
TEST_F(IndexFile, ResultListHoldsTheHitsInIndexOrderAndMarkedOnesToo) {
    WriteIndex(Home, {Record("VW", "", "", "f"), Record("Opel", "", "", "f"), Record("vw", "", "", "f", 0, 0, "Slet")});
    Arc.SearchMode = kSearchMake;
    Arc.SearchMake = "VW";
    BuildResultList();
    ASSERT_EQ(Arc.ListLast, 1);
    EXPECT_EQ(Arc.ResultList[0], 0);
    EXPECT_EQ(Arc.ResultList[1], 2);
    EXPECT_EQ(Arc.ResultList[2], kEmptySlot);
    // The argument is a position in the list, not a record number: position 1 leads to record 2,
    // whose make is spelt "vw". Position 2 lies past ListLast and is refused, although the index
    // does have a record 2.
    ASSERT_TRUE(ReadListEntry(1, false));
    EXPECT_EQ(CurrentRunInfo.Make, "vw");
    EXPECT_FALSE(ReadListEntry(2, true));
    EXPECT_TRUE(Said("Der er ikke flere målinger "_w));

    Arc.SearchMake = "Saab";
    BuildResultList();
    EXPECT_EQ(Arc.ListLast, -1);
}

// A search that finds no index file reports it and leaves the old list standing, so ListLast stays
// 0. The list holds only record numbers, though, so reading an entry from it still needs the index
// and fails with its own message.
TEST_F(IndexFile, MissingIndexKeepsThePreviousList) {
    WriteIndex(Home, {Record("VW", "", "", "f")});
    SearchAll();
    std::filesystem::remove(Home + "BILER.INX");
    BuildResultList();
    EXPECT_TRUE(Said(std::string("Kan ikke finde filen ") + Home + "BILER.INX" + std::string(" Pak filer først...."_w)));
    EXPECT_EQ(Arc.ListLast, 0);
    ClearMessages();
    EXPECT_FALSE(ReadListEntry(0, true));
    EXPECT_TRUE(Said(" Pak filerne først"_w));
}

TEST_F(IndexFile, ScanningTwiceAddsNothingAndTheLastEntryEndsAtTheFileEnd) {
    Save("A", "", "", 3, 1);
    Save("B", "", "", 4, 2);
    const std::vector<uint8_t> index = Bytes(Home + "BILER.INX");
    IndexDayFile(Day());
    // Chosen in the file browser the day file may be spelt otherwise; it is the same file.
    IndexDayFile(ArchivePath(Home + "./2013//0307.dat"));
    EXPECT_EQ(ArchivePath(Home + "./2013//0307.dat"), Day());
    EXPECT_EQ(Bytes(Home + "BILER.INX"), index);
    const std::vector<IndexRecord> ix = Index();
    ASSERT_EQ(ix.size(), 2u);
    // No later measurement marks where the last one stops, so its end comes from the size of the
    // day file, divided by 20 because positions count units of 20 bytes.
    EXPECT_EQ(EntryEnd(ix[1]), static_cast<int32_t>(Bytes(Day()).size() / 20));
}

TEST_F(IndexFile, ScanOfAFileWithoutEntriesIndexesEveryMeasurement) {
    Save("A", "", "", 3, 1);
    Save("B", "", "", 4, 2);
    const std::vector<IndexRecord> before = Index();
    std::filesystem::remove(Home + "BILER.INX");
    // The program's own copy of the index is dropped together with the file, so that the scan has
    // to build the entries from the day file. They must equal byte for byte those written when the
    // measurements were saved.
    ReleaseIndexCopy();
    ASSERT_TRUE(ScanDayFile(Day(), false));
    const std::vector<IndexRecord> after = Index();
    ASSERT_EQ(after.size(), 2u);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(0, std::memcmp(after[i].b, before[i].b, kIndexRecordSize)) << i;
}

// A step past either end returns the message and leaves the position alone. The positions here run
// 0, 1, 1, 0, 0: had the refused Next moved on to 2, the Previous after it would load B again
// instead of A.
TEST_F(IndexFile, NextAndPreviousStepThroughTheListAndSayWhenThereIsNoMore) {
    const std::vector<uint8_t> a = Save("A", "", "", 3, 1);
    const std::vector<uint8_t> b = Save("B", "", "", 4, 2);
    SearchAll();
    Arc.ListPos = 0;
    EXPECT_EQ(NextMeasurement(false), "");
    EXPECT_EQ(RunBytes(), b);
    EXPECT_EQ(NextMeasurement(false), std::string("Der er ikke flere målinger "_w));
    EXPECT_EQ(PreviousMeasurement(false), "");
    EXPECT_EQ(RunBytes(), a);
    EXPECT_EQ(PreviousMeasurement(false), std::string("Der er ikke flere målinger "_w));
    EXPECT_EQ(PreviousMeasurement(true), std::string("Der er ikke flere målinger "_w));
    Arc.ListPos = 0;
    // The refused steps did not touch the run buffer, so it still holds A from the last Previous
    // that succeeded. Comparing adds B behind it, where a plain Next would replace it.
    EXPECT_EQ(NextMeasurement(true), "") << "Shift+N compares";
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(RunBytes(), both);
}

TEST_F(IndexFile, NBeforeTheFirstSearchOpensTheFindMenuAndAListOfOneHitDoesNot) {
    Save("A", "", "", 3, 1);
    Arc.HaveList = false;  // as at start: no search yet
    Press(Key::Esc);  // leaves the Find menu
    EXPECT_EQ(NextMeasurement(false), std::string("Der er ikke flere målinger "_w));
    EXPECT_TRUE(keys::QueueEmpty()) << "the Find menu took the Esc";

    SearchAll();
    Arc.ListPos = 0;
    ASSERT_EQ(Arc.ListLast, 0);
    Press(Key::Esc);
    EXPECT_EQ(NextMeasurement(false), std::string("Der er ikke flere målinger "_w));
    EXPECT_EQ(PreviousMeasurement(false), std::string("Der er ikke flere målinger "_w));
    EXPECT_FALSE(keys::QueueEmpty()) << "no menu for a list of one hit";
    // The unused Esc has to go before the next check. If it stayed, a menu that wrongly opened
    // below would take one Esc and leave the other, and the queue would still not be empty.
    keys::QueueClear();

    // A search without hits still counts as a search: ListLast is -1, but the Find menu does not
    // open by itself as it does while HaveList is false.
    Arc.SearchMode = kSearchMake;
    Arc.SearchMake = "nothing";
    BuildResultList();
    ASSERT_EQ(Arc.ListLast, -1);
    Press(Key::Esc);
    EXPECT_EQ(NextMeasurement(false), std::string("Der er ikke flere målinger "_w));
    EXPECT_FALSE(keys::QueueEmpty()) << "no menu";
}

// The first column shows S for the tag "Slet", the second a star when byte 39 is 0xF3 and a blank
// when it is 0xDB. The size comes from the positions: 1823 units of 20 bytes are 36460 bytes,
// shown as 36kB.
TEST_F(IndexFile, ListLineShowsMarksSlotFileVehicleAndSize) {
    IndexRecord r = Record("VW", "Golf", "AB123", "/m/2013/0307.DAT", 1743, 1743 + 1743 + 80, "Slet");
    r.b[39] = 0xF3;
    EXPECT_EQ(ResultLine(7, r),
              "S*  7 /m/2013/0307.DAT               VW          Golf        AB123   36kB");
    r.b[39] = 0xDB;
    // The file name gets 29 characters. This one is cut right after the year folder, so the day,
    // 0307, is lost from the line.
    SetEntryFileName(r, "/a/very/long/folder/name/2013/0307.DAT");
    EXPECT_EQ(ResultLine(123, r).substr(0, 40), "S 123 /a/very/long/folder/name/2013  VW ");
    // In the measurement folder the name starts at the year folder, so the date shows.
    SetEntryFileName(r, Home + "2013/0307.DAT");
    // This makes sure the shortening is really put to use: with a folder of 21 characters or more
    // the full name has at least 34, which would be cut at 29 if the folder were not left out.
    ASSERT_GT(Home.size(), 20u);
    EXPECT_EQ(ResultLine(1, r).substr(0, 36), "S   1 2013/0307.DAT                 ");
}

TEST_F(IndexFile, PreviewIsTheStartOfTheVehicleText) {
    std::memcpy(VehicleText, "Kunde: Hansen", 13);
    Save("A", "", "", 3, 1);
    // Save takes the vehicle text from this shared buffer, so it is emptied to make B a
    // measurement without text. Otherwise B would be saved with A's text and its preview would not
    // be empty.
    std::memset(VehicleText, 0, sizeof VehicleText);
    Save("B", "", "", 3, 2);
    SearchAll();
    const std::string p = EntryTextPreview(0);
    ASSERT_EQ(p.size(), 100u);
    EXPECT_EQ(p.substr(0, 13), "Kunde: Hansen");
    EXPECT_EQ(EntryTextPreview(1), "") << "no text (ID2 0xDB)";
    EXPECT_EQ(EntryTextPreview(5), "");
}

// Keys more than the 32-byte queue holds are handed over one at a time while the list waits,
// and the screen is noted as it stands each time.
std::vector<Key> Feeding;
std::vector<std::string> shown;

class ResultList : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        // The list of waiting keys is shared by the whole program, so keys left over from an
        // earlier run must not reach this one.
        Feeding.clear();
        // The result list calls this hook while it waits for a key. The screen is noted before the
        // next key is queued, so "shown" ends up with the page as it stood when the list waited
        // for its last key. Screen row r lies in shown[r - 1].
        Hooks.PollDevices = [] {
            shown.clear();
            for (int r = 1; r <= 42; ++r) shown.push_back(GridRow(r));
            if (!Feeding.empty() && keys::QueueEmpty()) {
                Press(Feeding.front());
                Feeding.erase(Feeding.begin());
            }
        };
    }
    static void Feed(const std::vector<Key>& k) { Feeding.insert(Feeding.end(), k.begin(), k.end()); }
};

TEST_F(ResultList, OpeningAListOfOneHitDoesNotSayThereAreNoMore) {
    // The day file named here is never created: the list is drawn from the index records alone,
    // and a day file is needed only when a measurement is loaded, marked or deleted.
    WriteIndex(Home, {Record("Skoda", "Fabia", "AB123", "/none/x.DAT")});
    Arc.SearchMode = kSearchAll;
    ClearMessages();
    Press(Key::Esc);
    ResultListScreen(true);
    EXPECT_EQ(Arc.ListLast, 0);
    EXPECT_FALSE(Said("Der er ikke flere"_w)) << Messages();
}

TEST_F(ResultList, ThirtyNineHitsMakeTwoPages) {
    std::vector<IndexRecord> recs;
    for (int i = 0; i < 39; ++i) recs.push_back(Record("Car" + std::to_string(i), "", "", "/none/x.DAT"));
    WriteIndex(Home, recs);
    Arc.SearchMode = kSearchAll;
    Press(Key::Esc);
    EXPECT_FALSE(ResultListScreen(true));
    EXPECT_EQ(Arc.ListLast, 38);
    EXPECT_EQ(Arc.ListPos, 0);

    // Slots run from 0 to 38, so 38 steps down from slot 0 reach the last one, alone on page two.
    // So many keys do not fit in the queue at once and have to be fed.
    Feed(std::vector<Key>(38, Key::Down));
    Feed({Key::F9});  // an unknown key hands control back with the page still up
    EXPECT_TRUE(ResultListScreen(true));
    EXPECT_EQ(Arc.ListPos, 38);
    EXPECT_FALSE(keys::QueueEmpty()) << "the key was put back for the main loop";
    // The F9 that was put back would be the first key the next list reads, and would end it before
    // PgDn is seen.
    keys::QueueClear();

    Arc.ListPos = 5;
    Press(Key::PgDn);
    Press(Key::F9);
    ResultListScreen(false);
    EXPECT_EQ(Arc.ListPos, 38) << "PgDn from slot 5 goes to the last";
    keys::QueueClear();
    // Home goes to slot 0, End to 38 and Up to 37, whatever PgUp did before them.
    Press(Key::PgUp);
    Press(Key::Home);
    Press(Key::End);
    Press(Key::Up);
    Press(Key::F9);
    ResultListScreen(false);
    EXPECT_EQ(Arc.ListPos, 37);
    keys::QueueClear();
}

TEST_F(ResultList, DownOnTheLastLineShowsPageTwoWithSlot38First) {
    std::vector<IndexRecord> recs;
    for (int i = 0; i < 39; ++i) recs.push_back(Record("Car" + std::to_string(i), "", "", "/none/x.DAT"));
    WriteIndex(Home, recs);
    Arc.SearchMode = kSearchAll;
    Feed(std::vector<Key>(37, Key::Down));
    Feed({Key::F9});
    ResultListScreen(true);
    // Gives the screen row counted from 1, so that 0 can mean the text is not on the screen.
    auto rowOf = [](const std::string& s) {
        for (size_t r = 0; r < shown.size(); ++r)
            if (shown[r].find(s) != std::string::npos) return static_cast<int>(r) + 1;
        return 0;
    };
    const int first = rowOf("  0 /none/x.DAT");
    ASSERT_GT(first, 0);
    EXPECT_EQ(rowOf(" 37 /none/x.DAT"), first + 37) << "page 1 holds 38 lines";
    EXPECT_EQ(rowOf(" 38 /none/x.DAT"), 0);

    keys::QueueClear();
    // Passing false keeps the list and the position, so this single Down starts at slot 37, the
    // last line of page one. The page is turned, not scrolled by a line: slot 38 appears in the
    // row where slot 0 stood.
    Feed({Key::Down, Key::F9});
    ResultListScreen(false);
    EXPECT_EQ(Arc.ListPos, 38);
    EXPECT_EQ(rowOf(" 38 /none/x.DAT"), first) << "slot 38 opens page 2";
    EXPECT_EQ(rowOf(" 37 /none/x.DAT"), 0);
    EXPECT_NE(shown[static_cast<size_t>(first) - 1].find("Car38"), std::string::npos);
    keys::QueueClear();
}

// ResultListScreen(true) builds the list anew and starts at slot 0. So H after one Down loads B,
// while C in the next call adds A behind it. Esc is needed each time because the list stays open
// after these keys.
TEST_F(ResultList, KeysLoadCompareMarkAndDelete) {
    const std::vector<uint8_t> a = Save("A", "", "", 3, 1);
    const std::vector<uint8_t> b = Save("B", "", "", 5, 2);
    Arc.SearchMode = kSearchAll;
    Press(Key::Down);
    Type("H");
    Press(Key::Esc);
    EXPECT_FALSE(ResultListScreen(true));
    EXPECT_EQ(RunBytes(), b);
    EXPECT_TRUE(Said("Henter "));

    Type("C");
    Press(Key::Esc);
    EXPECT_FALSE(ResultListScreen(true));
    std::vector<uint8_t> ba = b;
    ba.insert(ba.end(), a.begin(), a.end());
    EXPECT_EQ(RunBytes(), ba);

    Type("s");  // mark slot 0
    Press(Key::Esc);
    ResultListScreen(true);
    EXPECT_TRUE(EntryDeleted(Index()[0]));
    // The mark is written in the day file as well as in the index: the tag of the first
    // measurement starts at offset 1. The temporary vector lives until the end of the expression,
    // by which time the string has copied its four bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Bytes(Day())[1]), 4), "Slet");
    EXPECT_TRUE(Said("Markeret for sletning "));

    Press(Key::Down);
    Press(Key::Del);  // removes B for good, and with it the marked A of the same day file
    Press(Key::Esc);
    ResultListScreen(true);
    // With B removed and A already marked, the day file has no measurement left to keep, so the
    // file itself goes and the index is empty. The position falls back to 0 although ListLast is
    // -1.
    EXPECT_FALSE(std::filesystem::exists(Day()));
    EXPECT_TRUE(Index().empty());
    EXPECT_EQ(Arc.ListLast, -1);
    EXPECT_EQ(Arc.ListPos, 0);
}

// All keys are queued before the menu opens, since the menu and the list take them from the same
// queue one after the other. "vw" finds "VW Golf" and "Polo VW" but not "Opel", so ListLast is 1.
TEST_F(ResultList, FindMenuSearchesTheMakeTyped) {
    Save("VW Golf", "", "", 3, 1);
    Save("Opel", "", "", 3, 2);
    Save("Polo VW", "", "", 3, 3);
    Type("2\r");     // Bilmærke
    Type("vw\r");    // the text
    Press(Key::Esc);  // out of the list, back in the menu
    Press(Key::Esc);  // out of the menu
    FindMenu();
    EXPECT_EQ(Arc.SearchMode, kSearchMake);
    EXPECT_EQ(Arc.SearchMake, "vw");
    EXPECT_EQ(Arc.ListLast, 1);
    EXPECT_EQ(Arc.FindChoice, 2);
    EXPECT_EQ(Arc.SearchDate, Day()) << "each Find menu searches today by default";
    EXPECT_TRUE(keys::QueueEmpty());

    Type("6\r");  // go to the last list again, the position kept
    Press(Key::Down);
    // The list does not know this key, puts it back and returns. The menu then ends too and leaves
    // the key in the queue, where the main loop would find it.
    Type("x");  // a main-loop key ends the menu
    FindMenu();
    EXPECT_EQ(Arc.ListPos, 1);
    uint8_t b = 0;
    ASSERT_TRUE(keys::QueueTake(b));
    EXPECT_EQ(b, 'x');
}

}  // namespace

namespace {

// A folder that takes no write (read-only, or a full disk): S and Del say so, and neither the
// day file nor the index changes.
TEST_F(ResultList, MarkingInAFolderThatTakesNoWriteSaysSo) {
    // The measurement is saved and both files are read before the fault is installed, since these
    // steps need a disk that works. Both keys are compared with the same bytes, so the second
    // round also relies on the first having changed nothing.
    Save("A", "", "", 5, 1);
    const std::vector<uint8_t> day = Bytes(Day()), index = Bytes(Home + "BILER.INX");
    Arc.SearchMode = kSearchAll;
    for (Key k : {Key::Char, Key::Del}) {
        SCOPED_TRACE(static_cast<int>(k));
        ClearMessages();
        faultfs::Install(faultfs::Kind::Crash, 1);
        if (k == Key::Char) Type("s");
        else Press(Key::Del);
        Press(Key::Esc);
        ResultListScreen(true);
        faultfs::Uninstall();
        OpenStatusLog(Root + "/status.txt");  // what the log holds so far reaches the file
        // Del gives the same message as S: when the mark cannot be written, it goes no further and
        // removes nothing.
        EXPECT_TRUE(Said("Kan ikke markere for sletning ")) << Messages();
        EXPECT_FALSE(Said("Markeret for sletning "));
        EXPECT_EQ(Bytes(Day()), day);
        EXPECT_EQ(Bytes(Home + "BILER.INX"), index);
    }
}

}  // namespace
