// KTR600 controller protocols (DOS 1, DOS 2 and the first Windows protocol): the 39-byte
// measurement frame and the command bytes, as pure functions over bytes. The drivers in
// ktr600.cpp move them over the port.
//
// Measurement frame, controller -> program, every averaging period. Little-endian.
//   off  size  content
//   0    1     0x26 frame mark
//   1    2x8   analogue words AD1..AD8: 1 external lambda, 4 MAP, 5 the load cell, 7 volt,
//              8 temperature (2, 3 and 6 unused)
//   17   4     n1 roller 1 pulses      21  4  t1 roller 1 time, us (1 000 000 ticks/s)
//   25   4     n2 roller 2 pulses      29  4  t2 roller 2 time, us
//              DOS 1 and DOS 2: the pulses of this period and the time from the last pulse
//              edge of the period before to the last of this one; Windows: running totals of
//              the pulses and of the time of the last edge, as the newer controllers send
//   33   5     unused
//   38   1     check byte: the XOR of all 39 bytes is 0
// A DOS frame with the load cell at 33000 and 100 pulses in 493 150 us (100.01 km/h at
// 0.137 m per pulse):
//   26 00 00 00 00 00 00 00 00 E8 80 00 00 00 00 00 00 64 00 00 00 5E 86 07 00 00 00 00 00 00
//   00 00 00 00 00 00 00 00 F5
// Commands, program -> controller:
//   'A' period    41 n          one byte, no STX/ETX; 41 00 stops the frames. DOS 1 counts
//                               (256 - n) x 16.384 ms, DOS 2 and Windows (1 + (255 - n) div 4)
//                               x 65.535 ms: n = 195 is 0.999424 s or 1.04856 s
//   'R' repeat    52            send the last frame again (DOS 1, DOS 2)
//   'V' version   56            answered with a text whose first two characters are not part
//                               of the version
//   'P' setup     02 50 D0 07 E8 FD E8 FD 00 04 03   I, P, D gains, brake offset (low byte), k
//                               pulses per half metre (DOS 2, Windows; DOS 1 has no brake)
//   'C' brake     02 43 00 40 03    off (a fixed load of 0); 1E 40 fixed load 30; 06 80
//                               acceleration factor 6; lo hi the constant-speed word
#pragma once
#include <cstdint>

#include "core/live.h"
#include "devices/rollerbox/ver30x_frame.h"

namespace ktr600 {

constexpr int kFrameSize = 39;
constexpr uint8_t kFrameMark = 0x26;
constexpr double kTickRate = 1000000.0;
constexpr uint8_t kRepeatRequest = 'R';
constexpr uint8_t kVersionRequest = 'V';

// DOS 1 and DOS 2 count per period, the Windows protocol keeps running totals.
enum class Counting { PerPeriod, RunningTotals };

// Decodes a checked frame into the live values and the running distance; what the frame is
// as the newer controllers' frames are judged (an Impossible one changes no live value).
ver30x::FrameKind DecodeFrame(const uint8_t* frame, Counting counting, ver30x::FrameMemory& mem, double boxPeriod,
                              double& distanceTotal, LiveValues& live);
// Pulses and time of channel c (0, 1) of a per-period frame after the plausibility rules.
ver30x::ChannelDelta PeriodChannel(const uint8_t* frame, int c, double boxPeriod);

// Period byte for an averaging time, the time becoming what the controller really does. 0 stays 0.
uint8_t QuantiseDos1(double& seconds);
uint8_t QuantiseDos2(double& seconds);  // also the Windows protocol

using ver30x::Command;
Command PeriodCommand(uint8_t n);
Command SetupCommand();  // 11 bytes, k without the lower limit of 1
Command BrakeCommand(uint8_t mode, uint8_t load, uint8_t accFactor, uint16_t speedWord);
uint16_t ConstSpeedWord(double kmh);

}  // namespace ktr600
