// Ver30x controller protocol: the 70-byte measurement frame and the command frames, as pure
// functions over bytes (the driver in ver30x.cpp moves them over the port).
//
// Measurement frame, controller -> program, every averaging period. All numbers little-endian.
//   off  size  content
//   0    1     0x45 'E' frame mark
//   1    2x8   analogue words AD1..AD8: 1 Nernst voltage (int16 as external lambda), 2 spare,
//              3 temperature pin 44 (curve input), 4 MAP pin 46, 5 load cell 1 pin 43,
//              6 load cell 2 pins 7/26, 7 volt pin 52, 8 temperature pin 45 (curve input)
//   17   4     roller 1 pulse count, running total     21  4  roller 1 time of the last pulse, ticks
//   25   4     roller 2 pulse count, running total     29  4  roller 2 time, ticks (1 250 000/s)
//   33   2     lambda probe power (65535 = 100 %)      35  2  lambda probe impedance
//   37   2     int16 pump current IP (16384 = 100 %)   39  2  temperature pin 44, linear
//   41   2     temperature pin 45, linear
//   43   1     CAN sensor status: b0 supply fault, b1 heater ok, b2 binary lambda ok,
//              b3 linear lambda valid, b4 NOx valid
//   44   1     CAN NOx error bits      45  2  int16 CAN NOx ppm
//   47   2     CAN 1000/lambda (0 = none)   49  2  int16 CAN Nernst + 200
//   51   8     CAN message #1          59  8  CAN message #2
//   67   1     CAN transmit counter    68  1  CAN receive counter
//   69   1     check byte: the XOR of all 70 bytes is 0
// A frame with load cell 1 at 33000 and roller 1 at 1200 pulses, 5 625 000 ticks (the next
// frame's differences give the speed), everything else 0:
//   45 00 00 00 00 00 00 00 00 E8 80 00 00 00 00 00 00 B0 04 00 00 A8 D4 55 00 00 00 00 00 00
//   00 00 ... (zeros to offset 68) ... B0
// Command frames, program -> controller, STX ... ETX, no check byte, no answer but frames:
//   'A' period   02 41 26 26 03        9766 x 51.2 us = 0.5000192 s; 02 41 00 00 03 stops
//   'C' brake    02 43 1E 40 03        fixed load 30 (b2 0x40); 02 43 06 80 03 acceleration
//                                      factor 6; 02 43 lo hi 03 constant-speed word; 00 00 off
//   'P' setup    02 50 D0 07 E8 FD E8 FD 00 04 00 00 03   I 2000, P 65000, D 65000, brake
//                                      offset (low byte), k pulses per half metre, m max-speed word
//   'I' Nernst   02 49 lo hi 03        int16 Nernst offset
// Identification: the 4-byte command preamble (setting BOXPREAMBLE, shared with the controller
// firmware and the flash loader) then 0x32; the controller answers a text of up to 50 bytes.
#pragma once
#include <cstdint>

#include "devices/rollerbox/boxdriver.h"
#include "core/live.h"

namespace ver30x {

constexpr int kFrameSize = 70;
constexpr uint8_t kFrameMark = 0x45;
constexpr double kTickRate = 1250000.0;
constexpr double kPeriodUnit = 5.12e-5;  // seconds per count of the period word
constexpr uint16_t kMinPeriodWord = 500;
constexpr int32_t kMinTicks = 650;        // shorter intervals cannot be a real period
constexpr uint8_t kIdentifyCommand = 0x32;
constexpr double kSpeedWordScale = 16.777216;  // 2^24 / 10^6
constexpr double kMaxRollerSpeed = 500.0 / 3.6;  // m/s: no roller of a rolling road turns faster

uint8_t XorOf(const uint8_t* bytes, int count);

// The check a frame of kFrameSize bytes passes before it is decoded: the mark first, then the
// XOR of all its bytes, which the controller makes 0 with the last byte.
enum class FrameCheck { Ok, BadMark, BadCheck };
FrameCheck CheckFrame(const uint8_t* frame);
// The same check for every generation's frame: its size and its mark.
FrameCheck CheckFrame(const uint8_t* frame, int size, uint8_t mark);

// What the decoder remembers from one frame to the next.
struct FrameMemory {
    uint8_t Previous[kFrameSize] = {};
    bool HavePrevious = false;  // Previous holds a frame of the running controller
    bool HaveSpeed = false;     // PrevSpeed was measured (an acceleration may be taken from it)
    // A frame may have been lost right before the next one (the driver knows: refused frames,
    // a silence, a restart): per-period counts then leave PrevSpeed a period further back than
    // the intervals that the inertia force divides by.
    bool Missed = false;
    // Frames were lost since the last frame with an acceleration: until the next one, a frame
    // without an acceleration is no sample. (At the start of the stream the second frame is a
    // sample without an inertia force, as it has always been.)
    bool Interrupted = false;
    double PrevSpeed[2] = {};   // 0.01 km/h, per roller
    int32_t PrevTicks[2] = {};  // the interval of the previous frame, per roller
    double Inertia[2] = {};     // N, per roller, from the latest frame
};

// What a frame says about the controller, beside its values.
enum class FrameKind {
    Measured,   // a sample: the differences to the previous frame are one reporting period
    First,      // no previous frame to take differences from (start, after a gap or lost frames)
    Restarted,  // the counters went back: the controller started again
    Impossible, // differences no roller and no controller can make (line noise that passed the check)
    Unpaired,   // measured, but the speed before it was not (or not one period before): it has no
                // inertia force, so it is the base of the next sample and no sample itself
};

// Decodes a checked frame into the live values, the running distance and the CAN block, using
// the roller, load-cell and probe settings of Cfg and the reporting period of the box. Every
// frame is the base of the next one; an Impossible one changes no live value, a First or
// Restarted one gives no speed and no acceleration (and is no sample).
FrameKind DecodeFrame(const uint8_t* frame, FrameMemory& mem, double boxPeriod, double& distanceTotal,
                      LiveValues& live, BoxCanBlock& can);
// Everything but the CAN block: the part of the frame that the Ver20x controller's shorter
// frame shares (frameSize bytes are remembered for the next frame).
FrameKind DecodeMeasurement(const uint8_t* frame, int frameSize, FrameMemory& mem, double boxPeriod,
                            double& distanceTotal, LiveValues& live);

// Pulse count and interval of channel c (0, 1) after the plausibility rules.
struct ChannelDelta {
    int32_t pulses = 0;
    int32_t ticks = 0;
    bool restarted = false;   // the running count went back
    bool gap = false;         // pulses over several periods: frames were lost
    bool impossible = false;  // no controller counts so: the time went back while pulses came, a
                              // roller faster than any, or more pulses since a restart than it turns
};
// From running totals at offsets 17..32. A total of 0 is a counter that has just (re)started
// unless trustZeroTotals; an interval outside 650 ticks .. four periods reads as no pulses.
ChannelDelta ChannelDifference(const uint8_t* frame, const uint8_t* previous, int c, double boxPeriod,
                               double tickRate = kTickRate, bool trustZeroTotals = false);
// `pulses` of roller c (0, 1) in `ticks` are more than a roller of a rolling road turns (also
// pulses in no time at all).
bool FasterThanARoller(int64_t pulses, int64_t ticks, int c, double tickRate);
// What every generation makes of a frame's two channels, against the memory of the frame before
// (which the frame then replaces): Impossible before anything else, First without a previous
// frame or over a gap, Restarted when a counter went back, Unpaired when it measured a speed but
// no acceleration. accelerationBase: the speed of the frame before was measured, so an inertia
// force may be taken; ownSpeed: the frame's speed needs no frame before it (per-period counts),
// so even a first frame's is such a base, but only for the frame right after it (mem.Missed).
FrameKind JudgeFrame(const uint8_t* frame, int frameSize, const ChannelDelta d[2], FrameMemory& mem,
                     bool& accelerationBase, bool ownSpeed = false);
// What every controller generation makes of the two channels: frequencies, speeds, inertia
// forces (kept in mem.Inertia), slip, distance, interval, and the eight analogue words AD1..AD8
// at offsets 1..15.
// Without accelerationBase (the speed before was not measured) no inertia force is taken.
void DecodeRollers(const uint8_t* frame, const ChannelDelta d[2], double tickRate, FrameMemory& mem,
                   double& distanceTotal, LiveValues& live, bool accelerationBase = true);

// Conversions of the lambda probe and temperature inputs.
double PumpCurrent(int16_t raw);  // mA
double O2FromIp(double ip);       // %
double LambdaFromIp(double ip);
double O2FromLambda(double lambda);  // %
double BoxTemperature(uint16_t linear, uint16_t curve);  // 0.1 degC

// Period word for an averaging time; the time becomes what the word really gives. 0 stays 0.
uint16_t QuantisePeriod(double& seconds);

// Pulses per half metre of roller travel (k of the setup frame) and the speed words.
// A travel above 2/3 m per pulse rounds k to 0; this controller is sent 1 instead, the KTR600
// controllers (atLeastOne false) the 0 itself.
uint8_t PulsesPerHalfMetre(bool atLeastOne = true);
uint16_t MaxSpeedWord();
uint16_t ConstSpeedWord(double kmh);
uint16_t ConstSpeedWord(double kmh, uint8_t k);  // with a k of 0 the word saturates at 65535

struct Command {
    uint8_t bytes[13] = {};
    uint16_t size = 0;
};
Command PeriodCommand(uint16_t word);
// b1, b2 by brake mode: 0 off (00, offFlag), 1 fixed load (0x40), 2 the speed word, 3
// acceleration (0x80). The KTR600 controllers take the brake off as a fixed load of 0 (00 40).
Command BrakeCommand(uint8_t mode, uint8_t load, uint8_t accFactor, uint16_t speedWord, uint8_t offFlag = 0x00);
Command SetupCommand();
Command NernstCommand(int16_t offset);

}  // namespace ver30x
