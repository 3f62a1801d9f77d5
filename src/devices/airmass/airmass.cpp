#include "devices/airmass/airmass.h"

#include "core/live.h"
#include "core/settings.h"
#include "serial/ports.h"

AirMassState AirMass;

namespace {

bool NoOpen() { return false; }
bool NoPoll() { return false; }
constexpr AirMassDriver kNullDriver{.Open = NoOpen, .Poll = NoPoll};

bool FlowMateOpen() {
    if (Cfg.EXTRAPORT == 0) return false;
    AirMass.ExtraBaud = 9600;
    StartCom(Cfg.EXTRAPORT, AirMass.ExtraBaud, 'N', 8, 1, false, true, "VP FlowMate Port");
    return true;
}

bool FlowMatePoll() {
    const int port = Cfg.EXTRAPORT;
    if (port == 0) return false;
    double value = 0;
    // Only what is already there: the poll runs on every pass of every key wait.
    for (int pass = 0; pass < 16; ++pass) {
        const uint16_t n = BytesWaiting(port);
        if (n == 0) break;
        uint8_t chunk[256];
        const int16_t r = ReadBlock(port, chunk, n < sizeof chunk ? n : sizeof chunk, 0);
        if (r <= 0) break;
        if (airmass::Feed(AirMass.Line, chunk, static_cast<size_t>(r), value)) {
            Drain(port);  // the rest of what had come goes with the line that counts
            Live.LiveAirMass = value;
            return true;
        }
    }
    return false;
}

constexpr AirMassDriver kFlowMate{.Open = FlowMateOpen, .Poll = FlowMatePoll};

// The known meters; the extra port has no type key, so a configured port means the first.
struct AirMassMeterRow {
    const char* Name;
    const AirMassDriver* Driver;
};
constexpr AirMassMeterRow kMeters[] = {{"VP FlowMate", &kFlowMate}};

}  // namespace

const AirMassDriver& NullAirMassDriver() { return kNullDriver; }
const AirMassDriver& FlowMateDriver() { return kFlowMate; }

void ResetAirMass() {
    AirMass = AirMassState{};
    AirMass.Driver = kNullDriver;
}

bool AirMassStart() {
    AirMass.Driver = Cfg.EXTRAPORT != 0 ? *kMeters[0].Driver : kNullDriver;
    AirMass.Line = airmass::LineAssembly{};
    return AirMass.Driver.Open();
}
