// Which driver each controller type installs (BOXTYPE), and the reset of every driver's state.
#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/ktr600.h"
#include "devices/rollerbox/usbdaq.h"
#include "devices/rollerbox/ver20x.h"
#include "devices/rollerbox/ver30x.h"

namespace {

struct BoxTypeRow {
    uint8_t Type;                  // BOXTYPE
    const BoxDriver& (*Driver)();  // the driver's operations
};

constexpr BoxTypeRow kBoxTypes[] = {
    {.Type = 1, .Driver = UsbDaqBoxDriver},  // MCCDAQ USB1608FS analogue module
    {.Type = 2, .Driver = BoxDos1},  // KTR600-1 DOS
    {.Type = 3, .Driver = BoxDos2},  // KTR600-2 DOS
    {.Type = 4, .Driver = BoxDos2},  // KTR805-2 DOS: the KTR600-2 DOS protocol
    {.Type = 5, .Driver = BoxWin1},  // KTR600-2 Windows
    {.Type = 6, .Driver = BoxVer20},  // KTR805-2 Windows Ver20x
    {.Type = 7, .Driver = Ver30xDriver},  // KTR805-2 Windows Ver30x
};

}  // namespace

const BoxDriver& BoxDriverOfType(uint8_t type) {
    for (const BoxTypeRow& row : kBoxTypes)
        if (row.Type == type) return row.Driver();
    return NullBoxDriver();  // 0: no controller
}

void ResetBoxDriverStates() {
    ResetVer30x();
    V20 = Ver20xState{};
    ResetKtr600();
}
