// The roller box seen from the rest of the program: one table of eight operations, filled once
// at start-up with the set of the installed controller type, and the box state that the
// drivers share with the measurement run (brake word, reporting period, running distance, the
// CAN sensor block of the newest controller).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct BoxDriver {
    bool (*Open)();
    bool (*ReadSample)();
    uint16_t (*QuantisePeriod)(double& seconds);
    bool (*SendSetup)();
    bool (*StartSampling)(double seconds);
    bool (*StopSampling)();
    void (*ServiceScreen)();
    void (*Describe)(std::string& out);
};

// Values of a CAN lambda/NOx sensor read through the newest controller; all false/0 with any
// other controller. The sample pipeline prefers them over the analyser's lambda, O2 and NO.
struct BoxCanBlock {
    uint8_t Message[2][8] = {};  // "CAN-Rx Adresse #1", "#2"
    bool NoxValid = false;
    double CanNox = 0;  // ppm
    bool LambdaValid = false;
    double CanLambda = 0;
    double CanO2 = 0;  // %
};

struct RollerBoxState {
    BoxDriver Driver{};     // the installed set
    uint8_t Type = 0;       // installed controller type, 0 = none
    uint16_t BrakeWord = 0; // the last constant-speed word sent to the controller
    double BoxPeriod = 1.0; // seconds: the last averaging time started, 1.0 when that was 0
    double DistanceTotal = 0;  // m; the measurement run sets it to 0 when a measuring state begins
    BoxCanBlock Can;
    // Clock at the last checked frame, also one that gave no sample (a frame after a gap has
    // none): the box is not silent while it sends them. 0 for a driver without frames.
    int64_t LastFrameMs = 0;
    // The H8 flash programmer (flash.h: KTR805, image 2 Ver20x, 3 Ver30x), installed with the
    // defaults, and the logger-card programmer (KTR600: the parameter file named).
    void (*ProgramBoxFlash)(int image) = nullptr;
    void (*ProgramLoggerCard)(const std::string& parameterFile) = nullptr;
};

extern RollerBoxState RollerBox;

// Defaults of the box state and the null driver (module defaults, before the configuration).
void ResetRollerBox();

// Controller types as the setup screen names them; 1..7, anything else has no text.
constexpr uint8_t kBoxTypeCount = 7;
constexpr uint8_t kBoxTypeVer30x = 7;
std::string_view BoxTypeText(uint8_t type);

const BoxDriver& NullBoxDriver();
// The driver that a controller type installs (registry.cpp); the null driver for 0, for types
// without a driver in this build and for numbers beyond the list.
const BoxDriver& BoxDriverOfType(uint8_t type);
// Every driver's own state (frames, previous counts, brake clock) back to its start.
void ResetBoxDriverStates();
// Installs the set of the given type (types without a driver in this build keep the null set).
void InstallBoxDriver(uint8_t type);
// Start-up: installs Cfg.BOXTYPE, opens the box and, when that answers true, sends the setup.
void StartRollerBox();
// Start-up after StartRollerBox: MIDTID, MIDFREM and MIDTILBAGE become times the box can do.
void QuantiseAveragingTimes();

// The operations, called through the installed table.
inline bool BoxOpen() { return RollerBox.Driver.Open(); }
inline bool BoxReadSample() { return RollerBox.Driver.ReadSample(); }
inline uint16_t BoxQuantisePeriod(double& seconds) { return RollerBox.Driver.QuantisePeriod(seconds); }
inline bool BoxSendSetup() { return RollerBox.Driver.SendSetup(); }
inline bool BoxStartSampling(double seconds) { return RollerBox.Driver.StartSampling(seconds); }
inline bool BoxStopSampling() { return RollerBox.Driver.StopSampling(); }
inline void BoxServiceScreen() { RollerBox.Driver.ServiceScreen(); }
inline void BoxDescribe(std::string& out) { RollerBox.Driver.Describe(out); }
