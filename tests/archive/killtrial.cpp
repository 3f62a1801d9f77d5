// killtrial: one side of the kill -9 trials of scripts/killtrials.sh. It builds an archive,
// runs one archive operation (to be killed at a random moment by the script), and checks an
// archive after the program has been started once on it.
//
//   killtrial setup DIR          an archive of five measurements in two day files, two of them
//                                marked; the expected samples of each make in DIR/expect/
//   killtrial op KIND DIR        KIND: save (a sixth measurement), pack (every marked one
//                                removed), delete (one more marked and removed), index (the
//                                index rebuilt from the year folder)
//   killtrial check DIR          exit 0 when every live measurement loads byte for byte from its
//                                own entry and no entry loads other samples; else the faults
//
// and of the trials of several programs on one main folder (scripts/sharetrials.sh):
//   killtrial share ID N GAP DIR saves N measurements GAP ms apart; each one reported saved is
//                                listed in DIR/reported.ID; prints the "Disk Full" count
//   killtrial churn ID N GAP DIR the same, and every second one is deleted again at once (mark
//                                and pack, Del), every fourth time all marked ones removed
//   killtrial sharecheck DIR     check, and every reported save has its entry, every day file
//                                reads whole from its first unit to its last
//
// DIR must end in "/" and hold at most 30 characters (it is the main folder, HOVEDDIR).
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "archive/archive.h"
#include "archive/dayfile.h"
#include "archive/fileio.h"
#include "archive/index.h"
#include "archive/pack.h"
#include "base/message.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "measure/runbuffer.h"
#include "measure/sample.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void SetDay(int d) {
    std::tm t{};
    t.tm_year = 2013 - 1900;
    t.tm_mon = 2;
    t.tm_mday = d;
    t.tm_hour = 12;
    clk::SetManual(static_cast<int64_t>(timegm(&t)) * 1000);
}

// A run whose every sample differs from those of any other seed.
std::vector<uint8_t> MakeRun(int n, int seed) {
    ResetRunBuffer();
    SectionHeader h;
    h.Rpm100 = 3000;
    h.Date = PackDate(2013, 3, 7);
    StoreSample(MakeMarker(h));
    for (int i = 1; i < n; ++i) {
        SampleRecord s;
        s.Speed = static_cast<int16_t>((seed * 131 + i * 17) % 15000);
        s.Force = static_cast<int16_t>(seed * 7 - i);
        s.Distance = seed * 100000 + i;
        for (int k = 0; k < 72; ++k) s.Spare[k] = static_cast<uint8_t>(seed + i + k);
        StoreSample(s);
    }
    std::vector<uint8_t> b(static_cast<size_t>(RunBuf.RunCount) * kSampleRecordSize);
    for (int i = 0; i < RunBuf.RunCount; ++i) EncodeSample(RunBuf.RunSamples[i], &b[static_cast<size_t>(i) * kSampleRecordSize]);
    return b;
}

bool Save(const std::string& dir, const std::string& make, int n, int seed) {
    CurrentRunInfo.Make = make;
    CurrentRunInfo.Model = "M" + make;
    CurrentRunInfo.RegNo = "R" + make;
    WriteAll(dir + "expect/" + make, MakeRun(n, seed));
    return SaveMeasurement();  // what the key G shows as "Måling er Gemt"
}

int SlotOf(const std::string& make) {
    for (int s = 0; s <= Arc.ListLast; ++s)
        if (ReadListEntry(s, true) && EntryMake(Arc.IndexEntry) == make) return s;
    return -1;
}

int Check(const std::string& dir) {
    int faults = 0;
    auto fault = [&](const std::string& what) {
        std::printf("FAULT %s\n", what.c_str());
        ++faults;
    };
    if (fs::exists(dir + "BILER.JNL")) fault("the start left the journal");
    for (const char* left : {"BILER.JTM", "BILER.TMP", "2013/PACKFIL.TMP", "DirarEze.tmp"})
        if (fs::exists(dir + left)) fault(std::string("the start left ") + left);
    Arc.SearchMode = kSearchAll;
    BuildResultList();
    std::map<std::pair<std::string, int32_t>, int> entries;
    for (int s = 0; s <= Arc.ListLast; ++s) {
        if (!ReadListEntry(s, true)) continue;
        const IndexRecord e = Arc.IndexEntry;
        const std::string make = EntryMake(e);
        ++entries[{EntryFileName(e), EntryPosition(e)}];
        Arc.ListPos = s;
        if (!LoadMeasurement(false)) {
            if (!EntryDeleted(e)) fault("entry of " + make + " does not load");
            continue;
        }
        const std::vector<uint8_t> want = ReadAll(dir + "expect/" + make);
        std::vector<uint8_t> got(static_cast<size_t>(RunBuf.RunCount) * kSampleRecordSize);
        for (int i = 0; i < RunBuf.RunCount; ++i) EncodeSample(RunBuf.RunSamples[i], &got[static_cast<size_t>(i) * kSampleRecordSize]);
        if (want.empty() || got != want) fault("entry of " + make + " loads other samples");
        if (CurrentRunInfo.Model != "M" + make || CurrentRunInfo.RegNo != "R" + make) fault("entry of " + make + " names another vehicle");
    }
    // Every live measurement of the day files, found by its first header alone.
    for (const auto& d : fs::recursive_directory_iterator(dir)) {
        const std::string p = d.path().string();
        if (!p.ends_with(".DAT")) continue;
        const std::vector<uint8_t> b = ReadAll(p);
        for (size_t u = 0; u + 40 <= b.size(); u += 20) {
            if (!HasTag(&b[u], "Next") || b[u + 39] != 1) continue;
            const int n = entries[{p, static_cast<int32_t>(u / 20)}];
            if (n != 1) fault("live measurement at unit " + std::to_string(u / 20) + " of " + p + " has " + std::to_string(n) + " entries");
        }
    }
    if (faults == 0) std::printf("OK %d entries\n", Arc.ListLast + 1);
    return faults == 0 ? 0 : 1;
}

std::vector<std::string> Lines(const std::string& p) {
    std::vector<std::string> out;
    std::ifstream f(p);
    for (std::string l; std::getline(f, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

int DiskFull = 0;

// One program saving (and, churning, deleting) on a folder others use at the same moment.
int Share(const std::string& dir, const std::string& id, int n, int gapMs, bool churn) {
    fs::create_directories(dir + "expect");
    msg::SetSink([](std::string_view t) {
        if (t.find("Disk Full") != std::string_view::npos) ++DiskFull;
    });
    int reported = 0;
    for (int k = 0; k < n; ++k) {
        const std::string make = (churn ? "K" : "S") + id + "-" + std::to_string(k);
        const bool saved = Save(dir, make, 100 + (k * 37) % 400, std::stoi(id) * 1000 + k + 11);
        if (saved) ++reported;
        if (saved && churn && k % 2 == 1) {
            Arc.SearchMode = kSearchAll;
            BuildResultList();
            Arc.ListPos = SlotOf(make);
            if (Arc.ListPos >= 0) DeleteSelected();
            if (k % 4 == 3) RemoveAllMarked();
        } else if (saved) {
            std::ofstream(dir + "reported." + id, std::ios::app) << make << "\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    std::printf("%s %d saved %d disk-full\n", id.c_str(), reported, DiskFull);
    return 0;
}

// Read without the archive's code: measurement after measurement from the first unit on.
int WholeDayFiles(const std::string& dir) {
    int faults = 0;
    for (const auto& d : fs::recursive_directory_iterator(dir)) {
        const std::string p = d.path().string();
        if (!p.ends_with(".DAT")) continue;
        const std::vector<uint8_t> b = ReadAll(p);
        const size_t units = b.size() / 20;
        auto fault = [&](const std::string& what) {
            std::printf("FAULT %s: %s\n", p.c_str(), what.c_str());
            ++faults;
        };
        if (b.size() % 20) fault("not whole units");
        auto at = [&](size_t u) { return &b[u * 20]; };
        for (size_t u = 0; u < units;) {
            if (u + 1743 > units || !IsHeaderTag(at(u)) || at(u)[39] != 1) {
                fault("unit " + std::to_string(u) + " starts no measurement (ID2 " + std::to_string(u + 1 < units ? at(u)[39] : -1) + ")");
                break;
            }
            if (!IsHeaderTag(at(u + 1559)) || (at(u + 1559)[39] != 0xF3 && at(u + 1559)[39] != 0xDB) ||
                at(u + 1561)[0] != 0xB6 || at(u + 1561)[1] != 0x80) {
                fault("measurement at unit " + std::to_string(u) + " has torn blocks");
                break;
            }
            size_t v = u + 1743;
            while (v < units && !IsHeaderTag(at(v))) v += 8;
            if (v > units) fault("measurement at unit " + std::to_string(u) + " ends inside a sample");
            u = v;
        }
    }
    return faults;
}

int ShareCheck(const std::string& dir) {
    int faults = Check(dir) == 0 ? 0 : 1;
    Arc.SearchMode = kSearchAll;
    BuildResultList();
    int reported = 0;
    for (const auto& d : fs::directory_iterator(dir)) {
        if (!d.path().filename().string().starts_with("reported.")) continue;
        for (const std::string& make : Lines(d.path().string())) {
            ++reported;
            if (SlotOf(make) < 0) {
                std::printf("FAULT %s was reported saved and has no entry\n", make.c_str());
                ++faults;
            }
        }
    }
    faults += WholeDayFiles(dir);
    std::printf("%d reported saves checked\n", reported);
    return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string cmd = argv[1];
    std::string dir = argv[argc - 1];
    ResetAll();
    ResetArchive();
    gfx::InitFramebuffer(800, 600);
    OpenScreen();
    View.HomeDir = dir;
    SetDay(7);
    if (cmd == "setup") {
        fs::create_directories(dir + "expect");
        Save(dir, "A", 3000, 1);
        Save(dir, "B", 6000, 2);
        Save(dir, "C", 4000, 3);
        Save(dir, "D", 2000, 4);
        SetDay(8);
        Save(dir, "E", 5000, 5);
        Save(dir, "G", 3000, 6);
        Arc.SearchMode = kSearchAll;
        BuildResultList();
        MarkListEntryDeleted(SlotOf("B"));
        MarkListEntryDeleted(SlotOf("G"));
        WriteAll(dir + "expect/F", MakeRun(20000, 9));
        return 0;
    }
    if (cmd == "op" && argc == 4) {
        const std::string kind = argv[2];
        Arc.SearchMode = kSearchAll;
        BuildResultList();
        if (kind == "save") {
            CurrentRunInfo.Make = "F";
            CurrentRunInfo.Model = "MF";
            CurrentRunInfo.RegNo = "RF";
            MakeRun(20000, 9);
            SaveMeasurement();
        } else if (kind == "pack") {
            RemoveAllMarked();
        } else if (kind == "delete") {
            Arc.ListPos = SlotOf("C");
            DeleteSelected();
        } else if (kind == "index") {
            RebuildYearIndex();
        } else {
            return 2;
        }
        return 0;
    }
    if (cmd == "check") return Check(dir);
    if (cmd == "sharecheck") return ShareCheck(dir);
    if ((cmd == "share" || cmd == "churn") && argc == 6)
        return Share(dir, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), cmd == "churn");
    return 2;
}
