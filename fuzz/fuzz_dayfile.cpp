// A day file of the measurement archive. The input is the whole day file; the index has one
// entry pointing at its start (its ID header copied from the input's first 40 bytes, as the
// program indexes a header). The entry is loaded and its graphs drawn, then loaded again,
// previewed and loaded for comparison; then the file is indexed by the scan, every measurement
// the scan found is loaded, and the file is packed and indexed again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/archive_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzzarchive;
    Open();
    ResetState();
    PutFile(kDay, data, size);
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, data, std::min<size_t>(size, kHeaderSize));
    WriteIndex({Record(header, kDay, 0, static_cast<int32_t>(size / kUnit))});

    Arc.SearchMode = kSearchAll;
    BuildResultList();
    Arc.ListPos = 0;
    if (LoadMeasurement(false)) ShowGraphs();
    LoadListed(1);
    IndexDayFile(kDay);
    LoadListed(8);
    ReadIndexCopy();
    ScanDayFile(kDay, true);
    IndexDayFile(kDay);
    LoadListed(8);
    Release();
    return 0;
}
