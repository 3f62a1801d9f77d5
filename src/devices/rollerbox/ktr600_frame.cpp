#include "devices/rollerbox/ktr600_frame.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "core/settings.h"
#include "devices/rollerbox/roller.h"

namespace ktr600 {

using ver30x::ChannelDelta;

ChannelDelta PeriodChannel(const uint8_t* frame, int c, double boxPeriod) {
    ChannelDelta d;
    d.pulses = std::max<int32_t>(0, static_cast<int32_t>(le::GetU32(frame + 17 + 8 * c)));
    d.ticks = static_cast<int32_t>(le::GetU32(frame + 21 + 8 * c));
    // The count belongs to this period whatever its time says; only the time is replaced.
    if (d.ticks < ver30x::kMinTicks || d.ticks > 4.0 * boxPeriod * kTickRate)
        d.ticks = static_cast<int32_t>(RoundEven(boxPeriod * kTickRate));
    // What the time means exactly when it is replaced is the controller's; but a speed beyond
    // any roller's is what the frame would decode to, and that no controller measures.
    d.impossible = ver30x::FasterThanARoller(d.pulses, d.ticks, c, kTickRate);
    return d;
}

ver30x::FrameKind DecodeFrame(const uint8_t* frame, Counting counting, ver30x::FrameMemory& mem, double boxPeriod,
                              double& distanceTotal, LiveValues& live) {
    ChannelDelta d[2];
    for (int c = 0; c < 2; ++c)
        d[c] = counting == Counting::PerPeriod
                   ? PeriodChannel(frame, c, boxPeriod)
                   : ver30x::ChannelDifference(frame, mem.Previous, c, boxPeriod, kTickRate, true);
    // Per-period counts need no frame before them, but an acceleration does: the rules of the
    // newer controllers hold for these too, and a first frame's speed is an acceleration's base.
    bool base = false;
    const ver30x::FrameKind kind =
        ver30x::JudgeFrame(frame, kFrameSize, d, mem, base, counting == Counting::PerPeriod);
    if (kind == ver30x::FrameKind::Impossible) return kind;
    ver30x::DecodeRollers(frame, d, kTickRate, mem, distanceTotal, live, base);

    // One load cell; lambda from an external controller on AD1, added where the newer boxes subtract.
    live.LiveBoxLambda = Cfg.EXTAFRGAIN * le::GetU16(frame + 1) + Cfg.EXTAFROFFSET;
    live.LivePressure = (le::GetU16(frame + 7) - Cfg.VACOFFS) * Cfg.VACGAIN;
    live.LiveForce = ((le::GetU16(frame + 9) - Cfg.VEJECELLEOFFSET1) * Cfg.VEJECELLEGAIN1 + mem.Inertia[0] + mem.Inertia[1] +
                      Cfg.MOMENTOFFS) *
                     live.AtmosphericK;
    live.LiveVolt = (le::GetU16(frame + 13) - Cfg.VOLTOFFSET1) * Cfg.VOLTGAIN1;
    live.LiveTemp1 = (le::GetU16(frame + 15) - Cfg.TEMPOFFSET) * Cfg.TEMPGAIN;
    return kind;
}

namespace {

constexpr double kDos1Unit = 0.016384;  // s per count of 256 - n
constexpr double kDos2Unit = 0.065535;  // s per step of four counts

uint8_t PeriodByte(double seconds) {
    const double n = RoundEven(256.0 - seconds / kDos1Unit);
    if (!(n >= 4)) return 4;  // also a time that is not a number
    return n > 245 ? 245 : static_cast<uint8_t>(n);
}

}  // namespace

uint8_t QuantiseDos1(double& seconds) {
    if (seconds == 0) return 0;
    const uint8_t n = PeriodByte(seconds);
    seconds = (256 - n) * kDos1Unit;
    return n;
}

uint8_t QuantiseDos2(double& seconds) {
    if (seconds == 0) return 0;
    const uint8_t n = PeriodByte(seconds);
    seconds = (1 + (255 - n) / 4) * kDos2Unit;
    return n;
}

Command PeriodCommand(uint8_t n) {
    Command c;
    c.bytes[0] = 'A';
    c.bytes[1] = n;
    c.size = 2;
    return c;
}

Command SetupCommand() {
    Command c = ver30x::SetupCommand();
    c.bytes[9] = ver30x::PulsesPerHalfMetre(false);
    c.bytes[10] = 0x03;  // no max-speed word
    c.size = 11;
    return c;
}

uint16_t ConstSpeedWord(double kmh) { return ver30x::ConstSpeedWord(kmh, ver30x::PulsesPerHalfMetre(false)); }

Command BrakeCommand(uint8_t mode, uint8_t load, uint8_t accFactor, uint16_t speedWord) {
    return ver30x::BrakeCommand(mode, load, accFactor, speedWord, 0x40);
}

}  // namespace ktr600
