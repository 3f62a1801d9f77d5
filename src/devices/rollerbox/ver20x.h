// The Ver20x controller ("KTR805-2 rullefelt Windows Ver20x"): the Ver30x protocol with a 44-byte
// frame that ends before the CAN block, 9600 baud by default. Commands, identification, period
// word and brake are the Ver30x ones (ver30x_frame.h).
//
// Measurement frame, controller -> program, every averaging period. Little-endian.
//   off  size  content
//   0    1     0x2B frame mark
//   1    2x8   analogue words AD1..AD8, as the Ver30x frame
//   17   4     roller 1 pulse count, running total     21  4  roller 1 time of the last pulse, ticks
//   25   4     roller 2 pulse count, running total     29  4  roller 2 time, ticks (1 250 000/s)
//   33   2     lambda probe power      35  2  lambda probe impedance
//   37   2     int16 pump current IP   39  2  temperature pin 44, linear   41  2  pin 45, linear
//   43   1     check byte: the XOR of all 44 bytes is 0
// A frame with load cell 1 at 33000 and roller 1 at 1200 pulses, 5 625 000 ticks:
//   2B 00 00 00 00 00 00 00 00 E8 80 00 00 00 00 00 00 B0 04 00 00 A8 D4 55 00 00 00 00 00 00
//   00 00 00 00 00 00 00 00 00 00 00 00 00 DE
#pragma once
#include <cstdint>

#include "core/live.h"
#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/ver30x_frame.h"

namespace ver20x {

constexpr int kFrameSize = 44;
constexpr uint8_t kFrameMark = 0x2B;

// A checked frame into the live values and the running distance: the Ver30x decoding without
// the CAN block.
inline ver30x::FrameKind DecodeFrame(const uint8_t* frame, ver30x::FrameMemory& mem, double boxPeriod,
                                     double& distanceTotal, LiveValues& live) {
    return ver30x::DecodeMeasurement(frame, kFrameSize, mem, boxPeriod, distanceTotal, live);
}

}  // namespace ver20x

struct Ver20xState {
    ver30x::FrameMemory Memory;
    uint8_t CurrentFrame[ver20x::kFrameSize] = {};
    int64_t LastCommandMs = 0;
};
extern Ver20xState V20;

const BoxDriver& BoxVer20();
void Ver20xServiceScreen();  // the Ver30x screen without the CAN lines; F9 programs image 2
