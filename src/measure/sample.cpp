/*
 * Turns a sample record into its stored bytes and back, and a section header into the marker
 * record that carries it and back. The functions of each pair mirror one another: a slot or offset
 * changed in one must change in its partner, or stored data reads back wrongly. Value ranges, and
 * whether a record is a marker at all, are not checked here.
 */
#include "measure/sample.h"

#include <cstring>

#include "base/bytes.h"

void EncodeSample(const SampleRecord& r, uint8_t out[kSampleRecordSize]) {
    const int16_t head[12] = {r.Speed, r.Force, r.CO,       r.HC,   r.Temp,   r.CO2,
                              r.O2,    r.Pressure, r.Volt, r.Lambda, r.Frq1, r.Frq2};
    for (int i = 0; i < 12; ++i) le::PutI16(out + 2 * i, head[i]);
    for (int i = 0; i < 8; ++i) le::PutU16(out + 24 + 2 * i, r.AD[i]);
    le::PutI32(out + 40, r.Distance);
    le::PutI16(out + 44, r.Temp2);
    // Offset 46 is not a multiple of four, so the struct in memory usually has padding before this
    // field and cannot be copied out as one block.
    le::PutI32(out + 46, r.Interval);
    le::PutU16(out + 50, r.ProbeImpedance);
    le::PutU16(out + 52, r.ProbePower);
    le::PutU16(out + 54, r.DiagSpeed);
    le::PutU16(out + 56, r.DiagRpm);
    for (int i = 0; i < 10; ++i) le::PutU16(out + 58 + 2 * i, r.DiagSlot[i]);
    le::PutU16(out + 78, r.NO);
    le::PutU16(out + 80, r.NO2);
    le::PutU16(out + 82, r.Opacity);
    le::PutI32(out + 84, r.AirMass);
    std::memcpy(out + 88, r.Spare, sizeof r.Spare);
}

void DecodeSample(const uint8_t in[kSampleRecordSize], SampleRecord& r) {
    int16_t* head[12] = {&r.Speed, &r.Force,    &r.CO,   &r.HC,     &r.Temp, &r.CO2,
                         &r.O2,    &r.Pressure, &r.Volt, &r.Lambda, &r.Frq1, &r.Frq2};
    for (int i = 0; i < 12; ++i) *head[i] = le::GetI16(in + 2 * i);
    for (int i = 0; i < 8; ++i) r.AD[i] = le::GetU16(in + 24 + 2 * i);
    r.Distance = le::GetI32(in + 40);
    r.Temp2 = le::GetI16(in + 44);
    r.Interval = le::GetI32(in + 46);
    r.ProbeImpedance = le::GetU16(in + 50);
    r.ProbePower = le::GetU16(in + 52);
    r.DiagSpeed = le::GetU16(in + 54);
    r.DiagRpm = le::GetU16(in + 56);
    for (int i = 0; i < 10; ++i) r.DiagSlot[i] = le::GetU16(in + 58 + 2 * i);
    r.NO = le::GetU16(in + 78);
    r.NO2 = le::GetU16(in + 80);
    r.Opacity = le::GetU16(in + 82);
    r.AirMass = le::GetI32(in + 84);
    std::memcpy(r.Spare, in + 88, sizeof r.Spare);
}

// The year takes bits 0-6, the month 7-10 and the day 11-15, so 1980 to 2107 fit. 15 March 2024
// gives 44 + 384 + 30720 = 31148. The day is most significant, so packed values do not sort by
// date.
uint16_t PackDate(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) + month * 128 + day * 2048);
}

uint16_t PackTime(int hour, int minute) { return static_cast<uint16_t>(hour + minute * 128); }

SampleRecord MakeMarker(const SectionHeader& h) {
    SampleRecord r;
    r.Speed = kMarkerSpeed;
    r.Force = static_cast<int16_t>(h.Rpm100);
    // From day 16 on the top bit is set and the slot turns negative; MarkerHeader's cast to
    // uint16_t restores the value.
    r.Temp = static_cast<int16_t>(h.Date);
    r.CO2 = static_cast<int16_t>(h.Time);
    r.Volt = static_cast<int16_t>(h.AccelMs);
    r.Lambda = static_cast<int16_t>(h.RundownMs);
    return r;
}

SectionHeader MarkerHeader(const SampleRecord& r) {
    SectionHeader h;
    h.Rpm100 = static_cast<uint16_t>(r.Force);
    h.Date = static_cast<uint16_t>(r.Temp);
    h.Time = static_cast<uint16_t>(r.CO2);
    h.AccelMs = static_cast<uint16_t>(r.Volt);
    h.RundownMs = static_cast<uint16_t>(r.Lambda);
    return h;
}
