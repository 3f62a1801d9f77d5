// The analyser types as the configuration numbers them (GASTYPE 1..17) and their driver sets.
#pragma once
#include <cstdint>
#include <string_view>

#include "devices/gas/gasdriver.h"

constexpr uint8_t kGasTypeCount = 17;

enum GasTypeNumber : uint8_t {
    kGasSiemensEbox = 1,
    kGasTexa = 2,
    kGasSga9000 = 3,
    kGasOpus40 = 4,
    kGasMga1200 = 5,
    kGasMga1200Rekon = 6,
    kGasAllenOld = 7,
    kGasAllenNew = 8,
    kGasEtt836 = 9,
    kGasBeaMobil = 10,
    kGasEtt836Nox = 11,
    kGasEtt855 = 12,
    kGasEtt870 = 13,
    kGasEtt871 = 14,
    kGasBea250 = 15,
    kGasRtm = 16,
    kGasProtech = 17,
};

// The set of a type; the null set for 0, numbers beyond the list and types not built.
const GasDriver& GasDriverOf(uint8_t type);
// The type text the setup screen shows; empty for 0 and numbers beyond the list.
std::string_view GasTypeText(uint8_t type);
