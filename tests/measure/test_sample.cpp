/*
 * Checks the fixed byte layout of a stored sample and of the marker that opens a section. A record
 * is filled, encoded into a byte buffer and read back there at literal offsets, so a moved or
 * resized field fails even if encoder and decoder agree with each other. Decoding then closes the
 * round trip.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/bytes.h"
#include "measure/sample.h"

namespace {

// Unsigned fields get values above 32767 and several signed ones are negative, so a wrong
// signedness shows up, as does a swap of two fields.
SampleRecord Distinct() {
    SampleRecord r;
    r.Speed = 12345; r.Force = -2100; r.CO = 1500; r.HC = 230; r.Temp = -45; r.CO2 = 1410;
    r.O2 = 520; r.Pressure = -12; r.Volt = 14100; r.Lambda = 998; r.Frq1 = 3000; r.Frq2 = 3100;
    for (int i = 0; i < 8; ++i) r.AD[i] = static_cast<uint16_t>(40000 + i);
    r.Distance = -123456; r.Temp2 = 871; r.Interval = 1234567;
    r.ProbeImpedance = 0xBEEF; r.ProbePower = 0xCAFE; r.DiagSpeed = 8000; r.DiagRpm = 3011;
    for (int i = 0; i < 10; ++i) r.DiagSlot[i] = static_cast<uint16_t>(60000 + i);
    r.NO = 65000; r.NO2 = 42; r.Opacity = 150; r.AirMass = 98765;
    for (int i = 0; i < 72; ++i) r.Spare[i] = static_cast<uint8_t>(i + 1);
    return r;
}

}  // namespace

TEST(SampleRecord, EveryFieldAtItsOffsetLittleEndian) {
    SampleRecord r = Distinct();
    uint8_t b[kSampleRecordSize];
    // A nonzero fill keeps a byte that EncodeSample skips from passing as a written zero.
    std::memset(b, 0xEE, sizeof b);
    EncodeSample(r, b);
    struct { int off; int64_t want; int size; bool sign; } cases[] = {
        {0, 12345, 2, true}, {2, -2100, 2, true}, {4, 1500, 2, true}, {6, 230, 2, true},
        {8, -45, 2, true}, {10, 1410, 2, true}, {12, 520, 2, true}, {14, -12, 2, true},
        {16, 14100, 2, true}, {18, 998, 2, true}, {20, 3000, 2, true}, {22, 3100, 2, true},
        {24, 40000, 2, false}, {38, 40007, 2, false}, {40, -123456, 4, true}, {44, 871, 2, true},
        {46, 1234567, 4, true}, {50, 0xBEEF, 2, false}, {52, 0xCAFE, 2, false},
        {54, 8000, 2, false}, {56, 3011, 2, false}, {58, 60000, 2, false}, {76, 60009, 2, false},
        {78, 65000, 2, false}, {80, 42, 2, false}, {82, 150, 2, false}, {84, 98765, 4, true},
    };
    for (auto& c : cases) {
        int64_t got = c.size == 4 ? (c.sign ? int64_t{le::GetI32(b + c.off)} : int64_t{le::GetU32(b + c.off)})
                                  : (c.sign ? int64_t{le::GetI16(b + c.off)} : int64_t{le::GetU16(b + c.off)});
        EXPECT_EQ(got, c.want) << "offset " << c.off;
    }
    // The spare bytes follow AirMass (84 + 4 = 88) and end the record at 88 + 72 - 1 = 159.
    EXPECT_EQ(b[88], 1);
    EXPECT_EQ(b[159], 72);

    SampleRecord back;
    DecodeSample(b, back);
    uint8_t again[kSampleRecordSize];
    EncodeSample(back, again);
    // Comparing encoded bytes also covers what the table leaves out, such as AD[1] to AD[6].
    EXPECT_EQ(std::memcmp(b, again, sizeof b), 0);
}

TEST(SampleRecord, MarkerCarriesTheSectionHeader) {
    SectionHeader h;
    h.Rpm100 = 3000;
    h.Date = PackDate(2024, 12, 31);  // 44 + 12*128 + 31*2048 = 65068: above int16 range
    h.Time = PackTime(23, 59);
    h.AccelMs = 500;
    h.RundownMs = 1000;
    EXPECT_EQ(h.Date, 65068);
    EXPECT_EQ(h.Time, 23 + 59 * 128);
    // Years count from 1980, so 2013 gives 33.
    EXPECT_EQ(PackDate(2013, 3, 7), 33 + 3 * 128 + 7 * 2048);

    SampleRecord m = MakeMarker(h);
    ASSERT_TRUE(IsMarker(m));
    uint8_t b[kSampleRecordSize];
    EncodeSample(m, b);
    EXPECT_EQ(le::GetI16(b), -10000);
    EXPECT_EQ(le::GetU16(b + 2), 3000);
    // The date shares offset 8 with the signed Temp, where 65068 would read as -468.
    EXPECT_EQ(le::GetU16(b + 8), 65068);
    EXPECT_EQ(le::GetU16(b + 10), h.Time);
    EXPECT_EQ(le::GetU16(b + 14), 0);
    EXPECT_EQ(le::GetU16(b + 16), 500);
    EXPECT_EQ(le::GetU16(b + 18), 1000);
    SampleRecord back;
    DecodeSample(b, back);
    SectionHeader h2 = MarkerHeader(back);
    EXPECT_EQ(h2.Date, h.Date);
    EXPECT_EQ(h2.Rpm100, 3000);
    EXPECT_EQ(h2.RundownMs, 1000);
}
