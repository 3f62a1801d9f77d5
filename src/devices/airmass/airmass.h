// The air-mass meter on the extra port (EXTRAPORT): listened to, never written to. Its readings
// become LiveAirMass (kg/h), which the run prefers over every other air-mass source while the
// extra port is configured. One meter type is known; the table below holds its operations and
// a null set for an installation without the port.
#pragma once
#include <cstdint>

#include "devices/airmass/airmass_line.h"

struct AirMassDriver {
    bool (*Open)();  // opens the port; true when a meter is configured
    bool (*Poll)();  // takes what has arrived, never waits; true when a new reading was stored
};

struct AirMassState {
    AirMassDriver Driver{};
    int32_t ExtraBaud = 9600;  // fixed: the meter has no other speed
    airmass::LineAssembly Line;
};
extern AirMassState AirMass;

void ResetAirMass();  // null set, empty buffer (module defaults)
const AirMassDriver& NullAirMassDriver();
const AirMassDriver& FlowMateDriver();

// Start-up after the configuration: installs the meter when EXTRAPORT is set and opens its port.
bool AirMassStart();
// Every device poll, after the diagnosis source.
inline bool AirMassPoll() { return AirMass.Driver.Poll(); }
