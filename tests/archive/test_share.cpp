// Several programs on one main folder: the archive's lock makes them take turns, a program that
// does not get its turn says that the archive is busy and changes nothing, and no program's
// start takes another's save in progress for a crash.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "archive/fixture.h"
#include "archive/journal.h"
#include "archive/lock.h"
#include "archive/pack.h"

namespace {

class Share : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        ArchiveLockWaitMs = 300;
    }
    void TearDown() override {
        ArchiveLockWaitMs = 4000;
        ArchiveTest::TearDown();
    }
};

// What another program holding the archive looks like from here: an open file description of
// its own with the lock on it.
struct OtherProgram {
    int h = afile::Ops.TryLock(LockFileName());
    ~OtherProgram() { Release(); }
    void Release() {
        if (h >= 0) afile::Ops.Close(h);
        h = -1;
    }
};

TEST_F(Share, ABusyArchiveIsSaidSoAndNothingChanges) {
    Save("A", "", "", 5, 1);
    const std::vector<uint8_t> day = Bytes(Day()), index = Bytes(Home + "BILER.INX");
    OtherProgram other;
    ASSERT_GE(other.h, 0);
    ClearMessages();
    MakeRun(7, 2);
    CurrentRunInfo.Make = "B";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(SaveMeasurement());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300)) << "it waits its turn first";
    EXPECT_TRUE(Said("Venter på arkivet"_w));
    EXPECT_TRUE(Said("Arkivet er optaget af et andet program - prøv igen "_w));
    EXPECT_FALSE(Said("Disk Full"));
    SearchAll();
    Arc.ListPos = 0;
    EXPECT_FALSE(DeleteSelected());
    EXPECT_EQ(Bytes(Day()), day);
    EXPECT_EQ(Bytes(Home + "BILER.INX"), index);

    // Its turn over (within the wait), the save goes through.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.Release();
    });
    const bool saved = SaveMeasurement();
    release.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(Index().size(), 2u);
}

TEST_F(Share, AStartLeavesAnotherProgramsSaveInProgressAlone) {
    Save("A", "", "", 5, 1);
    const int64_t at = static_cast<int64_t>(Bytes(Day()).size());
    // Another program has begun its save: journal written, part of its bytes appended.
    OtherProgram other;
    ASSERT_GE(other.h, 0);
    ASSERT_TRUE(JournalSave(Day(), at, 20 * (kMeasurementFixedUnits + 8 * 100), 0));
    std::vector<uint8_t> b = Bytes(Day());
    b.resize(static_cast<size_t>(at) + 20 * 700, 7);
    WriteBytes(Day(), b);
    ResetArchive();
    RecoverArchive();
    EXPECT_EQ(Bytes(Day()), b) << "a live save was cut";
    EXPECT_TRUE(std::filesystem::exists(JournalFileName()));
    EXPECT_FALSE(std::filesystem::exists(Home + "2013/0307.TRN"));
    // Had that program died, its lock went with it: the next operation finishes the recovery.
    other.Release();
    RecoverArchive();
    EXPECT_EQ(static_cast<int64_t>(Bytes(Day()).size()), at);
    EXPECT_FALSE(std::filesystem::exists(JournalFileName()));
}

// A search list made before another program's pack: its slots no longer match the index's record
// numbers, and deleting or marking by number would hit the measurement now standing there.
TEST_F(Share, DeletingFromAListAnotherProgramHasOutdatedHitsTheMeasurementListed) {
    SetDate(2013, 3, 8);
    Save("A", "", "", 5, 1);
    SetDate(2013, 3, 7);
    Save("B", "", "", 6, 2);
    const std::vector<uint8_t> c = Save("C", "", "", 7, 3);
    SearchAll();  // slots 0 A, 1 B, 2 C
    // The other program removes A (its day file packed empty): B and C move up one record.
    std::vector<uint8_t> ix = Bytes(Home + "BILER.INX");
    WriteBytes(Home + "BILER.INX", std::vector<uint8_t>(ix.begin() + kIndexRecordSize, ix.end()));
    std::filesystem::remove(Day("2013/0308"));
    Arc.ListPos = 1;
    ASSERT_TRUE(DeleteSelected());
    ASSERT_EQ(Index().size(), 1u);
    EXPECT_EQ(EntryMake(Index()[0]), "C") << "the wrong measurement was deleted";
    SearchAll();
    ASSERT_TRUE(LoadSlot(0));
    EXPECT_EQ(RunBytes(), c);
    // An entry that is gone altogether (packed away elsewhere) is not replaced by another.
    SearchAll();
    WriteBytes(Home + "BILER.INX", {});
    Arc.ListPos = 0;
    ClearMessages();
    EXPECT_FALSE(DeleteSelected());
    EXPECT_TRUE(Said("Målingen er flyttet af et andet program - søg igen "_w));
}

// The archive's temporary files are written only under the lock: a start removes those a killed
// program left, and none while another program holds the archive.
TEST_F(Share, TheStartRemovesLeftoversOnlyWhenTheArchiveIsItsToTake) {
    Save("A", "", "", 5, 1);
    const std::string left[] = {Home + "BILER.JTM", Home + "BILER.TMP", Home + "2013/PACKFIL.TMP",
                                Home + "2013/0307-101010.CSV.tmp"};
    for (const std::string& p : left) WriteBytes(p, {1, 2, 3});
    {
        OtherProgram other;
        ASSERT_GE(other.h, 0);
        ArchiveStart();
        for (const std::string& p : left) EXPECT_TRUE(std::filesystem::exists(p)) << p << " of a live program removed";
    }
    ArchiveStart();
    for (const std::string& p : left) EXPECT_FALSE(std::filesystem::exists(p)) << p;
    EXPECT_TRUE(std::filesystem::exists(Day()));
    EXPECT_EQ(Index().size(), 1u);
}

// Real processes, as programs on several PCs would be: every save reported loads its own run.
TEST_F(Share, ThreeProgramsSavingAtOnceLoseNothing) {
    constexpr int kPrograms = 3, kSaves = 15;
    std::vector<pid_t> kids;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::ofstream ok(Home + "ok." + std::to_string(p));
            for (int k = 0; k < kSaves; ++k) {
                CurrentRunInfo.Make = "P" + std::to_string(p) + "-" + std::to_string(k);
                MakeRun(20 + k, 100 * p + k);
                if (SaveMeasurement()) ok << CurrentRunInfo.Make << std::endl;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            _exit(Said("Disk Full") ? 3 : 0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a program said \"Disk Full\"";
    }
    SearchAll();
    int reported = 0;
    for (int p = 0; p < kPrograms; ++p) {
        std::ifstream ok(Home + "ok." + std::to_string(p));
        for (std::string make; std::getline(ok, make);) {
            ++reported;
            const int k = std::stoi(make.substr(make.find('-') + 1));
            int slot = -1;
            for (int s = 0; s <= Arc.ListLast; ++s)
                if (ReadListEntry(s, true) && EntryMake(Arc.IndexEntry) == make) slot = s;
            ASSERT_GE(slot, 0) << make << " was reported saved and has no entry";
            ASSERT_TRUE(LoadSlot(slot)) << make;
            const std::vector<uint8_t> got = RunBytes();
            MakeRun(20 + k, 100 * p + k);
            EXPECT_EQ(got, RunBytes()) << make;
        }
    }
    EXPECT_EQ(reported, kPrograms * kSaves);
    EXPECT_EQ(Arc.ListLast + 1, kPrograms * kSaves);
}

}  // namespace
