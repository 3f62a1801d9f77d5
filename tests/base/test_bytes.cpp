#include <gtest/gtest.h>

#include <vector>

#include "base/bytes.h"

TEST(Bytes, IntegersAreLittleEndianAndSignedRoundTrip) {
    uint8_t b[8] = {};
    le::PutU16(b, 0x1234);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    le::PutI16(b, -10000);
    EXPECT_EQ(b[0], 0xF0);
    EXPECT_EQ(b[1], 0xD8);
    EXPECT_EQ(le::GetI16(b), -10000);
    EXPECT_EQ(le::GetU16(b), 0xD8F0);

    le::PutU32(b, 0xA1B2C3D4u);
    EXPECT_EQ((std::vector<uint8_t>(b, b + 4)), (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(le::GetU32(b), 0xA1B2C3D4u);
    le::PutI32(b, -2);
    EXPECT_EQ(le::GetI32(b), -2);
    EXPECT_EQ(b[3], 0xFF);
}

TEST(Bytes, DoublesAreIeeeLittleEndian) {
    uint8_t b[8] = {};
    le::PutF64(b, 1.0);  // 0x3FF0000000000000
    EXPECT_EQ((std::vector<uint8_t>(b, b + 8)), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    le::PutF64(b, -1500.25);
    EXPECT_EQ(le::GetF64(b), -1500.25);
    le::PutF64(b, 100.0 / 255.0);
    EXPECT_EQ(le::GetF64(b), 100.0 / 255.0);
}

TEST(Bytes, PascalStringIsCutToItsFieldAndPaddedWithZero) {
    uint8_t b[10];
    std::fill(b, b + 10, 0xAA);
    le::PutPStr(b, 8, "ABCDEFGHIJ");  // 7 characters fit
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(le::GetPStr(b, 8), "ABCDEFG");
    EXPECT_EQ(b[8], 0xAA) << "wrote past the field";

    le::PutPStr(b, 8, "AB");
    EXPECT_EQ(b[0], 2);
    for (int i = 3; i < 8; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(le::GetPStr(b, 8), "AB");

    le::PutPStr(b, 8, "");
    EXPECT_EQ(le::GetPStr(b, 8), "");
}

TEST(Bytes, DamagedLengthByteNeverReadsPastTheField) {
    uint8_t b[6] = {250, 'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(le::GetPStr(b, 6), "abcde");
    EXPECT_EQ(le::GetPStr(b, 1), "");
}
