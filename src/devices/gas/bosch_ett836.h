// The Bosch ETT 8.36 binary protocol (4-gas, and the 5-gas NOx bench): two-byte requests,
// eight-byte answers, one value per request, the requests cycled through a fixed table.
//
//   request  82 01                       CO              (82 43 measure, 82 42 stop)
//   answer   06 C1 20 30 2E 35 32 04     key C1, value text " 0.52", end mark 04
//   request  82 08 -> answer 06 C8 30 30 31 32 30 04   HC "00120"
// The first byte of an answer is not looked at; an answer whose eighth byte is not 04 is
// ignored. Keys C8 and D0 answer two requests each; the request last sent tells them apart.
#pragma once
#include <cstddef>
#include <cstdint>

struct LiveValues;
struct GasDriver;

namespace ett836 {

constexpr uint8_t kRequestMark = 0x82;
constexpr uint8_t kStartCode = 0x43;
constexpr uint8_t kStopCode = 0x42;
constexpr uint8_t kAnswerEnd = 0x04;
constexpr size_t kAnswerSize = 8;
constexpr int kEntries = 8;

enum Variant : uint8_t { kFourGas = 0, kFiveGasNox = 1 };

struct CycleEntry {
    uint8_t Code;
    bool Enabled[2];  // by variant
    uint8_t Key;
    double LiveValues::*Value;  // null: read, not used
};
extern const CycleEntry kCycle[kEntries];

// The next enabled entry after entry, wrapping after the last.
int NextEntry(int entry, Variant v);

// Stores the value of an eight-byte answer to the request of entry lastEntry; false when the
// answer is not valid (end mark, a value that is no number, a key the request does not give).
bool DecodeAnswer(const uint8_t* answer, size_t size, int lastEntry, LiveValues& live);

}  // namespace ett836

struct Ett836State {
    int Entry = 0;  // the entry whose request was sent last
};
extern Ett836State Ett836;
void ResetEtt836();

const GasDriver& Ett836Driver();
const GasDriver& Ett836NoxDriver();
