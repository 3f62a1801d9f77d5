// Allen answers: the first byte picks the protocol (bit 0) and how many bytes of each answer
// arrived (the rest, 0 = all); the stream is cut into answers of the protocol's length.
#include <algorithm>
#include <cstdlib>

#include "devices/gas/gas83_codec.h"

using namespace gas83;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool isNew = data[0] & 1;
    const size_t n = isNew ? kAllenNewSize : kAllenOldSize;
    const size_t got = (data[0] >> 1) % (n + 1) == 0 ? n : (data[0] >> 1) % (n + 1);
    for (size_t at = 1; at + n <= size; at += n) {
        Reading r;
        if (AllenParse(isNew, data + at, got, r) && got != n) abort();
    }
    return 0;
}
