// The diagnosis source (EOBD adapter or serial tester) seen from the rest of the program: one
// table of operations, filled once at start-up from the registry row of DIAGTYPE, and the
// manager that polls it, shows its status, restarts it when it falls silent and switches its
// port off when restarts do not help. The null set answers false.
//
// Drivers write their values into Live (DiagSpeed, DiagRpm, DiagSlot, ObdAirMass); every sample
// the run takes carries them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct DiagDriver {
    void (*Menu)();                   // Shift+P, after the port number has been made positive
    void (*Init)();                   // installation, before opening
    void (*Name)(std::string& out);   // the source's name for the setup screen
    bool (*Poll)(bool restart);       // the manager's poll; true when new data was decoded
    void (*Reset)();                  // program end
    void (*Start)();                  // installation, after a successful open
    void (*Stop)();                   // program end
    bool (*Open)();                   // installation; false when there is no port to open
    void (*ChannelSelect)(int slot);  // slot 30..39 (Ctrl+0..Ctrl+9), only while connected
};

enum DiagStatusValue : uint8_t {
    kDiagNoPort = 1, kDiagPortError = 2, kDiagConnecting = 3, kDiagConnected = 4, kDiagOff = 5,
};

struct DiagManager {
    DiagDriver Driver{};
    uint8_t Type = 0;          // the installed DIAGTYPE, 0 = none
    bool Eobd = false;         // the installed source is the EOBD interface
    int16_t Port = 0;          // DIAGNOSEPORT; negative = switched off after failed restarts
    uint8_t Status = kDiagNoPort;
    uint8_t ShownStatus = kDiagNoPort;  // the status last written to the message area
    int64_t LastDataTime = 0;
    int16_t RestartCount = 0;  // restarts since the last connected poll
    int64_t SilenceTimeoutMs = 5000;
    // A measurement is storing samples (set by the run): every sample carries the diagnosis
    // engine and vehicle speed, so the source keeps them fresh whatever the X axis shows.
    bool Recording = false;
};
extern DiagManager DiagMgr;

// The drivers DIAGTYPE numbers: 1 the EOBD interface, 2 the serial tester.
struct DiagTypeRow {
    uint8_t Type;
    const DiagDriver* (*Driver)();
    bool Eobd;
};
constexpr uint8_t kDiagTypeEobd = 1, kDiagTypeTester = 2;
const DiagTypeRow* FindDiagType(uint8_t type);  // nullptr for 0 and unknown numbers

void ResetDiagnosis();  // null driver, manager state as at start
const DiagDriver& NullDiagDriver();
// Start-up: installs the set with the configured port, initialises and opens it.
void InstallDiagnosis(const DiagDriver& driver, bool eobd);
// Start-up: the registry row of Cfg.DIAGTYPE (the null set when there is none).
void StartDiagnosis();

using DiagTextOut = void (*)(std::string_view cp1252);
// The status text when it changed since it was last shown, or always.
void ShowDiagnosisStatus(DiagTextOut out, bool always);
// One poll of the source with the restarts of a silent one; true when new data was decoded
// (the measurement's diagnosis method takes a sample then).
bool DiagnosisPollStep();
// The port list without the roller box and gas analyser ports; the chosen port is started.
// Also the drive-cycle import's port choice.
void ChooseDiagnosisPort();
// A switched-off port is tried again; with no port at all the port choice runs first.
void ReactivateDiagnosisPort(bool chooseWhenNone);
void DiagnosisMenu();                  // Shift+P
void DiagnosisChannelSelect(int slot);  // only while connected
void DescribeDiagnosis(std::string& out);
void StopDiagnosis();  // program end: reset, stop, and everything queued sent

// The port number as the drivers use it (DIAGNOSEPORT without sign).
inline int DiagPortNumber() { return DiagMgr.Port < 0 ? -DiagMgr.Port : DiagMgr.Port; }
