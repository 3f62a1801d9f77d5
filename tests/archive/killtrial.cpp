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
// DIR must end in "/" and hold at most 30 characters (it is the main folder, HOVEDDIR).
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "archive/archive.h"
#include "archive/dayfile.h"
#include "archive/fileio.h"
#include "archive/index.h"
#include "archive/pack.h"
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

void Save(const std::string& dir, const std::string& make, int n, int seed) {
    CurrentRunInfo.Make = make;
    CurrentRunInfo.Model = "M" + make;
    CurrentRunInfo.RegNo = "R" + make;
    WriteAll(dir + "expect/" + make, MakeRun(n, seed));
    SaveMeasurement();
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
    return 2;
}
