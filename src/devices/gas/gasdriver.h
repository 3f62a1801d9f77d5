// The exhaust-gas analyser seen from the rest of the program: one table of eight operations,
// filled once at start-up with the set of the installed analyser type, and the small manager
// that starts it, stops it, watches it and reports it. The null set answers false, so callers
// never test for a missing analyser.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

using TextOut = void (*)(std::string_view cp1252);

struct GasDriver {
    bool (*Prepare)();                   // settings before the port opens (GASBAUD 0 -> default)
    void (*Describe)(std::string& out);  // the analyser type text
    bool (*ReadValues)(bool silent);     // true when new live values were stored; never waits
    bool (*StopMeasuring)();
    bool (*StartMeasuring)();            // true when the analyser is measuring
    bool (*Release)();                   // port released at program end
    bool (*Open)();                      // true when GASPORT is configured
    // Status lines to out; interactive is false when the manager asks because of a silence.
    void (*ShowStatus)(TextOut out, bool interactive);
};

enum GasStateValue : uint8_t { kGasNoType = 0, kGasNotOpened = 1, kGasOpened = 3 };

// Silence while measuring after which the status is shown and the request repeated.
constexpr int64_t kGasSilenceMs = 6000;

struct GasManager {
    GasDriver Driver{};
    bool Installed = false;      // a driver other than the null set
    uint8_t Type = 0;            // the installed GASTYPE, 0 = none
    uint8_t State = kGasNoType;
    uint8_t ShownState = kGasNoType;
    bool Active = false;         // told to measure and not stopped since
    int64_t LastActivityMs = 0;  // last sign of life
};
extern GasManager GasMgr;

void ResetGas();  // null driver, manager state as at start
const GasDriver& NullGasDriver();
// The null set's status text, for drivers that have no status display of their own.
void NoGasStatus(TextOut out, bool interactive);

// Start-up: installs the set, prepares and opens it ("GAS COM" n " Init " on success).
void GasInstall(const GasDriver& driver);
// Start-up with the configured analyser type (GASTYPE, the registry's numbering).
void GasStartup();

// True when an analyser port is configured; tells the analyser to measure the first time.
bool GasStart();
void GasStop();
void GasToggle();  // key S
// Program end: stop, release, and wait until the port has sent what it holds.
void GasClose();
bool GasInstalled();
void GasDescribeText(std::string& out);
// Writes the state text when it changed (or when forced); true when it wrote.
bool GasStateMessage(TextOut out, bool forced);
void GasShowStatusLine(TextOut out, bool interactive);

inline bool GasReadValues(bool silent) { return GasMgr.Driver.ReadValues(silent); }
