#include "devices/rollerbox/ver30x_frame.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "core/settings.h"
#include "devices/rollerbox/roller.h"

namespace ver30x {

uint8_t XorOf(const uint8_t* bytes, int count) {
    uint8_t x = 0;
    for (int i = 0; i < count; ++i) x ^= bytes[i];
    return x;
}

FrameCheck CheckFrame(const uint8_t* frame, int size, uint8_t mark) {
    if (frame[0] != mark) return FrameCheck::BadMark;
    return XorOf(frame, size) == 0 ? FrameCheck::Ok : FrameCheck::BadCheck;
}

FrameCheck CheckFrame(const uint8_t* frame) { return CheckFrame(frame, kFrameSize, kFrameMark); }

bool FasterThanARoller(int64_t pulses, int64_t ticks, int c, double tickRate) {
    if (pulses <= 0) return false;
    if (ticks <= 0) return true;
    const double travel = c == 0 ? Cfg.TRIGAFSTAND1 : Cfg.TRIGAFSTAND2;
    return travel > 0 && static_cast<double>(pulses) * travel * tickRate / static_cast<double>(ticks) > kMaxRollerSpeed;
}

ChannelDelta ChannelDifference(const uint8_t* frame, const uint8_t* previous, int c, double boxPeriod,
                               double tickRate, bool trustZeroTotals) {
    const int countAt = 17 + 8 * c, timeAt = 21 + 8 * c;
    const uint32_t count = le::GetU32(frame + countAt), countBefore = le::GetU32(previous + countAt);
    // Running totals: the 32-bit difference stays right across a wrap of either counter.
    ChannelDelta d;
    d.pulses = static_cast<int32_t>(count - countBefore);
    d.ticks = static_cast<int32_t>(le::GetU32(frame + timeAt) - le::GetU32(previous + timeAt));
    // A controller that starts again starts both counters from 0. A count that went back while
    // the time went on is none of its own: this frame or the one before is line noise.
    d.restarted = (d.pulses < 0 && d.ticks < 0) || (!trustZeroTotals && count == 0 && countBefore != 0);
    d.impossible = d.pulses < 0 && !d.restarted;
    // Pulses came, so the time of the last pulse moved on: forwards, by at most a few periods
    // (a slow roller gives a pulse every few frames; more is a gap, no sample), and never faster
    // than a roller turns, also over a gap.
    if (!d.restarted && d.pulses > 0) {
        d.gap = d.ticks > 4.0 * boxPeriod * tickRate;
        d.impossible = FasterThanARoller(d.pulses, d.ticks, c, tickRate);
    }
    // What a controller counted since it started again is what a roller turns in the time since.
    if (d.restarted) d.impossible = FasterThanARoller(count, le::GetU32(frame + timeAt), c, tickRate);
    if (d.pulses < 0 || (!trustZeroTotals && (count == 0 || countBefore == 0))) d.pulses = 0;  // first frame, restart
    if (d.ticks < kMinTicks || d.ticks > 4.0 * boxPeriod * tickRate) {
        d.ticks = static_cast<int32_t>(RoundEven(tickRate * boxPeriod));
        d.pulses = 0;
    }
    return d;
}

FrameKind JudgeFrame(const uint8_t* frame, int frameSize, const ChannelDelta d[2], FrameMemory& mem,
                     bool& accelerationBase, bool ownSpeed) {
    FrameKind kind = FrameKind::Measured;
    // Differences to a frame of before a silence judge nothing (they may span a restart).
    if ((d[0].impossible || d[1].impossible) && (mem.HavePrevious || ownSpeed)) kind = FrameKind::Impossible;
    else if (!mem.HavePrevious || d[0].gap || d[1].gap) kind = FrameKind::First;
    else if (d[0].restarted || d[1].restarted) kind = FrameKind::Restarted;
    // Also an impossible frame is the base of the next one: were it line noise, the next frame
    // is one more without a sample; were it the controller's, nothing is stuck on a frame before.
    std::memcpy(mem.Previous, frame, static_cast<size_t>(frameSize));
    mem.HavePrevious = true;
    // Differences to a frame of before a gap or a restart are no measurement (the speed reads 0
    // and is no sample), and such a speed is no base for an acceleration.
    // Running totals span a lost frame: their differences are the mean speed over the time they
    // cover, and the mean of the two intervals is then the time between the two speeds. Counts
    // per period do not: after a lost frame the speed before is two periods old.
    if (mem.Missed) mem.Interrupted = true;
    accelerationBase = mem.HaveSpeed && kind == FrameKind::Measured && !(ownSpeed && mem.Missed);
    mem.HaveSpeed = kind == FrameKind::Measured || (ownSpeed && kind == FrameKind::First);
    mem.Missed = false;
    // A force without its inertia part is no measured force: after lost frames such a frame is
    // no sample, the next one is.
    if (kind == FrameKind::Measured && !accelerationBase && mem.Interrupted) kind = FrameKind::Unpaired;
    if (accelerationBase) mem.Interrupted = false;
    // A refused frame is a lost one to the frame after it.
    if (kind == FrameKind::Impossible) mem.Missed = mem.Interrupted = true;
    return kind;
}

void DecodeRollers(const uint8_t* frame, const ChannelDelta d[2], double tickRate, FrameMemory& mem,
                   double& distanceTotal, LiveValues& live, bool accelerationBase) {
    live.LiveSlip = 2.0;
    live.LiveFrq1 = d[0].pulses / static_cast<double>(d[0].ticks) * 10.0 * tickRate;
    live.LiveFrq2 = d[1].pulses / static_cast<double>(d[1].ticks) * 10.0 * tickRate;
    for (int i = 1; i <= 8; ++i) live.LiveAD[i] = le::GetU16(frame + 1 + 2 * (i - 1));
    live.LiveInterval = RoundEven(d[0].ticks / tickRate * 1000000.0);
    distanceTotal += d[0].pulses * Cfg.TRIGAFSTAND1;

    const double travel[2] = {Cfg.TRIGAFSTAND1, Cfg.TRIGAFSTAND2};
    const double mass[2] = {Cfg.INERTIMASSE1, Cfg.INERTIMASSE2};
    double speed[2];
    for (int c = 0; c < 2; ++c) {
        speed[c] = RollerSpeed(d[c].pulses, d[c].ticks, travel[c], tickRate);
        mem.Inertia[c] = accelerationBase
                             ? InertiaForce(speed[c], mem.PrevSpeed[c], d[c].ticks, mem.PrevTicks[c], mass[c], tickRate)
                             : 0.0;
        mem.PrevSpeed[c] = speed[c];
        mem.PrevTicks[c] = d[c].ticks;
    }
    live.LiveSpeed = speed[0];
    if (speed[1] > 0) live.LiveSlip = speed[0] / speed[1];
    live.LiveDistance = distanceTotal;
}

FrameKind DecodeMeasurement(const uint8_t* frame, int frameSize, FrameMemory& mem, double boxPeriod,
                            double& distanceTotal, LiveValues& live) {
    ChannelDelta d[2];
    for (int c = 0; c < 2; ++c) d[c] = ChannelDifference(frame, mem.Previous, c, boxPeriod, kTickRate, false);
    bool base = false;
    const FrameKind kind = JudgeFrame(frame, frameSize, d, mem, base);
    if (kind == FrameKind::Impossible) return kind;
    DecodeRollers(frame, d, kTickRate, mem, distanceTotal, live, base);

    if (Cfg.EXTAFRGAIN != 0) {
        live.LiveBoxLambda = Cfg.EXTAFROFFSET - Cfg.EXTAFRGAIN * le::GetI16(frame + 1);
    } else {
        const double ip = PumpCurrent(le::GetI16(frame + 37)) * Cfg.IPGAIN;
        live.LiveBoxO2 = O2FromIp(ip);
        live.LiveBoxLambda = LambdaFromIp(ip);
    }
    live.LiveTemp2 = BoxTemperature(le::GetU16(frame + 39), le::GetU16(frame + 5));
    live.LiveTemp1 = BoxTemperature(le::GetU16(frame + 41), le::GetU16(frame + 15));
    live.LivePressure = (le::GetU16(frame + 7) - Cfg.VACOFFS) * Cfg.VACGAIN;
    live.LiveForce = ((le::GetU16(frame + 9) - Cfg.VEJECELLEOFFSET1) * Cfg.VEJECELLEGAIN1 + mem.Inertia[0] + mem.Inertia[1] +
                      (le::GetU16(frame + 11) - Cfg.VEJECELLEOFFSET2) * Cfg.VEJECELLEGAIN2 + Cfg.MOMENTOFFS) *
                     live.AtmosphericK;
    live.LiveVolt = (le::GetU16(frame + 13) - Cfg.VOLTOFFSET1) * Cfg.VOLTGAIN1;
    if (Cfg.AIRMASSGAIN != 0) {  // only a switch: the volt input then carries the air-mass meter
        const double v = live.LiveVolt / 1000.0;
        const double a = std::max(0.0, 2.1 * v * v * v - 2.1 * v * v + 2.0 * v - 2.0);
        live.BoxAirMass = RoundEven(1000.0 * a) + 1.0;  // never 0, so the run prefers it
    }
    live.BoxLambdaImpedance = le::GetU16(frame + 35);
    live.BoxLambdaPower = le::GetU16(frame + 33);
    return kind;
}

FrameKind DecodeFrame(const uint8_t* frame, FrameMemory& mem, double boxPeriod, double& distanceTotal,
                      LiveValues& live, BoxCanBlock& can) {
    const FrameKind kind = DecodeMeasurement(frame, kFrameSize, mem, boxPeriod, distanceTotal, live);
    if (kind == FrameKind::Impossible) return kind;
    std::memcpy(can.Message[0], frame + 51, 8);
    std::memcpy(can.Message[1], frame + 59, 8);
    can.NoxValid = (frame[43] & 0x10) != 0;
    can.CanNox = le::GetI16(frame + 45);
    can.LambdaValid = (frame[43] & 0x08) != 0;
    const uint16_t inverse = le::GetU16(frame + 47);
    can.CanLambda = inverse != 0 ? 1000.0 / inverse : 0.0;
    can.CanO2 = inverse != 0 ? O2FromLambda(can.CanLambda) : 0.0;
    return kind;
}

double PumpCurrent(int16_t raw) {
    const double x = raw / 163.84;
    // The branches mirror each other around 0: raw 16384 gives x = 100 and about 3.57, raw -16384
    // about -3.57.
    return x > 0 ? x / 20.0 - x * x / 7000.0 : x * x / 7000.0 + x / 20.0;
}

constexpr double kO2PerIp = 8.726315789473684;  // 165.8 / 19

double O2FromIp(double ip) { return ip >= 0 ? ip * kO2PerIp : 0.0; }

double LambdaFromIp(double ip) {
    // Both branches meet at 1.009 for a current of 0.
    if (ip < 0) return ip * ip / 24.0 + ip / 4.1 + 1.009;
    // The cap keeps the divisor below at 0.1 or more, so lambda cannot exceed about 209.
    const double o = std::min(ip * kO2PerIp, 20.8);
    return 20.9 / (20.9 - o) + 0.009;
}

double O2FromLambda(double lambda) { return lambda > 1 ? 20.9 - 20.9 / lambda : 0.0; }

double BoxTemperature(uint16_t linear, uint16_t curve) {
    // The value 1000 acts as a switch and is not used as a factor. A curve word of 12800 gives x =
    // 200 and a result of 266.
    if (Cfg.TEMPGAIN == 1000) {  // the sensor-curve input replaces the linear one
        const double x = curve / 64.0;
        return 10.0 * (0.00429 * x * x - 0.04 * x - 137.0);
    }
    return (linear - Cfg.TEMPOFFSET) * Cfg.TEMPGAIN;
}

uint16_t QuantisePeriod(double& seconds) {
    if (seconds == 0) return 0;
    // The word is raised to the minimum and capped at 65535, then seconds is rewritten to the time
    // it stands for. Only an input of 0 yields word 0, which StopSampling sends to end sampling.
    const uint16_t n = std::max(kMinPeriodWord, SaturateWord(RoundEven(seconds / kPeriodUnit)));
    seconds = n * kPeriodUnit;
    return n;
}

uint8_t PulsesPerHalfMetre(bool atLeastOne) {
    const double k = RoundEven(0.5 / Cfg.TRIGAFSTAND1);
    if (!(k >= 1)) return atLeastOne || !(k >= 0) ? 1 : 0;
    return k > 255 ? 255 : static_cast<uint8_t>(k);
}

uint16_t MaxSpeedWord() {
    // At 0.02 m per pulse a group is 25 pulses or 0.5 m, so 90 km/h (25 m/s) is 50 groups per
    // second, times the scale.
    return SaturateWord(RoundEven(Cfg.MAXSPEED * kSpeedWordScale / (3.6 * Cfg.TRIGAFSTAND1 * PulsesPerHalfMetre())));
}

uint16_t ConstSpeedWord(double kmh, uint8_t k) {
    if (Cfg.REFBREMSRPM != 0) return SaturateWord(RoundEven(kmh / Cfg.REFBREMSRPM));
    return SaturateWord(RoundEven(kmh * kSpeedWordScale / (3.6 * Cfg.TRIGAFSTAND1 * k)));
}

uint16_t ConstSpeedWord(double kmh) { return ConstSpeedWord(kmh, PulsesPerHalfMetre()); }

namespace {
void Put(Command& c, uint8_t b) { c.bytes[c.size++] = b; }
void PutWord(Command& c, uint16_t w) {
    // Low byte first: 0x1234 goes out as 34 12.
    Put(c, static_cast<uint8_t>(w & 0xFF));
    Put(c, static_cast<uint8_t>(w >> 8));
}
}  // namespace

Command PeriodCommand(uint16_t word) {
    Command c;
    Put(c, 0x02);
    Put(c, 'A');
    PutWord(c, word);
    Put(c, 0x03);
    return c;
}

Command BrakeCommand(uint8_t mode, uint8_t load, uint8_t accFactor, uint16_t speedWord, uint8_t offFlag) {
    Command c;
    Put(c, 0x02);
    Put(c, 'C');
    switch (mode) {
        case 0: Put(c, 0x00); Put(c, offFlag); break;
        case 1: Put(c, load); Put(c, 0x40); break;
        case 2: PutWord(c, speedWord); break;
        case 3: Put(c, accFactor); Put(c, 0x80); break;
        default: break;  // no data bytes
    }
    Put(c, 0x03);
    return c;
}

Command SetupCommand() {
    Command c;
    Put(c, 0x02);
    Put(c, 'P');
    PutWord(c, Cfg.IVALUE);
    PutWord(c, Cfg.PVALUE);
    PutWord(c, Cfg.DVALUE);
    Put(c, static_cast<uint8_t>(Cfg.BROFFSET & 0xFF));
    // The maximum speed word that follows is computed from this same pulse count, so the two must
    // change together.
    Put(c, PulsesPerHalfMetre());
    PutWord(c, MaxSpeedWord());
    Put(c, 0x03);
    return c;
}

Command NernstCommand(int16_t offset) {
    Command c;
    Put(c, 0x02);
    Put(c, 'I');
    // The cast keeps the two's complement bits: -2 goes out as FE FF.
    PutWord(c, static_cast<uint16_t>(offset));
    Put(c, 0x03);
    return c;
}

}  // namespace ver30x
