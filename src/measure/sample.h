// One sample of a run: the unit of the run buffer and of the measurement file. In memory it is
// a plain record with named fields; on disk and in files it is 160 little-endian bytes written
// field by field (EncodeSample / DecodeSample).
//
// A record whose speed is kMarkerSpeed starts a section. Its int16 slots then carry the
// section header instead of measurements:
//   +2  Rpm100            engine rpm at 100 km/h of the section
//   +8  date              (year - 1980) + month * 128 + day * 2048   (as uint16)
//   +10 time              hour + minute * 128
//   +14 reserved, 0
//   +16 accelerating averaging time, ms
//   +18 run-down averaging time, ms
#pragma once
#include <cstdint>

constexpr int kSampleRecordSize = 160;
constexpr int16_t kMarkerSpeed = -10000;

struct SampleRecord {
    int16_t Speed = 0;     // +0  0.01 km/h
    int16_t Force = 0;     // +2  N
    int16_t CO = 0;        // +4  0.001 % vol
    int16_t HC = 0;        // +6  ppm
    int16_t Temp = 0;      // +8  0.1 degC
    int16_t CO2 = 0;       // +10 0.01 % vol
    int16_t O2 = 0;        // +12 0.001 % vol
    int16_t Pressure = 0;  // +14 mbar
    int16_t Volt = 0;      // +16 mV
    int16_t Lambda = 0;    // +18 lambda x 1000
    int16_t Frq1 = 0;      // +20 raw
    int16_t Frq2 = 0;      // +22 raw
    uint16_t AD[8] = {};   // +24 raw
    int32_t Distance = 0;  // +40 m
    int16_t Temp2 = 0;     // +44 0.1 degC
    int32_t Interval = 0;  // +46 us since the previous sample
    uint16_t ProbeImpedance = 0;  // +50 lambda probe impedance word of the newest controller
    uint16_t ProbePower = 0;      // +52 lambda probe heater power word
    uint16_t DiagSpeed = 0;       // +54 0.01 km/h
    uint16_t DiagRpm = 0;         // +56 rpm
    uint16_t DiagSlot[10] = {};   // +58 Ctrl+0..Ctrl+9 raw PID values
    uint16_t NO = 0;              // +78 ppm
    uint16_t NO2 = 0;             // +80 ppm
    uint16_t Opacity = 0;         // +82 opacity x 100
    int32_t AirMass = 0;          // +84 mg/s
    uint8_t Spare[72] = {};       // +88 not written by the run; kept as read
};

void EncodeSample(const SampleRecord& r, uint8_t out[kSampleRecordSize]);
void DecodeSample(const uint8_t in[kSampleRecordSize], SampleRecord& r);

inline bool IsMarker(const SampleRecord& r) { return r.Speed == kMarkerSpeed; }

// Section header view of a marker record.
struct SectionHeader {
    uint16_t Rpm100 = 0;
    uint16_t Date = 0, Time = 0;
    uint16_t AccelMs = 0, RundownMs = 0;
};

uint16_t PackDate(int year, int month, int day);
uint16_t PackTime(int hour, int minute);
SampleRecord MakeMarker(const SectionHeader& h);
SectionHeader MarkerHeader(const SampleRecord& r);
