// Run information: the vehicle, the engine speed at 100 km/h, the averaging times and the
// atmospheric conditions of a run. CurrentRunInfo belongs to the run being measured (or the
// measurement loaded as current), ShownRunInfo to the section last loaded or measured.
//
// The in-memory layout is also the byte form that the state file and the archive cut pieces
// from (104 bytes, little-endian):
//     0 MidTid f64 |  8 MidFrem f64 | 16 MidTilbage f64 | 24 reserved (8 zero bytes)
//    32 Rpm100 u16 | 34 Make (length byte + 11) | 46 Model (+ 11) | 58 RegNo (+ 7)
//    66 SectionDate u16 | 68 SectionTime u16 | 70 reserved (2)
//    72 Humidity f64 | 80 AirPressure f64 | 88 AirTemp f64 | 96 CorrectionFactor f64
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct RunInfo {
    double MidTid = 0, MidFrem = 0, MidTilbage = 0;  // averaging times in seconds
    uint16_t Rpm100 = 0;                              // engine rpm at 100 km/h roller speed
    std::string Make;                                 // Windows-1252, at most 11 characters
    std::string Model;                                // at most 11
    std::string RegNo;                                // at most 7
    uint16_t SectionDate = 0;  // packed date of the last section marker read (ShownRunInfo only)
    uint16_t SectionTime = 0;  // packed time of that marker
    double Humidity = 0;       // relative humidity, %
    double AirPressure = 0;    // mbar
    double AirTemp = 0;        // °C
    double CorrectionFactor = 0;
    // How the factor was found (CorrectionMethod codes); kept beside the record's byte form,
    // in a byte of its own in the archive.
    uint8_t Method = 0;
};

// The correction methods by the code a saved measurement keeps for them; 0 is what every
// measurement saved before the method was recorded reads as.
enum CorrectionMethod : uint8_t { kMethodUnknown = 0, kMethodStd = 1, kMethodEf = 2, kMethodDin = 3, kMethodSae = 4 };
constexpr uint8_t kMethodLast = kMethodSae;
// The standard each method follows, as the screen, the printout and the report name it.
std::string_view CorrectionMethodName(uint8_t method);

constexpr int kRunInfoSize = 104;
constexpr int kRunInfoVehicleOffset = 32, kRunInfoVehicleSize = 34;  // Rpm100, Make, Model, RegNo
constexpr int kRunInfoAtmosOffset = 72, kRunInfoAtmosSize = 32;      // humidity .. correction factor

extern RunInfo CurrentRunInfo, ShownRunInfo;

// Both records to their start values: all zero except Rpm100 3000, humidity 30 %, 990 mbar,
// 25 °C and correction factor 1.0.
void ResetRunInfo();

void EncodeRunInfo(const RunInfo& r, uint8_t out[kRunInfoSize]);
void DecodeRunInfo(const uint8_t in[kRunInfoSize], RunInfo& r);

// The two groups that travel on their own: the vehicle group (state file) and the atmospheric
// group (state file and the archive's Dbase block), in the byte form of the record above.
void EncodeRunVehicle(const RunInfo& r, uint8_t out[kRunInfoVehicleSize]);
void DecodeRunVehicle(const uint8_t in[kRunInfoVehicleSize], RunInfo& r);
void EncodeRunAtmosphere(const RunInfo& r, uint8_t out[kRunInfoAtmosSize]);
void DecodeRunAtmosphere(const uint8_t in[kRunInfoAtmosSize], RunInfo& r);
