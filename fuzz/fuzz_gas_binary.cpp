// Answers of the ETT 8.36 binary protocol: the input is the port's byte stream taken eight bytes
// at a time, each answered against the request cycle as the driver walks it (4-gas when the
// first byte is even, else the 5-gas bench). A request the variant lacks must never be reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/live.h"
#include "devices/gas/bosch_ett836.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto v = (data[0] & 1) ? ett836::kFiveGasNox : ett836::kFourGas;
    LiveValues live;
    int entry = 0;
    for (size_t at = 1; at < size; at += ett836::kAnswerSize) {
        const size_t n = std::min(size - at, ett836::kAnswerSize);
        const double hc = live.LiveHC;
        const bool valid = ett836::DecodeAnswer(data + at, n, entry, live);
        if (valid && (n < ett836::kAnswerSize || data[at + 7] != ett836::kAnswerEnd)) __builtin_trap();
        if (entry == 4 && live.LiveHC != hc) __builtin_trap();  // the second C8 answer is not HC
        entry = ett836::NextEntry(entry, v);
        if (!ett836::kCycle[entry].Enabled[v]) __builtin_trap();
    }
    return 0;
}
