// Air-mass meter lines (the extra port's byte stream). The first input byte sets the size of the
// reads (1..64 bytes) the rest arrives in. A read gives the reading of the first line it
// completes and drops what follows it in the read, the same as feeding its bytes one at a time
// and stopping at that line; the assembly never holds more than its buffer, and gives only
// finite readings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/airmass/airmass_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;

    airmass::LineAssembly a, one;
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        double v = -1;
        const bool got = airmass::Feed(a, data + at, n, v);
        // The reference: one byte at a time until a line ends.
        bool want = false;
        double first = 0;
        for (size_t i = 0; i < n && !want; ++i) {
            want = airmass::Feed(one, data + at + i, 1, first);
            if (one.Buffer.size() >= airmass::kLineBufferSize) std::abort();
        }
        if (got != want || (got && (v != first || !std::isfinite(v)))) std::abort();
        if (a.Buffer.size() >= airmass::kLineBufferSize) std::abort();
        if (a.Buffer != one.Buffer || a.Skipping != one.Skipping) std::abort();
    }
    return 0;
}
