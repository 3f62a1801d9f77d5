// The measurement archive on the real disk (a folder under /var/tmp):
//   BM_Save30000          SaveMeasurement of a full run buffer (30000 samples, 4.8 MB) to a
//                         fresh day file, with the post-save index scan and search; fsync included.
//   BM_Save30000NoFlush   the same with the file layer's sync left out: the difference is the
//                         flush to the disk.
//   BM_Load30000          LoadMeasurement of that measurement (file in the page cache).
//   BM_Search65534        BuildResultList over an index of 65534 entries (9.7 MB), make search.
//   BM_Scan100MB          IndexDayFile of the 100 MB day file below (read and walk, no change).
//   BM_Pack100MB          RemoveMarkedInFile on a 100 MB day file (21 full measurements, one of
//                         them marked): read index, pack, fsync, rename, rewrite index.
//   BM_Pack100MBNoFlush   the same without the syncs.
//   BM_Copy100MB          `cp` of the same 100 MB file, the reference; BM_Copy100MBSync adds
//                         `sync FILE`, as the pack makes its copy durable, and
//                         BM_Copy100MBSyncReplace a `mv` of the copy over the day file, which is
//                         what the pack does in the end (ext4 frees the old file's blocks then).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "archive/archive.h"
#include "archive/dayfile.h"
#include "archive/fileio.h"
#include "archive/index.h"
#include "archive/pack.h"
#include "core/catalogue.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;

std::string Root;

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    char tmpl[] = "/var/tmp/txbench-XXXXXX";
    Root = mkdtemp(tmpl);
    Root += "/";
    gfx::InitFramebuffer(1024, 768);
    OpenScreen();
    ResetViewState();
    View.HomeDir = Root;
    InitCatalogue();
    LoadWorkingScales();
    ResetRunInfo();
    ResetMeasureState();
    ResetArchive();
    clk::SetManual(1362664800000);  // 7 March 2013
}

void FillRun(int n) {
    ResetRunBuffer();
    for (int i = 0; i < n; ++i) {
        SampleRecord s;
        s.Speed = static_cast<int16_t>(i % 15000);
        s.Force = static_cast<int16_t>(i % 3000);
        s.Interval = 100000;
        s.Distance = i;
        StoreSample(s);
    }
}

void NoSync() {
    afile::UseSystemFiles();
    afile::Ops.Sync = [](int) { return true; };
    afile::Ops.SyncDir = [](const std::string&) { return true; };
}

void Fresh() {
    fs::remove_all(Root + "2013");
    fs::remove(Root + "BILER.INX");
}

void Save(benchmark::State& state, bool flush) {
    Setup();
    FillRun(30000);
    if (!flush) NoSync();
    for (auto _ : state) {
        state.PauseTiming();
        Fresh();
        state.ResumeTiming();
        benchmark::DoNotOptimize(SaveMeasurement());
    }
    afile::UseSystemFiles();
    state.SetBytesProcessed(state.iterations() * (1743 * 20 + 30000 * 160));
}

void BM_Save30000(benchmark::State& state) { Save(state, true); }
void BM_Save30000NoFlush(benchmark::State& state) { Save(state, false); }

void BM_Load30000(benchmark::State& state) {
    Setup();
    Fresh();
    FillRun(30000);
    SaveMeasurement();
    Arc.SearchMode = kSearchAll;
    BuildResultList();
    Arc.ListPos = 0;
    for (auto _ : state) benchmark::DoNotOptimize(LoadMeasurement(false));
    if (RunBuf.RunCount != 30000) state.SkipWithError("the load did not bring 30000 samples");
}

void BM_Search65534(benchmark::State& state) {
    Setup();
    std::vector<uint8_t> bytes(65534u * kIndexRecordSize);
    for (int i = 0; i < 65534; ++i) {
        IdHeader h;
        h.Make = (i % 10 == 0) ? "VW Golf" : "Opel";
        h.Model = "Astra";
        h.RegNo = "AB" + std::to_string(i % 100000);
        h.Id2 = 0xDB;
        IndexRecord r;
        EncodeHeader(h, r.b);
        SetEntryFileName(r, Root + "2013/0307.DAT");
        std::memcpy(&bytes[static_cast<size_t>(i) * kIndexRecordSize], r.b, kIndexRecordSize);
    }
    {
        afile::Handle f(afile::Ops.Open(IndexFileName(), afile::Mode::Replace));
        afile::WriteAll(f.h, 0, bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    Arc.SearchMode = kSearchMake;
    Arc.SearchMake = "golf";
    for (auto _ : state) BuildResultList();
    if (Arc.ListLast != 6553) state.SkipWithError("wrong hit count");
    fs::remove(IndexFileName());
}

// A 100 MB day file and its index, kept as a master copy for every iteration.
std::string Master() {
    static std::string master;
    if (!master.empty()) return master;
    Setup();
    Fresh();
    FillRun(30000);
    SaveMeasurement();
    {   // 21 copies of the measurement, indexed once
        std::vector<uint8_t> one(fs::file_size(Root + "2013/0307.DAT"));
        afile::Handle f(afile::Ops.Open(Root + "2013/0307.DAT", afile::Mode::ReadWrite));
        afile::ReadFull(f.h, 0, one.data(), static_cast<int64_t>(one.size()));
        for (int i = 1; i < 21; ++i)
            afile::WriteAll(f.h, static_cast<int64_t>(i * one.size()), one.data(), static_cast<int64_t>(one.size()));
    }
    fs::remove(Root + "BILER.INX");
    ReleaseIndexCopy();
    ScanDayFile(Root + "2013/0307.DAT", false);
    MarkListEntryDeleted(10);
    master = Root + "master/";
    fs::create_directories(master);
    fs::copy_file(Root + "2013/0307.DAT", master + "0307.DAT", fs::copy_options::overwrite_existing);
    fs::copy_file(Root + "BILER.INX", master + "BILER.INX", fs::copy_options::overwrite_existing);
    return master;
}

void Pack(benchmark::State& state, bool flush) {
    const std::string master = Master();
    if (!flush) NoSync();
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(master + "0307.DAT", Root + "2013/0307.DAT", fs::copy_options::overwrite_existing);
        fs::copy_file(master + "BILER.INX", Root + "BILER.INX", fs::copy_options::overwrite_existing);
        ::sync();  // every run starts with nothing left to write back
        state.ResumeTiming();
        RemoveMarkedInFile(10);
    }
    afile::UseSystemFiles();
    state.counters["MB"] = static_cast<double>(fs::file_size(master + "0307.DAT")) / 1e6;
}

void BM_Scan100MB(benchmark::State& state) {
    const std::string master = Master();
    fs::copy_file(master + "0307.DAT", Root + "2013/0307.DAT", fs::copy_options::overwrite_existing);
    fs::copy_file(master + "BILER.INX", Root + "BILER.INX", fs::copy_options::overwrite_existing);
    for (auto _ : state) IndexDayFile(Root + "2013/0307.DAT");
}

void BM_Pack100MB(benchmark::State& state) { Pack(state, true); }
void BM_Pack100MBNoFlush(benchmark::State& state) { Pack(state, false); }

void Copy(benchmark::State& state, bool sync, bool replace) {
    const std::string master = Master();
    const std::string copy = Root + "copy.DAT", day = Root + "2013/0307.DAT";
    const std::string cmd = "cp " + master + "0307.DAT " + copy + (sync ? " && sync " + copy : "") +
                            (replace ? " && mv " + copy + " " + day : "");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(copy);
        fs::copy_file(master + "0307.DAT", day, fs::copy_options::overwrite_existing);
        ::sync();
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    }
    fs::remove(Root + "copy.DAT");
}

void BM_Copy100MB(benchmark::State& state) { Copy(state, false, false); }
void BM_Copy100MBSync(benchmark::State& state) { Copy(state, true, false); }
void BM_Copy100MBSyncReplace(benchmark::State& state) { Copy(state, true, true); }

}  // namespace

BENCHMARK(BM_Save30000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save30000NoFlush)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load30000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search65534)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scan100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Pack100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Pack100MBNoFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Copy100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Copy100MBSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Copy100MBSyncReplace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!Root.empty()) fs::remove_all(Root);
    return 0;
}
