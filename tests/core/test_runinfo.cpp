/*
 * Pins the byte layout of the run record and the start values of its two global copies. Sample()
 * gives a record whose fields all differ, so a swapped or shifted field shows; it is encoded,
 * checked at fixed offsets, decoded and encoded again. The vehicle and atmosphere groups are also
 * encoded alone and compared with the slices at 32 and 72 of the full record. Text is a length
 * byte followed by a field of fixed width: 11 for Make and Model, 7 for RegNo.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "core/runinfo.h"

TEST(RunInfo, ResetGivesTheStartValuesInBothRecords) {
    // One field is spoilt in each record first, so a reset that skipped either of them would fail.
    CurrentRunInfo.Make = "Old";
    ShownRunInfo.SectionDate = 77;
    ResetRunInfo();
    for (const RunInfo* r : {&CurrentRunInfo, &ShownRunInfo}) {
        EXPECT_EQ(r->Rpm100, 3000);
        EXPECT_EQ(r->Humidity, 30);
        EXPECT_EQ(r->AirPressure, 990);
        EXPECT_EQ(r->AirTemp, 25);
        EXPECT_EQ(r->CorrectionFactor, 1.0);
        EXPECT_EQ(r->MidTid, 0);
        EXPECT_EQ(r->MidFrem, 0);
        EXPECT_EQ(r->MidTilbage, 0);
        EXPECT_TRUE(r->Make.empty() && r->Model.empty() && r->RegNo.empty());
        EXPECT_EQ(r->SectionDate, 0);
        EXPECT_EQ(r->SectionTime, 0);
    }
}

namespace {
RunInfo Sample() {
    RunInfo r;
    r.MidTid = 0.5;
    r.MidFrem = 0.25;
    r.MidTilbage = 0.125;
    r.Rpm100 = 0x0BB8;  // 3000
    r.Make = "Bilm\xE6rke";
    r.Model = "Model 12345";
    r.RegNo = "AB12345";
    r.SectionDate = 0x1234;
    r.SectionTime = 0x5678;
    r.Humidity = 45.5;
    r.AirPressure = 1013.25;
    r.AirTemp = -3.5;
    r.CorrectionFactor = 1.02;
    return r;
}
}  // namespace

TEST(RunInfo, ByteLayout) {
    uint8_t b[kRunInfoSize];
    // The filler is not zero, so a padding byte the encoder left unwritten fails the zero checks
    // below.
    std::fill(b, b + kRunInfoSize, 0xAA);
    EncodeRunInfo(Sample(), b);
    EXPECT_EQ(le::GetF64(b + 0), 0.5);
    EXPECT_EQ(le::GetF64(b + 8), 0.25);
    EXPECT_EQ(le::GetF64(b + 16), 0.125);
    for (int i = 24; i < 32; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[32], 0xB8);
    EXPECT_EQ(b[33], 0x0B);
    // Length of Make: its 8 characters fill 35 to 42, with 0xE6 as a single byte at 39, and
    // padding follows from 43.
    EXPECT_EQ(b[34], 8);
    EXPECT_EQ(b[35], 'B');
    EXPECT_EQ(b[39], 0xE6);
    EXPECT_EQ(b[43], 0) << "Make padding";
    EXPECT_EQ(b[46], 11);
    EXPECT_EQ(b[57], '5');
    EXPECT_EQ(b[58], 7);
    EXPECT_EQ(b[65], '5');
    EXPECT_EQ(le::GetU16(b + 66), 0x1234);
    EXPECT_EQ(le::GetU16(b + 68), 0x5678);
    EXPECT_EQ(b[70], 0);
    EXPECT_EQ(b[71], 0);
    EXPECT_EQ(le::GetF64(b + 72), 45.5);
    EXPECT_EQ(le::GetF64(b + 80), 1013.25);
    EXPECT_EQ(le::GetF64(b + 88), -3.5);
    EXPECT_EQ(le::GetF64(b + 96), 1.02);

    RunInfo d;
    DecodeRunInfo(b, d);
    uint8_t again[kRunInfoSize];
    EncodeRunInfo(d, again);
    EXPECT_EQ(0, std::memcmp(b, again, kRunInfoSize));
    EXPECT_EQ(d.Make, "Bilm\xE6rke");
    EXPECT_EQ(d.RegNo, "AB12345");
}

// The state file and the archive take these groups on their own; they must be the very bytes
// of the record.
TEST(RunInfo, GroupsAreSlicesOfTheRecord) {
    const RunInfo r = Sample();
    uint8_t whole[kRunInfoSize], veh[kRunInfoVehicleSize], atm[kRunInfoAtmosSize];
    EncodeRunInfo(r, whole);
    EncodeRunVehicle(r, veh);
    EncodeRunAtmosphere(r, atm);
    EXPECT_EQ(0, std::memcmp(veh, whole + 32, 34));
    EXPECT_EQ(0, std::memcmp(atm, whole + 72, 32));

    RunInfo d;
    DecodeRunVehicle(veh, d);
    DecodeRunAtmosphere(atm, d);
    EXPECT_EQ(d.Rpm100, 3000);
    EXPECT_EQ(d.Model, "Model 12345");
    EXPECT_EQ(d.CorrectionFactor, 1.02);
    EXPECT_EQ(d.MidTid, 0) << "groups must not touch other fields";
}

// Make has 16 letters for 11 places. The length byte must hold the cut length, since a stored 16
// would reach past the field into Model, whose own length at 46 is 0 here.
TEST(RunInfo, OverlongVehicleTextIsCutToItsField) {
    RunInfo r;
    r.Make = "ABCDEFGHIJKLMNOP";
    r.RegNo = "123456789";
    uint8_t b[kRunInfoSize];
    EncodeRunInfo(r, b);
    EXPECT_EQ(b[34], 11);
    EXPECT_EQ(b[46], 0) << "Make spilled into Model";
    RunInfo d;
    DecodeRunInfo(b, d);
    EXPECT_EQ(d.Make, "ABCDEFGHIJK");
    EXPECT_EQ(d.RegNo, "1234567");
}
