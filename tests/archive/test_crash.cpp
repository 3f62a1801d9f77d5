// Nothing lost: every change that saving, deleting, marking and packing make to the disk is
// failed in turn (once, as a full disk, or as a crash after which nothing more is written), and
// each time every measurement saved before must still be there and load byte for byte, the day
// files and the index must be in a state the operation passes through, and after a rescan the
// index must agree with the day files.
#include <functional>
#include <map>
#include <set>

#include "archive/fixture.h"
#include "archive/journal.h"
#include "archive/pack.h"
#include "archive/powercut.h"

namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;  // path below Home -> bytes

Files Snapshot(const std::string& home) {
    Files out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home))
        if (e.is_regular_file()) out[e.path().string().substr(home.size())] = ArchiveTest::Bytes(e.path().string());
    return out;
}

void Restore(const std::string& home, const Files& files) {
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    for (const auto& [rel, bytes] : files) {
        std::filesystem::create_directories(std::filesystem::path(home + rel).parent_path());
        ArchiveTest::WriteBytes(home + rel, bytes);
    }
}

std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

bool Kept(const std::string& rel) { return rel.ends_with(".DAT") || rel == "BILER.INX"; }

// The measurements of a day file found without the code under test: a first header is a unit
// with a tag and block code 1, and a measurement runs to the next one or the file's end.
struct Found {
    std::string file;
    int32_t pos, end;
    std::vector<uint8_t> bytes;  // from the header's make on (the tag left out)
};
std::vector<Found> Split(const std::string& home, const Files& files) {
    std::vector<Found> out;
    for (const auto& [rel, b] : files) {
        if (!rel.ends_with(".DAT")) continue;
        const int32_t units = static_cast<int32_t>(b.size() / 20);
        std::vector<int32_t> starts;
        for (int32_t u = 0; u + 1 < units; ++u)
            if (IsHeaderTag(&b[static_cast<size_t>(u) * 20]) && b[static_cast<size_t>(u) * 20 + 39] == 1) starts.push_back(u);
        for (size_t i = 0; i < starts.size(); ++i) {
            const int32_t end = i + 1 < starts.size() ? starts[i + 1] : units;
            out.push_back({home + rel, starts[i], end,
                           std::vector<uint8_t>(b.begin() + starts[i] * 20 + 5, b.begin() + end * 20)});
        }
    }
    return out;
}

struct Measurement {
    std::string make;
    std::vector<uint8_t> bytes, samples;  // the file bytes (without the tag) and the run
};

class Crash : public ArchiveTest {
protected:
    Files Initial;
    std::map<std::string, Measurement> Saved;  // by make

    void SetUp() override {
        ArchiveTest::SetUp();
        Keep("A", 5, 1);
        Keep("B", 6, 2);
        Keep("C", 4, 3);
        SetDate(2013, 3, 8);
        Keep("D", 3, 4);
        Keep("E", 7, 5);
        MarkListEntryDeleted(1);  // B
        MarkListEntryDeleted(4);  // E
        SetDate(2013, 3, 7);
        Initial = Snapshot(Home);
    }
    void Keep(const std::string& make, int n, int seed) {
        Measurement m;
        m.make = make;
        m.samples = Save(make, "", "", n, seed);
        Saved[make] = m;
        for (const Found& f : Split(Home, Snapshot(Home)))
            if (f.bytes.size() >= 7 && std::string(f.bytes.begin() + 1, f.bytes.begin() + 1 + f.bytes[0]) == make)
                Saved[make].bytes = f.bytes;
    }

    static void FreshState() {
        ResetArchive();
        ResetRunBuffer();
        SearchAll();
    }
    static int SlotOf(const std::string& make) {
        for (int s = 0; s <= Arc.ListLast; ++s)
            if (ReadListEntry(s, true) && EntryMake(Arc.IndexEntry) == make) return s;
        return -1;
    }

    // Runs an operation with every one of its changes failed in turn and checks the disk after.
    // `survivors` must still be there; `appendingSave` selects the rule for a save.
    void Exercise(const char* what, const std::function<void()>& op, const std::set<std::string>& survivors,
                  bool appendingSave) {
        // The states the files pass through when nothing fails.
        static std::map<std::string, std::set<std::string>>* states;
        std::map<std::string, std::set<std::string>> seen;
        states = &seen;
        static std::string home;
        home = Home;
        for (const auto& [rel, b] : Initial) seen[rel].insert(Text(b));
        Restore(Home, Initial);
        FreshState();
        faultfs::Install(faultfs::Kind::None, 0);
        faultfs::OnChange([] {
            for (const auto& [rel, b] : Snapshot(home))
                if (Kept(rel)) (*states)[rel].insert(Text(b));
        });
        op();
        faultfs::Uninstall();
        const Files final = Snapshot(Home);
        const int changes = faultfs::Get().changes;
        ASSERT_GT(changes, 0) << what;

        for (faultfs::Kind kind : {faultfs::Kind::FailOne, faultfs::Kind::DiskFull, faultfs::Kind::Crash}) {
            for (int n = 1;; ++n) {
                Restore(Home, Initial);
                FreshState();
                faultfs::Install(kind, n);
                op();
                const bool tripped = faultfs::Get().tripped;
                faultfs::Uninstall();
                if (!tripped) break;
                SCOPED_TRACE(std::string(what) + " kind " + std::to_string(int(kind)) + " n " + std::to_string(n));
                const Files after = Snapshot(Home);
                CheckStates(after, seen, final, appendingSave, kind == faultfs::Kind::Crash);
                CheckSurvivors(after, survivors);
                CheckAfterRestart();
                CheckRescan();
                if (HasFatalFailure() || testing::Test::HasFailure()) return;
            }
        }
    }

    void CheckStates(const Files& after, std::map<std::string, std::set<std::string>>& seen,
                     const Files& final, bool appendingSave, bool crashed) {
        for (const auto& [rel, b] : after) {
            if (!Kept(rel)) continue;
            if (appendingSave) {
                const std::vector<uint8_t> empty;
                const auto i = Initial.find(rel);
                const auto f = final.find(rel);
                const std::vector<uint8_t>& from = i == Initial.end() ? empty : i->second;
                const std::vector<uint8_t>& to = f == final.end() ? empty : f->second;
                if (crashed) {
                    // Killed while appending: what was there is untouched, the rest is on its way.
                    EXPECT_TRUE(b.size() >= from.size() && std::equal(from.begin(), from.end(), b.begin())) << rel;
                    EXPECT_TRUE(b.size() <= to.size() && std::equal(b.begin(), b.end(), to.begin())) << rel;
                } else {
                    EXPECT_TRUE(b == from || b == to) << rel << ": a failed save must cut the file back";
                }
            } else if (crashed) {
                // An operation that goes on after a failure may decide otherwise (a mark that did
                // not reach the day file leaves its measurement to the pack); a killed one cannot.
                EXPECT_TRUE(seen[rel].count(Text(b))) << rel << " is in a state the operation never passes through";
            }
        }
    }

    void CheckSurvivors(const Files& after, const std::set<std::string>& survivors) {
        const std::vector<Found> found = Split(Home, after);
        for (const std::string& make : survivors) {
            int copies = 0;
            for (const Found& f : found) copies += f.bytes == Saved[make].bytes;
            EXPECT_EQ(copies, 1) << make << " lost or doubled";
        }
    }

    // One start of the program after the fault, and nothing else: every live measurement loads
    // byte for byte through its own entry, and no entry loads another measurement's samples.
    void CheckAfterRestart() {
        FreshState();
        ClearMessages();
        RecoverArchive();
        SearchAll();
        const Files now = Snapshot(Home);
        std::map<std::pair<std::string, int32_t>, int> entries;
        for (int s = 0; Arc.HaveList && s <= Arc.ListLast; ++s) {  // no index, no list
            ASSERT_TRUE(ReadListEntry(s, true));
            const std::string make = EntryMake(Arc.IndexEntry);
            ++entries[{EntryFileName(Arc.IndexEntry), EntryPosition(Arc.IndexEntry)}];
            if (!LoadSlot(s)) continue;
            ASSERT_TRUE(Saved.count(make)) << "an entry of no saved measurement: " << make;
            EXPECT_EQ(RunBytes(), Saved[make].samples) << "the entry of " << make << " loads other samples";
        }
        for (const Found& f : Split(Home, now)) {
            const auto& b = now.at(f.file.substr(Home.size()));
            if (!HasTag(&b[static_cast<size_t>(f.pos) * 20], "Next")) continue;
            EXPECT_EQ((entries[{f.file, f.pos}]), 1) << "live measurement at " << f.pos << " of " << f.file;
        }
        EXPECT_FALSE(Said("Indekset passer ikke")) << "an entry points at another measurement's header";
        for (const IndexRecord& r : Index())
            EXPECT_FALSE(std::all_of(r.b, r.b + kIndexRecordSize, [](uint8_t c) { return c == 0; })) << "a record of zeros";
    }

    void CheckRescan() {
        FreshState();
        for (const auto& [rel, b] : Snapshot(Home))
            if (rel.ends_with(".DAT")) IndexDayFile(Home + rel);
        const Files now = Snapshot(Home);
        std::multiset<std::tuple<std::string, int32_t, int32_t>> inDays, inIndex;
        for (const Found& f : Split(Home, now)) inDays.insert({f.file, f.pos, f.end});
        for (const IndexRecord& r : Index()) inIndex.insert({EntryFileName(r), EntryPosition(r), EntryEnd(r)});
        EXPECT_EQ(inIndex, inDays) << "the index disagrees with the day files after a rescan";
        // Every measurement saved before loads byte for byte through the index.
        SearchAll();
        for (const auto& [make, m] : Saved) {
            const int slot = SlotOf(make);
            bool there = false;
            for (const Found& f : Split(Home, now)) there |= f.bytes == m.bytes;
            if (!there) continue;  // removed on purpose
            ASSERT_GE(slot, 0) << make << " has no index entry";
            Arc.ListPos = slot;
            ASSERT_TRUE(LoadMeasurement(false)) << make;
            EXPECT_EQ(RunBytes(), m.samples) << make;
        }
    }
};

// A power cut at every boundary of an operation: each state the disk may be left in (unsynced
// bytes and name changes lost, unsynced new pages zeroed), one start, and then every measurement
// loads its own samples through its own entry, none saved before is lost, and a save that was
// reported (the last boundary) is there.
class PowerCut : public Crash {
protected:
    void Cut(const std::string& what, const std::function<void()>& op, const std::set<std::string>& survivors,
             const std::string& reported = "") {
        Restore(Home, Initial);
        FreshState();
        powercut::Install(Home);
        op();
        powercut::Uninstall();
        const int boundaries = powercut::Boundaries();
        ASSERT_GT(boundaries, 1) << what;
        int states = 0;
        for (int b = 0; b < boundaries; ++b) {
            const std::vector<powercut::Files> all = powercut::StatesAt(b);
            for (size_t k = 0; k < all.size(); ++k, ++states) {
                SCOPED_TRACE(what + ": boundary " + std::to_string(b) + " of " + std::to_string(boundaries) + ", state " +
                             std::to_string(k));
                Restore(Home, all[k]);
                CheckAfterRestart();
                CheckSurvivors(Snapshot(Home), survivors);
                if (!reported.empty() && b == boundaries - 1) {
                    SearchAll();
                    const int slot = SlotOf(reported);
                    ASSERT_GE(slot, 0) << "the save reported is lost";
                    ASSERT_TRUE(LoadSlot(slot));
                    EXPECT_EQ(RunBytes(), Saved[reported].samples);
                }
                if (testing::Test::HasFailure()) return;
            }
        }
        RecordProperty("states", states);
        std::printf("%s: %d boundaries, %d states\n", what.c_str(), boundaries, states);
    }
};

TEST_F(PowerCut, SaveToTheDayFileAndToANewYearsFirstDay) {
    MakeRun(1500, 9);
    Saved["F"] = {"F", {}, RunBytes()};
    auto save = [] {
        MakeRun(1500, 9);
        CurrentRunInfo.Make = "F";
        SaveMeasurement();
    };
    Cut("save", save, {"A", "C", "D"}, "F");
    // The first save of a year: the year folder, the day file and their names are new.
    SetDate(2014, 1, 1);
    Cut("first save of 2014", save, {"A", "C", "D"}, "F");
    SetDate(2013, 3, 7);
}

TEST_F(PowerCut, TheFirstSaveInAnEmptyMainFolder) {
    std::filesystem::remove_all(Home);
    std::filesystem::create_directories(Home);
    Initial = Snapshot(Home);
    MakeRun(20, 9);
    Saved["F"] = {"F", {}, RunBytes()};
    Cut("first save", [] {
        MakeRun(20, 9);
        CurrentRunInfo.Make = "F";
        SaveMeasurement();
    }, {}, "F");
}

TEST_F(PowerCut, DeleteAndRemoveAllMarked) {
    Cut("delete", [] {
        Arc.ListPos = SlotOf("C");
        DeleteSelected();
    }, {"A", "D"});
    Cut("remove all", [] { RemoveAllMarked(); }, {"A", "C", "D"});
}

TEST_F(PowerCut, IndexRebuild) {
    Cut("rebuild", [] { RebuildYearIndex(); }, {"A", "C", "D"});
}

TEST_F(Crash, SaveNeverTearsTheDayFileOrTheIndex) {
    MakeRun(1500, 9);
    Saved["F"] = {"F", {}, RunBytes()};
    Exercise(
        "save",
        [this] {
            MakeRun(1500, 9);  // two chunks of samples
            CurrentRunInfo.Make = "F";
            SaveMeasurement();
        },
        {"A", "C", "D"}, true);
}

TEST_F(Crash, DeletingOneMeasurementLosesNoOther) {
    Exercise(
        "delete",
        [] {
            Arc.ListPos = SlotOf("C");
            DeleteSelected();
        },
        {"A", "D"}, false);
}

TEST_F(Crash, MarkingRewritesTheIndexInOneStep) {
    Exercise("mark", [] { MarkListEntryDeleted(0); }, {"A", "C", "D"}, false);
}

TEST_F(Crash, RemovingAllMarkedPacksBothDayFilesSafely) {
    Exercise("remove all", [] { RemoveAllMarked(); }, {"A", "C", "D"}, false);
}

}  // namespace
