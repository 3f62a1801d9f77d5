// The configuration file reader. The input is written as a configuration file in the scratch
// folder and read as the program reads the file named on its command line; an INCL line may name
// a file of the scratch folder (the input itself among them). What the reader writes and its
// waits for a key go nowhere.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/message.h"
#include "config/reader.h"
#include "core/settings.h"
#include "core/catalogue.h"
#include "core/state.h"
#include "fuzz/fuzz_support.h"

namespace {

void Silent(std::string_view) {}
void NoKey() {}
void NoPause(int) {}
bool NoBrowse(const std::string&, int, int, std::string&, std::string&) { return false; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::EnterScratch();
    ResetSettings();
    ResetViewState();
    Cat = Catalogue{};
    ResetConfigReader();
    CfgIo = ConfigIo{.Text = Silent, .WaitKey = NoKey, .ClearText = [] {}, .Pause = NoPause, .Browse = NoBrowse};
    msg::SetSink(Silent);
    fuzzsupport::WriteFile("fuzz.cfg", data, size);
    ReadConfiguration("fuzz");  // the reader adds ".CFG" and finds the file whatever its case
    // The per-line entry on the whole input as one line, as a caller with its own lines has it.
    ParseConfigLine(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
