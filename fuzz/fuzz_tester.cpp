// The serial diagnosis tester's answers: the input is the byte stream of the port, taken 114
// bytes at a time as the driver takes it; every answer must decode to an engine speed within the
// count's range, and the request frame must stay the same.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devices/diag/tester.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + tester::kAnswerSize <= size; at += tester::kAnswerSize) {
        const tester::Reading r = tester::DecodeAnswer(data + at);
        if (r.Rpm > 61656) __builtin_trap();
        if (r.Speed != (data[at + 62] << 8 | data[at + 63])) __builtin_trap();
    }
    uint8_t req[tester::kRequestSize];
    tester::BuildRequest(req);
    if (std::memcmp(req, tester::kCardPreamble, 4) != 0 || req[4] != 0x17 || req[5] != 0x08) __builtin_trap();
    return 0;
}
