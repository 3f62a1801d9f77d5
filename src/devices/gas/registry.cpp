/*
 * Turns the configured GASTYPE into a driver set or a display text through one table indexed by
 * type number. GasStartup installs what GasDriverOf returns, and recognises the null set by its
 * Open. Row order must therefore match GasTypeNumber.
 */
#include "devices/gas/registry.h"

#include "base/text.h"
#include "devices/gas/bosch_ascii.h"
#include "devices/gas/bosch_ett836.h"
#include "devices/gas/bosch_mux.h"
#include "devices/gas/bosch_rtm.h"
#include "devices/gas/gas83.h"

namespace {

struct GasTypeRow {
    std::string_view Text;            // what the type's Describe gives
    // Rows left without an initialiser would be zero-filled, giving a null pointer here, which
    // GasDriverOf answers with the null set.
    const GasDriver& (*Driver)();
};

// GASTYPE n is row n - 1, in the order of the type list of the setup screen.
const GasTypeRow kTypes[kGasTypeCount] = {
    {"Siemens EBOX 5-gas infrarød NOx"_w, EboxGasDriver},
    {"TEXA 4-Gasmåler "_w, TexaGasDriver},
    {"SGA9000 4-Gasmåler "_w, Sga9000GasDriver},
    {"OPUS 40 4-Gasmåler "_w, Opus40GasDriver},
    {"MGA1200 4-Gasmåler "_w, Mga1200GasDriver},
    {"MGA1200 Rekon 4-Gasmåler "_w, Mga1200RekonGasDriver},
    {"Allen 4 gas old protocol"_w, AllenOldGasDriver},
    {"Allen 4 gas new protocol"_w, AllenNewGasDriver},
    {"Bosch ETT 8.36 4-Gasmåler (ETT 8.21 .. 8.38) "_w, Ett836Driver},
    {"Bosch BEA Mobil 4/5-Gasmåler (MUX)"_w, BeaMobilDriver},
    {"Bosch ETT 8.36 5-Gasmåler NOx teknologisk "_w, Ett836NoxDriver},
    {"Bosch ETT 8.55 4-Gasmåler ASCII STX/ETX "_w, Ett855Driver},
    {"Bosch ETT 8.70 4-Gasmåler "_w, Ett870Driver},
    {"Bosch ETT 8.71 5-Gasmåler "_w, Ett871Driver},
    {"Bosch BEA 250 4/5-Gasmåler (ETT8.70)"_w, Bea250Driver},
    {"Bosch RTM 1x0 opacitetsmåler"_w, RtmDriver},
    {"Protech Gastester"_w, ProtechGasDriver},
};

}  // namespace

// Type 4 is row 3, the OPUS 40; 18 gets the null set. Zero must be caught before the subtraction,
// which would otherwise index row -1.
const GasDriver& GasDriverOf(uint8_t type) {
    if (type == 0 || type > kGasTypeCount || !kTypes[type - 1].Driver) return NullGasDriver();
    return kTypes[type - 1].Driver();
}

// Unlike GasDriverOf, this ignores the Driver pointer, so a row without a driver still shows its
// text.
std::string_view GasTypeText(uint8_t type) {
    if (type == 0 || type > kGasTypeCount) return {};
    return kTypes[type - 1].Text;
}
