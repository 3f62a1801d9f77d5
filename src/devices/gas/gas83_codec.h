// What the TEXA, SGA9000, MGA1200, Allen, Protech, OPUS 40 and Siemens EBOX analysers send,
// taken apart without a port: bytes in, gas values out. The drivers, the tests, the fuzz targets
// and the benchmark all call these; each protocol's frame is documented in its own file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct LiveValues;

namespace gas83 {

// The values one answer carries. Has marks the ones present: an analyser writes only what it
// measures, and a field that did not hold a number leaves its live value as it was.
enum GasField : uint16_t {
    kCO = 1 << 0, kCO2 = 1 << 1, kO2 = 1 << 2, kHC = 1 << 3, kNO = 1 << 4,
    kLambda = 1 << 5, kGasTemp = 1 << 6,
};
struct Reading {
    double CO = 0, CO2 = 0, O2 = 0, HC = 0, NO = 0, Lambda = 0, GasTemp = 0;
    uint16_t Has = 0;
    void Set(GasField f, double v);
};
void Store(const Reading& r, LiveValues& live);

// A decimal text: blanks around it, an optional '-', digits with at most one point, at least
// one digit. Anything else is not a number.
bool TextNumber(std::string_view s, double& v);

// ---- TEXA (texa.cpp) ----
constexpr size_t kTexaMaxFrame = 255 + 6;
enum class TexaEvent : uint8_t { None, Resync, FormatError, CheckError, Frame };
// Collects one frame a byte at a time; a completed frame (good or not) stays in Bytes until the
// next byte starts a new one.
struct TexaCollector {
    uint8_t Bytes[kTexaMaxFrame] = {};
    uint16_t Size = 0;
    bool Done = false;
};
TexaEvent TexaFeed(TexaCollector& c, uint8_t b);
// A frame of command `cmd` with `n` data bytes into out (room for n + 8); its length.
size_t TexaBuild(uint8_t cmd, const uint8_t* data, size_t n, uint8_t* out);
inline uint8_t TexaCommand(const uint8_t* frame) { return frame[3]; }
// The status byte of a '?' answer; false when the answer carries no data byte.
bool TexaStatusOf(const uint8_t* frame, size_t size, uint8_t& status);
// The value groups of a 'P' answer (CO, CO2, HC, O2 as present).
void TexaValues(const uint8_t* frame, size_t size, Reading& r);
std::string TexaStatusText(uint8_t status);  // Windows-1252

// ---- SGA9000, MGA1200, MGA1200 Rekon (sgamga.cpp) ----
enum class FixedKind : uint8_t { Sga9000, Mga1200, Rekon };
size_t FixedFrameSize(FixedKind k);  // 30, 43, 48
enum class FixedResult : uint8_t { BadMark, Measured, Calibrating, Frozen, Other };
// A frame of FixedFrameSize(k) bytes.
FixedResult FixedParse(FixedKind k, const uint8_t* f, Reading& r);
// The field at 1-based position `pos`, read from its last character to its first.
bool ReversedField(const uint8_t* f, int pos, int len, double& v);

// ---- Allen (allen.cpp) ----
constexpr size_t kAllenOldSize = 12, kAllenNewSize = 19;
bool AllenParse(bool newProtocol, const uint8_t* f, size_t n, Reading& r);

// ---- Protech (protech.cpp) ----
constexpr size_t kProtechSize = 67;
constexpr uint8_t kProtechStx = 0x02, kProtechEtx = 0x03;
enum class ProtechScan : uint8_t { Wait, Answer };
// Where the next answer lies in what has arrived: Answer, an STX at `at` with ETX as its 67th
// byte; Wait, nothing whole yet, and the bytes before `at` can start no answer.
ProtechScan ProtechFind(const uint8_t* buf, size_t n, size_t& at);
// An answer of 67 bytes, STX first and ETX last, whose six fields are numbers.
bool ProtechParse(const uint8_t* f, size_t n, Reading& r);

// ---- OPUS 40 (opus40.cpp) ----
// The length of the data set up to and including the end marker E LF CR; 0 when there is none.
size_t OpusSetEnd(const uint8_t* buf, size_t n);
bool OpusParse(const uint8_t* set, size_t n, Reading& r);

// ---- Siemens EBOX (ebox.cpp) ----
uint16_t ModbusCrc(const uint8_t* p, size_t n);
// A frame of command `cmd` with `n` data bytes into out (room for n + 9); its length.
size_t EboxBuild(uint8_t cmd, const uint8_t* data, size_t n, uint8_t* out);
// True when the buffer ends with DLE ETX and the two CRC bytes.
bool EboxComplete(const uint8_t* buf, size_t n);
enum class EboxResult : uint8_t { Values, NoFrame, BadCrc, NoValues };
EboxResult EboxParse(const uint8_t* buf, size_t n, Reading& r);

}  // namespace gas83
