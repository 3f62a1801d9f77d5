// The measurement archive for the fuzz targets: the measurement folder "trivex/" of a file
// system in memory (relative, so that index records naming its day files are the same bytes in
// every run and can be kept as seeds), a fixed date (7 March 2013, day file trivex/2013/0307.DAT),
// the catalogue and working scales, and the run buffer, all back at their start values before
// every input.
#pragma once
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/dayfile.h"
#include "archive/fileio.h"
#include "archive/index.h"
#include "base/message.h"
#include "core/catalogue.h"
#include "core/runinfo.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/memfs.h"
#include "graph/curves.h"
#include "graph/plot.h"
#include "graph/readout.h"
#include "graph/redraw.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "measure/sample.h"
#include "platform/clock.h"

namespace fuzzarchive {

constexpr const char* kHome = "trivex/";
constexpr const char* kDay = "trivex/2013/0307.DAT";

inline int64_t FixedNowMs() {
    std::tm t{};
    t.tm_year = 2013 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 31;
    return static_cast<int64_t>(timegm(&t)) * 1000;
}

// A file of the input, where the archive finds it.
inline void PutFile(const std::string& path, const uint8_t* data, size_t size) { memfs::Put(path, data, size); }
inline std::vector<uint8_t> FileBytes(const std::string& path) { return memfs::Get(path); }

// Once per process: scratch folder, screen, catalogue.
inline void Open() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzzsupport::EnterScratch();
    fuzzsupport::OpenHeadlessScreen();
    InitCatalogue();
}

// The program state the targets touch, at its start values.
inline void ResetProgramState() {
    ResetViewState();
    View.HomeDir = kHome;
    LoadWorkingScales();
    ResetRunInfo();
    ResetMeasureState();
    ResetArchive();
    clk::SetManual(FixedNowMs());
    ResetPlots();
    ResetCurves();
    ResetReadout();
    InstallReadout();
}

// After every input: the files freed and the state put back as it was before the input, so that
// an input leaves no more memory allocated than it found. Otherwise libFuzzer suspects a leak
// after every input that left more allocated than the one before (a longer name in the scales,
// a run buffer with more records, more index entries), and runs it once more to check: a fifth
// of the inputs, and of the time, of the archive targets.
inline void Release() {
    memfs::Reset();
    ResetProgramState();
}

// Before every input.
inline void ResetState() {
    // The messages are drawn nowhere: drawing them was most of the time of an input.
    msg::SetSink([](std::string_view) {});
    ResetProgramState();
    // The archive's files in memory (memfs.h): the reading code cannot tell, and the disk's
    // system calls were most of the time of an input.
    memfs::Reset();
    memfs::MakeDir(kHome);
    memfs::MakeDir(std::string(kHome) + "2013");
}

inline IndexRecord Record(const uint8_t* header40, const std::string& file, int32_t position, int32_t end) {
    IndexRecord r;
    std::memcpy(r.b, header40, kHeaderSize);
    SetEntryFileName(r, file);
    SetEntryPositions(r, position, end);
    return r;
}

inline void WriteIndex(const std::vector<IndexRecord>& records) {
    std::vector<uint8_t> b(records.size() * kIndexRecordSize);
    for (size_t i = 0; i < records.size(); ++i) std::memcpy(&b[i * kIndexRecordSize], records[i].b, kIndexRecordSize);
    PutFile(IndexFileName(), b.data(), b.size());
}

// Saves a run of a marker and n - 1 samples for the vehicle as the program saves a measurement.
inline void SaveRun(const char* make, const char* model, const char* regNo, int n, int seed, bool text) {
    CurrentRunInfo.Make = make;
    CurrentRunInfo.Model = model;
    CurrentRunInfo.RegNo = regNo;
    CurrentRunInfo.Rpm100 = 3000;
    std::memset(VehicleText, 0, sizeof VehicleText);
    if (text) {
        const std::string_view t = "Kunde: Jensen  Km: 123456  Bem\xE6rkning: t\xE6ndingen justeret";
        std::memcpy(VehicleText, t.data(), t.size());
    }
    ResetRunBuffer();
    SectionHeader h;
    h.Rpm100 = 3000;
    h.Date = PackDate(2013, 3, 7);
    h.Time = PackTime(14, 5);
    StoreSample(MakeMarker(h));
    for (int i = 1; i < n; ++i) {
        SampleRecord s;
        s.Speed = static_cast<int16_t>(seed * 100 + i * 17);
        s.Force = static_cast<int16_t>(seed * 7 - i * 3);
        s.Interval = 50000 + i;
        StoreSample(s);
    }
    if (!SaveMeasurement()) {
        std::fprintf(stderr, "cannot save a measurement\n");
        abort();
    }
}

// Hands every byte a load leaves for the rest of the program (the vehicle text, the samples,
// the preview) to the system, so that a checker of uninitialised memory (valgrind, MSan) reports
// a byte that the load neither took from the file nor set itself. Under the address checker
// (the libFuzzer build) neither can run, and encoding every sample of every load was a tenth of
// an input's time: there it is left out.
inline void UseLoaded(const std::string& preview) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    (void)preview;
    return;
#endif
#endif
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    if (!sink) return;
    std::fwrite(VehicleText, 1, sizeof VehicleText, sink);
    std::fwrite(preview.data(), 1, preview.size(), sink);
    for (int i = 0; i < RunBuf.RunCount; ++i) {
        uint8_t b[kSampleRecordSize];
        EncodeSample(RunBuf.RunSamples[i], b);
        std::fwrite(b, 1, sizeof b, sink);
    }
    uint8_t atmos[kRunInfoAtmosSize];
    EncodeRunAtmosphere(ShownRunInfo, atmos);
    std::fwrite(atmos, 1, sizeof atmos, sink);
    std::fflush(sink);
}

// The graph screen of the run buffer, as the program shows it after a load or an import: the
// plots with the scales in use, every record drawn, the live marker and the maximum labels.
inline void ShowGraphs() {
    View.GraphMode = true;
    GraphRedrawPlots();
    for (int32_t last = -1; Curves.DrawIndex < RunBuf.RunCount && Curves.DrawIndex != last;) {
        last = Curves.DrawIndex;
        DrawPendingPoints();
    }
    DrawMarkers();
    View.GraphMode = false;
}

// Every listed measurement: loaded as the current one, its text preview, then loaded again for
// comparison. At most `limit` slots, so that one input stays quick.
inline void LoadListed(int limit) {
    Arc.SearchMode = kSearchAll;
    BuildResultList();
    for (int slot = 0; slot <= Arc.ListLast && slot < limit; ++slot) {
        Arc.ListPos = slot;
        LoadMeasurement(false);
        UseLoaded(EntryTextPreview(slot));
        Arc.ListPos = slot;
        LoadMeasurement(true);
        UseLoaded("");
    }
}

}  // namespace fuzzarchive
