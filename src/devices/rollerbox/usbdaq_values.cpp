/*
 * Turns raw counts, error codes and periods of the USB module into what the program uses. The
 * functions keep no state of their own: PaceDue and QuantisePeriod write back through their
 * reference arguments, and Convert fills the caller's LiveValues.
 */
#include "devices/rollerbox/usbdaq_values.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "core/settings.h"

namespace usbdaq {

std::string ErrorText(int code, int channel) {
    switch (code) {
        case kErrBadDevHandle:
        case kErrDevNotFound:
        case kErrDevNotConnected: return "Invalid board number specified / USB Not connected ?";
        case kErrNoPermission: return std::string("Ingen adgang til USB-enheden - installer udev-reglerne til libuldaq"_w);
        case kErrDeadDev: return "A/D is not responding - dead";
        case kErrBadAiChan: return "Invalid A/D channel Specified:" + std::to_string(channel);
        case kErrTimedOut: return "A/D is not responding - Status Hangs";
        default: return std::string("ulAIn i ") + kLibraryName + " melder fejlkode " + std::to_string(code);
    }
}

void Convert(const uint16_t raw[4], LiveValues& live) {
    for (int i = 0; i < 4; ++i) live.LiveAD[i + 1] = raw[i];
    live.LiveInterval = 0;
    // A count of 65534 gives 200 ppm, 32767 gives 0 and 0 gives -200.
    live.LiveNO2 = (raw[0] - 32767.0) * 0.0061037018951994385;  // 200 / 32767 ppm
    live.LiveTemp1 = (raw[1] - Cfg.TEMPOFFSET) * Cfg.TEMPGAIN;
    live.LiveVolt = (raw[2] - 32767.0) * 0.15259254737998595;  // 5000 / 32767 mV
}

double Channel3Volt(uint16_t raw) { return (raw - 32767.0) * 0.3051850947599719 / 1000.0; }

bool PaceDue(int64_t now, int64_t& paceMs, double midtid) {
    const int64_t period = std::llround(1000.0 * midtid);
    if (now > paceMs + std::llround(5000.0 * midtid)) {
        paceMs = now;
        return true;
    }
    if (now > paceMs + period) {
        // Moves on by one period, not to now, so lateness does not add up: with MIDTID 1 and
        // paceMs 10000, a call at 11030 is due and leaves 11000.
        paceMs += period;
        return true;
    }
    if (now < paceMs) paceMs = now;  // the clock went back
    return false;
}

uint16_t QuantisePeriod(double& seconds) {
    // Written this way round so that NaN also gives 0.
    if (!(seconds > 0)) return 0;
    // Limited before the conversion, so the milliseconds fit 16 bits.
    seconds = std::min(seconds, 65.535);
    const auto n = static_cast<uint16_t>(std::llround(1000.0 * seconds));
    seconds = n / 1000.0;
    return n;
}

uint16_t RawCount(double value) {
    if (!(value > 0)) return 0;
    return static_cast<uint16_t>(std::min(std::nearbyint(value), 65535.0));
}

}  // namespace usbdaq
