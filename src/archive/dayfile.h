// Day files: every measurement saved on one day appended to HomeDir/yyyy/mmdd.DAT. The file is
// addressed in 20-byte units; a measurement as written today is
//
//   unit 0     ID header, ID2 = 1                      40 bytes
//   unit 2     scale block, 1557 units                 31140 bytes
//   unit 1559  ID header again, ID2 = 0xF3 or 0xDB     40 bytes
//   unit 1561  Dbase block, 182 units                  3640 bytes
//   unit 1743  samples, 8 units (160 bytes) each, up to the next header or the end of the file
//
// ID header: +0 tag (length byte 4, "Next" or "Slet"), +5 make (len + 11), +17 model (len + 11),
// +29 reg. no. (len + 7), +37 RPM100 u16, +39 ID2. A live header of a VW Golf at 3000 rpm:
//   04 'N' 'e' 'x' 't' | 02 'V' 'W' 00.. | 04 'G' 'o' 'l' 'f' 00.. | 00.. | B8 0B | 01
// Scale block: +0 u16 1557, +2 u16 version 2, +4 u16 8, +6 u16 63, +208 XScale[1..7],
// +3344 YScale[1..62] (448 bytes each). Dbase block: +0 u16 0x80B6, +2 correction method code
// (1 STD, 2 EF, 3 DIN, 4 SAE J1349), +3 its complement (0xFF ^ code), +4 zero (4), +8 humidity,
// pressure, temperature, correction factor (f64 each), +40 the 3600-byte vehicle text. The
// method pair sits in bytes that older writers leave zero, which reads as "method unknown":
// SAE J1349 is 04 FB.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/catalogue.h"

constexpr int kUnit = 20;
constexpr int kHeaderUnits = 2, kHeaderSize = 40;
constexpr int kScaleUnits = 1557, kScaleBlockSize = kScaleUnits * kUnit;
constexpr int kScaleXOffset = 208, kScaleYOffset = 3344;
constexpr int kDbaseUnits = 182, kDbaseSize = kDbaseUnits * kUnit;
constexpr uint16_t kDbaseWord = 0x80B6;
constexpr int kDbaseTextOffset = 40;
constexpr int kDbaseMethodOffset = 2;  // the code and its complement
constexpr int kSampleUnits = 8;
constexpr int kMeasurementFixedUnits = kHeaderUnits + kScaleUnits + kHeaderUnits + kDbaseUnits;  // 1743
constexpr int kOldScaleUnits = 616, kOldEntrySize = 340;
constexpr int kOldDbaseUnits = 84;

constexpr uint8_t kId2Scale = 1, kId2OldScale = 0, kId2Text = 0xF3, kId2NoText = 0xDB;

struct IdHeader {
    std::string Tag = "Next";  // "Next" live, "Slet" marked deleted
    std::string Make, Model, RegNo;
    uint16_t Rpm100 = 0;
    uint8_t Id2 = 0;
};
void EncodeHeader(const IdHeader& h, uint8_t out[kHeaderSize]);
void DecodeHeader(const uint8_t in[kHeaderSize], IdHeader& h);
// The first five bytes are the tag "Next" / "Slet" (length byte 4 included).
bool HasTag(const uint8_t* p, const char* tag);
bool IsHeaderTag(const uint8_t* p);  // "Next" or "Slet"
void PutTag(uint8_t* p, const char* tag);

// Sample code (ID2 with bit 4 set) -> units per sample and whether a Dbase block follows;
// false for a code that is not one of the table.
bool DecodeSampleCode(uint8_t id2, int& units, bool& dbase);

// HomeDir + yyyy + "/" + mmdd + extension for the local date now; creates the year folder
// ("Kan ikke oprette " + folder on failure).
std::string DayFileName(const char* extension);
// The vehicle data text holds nothing but blanks and NUL bytes.
bool TextIsBlank();
// HomeDir + yyyy + "/" of now, without creating it.
std::string YearFolder();

// Appends the current run to today's day file, then indexes the file and rebuilds the result
// list. A failed or short write shows "Disk Full", cuts the day file back to the length it had
// and leaves the index alone. True when the measurement is on the disk.
bool SaveMeasurement();
// Loads the measurement at the selected result-list slot: as the current measurement, or
// appended to the current run for comparison. True when its samples were reached.
bool LoadMeasurement(bool compare);
// Overwrites the tag of the header at `position` with "Slet"; only a header is overwritten.
bool MarkDeleted(const std::string& fileName, int32_t position);

// --- Older formats (oldformat.cpp) ---
// A 6-byte real: byte 0 exponent with bias 129 (0: the value 0), bytes 1..5 a 39-bit mantissa,
// least significant byte first, with an implied leading 1 and the sign in bit 7 of byte 5.
double Real48(const uint8_t p[6]);
// The old scale block (616 units): X entries 1..3 and Y entries 1..23 and 28 in the new form.
// Entries not carried over stay empty.
struct OldScales {
    ChannelDef X[kMaxX + 1];
    ChannelDef Y[kMaxY + 1];
};
void ConvertOldScales(const uint8_t block[kOldScaleUnits * kUnit], OldScales& out);
// The old Dbase block (a u16 count and 83 fields of 20 bytes, strings of 19) as lines of 76
// characters "label" + "value" in the 3600-byte text.
void ConvertOldDbase(const uint8_t* block, int bytes, char text[3600]);
extern const std::string_view kVehicleLabels[84];  // [1..83], Windows-1252
