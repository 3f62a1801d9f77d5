// Air-mass meter lines (the extra port's byte stream). The first input byte sets the size of the
// reads (1..64 bytes) the rest arrives in. The line assembly must give the same readings however
// the stream is cut into reads, never hold more than its buffer, and give only finite readings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/airmass/airmass_line.h"

namespace {

struct Reading {
    size_t end;  // index of the byte that completed the line
    double value;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;

    // One byte at a time: the reference.
    airmass::LineAssembly one;
    std::vector<Reading> readings;
    for (size_t i = 0; i < size; ++i) {
        double v = 0;
        if (airmass::Feed(one, data + i, 1, v)) {
            if (!std::isfinite(v)) std::abort();
            readings.push_back({i, v});
        }
        if (one.Buffer.size() >= airmass::kLineBufferSize) std::abort();
    }

    // In reads of `chunk` bytes: a read answers the newest reading of the lines it completed.
    airmass::LineAssembly a;
    size_t next = 0;
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        double v = -1;
        const bool got = airmass::Feed(a, data + at, n, v);
        bool want = false;
        double last = 0;
        for (; next < readings.size() && readings[next].end < at + n; ++next) {
            want = true;
            last = readings[next].value;
        }
        if (got != want || (got && v != last)) std::abort();
        if (a.Buffer.size() >= airmass::kLineBufferSize) std::abort();
    }
    if (a.Buffer != one.Buffer || a.Skipping != one.Skipping) std::abort();
    return 0;
}
