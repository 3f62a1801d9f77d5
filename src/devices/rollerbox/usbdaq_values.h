// The USB analogue module (8 x 16-bit A/D, "MCCDAQ USB1608FS") standing in for a roller box:
// four single-ended inputs read one at a time as raw counts through the maker's Linux library
// libuldaq (libuldaq.so.1, loaded at run time), and what the program makes of them.
//
// Channel  range              Windows UL code  libuldaq Range  use
//   0      -2 .. +2 V         14 BIP2VOLTS      9 BIP2VOLTS    NO2, 200 ppm at full scale
//   1      -1 .. +1 V          4 BIP1VOLTS     11 BIP1VOLTS    temperature 1 (TEMPOFFSET, TEMPGAIN)
//   2      -5 .. +5 V          0 BIP5VOLTS      6 BIP5VOLTS    voltage, 5000 mV at full scale
//   3     -10 .. +10 V         1 BIP10VOLTS     5 BIP10VOLTS   raw only (10 V at full scale)
// A raw count of 32767 is 0 V; 0 and 65535 are the ends of the range.
#pragma once
#include <cstdint>
#include <string>

#include "core/live.h"

namespace usbdaq {

struct Channel {
    int Number;
    int WindowsRange;  // the range code of the Windows library, for the record
    int UlRange;       // libuldaq's Range value passed to ulAIn
};
constexpr Channel kChannels[4] = {{0, 14, 9}, {1, 4, 11}, {2, 0, 6}, {3, 1, 5}};

// libuldaq values used (its published interface).
constexpr int kUsbInterface = 1;      // DaqDeviceInterface USB_IFC
constexpr int kSingleEnded = 2;       // AiInputMode AI_SINGLE_ENDED
constexpr int kNoScaleData = 1;       // AInFlag AIN_FF_NOSCALEDATA: raw A/D counts
constexpr int kErrBadDevHandle = 2, kErrNoPermission = 4, kErrDevNotFound = 6, kErrDevNotConnected = 7,
              kErrDeadDev = 8, kErrBadAiChan = 14, kErrTimedOut = 20;
// Errors after which the device is opened anew on the next reading.
constexpr bool LosesDevice(int code) {
    return code == kErrBadDevHandle || code == kErrDevNotFound || code == kErrDevNotConnected || code == kErrDeadDev;
}

constexpr const char* kLibraryName = "libuldaq.so.1";

// The operator's text for a libuldaq error code of a reading of `channel`.
std::string ErrorText(int code, int channel);

// The four raw counts into LiveAD[1..4], and the values made of them: NO2 (ppm), temperature 1
// (0.1 degC), voltage (mV); the sample interval comes from the wall clock.
void Convert(const uint16_t raw[4], LiveValues& live);
// Channel 3 in volts, for the calibration screen.
double Channel3Volt(uint16_t raw);

// The pacer on MIDTID: true when a sample is due at `now`, with `paceMs` moved on; after a gap
// of five periods it restarts from now instead of catching up.
bool PaceDue(int64_t now, int64_t& paceMs, double midtid);

// Seconds to the module's period in ms (at most 65.535 s), written back as what it represents.
uint16_t QuantisePeriod(double& seconds);

// A raw count from the library's double (NOSCALEDATA), held to 0..65535.
uint16_t RawCount(double value);

}  // namespace usbdaq
