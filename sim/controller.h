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
    double RefBrakeRpm = 0;  // when not 0 the constant-speed word is km/h / RefBrakeRpm
};

struct ControllerParams {
    ModelParams Model;
    InputParams Inputs;
    std::string Preamble = std::string("\x1B\x1BID", 4);  // the caller passes the program's setting
    std::string Identification = "TRIVEX SIM Ver3.07";
    uint32_t PulseStart = 0, TickStart = 0;  // counter values at the start (near 2^32 to see a wrap)
    double StepS = 0.001;
};

enum class Fault { BadCheck, WrongMark, ShortFrame, Silence, Garbage, CounterRestart };

// What the frames of one period stood for: means over the period unless said otherwise.
struct Truth {
    uint32_t Frame = 0;     // number of the frame since the start, from 1
    bool Sent = true;       // false when a silence swallowed it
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
    uint16_t PeriodWord = 0;
    double NextFrameS = 0, PeriodStartS = 0;
    BrakeSetting Brake;
    SetupSetting Setup;
    int16_t NernstOffset = 0;
    int Identifications = 0;
    uint32_t PulseBase[2] = {}, TickBase[2] = {};
    uint32_t Frames = 0;
    uint8_t CanTx = 0, CanRx = 0;
    // Pending faults.
    bool BadCheck = false, WrongMark = false, ShortFrame = false, Restart = false;
    int GarbageBytes = 0;
    double SilentUntilS = -1;
    uint32_t Noise = 12345;  // generator of the garbage bytes
    // Means of the running period.
    double SumT = 0, SumSpeed = 0, SumTyre = 0, SumWheelKw = 0, SumEngineKw = 0, SumBrake = 0, SumThrottle = 0;
    std::vector<Truth> History;
    H8Boot Boot;  // the processor while its flash is reprogrammed
};

void ControllerInit(Controller& c, const ControllerParams& p);
void ControllerReceive(Controller& c, const uint8_t* bytes, size_t count);
// Runs the model up to time s and appends the frames that fell due to Out.
void ControllerAdvance(Controller& c, double s);
// Silence and Garbage take an argument (ms, bytes); the others act on the next frame.
void ControllerInject(Controller& c, Fault f, int arg);

}  // namespace sim
