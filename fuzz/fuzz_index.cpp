// BILER.INX. The input is the whole index; the measurement folder holds one day file with two
// measurements, written by the program itself at start (the index seeds point into it). The
// index is read, searched in every mode, each listed entry read, previewed and loaded; an entry
// is marked deleted, and the day file is indexed against it and packed, as the archive menus do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "fuzz/archive_support.h"

namespace {

std::vector<uint8_t> DayBytes;  // the day file as the program wrote it

void MakeDayFile() {
    fuzzarchive::ResetState();
    fuzzarchive::SaveRun("VW", "Golf", "PL12345", 4, 1, true);
    fuzzarchive::SaveRun("Opel", "Astra 2.0", "XY98765", 3, 2, false);
    DayBytes = fuzzarchive::FileBytes(fuzzarchive::kDay);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzzarchive;
    Open();
    if (DayBytes.empty()) MakeDayFile();
    ResetState();
    PutFile(kDay, DayBytes.data(), DayBytes.size());
    PutFile(IndexFileName(), data, size);

    ReadIndexCopy();
    (void)FindIndexEntry(kDay, 0);
    for (uint8_t mode : {kSearchRegNo, kSearchDate, kSearchMake, kSearchModel}) {
        Arc.SearchMode = mode;
        Arc.SearchDate = "0307";
        BuildResultList();
    }
    LoadListed(8);
    MarkListEntryDeleted(0);
    LoadListed(8);
    IndexDayFile(kDay);
    LoadListed(8);
    ReadIndexCopy();
    ScanDayFile(kDay, true);
    LoadListed(8);
    Release();
    return 0;
}
