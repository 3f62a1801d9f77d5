// DirarEze.bin: the operator's last view, 74 bytes in the main folder, little-endian.
//   0 int16 format mark 1 | 2 CurrentX | 3..6 Y of plot slots 1..4 | 7 graph screen up (1)
//   8..39  humidity, air pressure, air temperature, correction factor (run info 72..103)
//   40..73 run info 32..65: Rpm100, Make, Model, RegNo
// Example start: 01 00 02 03 00 00 00 01 ...
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/app.h"
#include "base/bytes.h"
#include "core/runinfo.h"
#include "core/state.h"

namespace {
constexpr int kStateSize = 74;
std::string StatePath() { return View.HomeDir + "DirarEze.bin"; }
}  // namespace

bool LoadState() {
    FILE* f = std::fopen(StatePath().c_str(), "rb");
    if (!f) return false;
    uint8_t b[kStateSize + 1];
    size_t n = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    if (n != kStateSize || le::GetI16(b) != 1) return false;
    // The file is our own; still, a damaged byte must not select a quantity that does not exist.
    if (b[2] >= 1 && b[2] <= 7) View.CurrentX = b[2];
    for (int i = 1; i <= 4; ++i)
        if (b[2 + i] <= 62) View.PlotSlot[i].Y = b[2 + i];
    DecodeRunAtmosphere(b + 8, CurrentRunInfo);
    DecodeRunAtmosphere(b + 8, ShownRunInfo);
    DecodeRunVehicle(b + 40, CurrentRunInfo);
    return b[7] != 0;
}

void SaveState() {
    uint8_t b[kStateSize] = {};
    le::PutI16(b, 1);
    b[2] = View.CurrentX;
    for (int i = 1; i <= 4; ++i) b[2 + i] = View.PlotSlot[i].Y;
    b[7] = View.GraphMode ? 1 : 0;
    EncodeRunAtmosphere(CurrentRunInfo, b + 8);
    EncodeRunVehicle(CurrentRunInfo, b + 40);
    std::error_code ec;
    std::filesystem::create_directories(View.HomeDir, ec);  // a first run has no main folder yet
    FILE* f = std::fopen(StatePath().c_str(), "wb");
    if (!f) return;  // silently: the next start keeps the defaults
    std::fwrite(b, 1, sizeof b, f);
    std::fclose(f);
}
