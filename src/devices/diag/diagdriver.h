// The diagnosis source (EOBD adapter or serial tester) seen from the rest of the program: one
// table of operations, filled once at start-up, and the manager state that restarts a silent
// tester and switches its port off when restarts do not help. The null set answers false.
// Drivers write their values into the sample being built (Meas.WorkRecord: diagnosis speed,
// rpm and the ten slots).
#pragma once
#include <cstdint>
#include <string>

struct DiagDriver {
    void (*Menu)();
    void (*Init)();
    void (*Name)(std::string& out);
    bool (*Poll)(bool restart);  // true when new data was decoded
    void (*Reset)();
    void (*Start)();
    void (*Stop)();
    bool (*Open)();
    void (*ChannelSelect)(int slot);  // slot 30..39, only while connected
};

enum DiagStatusValue : uint8_t {
    kDiagNoPort = 1, kDiagPortError = 2, kDiagConnecting = 3, kDiagConnected = 4, kDiagOff = 5,
};

struct DiagManager {
    DiagDriver Driver{};
    bool Eobd = false;         // the installed source is the EOBD interface
    int16_t Port = 0;          // DIAGNOSEPORT; negative = switched off after failed restarts
    uint8_t Status = kDiagNoPort;
    int64_t LastDataTime = 0;
    int16_t RestartCount = 0;  // restarts since the last connected poll
    int64_t SilenceTimeoutMs = 5000;
};
extern DiagManager DiagMgr;

void ResetDiagnosis();  // null driver, manager state as at start
const DiagDriver& NullDiagDriver();
// Start-up: installs the set with the configured port, initialises and opens it.
void InstallDiagnosis(const DiagDriver& driver, bool eobd);
