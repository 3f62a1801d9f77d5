// The roller-box controller as the program sees it over its serial line, built on the car model.
// It takes the program's command bytes and produces the controller's bytes:
//
//   in   02 41 lo hi 03          period word x 51.2 us between frames; 0 stops the frames
//   in   02 43 b1 b2 03          brake: 00 00 off, kW 40 fixed load, f 80 acceleration factor,
//                                otherwise the constant-speed word lo hi
//   in   02 50 I I P P D D o k m m 03   brake controller gains, offset, pulses per half metre k,
//                                max-speed word m
//   in   02 49 lo hi 03          Nernst offset, added to the Nernst voltage word
//   in   <preamble> 32           identification: answered with the identification text
//   in   <preamble> 02 ...        download of a RAM program: the processor leaves its firmware
//                                and the line belongs to the flash loader of h8boot.h
//   out  45 ... 70 bytes ... xx  one measurement frame per period, XOR of all 70 bytes = 0
//
// A frame reports what the controller averaged over the period: the load cells and analogue
// inputs as means, the pulse counters and the tick time of the latest pulse edge as running
// 32-bit totals (ticks at 1 250 000 per second) that wrap.
//
// BoxType picks the generation served (the program's BOXTYPE numbers):
//   7  the protocol above (KTR805-2 Ver30x)
//   6  KTR805-2 Ver20x: the same commands; the frame is the first 43 bytes of the one above with
//      0x2B as its mark and the check byte at 43 (44 bytes)
//   2..5  KTR600 (controller_old.cpp): 39-byte frames, one-byte period commands
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/h8boot.h"
#include "sim/model.h"

namespace sim {

// Calibration of the box's inputs: raw count = offset + value / gain (the numbers the
// program's configuration must hold to read the values back).
struct InputParams {
    double LoadGain1 = 0.5, LoadOffset1 = 2000;  // N per count; VEJECELLEGAIN1/OFFSET1
    double LoadGain2 = 0.5, LoadOffset2 = 2000;
    double VacGain = 1, VacOffset = 32767;       // mbar per count; VACGAIN/VACOFFS
    double VoltGain = 1, VoltOffset = 32767;     // mV per count; VOLTGAIN1/VOLTOFFSET1
    double TempGain = 1, TempOffset = 32767;     // 0.1 degC per count; TEMPGAIN/TEMPOFFSET
    double IpGain = 0.85;                        // the probe's pump-current gain; IPGAIN
    double ExtLambdaGain = 0.001, ExtLambdaOffset = 0;  // KTR600 external lambda input; EXTAFRGAIN/OFFSET
    double RefBrakeRpm = 0;  // when not 0 the constant-speed word is km/h / RefBrakeRpm
};

struct ControllerParams {
    int BoxType = 7;  // generation served: 2..7
    ModelParams Model;
    InputParams Inputs;
    std::string Preamble = std::string("\x1B\x1BID", 4);  // the caller passes the program's setting
    std::string Identification = "TRIVEX SIM Ver3.07";
    uint32_t PulseStart = 0, TickStart = 0;  // counter values at the start (near 2^32 to see a wrap)
    // The frame's number (its Truth.Frame, low 16 bits) in the analogue word no generation uses
    // (AD2, offset 3), so that a test can trace every value the program keeps to its frame.
    bool NumberFrames = false;
    double StepS = 0.001;
};

// Garbage: N noise bytes before the next frame; GarbageInFrame: inside it, after its first half;
// Flood: noise at about the line's rate (2000 bytes/s) for MS milliseconds, the frames going on;
// CheckedNoise: before the next frame a block of noise of a frame's size that passes the check
// (the frame mark first, the check byte right), as one random block in 65 536 does.
enum class Fault { BadCheck, WrongMark, ShortFrame, Silence, Garbage, CounterRestart, GarbageInFrame, Flood, CheckedNoise };

// What the frames of one period stood for: means over the period unless said otherwise.
struct Truth {
    uint32_t Frame = 0;     // number of the frame since the start, from 1
    bool Sent = true;       // false when a silence or an unplugged line swallowed it
    bool Restarted = false; // the counters started again from 0 before this frame
    double TimeS = 0;       // model time at the end of the period
    double SpeedKmh = 0;    // mean roller 1 speed
    double WheelForceN = 0; // mean force of the tyre on the roller
    double WheelPowerKw = 0;
    double EnginePowerKw = 0;  // delivered into the driveline at the clutch; 0 with the clutch out
    double Rpm = 0;         // at the end of the period
    double BrakeForceN = 0; // mean
    double SpeedNowKmh = 0; // at the end of the period
};

struct BrakeSetting {
    uint8_t B1 = 0, B2 = 0;   // bytes of the last brake command
    BrakeDemand Demand;       // as the brake understood them
    int Commands = 0;         // brake commands received
};

struct SetupSetting {
    bool Received = false;
    uint16_t I = 0, P = 0, D = 0;
    uint8_t Offset = 0, K = 0;
    uint16_t M = 0;
};

struct Controller {
    ControllerParams P;
    Model M;
    std::vector<uint8_t> In, Out;
    uint16_t PeriodWord = 0;  // the period word or, KTR600, the period byte; 0 = no frames
    double NextFrameS = 0, PeriodStartS = 0;
    BrakeSetting Brake;
    SetupSetting Setup;
    int16_t NernstOffset = 0;
    int Identifications = 0;
    uint32_t PulseBase[2] = {}, TickBase[2] = {};
    uint32_t Frames = 0;
    uint8_t CanTx = 0, CanRx = 0;
    // Pending faults.
    bool BadCheck = false, WrongMark = false, ShortFrame = false, Restart = false, CheckedNoise = false;
    int GarbageBytes = 0, GarbageInFrame = 0;
    double SilentUntilS = -1, FloodUntilS = -1, FloodDue = 0;
    bool Unplugged = false;       // the line is gone: frames fall due but reach nobody
    bool CountersRestarted = false;  // since the last frame (noted in its Truth)
    uint32_t Noise = 12345;  // generator of the garbage bytes
    // Means of the running period.
    double SumT = 0, SumSpeed = 0, SumTyre = 0, SumWheelKw = 0, SumEngineKw = 0, SumBrake = 0, SumThrottle = 0;
    std::vector<Truth> History;
    H8Boot Boot;  // the processor while its flash is reprogrammed
    // KTR600: the last frame as built (the repeat request sends it again), the requests counted,
    // and where the per-period counts of the DOS controllers start.
    std::vector<uint8_t> LastFrame;
    int Repeats = 0, Versions = 0;
    double PeriodPulses[2] = {}, PeriodEdge[2] = {};
};

// Seconds between frames for the period the program asked for.
double FramePeriodS(const Controller& c);

void ControllerInit(Controller& c, const ControllerParams& p);
void ControllerReceive(Controller& c, const uint8_t* bytes, size_t count);
// Runs the model up to time s and appends the frames that fell due to Out.
void ControllerAdvance(Controller& c, double s);
// Silence, Flood (ms) and the garbage faults (bytes) take an argument; the others act on the
// next frame.
void ControllerInject(Controller& c, Fault f, int arg);
// Power off and on: the counters start from 0 now; the setup, the period and the brake are
// forgotten (no frames until the next period command).
void ControllerPowerUp(Controller& c);

}  // namespace sim
