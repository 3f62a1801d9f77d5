// The exhaust-gas analyser seen from the rest of the program: one table of eight operations,
// filled once at start-up with the set of the installed analyser, and the small manager that
// starts it and watches it. The null set answers false, so callers never test for a missing
// analyser.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

using TextOut = void (*)(std::string_view cp1252);

struct GasDriver {
    bool (*Prepare)();                   // settings before the port opens (default baud)
    void (*Describe)(std::string& out);  // the analyser type text
    bool (*ReadValues)(bool silent);     // true when new live values were stored
    bool (*StopMeasuring)();
    bool (*StartMeasuring)();            // true when the analyser is measuring
    bool (*Release)();                   // port released at program end
    bool (*Open)();
    void (*ShowStatus)(TextOut out, bool interactive);
};

enum GasStateValue : uint8_t { kGasNoType = 0, kGasNotOpened = 1, kGasOpened = 3 };

struct GasManager {
    GasDriver Driver{};
    bool Installed = false;      // a driver other than the null set
    uint8_t State = kGasNoType;
    uint8_t ShownState = kGasNoType;
    bool Active = false;         // told to measure and not stopped since
    int64_t LastActivityMs = 0;  // last sign of life
};
extern GasManager GasMgr;

void ResetGas();  // null driver, manager state as at start
const GasDriver& NullGasDriver();
// Start-up: installs the set, prepares and opens it ("GAS COM" n " Init " on success).
void GasInstall(const GasDriver& driver);

// True when an analyser port is configured; tells the analyser to measure the first time.
bool GasStart();
// Writes the state text when it changed (or when forced); true when it wrote.
bool GasStateMessage(TextOut out, bool forced);
void GasShowStatusLine(TextOut out, bool interactive);

inline bool GasReadValues(bool silent) { return GasMgr.Driver.ReadValues(silent); }
