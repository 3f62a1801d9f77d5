// The journal acts only on the archive's own files: one that names anything outside the main
// folder, or sizes no day file has, is set aside and changes nothing; a save whose bytes are all
// there but not those the journal's check value describes counts as torn.
#include <unistd.h>

#include <functional>

#include "archive/fixture.h"
#include "archive/journal.h"

namespace {

// Each test first makes real files through Save and keeps their bytes, then writes a journal
// directly with JournalSave, JournalPack or JournalRebuild, as if a program had died with it on
// disk. ResetArchive and RecoverArchive follow, and the day file, the index and the files beside
// them are compared byte for byte with the kept copies. The copies must therefore be taken before
// the journal is acted on.
class Journal : public ArchiveTest {};

TEST_F(Journal, OneNamingAnythingButTheArchivesOwnFilesChangesNothing) {
    Save("A", "", "", 5, 1);
    const std::string outside = Root + "/outside/";
    std::filesystem::create_directories(outside);
    const std::string victim = outside + "0307.DAT";
    // The victim is 2000 bytes and the save cases naming it start at offset 20, so acting on one
    // would cut it there and move the rest to 0307.TRN beside it.
    const std::vector<uint8_t> victimBytes(20 * 100, 0x41);
    const std::vector<uint8_t> day = Bytes(Day()), index = Bytes(Home + "BILER.INX");
    // Offset and length of 2^62 each add up to 2^63, one more than an int64_t holds, so a bounds
    // check that adds them would overflow.
    const int64_t big = int64_t{1} << 62;
    struct Case {
        const char* what;
        std::function<bool()> write;
    };
    // The lambdas run inside the loop, not while the table is built, so each journal is written
    // after that round's clean-up.
    const Case cases[] = {
        {"a save of a day file outside", [&] { return JournalSave(victim, 20, 20 * 1743, 0); }},
        {"a save through ..", [&] { return JournalSave(Home + "2013/../../outside/0307.DAT", 20, 20 * 1743, 0); }},
        {"a save through a link", [&] {
             return symlink(victim.c_str(), (Home + "2013/0309.DAT").c_str()) == 0 &&
                    JournalSave(Home + "2013/0309.DAT", 20, 20 * 1743, 0);
         }},
        {"a save of the index", [&] { return JournalSave(Home + "BILER.INX", 0, 20 * 1743, 0); }},
        {"a pack of a day file outside", [&] { return JournalPack(victim, outside + "PACKFIL.TMP", 0, {}); }},
        {"a pack whose copy is outside", [&] { return JournalPack(Day(), outside + "PACKFIL.TMP", 0, {}); }},
        {"a rebuild of /", [&] { return JournalRebuild("/"); }},
        {"a rebuild of a folder outside", [&] { return JournalRebuild(outside); }},
        {"sizes of 2^62 each", [&] { return JournalSave(Day(), big, big, 0); }},
        {"a negative offset", [&] { return JournalSave(Day(), -20, 20 * 1743, 0); }},
        {"a length beyond a full run", [&] { return JournalSave(Day(), 0, 20 * (1743 + 8 * 30001), 0); }},
        {"an offset inside a unit", [&] { return JournalSave(Day(), 7, 20 * 1743, 0); }},
        {"a packed size of 2^62", [&] { return JournalPack(Day(), Home + "2013/PACKFIL.TMP", big, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(victim, victimBytes);
        // Removes the link itself, not the victim it points at. BILER.AFV has to go too, or the
        // one from the previous round would satisfy the last check.
        std::filesystem::remove(Home + "2013/0309.DAT");
        std::filesystem::remove(Home + "BILER.AFV");
        ASSERT_TRUE(c.write());
        ResetArchive();
        ClearMessages();
        RecoverArchive();
        EXPECT_EQ(Bytes(victim), victimBytes);
        EXPECT_FALSE(std::filesystem::exists(outside + "0307.TRN"));
        EXPECT_EQ(Bytes(Day()), day);
        EXPECT_EQ(Bytes(Home + "BILER.INX"), index);
        EXPECT_TRUE(Said("Journal afvist ("));
        EXPECT_FALSE(std::filesystem::exists(JournalFileName())) << "set aside, not left to act on later";
        EXPECT_TRUE(std::filesystem::exists(Home + "BILER.AFV"));
    }
}

TEST_F(Journal, ASaveWhoseLastPageReadsAsZerosIsTorn) {
    Save("A", "", "", 5, 1);
    const std::vector<uint8_t> a = Bytes(Day()), index = Bytes(Home + "BILER.INX");
    Save("B", "", "", 300, 2);
    std::vector<uint8_t> b = Bytes(Day());
    const int64_t at = static_cast<int64_t>(a.size()), length = static_cast<int64_t>(b.size()) - at;
    // Taken over B while it is still whole. Once the tail is zeroed the length still agrees, and
    // only this value tells the save is torn.
    const uint32_t check = Crc32(&b[static_cast<size_t>(at)], static_cast<size_t>(length));
    // Killed after the day file's sync and before the index: the cut kept the length, not the
    // last page.
    std::fill(b.end() - 4096, b.end(), 0);
    // B's 300 samples take 300 * 8 * 20 = 48000 bytes, so the 4096 zeros fall among the samples
    // and leave its headers intact.
    WriteBytes(Day(), b);
    WriteBytes(Home + "BILER.INX", index);
    ASSERT_TRUE(JournalSave(Day(), at, length, check));
    ResetArchive();
    RecoverArchive();
    EXPECT_EQ(Bytes(Day()), a);
    EXPECT_EQ(Bytes(Home + "BILER.INX"), index) << "no entry for the torn save";
    EXPECT_EQ(Bytes(Home + "2013/0307.TRN"), std::vector<uint8_t>(b.begin() + at, b.end()));
    EXPECT_TRUE(Said("Afbrudt gemning flyttet til "_w));
}

}  // namespace
