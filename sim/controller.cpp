/*
 * Plays the controller's side of the serial line: received bytes collect in In, whole commands are
 * taken off its front and change the period, brake or setup, and frames are appended to Out.
 * Advancing the time steps the car model, adds each step to the running sums and, when a period is
 * over, turns the sums into one frame and one Truth entry. Injected faults are only noted at first
 * and take effect as frames are emitted or time advances. ControllerInit must run first, since it
 * replaces the whole state. KTR600 boxes share this path but have their own parser, frame and
 * period.
 */
#include "sim/controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/controller_internal.h"

namespace sim {
namespace detail {

uint16_t Word(double v) { return static_cast<uint16_t>(std::clamp(std::nearbyint(v), 0.0, 65535.0)); }
// The detour through 64 bits gives the wrap a 32-bit counter needs: 4294967301 becomes 5.
// Converting a double that large straight to 32 bits would be undefined, and so is a negative
// count here.
uint32_t Low32(double wholeCount) { return static_cast<uint32_t>(static_cast<uint64_t>(wholeCount)); }

void Put16(uint8_t* f, int at, uint16_t v) {
    f[at] = static_cast<uint8_t>(v & 0xFF);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* f, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
uint8_t XorOf(const uint8_t* f, int n) {
    uint8_t x = 0;
    for (int i = 0; i < n; ++i) x ^= f[i];
    return x;
}


int PulsesPerHalfMetre(const Controller& c) {
    if (c.Setup.Received && c.Setup.K != 0) return c.Setup.K;
    // Without a usable K the number follows from the rig: a Travel1 of 0.01 m gives 50 pulses. The
    // minimum of 1 keeps a coarse rig from yielding 0.
    return std::max(1, static_cast<int>(std::nearbyint(0.5 / c.P.Model.Rig.Travel1)));
}

void ApplyBrake(Controller& c, uint8_t b1, uint8_t b2) {
    BrakeSetting& b = c.Brake;
    b.B1 = b1;
    b.B2 = b2;
    ++b.Commands;
    // This test must come before the fixed-load one, or 00 40 would become a fixed load of 0
    // instead of Off.
    if ((b1 == 0 && b2 == 0) || (b1 == 0 && b2 == 0x40)) {  // the KTR600 boxes: a fixed load of 0
        b.Demand = {BrakeKind::Off, 0};
    } else if (b2 == 0x40) {
        b.Demand = {BrakeKind::FixedLoad, static_cast<double>(b1)};
    } else if (b2 == 0x80) {
        b.Demand = {BrakeKind::AccFactor, static_cast<double>(b1)};
    } else {
        // Low byte first: F4 01 is word 500. When the pulses times Travel1 make 0.5 m, that is 500
        // x 0.0596 x 0.5 x 3.6, about 53.6 km/h. The speed is worked out once, here, so a setup
        // command arriving later does not change a demand already made.
        const double word = b1 | (b2 << 8);
        const double kmh = c.P.Inputs.RefBrakeRpm != 0
                               ? word * c.P.Inputs.RefBrakeRpm
                               : word * 1e6 / 16777216.0 * PulsesPerHalfMetre(c) * c.P.Model.Rig.Travel1 * 3.6;
        b.Demand = {BrakeKind::ConstSpeed, kmh};
    }
    c.M.Brake = b.Demand;
}

void StartPeriod(Controller& c) {
    c.PeriodStartS = c.M.S.T;
    c.SumT = c.SumSpeed = c.SumTyre = c.SumWheelKw = c.SumEngineKw = c.SumBrake = c.SumThrottle = 0;
}

Readings ReadingsAt(const Controller& c, double throttle) {
    Readings r;
    // Full throttle reads rich, a closed throttle above 1500 rpm reads as overrun with almost pure
    // air, and the rest reads 1.0. The throttle passed in is the period's mean, while Rpm is the
    // value of the moment.
    r.Lambda = throttle > 0.95 ? 0.87 : (throttle < 0.01 && c.M.S.Rpm > 1500 ? 15.0 : 1.0);
    r.NernstV = r.Lambda < 0.99 ? 0.80 : (r.Lambda > 1.01 ? 0.10 : 0.45);
    r.MapMbar = 250 + 750 * throttle;
    r.VoltMv = 13900 - 300 * throttle;
    r.CoolantC = 85.0;
    r.OilC = 92.0;
    r.Nox = 5 + 1400 * throttle * c.M.S.Rpm / 6300.0;
    return r;
}

}  // namespace detail

namespace {

using namespace detail;

constexpr int kFrameBytes = 70;
constexpr int kVer20Bytes = 44;
constexpr double kTicksPerS = 1250000.0;
constexpr double kPeriodUnitS = 5.12e-5;
constexpr uint8_t kStx = 0x02, kEtx = 0x03;
constexpr double kFloodBytesPerS = 2000;  // about what 19200 baud carries

int16_t SignedWord(double v) { return static_cast<int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0)); }
// The 32-bit tick count wraps after about 3436 s.
uint32_t Ticks(double s) { return static_cast<uint32_t>(static_cast<uint64_t>(std::llround(s * kTicksPerS))); }

uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// The lambda probe as the box reads it: pump current (mA) from the raw IP word, and the lambda
// the program will make of that current.
double ProbeMilliamps(double raw) {
    const double x = raw / 163.84;
    // The two branches mirror each other, so x and -x give currents of equal size and opposite
    // sign.
    return x > 0 ? x / 20.0 - x * x / 7000.0 : x * x / 7000.0 + x / 20.0;
}
double LambdaOfCurrent(double ip) {
    if (ip < 0) return ip * ip / 24.0 + ip / 4.1 + 1.009;
    // The cap keeps the divisor below at 0.1 or more. Both branches give 1.009 at a current of 0,
    // so the curve has no jump there.
    const double o2 = std::min(ip * 165.8 / 19.0, 20.8);
    return 20.9 / (20.9 - o2) + 0.009;
}
int16_t IpWordFor(double lambda, double ipGain) {
    double lo = -8000, hi = 16384;  // lambda rises with the word over this range
    // Forty halvings shrink the range of 24384 far below one count, so only the final rounding
    // matters. A lambda outside what the range can reach ends at the nearer limit.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (LambdaOfCurrent(ProbeMilliamps(mid) * ipGain) < lambda ? lo : hi) = mid;
    }
    return SignedWord((lo + hi) / 2);
}

// The temperature sensor's curve input for a temperature (the inverse of its curve).
uint16_t CurveWordFor(double degC) {
    // Solves 0.00429 x^2 - 0.04 x - 137 = degC for the larger root, with x = word / 64. For 85
    // degC x is about 232.19 and the word 14860.
    const double a = 0.00429, b = -0.04, c = -137.0 - degC;
    return Word(64.0 * (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a));
}

void Command(Controller& c, const std::vector<uint8_t>& f) {
    switch (f[1]) {
        case 'A':
            c.PeriodWord = Get16(f, 2);
            // The averages gathered so far are dropped and the next frame comes one full new
            // period from now. PeriodWord has to be set first because FramePeriodS reads it.
            StartPeriod(c);
            c.NextFrameS = c.M.S.T + FramePeriodS(c);
            break;
        case 'C': ApplyBrake(c, f[2], f[3]); break;
        case 'P':
            c.Setup = {true, Get16(f, 2), Get16(f, 4), Get16(f, 6), f[8], f[9], Get16(f, 10)};
            break;
        case 'I': c.NernstOffset = static_cast<int16_t>(Get16(f, 2)); break;
        default: break;
    }
}

// Whole length, start and end marks included; 0 marks an unknown letter, which makes the parser
// drop a byte and look again.
size_t CommandLength(uint8_t letter) {
    switch (letter) {
        case 'A': case 'C': case 'I': return 5;
        case 'P': return 13;
        default: return 0;
    }
}

// Takes whole commands off the front of In; false when the rest must wait for more bytes.
bool ParseOne(Controller& c) {
    if (IsKtr600(c)) return Ktr600ParseOne(c);
    std::vector<uint8_t>& in = c.In;
    const std::string& pre = c.P.Preamble;
    // Comparing only the bytes present lets a preamble cut off by the end of the buffer wait for
    // the rest. In must not be empty here, as in[0] is read below.
    const size_t common = std::min(in.size(), pre.size());
    if (!pre.empty() && std::equal(in.begin(), in.begin() + static_cast<long>(common), pre.begin())) {
        if (in.size() < pre.size() + 1) return false;
        if (in[pre.size()] == 0x32) {
            ++c.Identifications;
            c.Out.insert(c.Out.end(), c.P.Identification.begin(), c.P.Identification.end());
        } else if (in[pre.size()] == 0x02) {
            H8Start(c.Boot);  // the frames stop: the processor now runs its loader
        }
        in.erase(in.begin(), in.begin() + static_cast<long>(pre.size() + 1));
        return true;
    }
    if (in[0] == kStx) {
        if (in.size() < 2) return false;
        const size_t len = CommandLength(in[1]);
        if (len != 0) {
            if (in.size() < len) return false;
            if (in[len - 1] == kEtx) {
                Command(c, std::vector<uint8_t>(in.begin(), in.begin() + static_cast<long>(len)));
                in.erase(in.begin(), in.begin() + static_cast<long>(len));
                return true;
            }
            if (in[1] == 'C' && in[2] == kEtx) {  // a brake frame without data bytes
                in.erase(in.begin(), in.begin() + 3);
                return true;
            }
        }
    }
    in.erase(in.begin());  // not a command: resynchronise on the next byte
    return true;
}

// The Ver30x frame; the Ver20x controller sends its first 43 bytes under its own mark.
int BuildFrame(Controller& c, uint8_t* f, double throttle, double brakeN) {
    const ModelState& s = c.M.S;
    const InputParams& in = c.P.Inputs;
    const Readings r = ReadingsAt(c, throttle);

    f[0] = 0x45;
    // The offset is added after the clamp and wraps in 16 bits. At 0.45 V the word is 5892 before
    // the offset.
    Put16(f, 1, static_cast<uint16_t>(Word(r.NernstV * 4092.0 * 16.0 / 5.0) + c.NernstOffset));
    Put16(f, 3, c.P.NumberFrames ? static_cast<uint16_t>(c.Frames & 0xFFFF) : 0);
    Put16(f, 5, CurveWordFor(r.CoolantC));
    Put16(f, 7, Word(in.VacOffset + r.MapMbar / in.VacGain));
    // Inverse of the program's calibration: with the default load inputs below, 100 N gives 2000 +
    // 100 / 0.5 = 2200.
    Put16(f, 9, Word(in.LoadOffset1 + brakeN / in.LoadGain1));
    Put16(f, 11, Word(in.LoadOffset2));  // roller 2 carries no brake
    Put16(f, 13, Word(in.VoltOffset + r.VoltMv / in.VoltGain));
    Put16(f, 15, CurveWordFor(r.OilC));
    const double edge[2] = {s.LastEdge1, s.LastEdge2}, pulses[2] = {s.Pulses1, s.Pulses2};
    for (int i = 0; i < 2; ++i) {
        // The sum wraps at 2^32 like a real counter: a base of 4294967290 and 10 pulses read 4.
        Put32(f, 17 + 8 * i, c.PulseBase[i] + Low32(pulses[i]));
        Put32(f, 21 + 8 * i, c.TickBase[i] + Ticks(edge[i]));
    }
    Put16(f, 33, Word(65535 * 0.42));
    Put16(f, 35, 2000);
    Put16(f, 37, static_cast<uint16_t>(IpWordFor(r.Lambda, in.IpGain)));
    Put16(f, 39, Word(in.TempOffset + r.CoolantC * 10 / in.TempGain));
    Put16(f, 41, Word(in.TempOffset + r.OilC * 10 / in.TempGain));
    if (c.P.BoxType == 6) {
        // The mark is replaced before the check byte is computed, since the XOR covers it.
        f[0] = 0x2B;
        f[kVer20Bytes - 1] = XorOf(f, kVer20Bytes - 1);
        return kVer20Bytes;
    }
    f[43] = 0x1E;  // supply ok, heater ok, binary and linear lambda ok, NOx valid
    f[44] = 0;
    Put16(f, 45, static_cast<uint16_t>(SignedWord(r.Nox)));
    Put16(f, 47, Word(1000.0 / r.Lambda));
    Put16(f, 49, static_cast<uint16_t>(SignedWord(200 + r.NernstV * 1000)));
    uint8_t* m1 = f + 51;
    Put16(m1, 0, static_cast<uint16_t>(SignedWord(r.Nox)));
    Put16(m1, 2, Word(1000.0 / r.Lambda));
    m1[4] = f[43];
    Put32(f, 59, c.Frames);
    f[67] = ++c.CanTx;
    f[68] = ++c.CanRx;
    // Has to come last: it covers the 69 bytes before it, the two counters just raised included.
    f[69] = XorOf(f, kFrameBytes - 1);
    return kFrameBytes;
}

uint8_t NoiseByte(Controller& c) {
    // A linear congruential generator relying on unsigned wraparound, so the same start gives the
    // same noise in each run. The byte comes from bits 16 to 23 because the low bits of such a
    // generator repeat quickly.
    c.Noise = c.Noise * 1103515245u + 12345u;
    return static_cast<uint8_t>(c.Noise >> 16);
}

// The counters start from 0 now, as they do when the controller comes up.
void RestartCounters(Controller& c) {
    const ModelState& s = c.M.S;
    const double edge[2] = {s.LastEdge1, s.LastEdge2}, pulses[2] = {s.Pulses1, s.Pulses2};
    for (int r = 0; r < 2; ++r) {
        // A base of minus the present count makes the reported sum 0 from here: at 1000 pulses the
        // base is 4294966296, and 10 pulses later the frame reads 10. The ticks must be converted
        // exactly as the frame does it, or the two would not cancel.
        c.PulseBase[r] = 0u - Low32(pulses[r]);
        c.TickBase[r] = 0u - (IsKtr600(c) ? Low32(std::nearbyint(edge[r] * 1e6)) : Ticks(edge[r]));
    }
    c.CountersRestarted = true;
}

void EmitFrame(Controller& c) {
    ModelState& s = c.M.S;
    if (c.Restart) {  // the controller came up again: its counters start from 0
        c.Restart = false;
        RestartCounters(c);
    }
    const double t = c.SumT > 0 ? c.SumT : 1;
    Truth tr;
    tr.Frame = ++c.Frames;
    tr.TimeS = s.T;
    tr.SpeedKmh = c.SumSpeed / t;
    tr.WheelForceN = c.SumTyre / t;
    tr.WheelPowerKw = c.SumWheelKw / t;
    tr.EnginePowerKw = c.SumEngineKw / t;
    tr.Rpm = s.Rpm;
    tr.BrakeForceN = c.SumBrake / t;
    tr.SpeedNowKmh = s.V * 3.6;
    tr.Sent = !(s.T < c.SilentUntilS) && !c.Unplugged;
    tr.Restarted = c.CountersRestarted;
    c.CountersRestarted = false;

    uint8_t f[kFrameBytes] = {};
    const double throttle = c.SumThrottle / t;
    const int size = IsKtr600(c) ? Ktr600BuildFrame(c, f, throttle, tr.BrakeForceN) : BuildFrame(c, f, throttle, tr.BrakeForceN);
    // Kept before the faults below alter f, so it holds the frame as built.
    c.LastFrame.assign(f, f + size);
    StartPeriod(c);
    c.History.push_back(tr);
    // A swallowed frame still gets its number and History entry. The faults below stay pending
    // until a frame is really sent.
    if (!tr.Sent) return;

    for (; c.GarbageBytes > 0; --c.GarbageBytes) c.Out.push_back(NoiseByte(c));
    if (c.CheckedNoise) {
        c.CheckedNoise = false;
        uint8_t noise[kFrameBytes];
        noise[0] = f[0];
        for (int i = 1; i < size - 1; ++i) noise[i] = NoiseByte(c);
        noise[size - 1] = XorOf(noise, size - 1);
        c.Out.insert(c.Out.end(), noise, noise + size);
    }
    if (c.WrongMark) {  // another first byte, the check byte kept right
        c.WrongMark = false;
        // Changing the check byte by the same bits as the mark keeps the total XOR: 0x45 to 0x46
        // differs by 0x03. It needs the old f[0], so it precedes the assignment.
        f[size - 1] ^= f[0] ^ 0x46;
        f[0] = 0x46;
    }
    if (c.BadCheck) {
        c.BadCheck = false;
        f[size - 1] ^= 0x5A;
    }
    int n = size;
    if (c.ShortFrame) {
        c.ShortFrame = false;
        n = size / 2;
    }
    // With a 70-byte frame the noise goes in after byte 35. If the frame was also cut short to 35,
    // the noise simply follows it.
    const int split = c.GarbageInFrame > 0 ? std::min(n, size / 2) : n;
    c.Out.insert(c.Out.end(), f, f + split);
    for (; c.GarbageInFrame > 0; --c.GarbageInFrame) c.Out.push_back(NoiseByte(c));
    c.Out.insert(c.Out.end(), f + split, f + n);
}

}  // namespace

void ControllerInit(Controller& c, const ControllerParams& p) {
    c = Controller{};
    c.P = p;
    c.M.P = p.Model;
    for (int r = 0; r < 2; ++r) {
        c.PulseBase[r] = p.PulseStart;
        c.TickBase[r] = p.TickStart;
    }
}

void ControllerReceive(Controller& c, const uint8_t* bytes, size_t count) {
    c.In.insert(c.In.end(), bytes, bytes + count);
    while (!c.In.empty()) {
        // Tested again before each command, because a command may start the loader and the bytes
        // behind it then belong to that.
        if (H8Active(c.Boot)) {
            H8Receive(c.Boot, c.In.data(), c.In.size(), c.M.S.T, c.Out);
            c.In.clear();
            if (!H8Active(c.Boot)) c.PeriodWord = 0;  // restarted: silent until the next 'A'
            break;
        }
        if (!ParseOne(c)) break;
    }
}

void ControllerAdvance(Controller& c, double s) {
    const double dt = c.P.StepS;
    ModelState& m = c.M.S;
    // Whole steps only: a remainder shorter than StepS waits for a later call, and an s already
    // passed does nothing. The tolerance absorbs rounding in the summed time.
    while (m.T + dt <= s + 1e-12) {
        ModelStep(c.M, dt);
        // Values are weighted by dt, so dividing by SumT in EmitFrame gives means over time.
        c.SumT += dt;
        c.SumSpeed += m.V * 3.6 * dt;
        c.SumTyre += m.TyreN * dt;
        c.SumWheelKw += m.TyreN * m.V / 1000.0 * dt;
        c.SumEngineKw += m.EngineNm * m.Rpm * 2 * std::numbers::pi / 60.0 / 1000.0 * dt;
        c.SumBrake += m.BrakeN * dt;
        c.SumThrottle += m.Throttle * dt;
        if (m.T < c.FloodUntilS) {
            // FloodDue carries the fraction of a byte over: steps of 1 ms give 2 bytes each, steps
            // of 0.4 ms give 0.8 and so skip some steps.
            for (c.FloodDue += kFloodBytesPerS * dt; c.FloodDue >= 1; --c.FloodDue) c.Out.push_back(NoiseByte(c));
        }
        if (H8Active(c.Boot)) {
            H8Advance(c.Boot, m.T, c.Out);
        } else if (c.PeriodWord != 0 && m.T >= c.NextFrameS - 1e-9) {
            EmitFrame(c);
            // Adding to the due time rather than to m.T keeps step rounding from piling up over
            // many frames.
            c.NextFrameS += FramePeriodS(c);
        }
    }
}

double FramePeriodS(const Controller& c) { return IsKtr600(c) ? Ktr600PeriodS(c) : c.PeriodWord * kPeriodUnitS; }

void ControllerInject(Controller& c, Fault f, int arg) {
    switch (f) {
        case Fault::BadCheck: c.BadCheck = true; break;
        case Fault::WrongMark: c.WrongMark = true; break;
        case Fault::ShortFrame: c.ShortFrame = true; break;
        case Fault::Silence: c.SilentUntilS = c.M.S.T + arg / 1000.0; break;
        // Repeated calls add up and a negative count is ignored, whereas the flag faults set twice
        // before a frame still act once.
        case Fault::Garbage: c.GarbageBytes += std::max(0, arg); break;
        case Fault::CounterRestart: c.Restart = true; break;
        case Fault::GarbageInFrame: c.GarbageInFrame += std::max(0, arg); break;
        case Fault::Flood: c.FloodUntilS = c.M.S.T + arg / 1000.0; break;
        case Fault::CheckedNoise: c.CheckedNoise = true; break;
    }
}

void ControllerPowerUp(Controller& c) {
    RestartCounters(c);
    c.PeriodWord = 0;
    c.Setup = SetupSetting{};
    ApplyBrake(c, 0, 0);
    // Takes back the count ApplyBrake has just added.
    --c.Brake.Commands;  // no command came: the brake is simply off
    StartPeriod(c);
}

}  // namespace sim
