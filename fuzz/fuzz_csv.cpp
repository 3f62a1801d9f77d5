// The drive-cycle import: the input is the log file, imported into an empty run buffer and shown
// as the program shows an imported cycle (its speed over time in one plot).
#include <cstddef>
#include <cstdint>

#include "archive/csv.h"
#include "fuzz/archive_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzzarchive;
    Open();
    ResetState();
    PutFile("cycle.csv", data, size);
    ImportCycleFile("cycle.csv");
    SetCycleView();
    ShowGraphs();
    Release();
    return 0;
}
