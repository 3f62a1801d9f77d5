// DirarEze.bin: the operator's last view, 74 bytes in the main folder, little-endian.
//   0 int16 format mark 1 | 2 CurrentX | 3..6 Y of plot slots 1..4 | 7 graph screen up (1)
//   8..39  humidity, air pressure, air temperature, correction factor (run info 72..103)
//   40..73 run info 32..65: Rpm100, Make, Model, RegNo
// Example start: 01 00 02 03 00 00 00 01 ...
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "archive/fileio.h"
#include "archive/lock.h"
#include "base/bytes.h"
#include "base/paths.h"
#include "base/rfile.h"
#include "base/message.h"
#include "base/text.h"
#include "core/runinfo.h"
#include "core/state.h"

namespace {
constexpr int kStateSize = 74;
std::string StatePath() { return View.HomeDir + "DirarEze.bin"; }

// A value of the file is taken only when it makes sense: every force of the next measurements
// is multiplied by the correction factor, and the others go into it and into every saved run.
// Anything else keeps the value the program started with, and the operator is told.
void Take(double& field, double v, double lo, double hi, std::string_view label) {
    if (std::isfinite(v) && v >= lo && v <= hi) {
        field = v;
        return;
    }
    msg::Tell("DirarEze.bin: ");
    msg::Tell(label);
    msg::Tell(" ugyldig, standard bruges "_w);
}
}  // namespace

bool LoadState() {
    std::vector<uint8_t> b;
    // A missing, short, long or foreign file only leaves the start values; one that is no file
    // at all (a FIFO would hold the start for ever) or cannot be read is worth a word.
    if (const int err = rfile::ReadAll(paths::OnDisk(StatePath()), kStateSize, b); err != 0) {
        if (err != ENOENT && err != rfile::kTooBig) msg::Tell(StatePath() + ": " + rfile::ErrorText(err, false) + " ");
        return false;
    }
    if (b.size() != kStateSize || le::GetI16(b.data()) != 1) return false;
    // The file is our own; still, a damaged byte must not select a quantity that does not exist.
    if (b[2] >= 1 && b[2] <= 7) View.CurrentX = b[2];
    for (int i = 1; i <= 4; ++i)
        if (b[2 + i] <= 62) View.PlotSlot[i].Y = b[2 + i];
    RunInfo file;
    DecodeRunAtmosphere(b.data() + 8, file);
    DecodeRunVehicle(b.data() + 40, file);
    Take(CurrentRunInfo.Humidity, file.Humidity, 0, 100, "Rel. fugt.");
    Take(CurrentRunInfo.AirPressure, file.AirPressure, 500, 1200, "Lufttryk");
    Take(CurrentRunInfo.AirTemp, file.AirTemp, -40, 60, "Temperatur");
    Take(CurrentRunInfo.CorrectionFactor, file.CorrectionFactor, 0.5, 2, "Korrektion");
    ShownRunInfo.Humidity = CurrentRunInfo.Humidity;
    ShownRunInfo.AirPressure = CurrentRunInfo.AirPressure;
    ShownRunInfo.AirTemp = CurrentRunInfo.AirTemp;
    ShownRunInfo.CorrectionFactor = CurrentRunInfo.CorrectionFactor;
    if (file.Rpm100 >= 1000 && file.Rpm100 <= 20000)
        CurrentRunInfo.Rpm100 = file.Rpm100;
    else
        msg::Tell("DirarEze.bin: RPM100 ugyldig, standard bruges "_w);
    CurrentRunInfo.Make = file.Make;
    CurrentRunInfo.Model = file.Model;
    CurrentRunInfo.RegNo = file.RegNo;
    return b[7] != 0;
}

std::string StateTempPath() { return View.HomeDir + "DirarEze.tmp"; }

void SaveState() {
    uint8_t b[kStateSize] = {};
    le::PutI16(b, 1);
    b[2] = View.CurrentX;
    for (int i = 1; i <= 4; ++i) b[2 + i] = View.PlotSlot[i].Y;
    b[7] = View.GraphMode ? 1 : 0;
    EncodeRunAtmosphere(CurrentRunInfo, b + 8);
    EncodeRunVehicle(CurrentRunInfo, b + 40);
    std::error_code ec;
    std::filesystem::create_directories(paths::SystemName(View.HomeDir), ec);  // a first run has no main folder yet
    // Beside itself and renamed over: a crash while writing leaves the last whole file. Under
    // the archive's lock, as every program that shares the main folder writes it (the last one
    // to end wins) through the same temporary name.
    const ArchiveLock lock;
    if (!lock.Ok())
        msg::Tell("Kan ikke gemme DirarEze.bin "_w);
    else if (!afile::ReplaceFile(StatePath(), StateTempPath(), b, sizeof b))
        msg::Tell(std::string("Kan ikke gemme DirarEze.bin: "_w) + afile::Why(true) + " ");
}
