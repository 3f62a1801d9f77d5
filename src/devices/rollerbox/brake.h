// The brake request of the operator: setting it and the command keys that edit it. The active
// box driver sends the request at its next poll and clears View.BrakeChanged.
//
// Key dispatch calls:
//   Alt+A (0,30)  BrakeKeyAccFactor()
//   Alt+B (0,48)  BrakeKeyLoad()
//   Alt+K (0,37)  BrakeKeyConstSpeed(rpm100)   rpm100 of the current run info
//   PgUp (0,73) / PgDn (0,81)  BrakeSpeedStep(true / false); false when the brake is not in
//                 constant-speed mode, then the key means the section view instead
#pragma once
#include <cstdint>

// A chosen value of 0 switches the brake off; every call marks the request pending.
void SetBrakeAccFactor(uint8_t factor);  // mode 3, "El-bremse acc.faktor"
void SetBrakeLoad(uint8_t kw);           // mode 1, "El-bremse kW belastn."
void SetBrakeConstSpeed(double kmh);     // mode 2, constant roller speed

// One 0.2 km/h step of the constant speed, only while 10 < speed < 255; the target goes to the
// message line in every case. False (and nothing done) when not in constant-speed mode.
bool BrakeSpeedStep(bool up);

void BrakeKeyAccFactor();
void BrakeKeyLoad();
// The target is asked in rpm when the X axis is rpm, or time with the selected plot showing rpm;
// in km/h when the X axis is time or km/h; other X axes ask nothing.
void BrakeKeyConstSpeed(uint16_t rpm100);
