// Speed and force of a roller from pulse counts and tick times, common to every controller
// protocol. Speeds are in 0.01 km/h: 360 turns m/s into 0.01 km/h.
#pragma once
#include <cmath>
#include <cstdint>

// Nearest integer, halves to the even neighbour (the controller firmware rounds this way).
inline double RoundEven(double x) { return std::nearbyint(x); }

// A word from a computed value, held to 0..65535 (a setting of 0 would otherwise give inf).
inline uint16_t SaturateWord(double x) {
    if (!(x > 0)) return 0;
    if (x >= 65535.0) return 65535;
    return static_cast<uint16_t>(x);
}

inline double RollerSpeed(double pulses, double ticks, double travelPerPulse, double tickRate) {
    return pulses * 360.0 * travelPerPulse * tickRate / ticks;
}

// Mass times acceleration, the acceleration taken over the mean of the last two intervals.
inline double InertiaForce(double speedNow, double speedBefore, double ticksNow, double ticksBefore,
                           double mass, double tickRate) {
    return (speedNow - speedBefore) / 360.0 * mass * tickRate / ((ticksNow + ticksBefore) / 2.0);
}
