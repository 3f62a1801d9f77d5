// Readings of the RTM opacity meter: any bytes as an answer; a reading is four hex digits at
// most, so never beyond 0xFFFF.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/gas/bosch_rtm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    double reading = -1;
    const auto a = rtm::Decode(std::string_view(reinterpret_cast<const char*>(data), size), reading);
    if (a == rtm::Answer::Reading && (reading < 0 || reading > 0xFFFF)) __builtin_trap();
    if (a != rtm::Answer::Reading && reading != -1) __builtin_trap();
    return 0;
}
