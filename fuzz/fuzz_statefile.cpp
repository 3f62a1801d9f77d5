// The state file DirarEze.bin: the input is the file in the main folder, read as the start-up
// reads it; whatever it holds, the view must select quantities that exist and the atmosphere
// values that a run takes must be sound ones.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "base/message.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::EnterScratch();
    msg::SetSink([](std::string_view) {});
    ResetViewState();
    ResetRunInfo();
    View.HomeDir = "main/";
    std::error_code ec;
    std::filesystem::create_directories("main", ec);
    fuzzsupport::WriteFile("main/DirarEze.bin", data, size);
    LoadState();
    if (View.CurrentX < 1 || View.CurrentX > 7) abort();
    for (int i = 1; i <= 4; ++i)
        if (View.PlotSlot[i].Y > 62) abort();
    const double k = CurrentRunInfo.CorrectionFactor;
    if (!(k >= 0.5 && k <= 2) || !std::isfinite(CurrentRunInfo.AirPressure) || !std::isfinite(CurrentRunInfo.AirTemp) ||
        !std::isfinite(CurrentRunInfo.Humidity) || ShownRunInfo.CorrectionFactor != k)
        abort();
    SaveState();  // and written back whole
    if (std::filesystem::file_size("main/DirarEze.bin", ec) != 74) abort();
    return 0;
}
