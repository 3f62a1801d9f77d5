/*
 * Fills and swaps the table of operations through which the program reaches the roller box.
 * ResetRollerBox has to run before the first call through the table, because a default state holds
 * null function pointers; from then on the null set answers until a real one is installed.
 * StartRollerBox installs from Cfg.BOXTYPE, and QuantiseAveragingTimes goes after it, since the
 * installed driver decides what becomes of the three times.
 */
#include "devices/rollerbox/boxdriver.h"

#include "core/settings.h"
#include "core/state.h"
#include "base/text.h"
#include "devices/rollerbox/flash.h"

RollerBoxState RollerBox;

namespace {

bool NoOpen() { return false; }
bool NoRead() {
    View.BrakeChanged = false;  // nobody will ever send it
    return false;
}
uint16_t NoQuantise(double&) { return 0; }
bool NoSetup() { return false; }
bool NoStart(double) { return false; }
bool NoStop() { return false; }
void NoService() {}
void NoDescribe(std::string& out) { out = std::string("Ingen Trivexboks"_w); }

// No controller installed: every operation answers false, the description says so.
constexpr BoxDriver kNullDriver{
    .Open = NoOpen,
    .ReadSample = NoRead,
    .QuantisePeriod = NoQuantise,
    .SendSetup = NoSetup,
    .StartSampling = NoStart,
    .StopSampling = NoStop,
    .ServiceScreen = NoService,
    .Describe = NoDescribe,  // "Ingen Trivexboks"
};

}  // namespace

const BoxDriver& NullBoxDriver() { return kNullDriver; }

void ResetRollerBox() {
    // Assigning a fresh state clears the driver too, so the table and both programmers are set
    // after it.
    RollerBox = RollerBoxState{};
    RollerBox.Driver = kNullDriver;
    RollerBox.ProgramBoxFlash = &::ProgramBoxFlash;
    RollerBox.ProgramLoggerCard = &::ProgramLoggerCard;
    ResetBoxDriverStates();
}

std::string_view BoxTypeText(uint8_t type) {
    switch (type) {
        case 1: return "MCCDAQ 8x16bit A/D USB1608FS enhed"_w;
        case 2: return "KTR600-1 rullefelt DOS protokol"_w;
        case 3: return "KTR600-2 rullefelt DOS protokol"_w;
        case 4: return "KTR805-2 rullefelt DOS protokol"_w;
        case 5: return "KTR600-2 rullefelt Windows protokol"_w;
        case 6: return "KTR805-2 rullefelt Windows Ver20x"_w;
        case 7: return "KTR805-2 rullefelt Windows Ver30x"_w;
        default: return {};
    }
}

void InstallBoxDriver(uint8_t type) {
    const BoxDriver& d = BoxDriverOfType(type);
    RollerBox.Driver = d;
    // The address tells whether a driver was found: for a type that gets the null set, say 5, Type
    // becomes 0 and not 5.
    RollerBox.Type = &d == &kNullDriver ? 0 : type;
}

void StartRollerBox() {
    InstallBoxDriver(Cfg.BOXTYPE);
    if (BoxOpen()) BoxSendSetup();
}

void QuantiseAveragingTimes() {
    BoxQuantisePeriod(Cfg.MIDTID);
    BoxQuantisePeriod(Cfg.MIDFREM);
    BoxQuantisePeriod(Cfg.MIDTILBAGE);
}
