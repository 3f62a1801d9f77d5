// TEXA frames: the input is the analyser's byte stream, fed a byte at a time as the driver does.
// A frame the collector passes must have its length, ETX and zero sum; the collector never
// outgrows its bound.
#include <cstdlib>

#include "devices/gas/gas83_codec.h"

using namespace gas83;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TexaCollector c;
    for (size_t i = 0; i < size; ++i) {
        const TexaEvent e = TexaFeed(c, data[i]);
        if (c.Size > kTexaMaxFrame) abort();
        if (e != TexaEvent::Frame) continue;
        uint8_t sum = 0;
        for (size_t k = 0; k + 1 < c.Size; ++k) sum = static_cast<uint8_t>(sum + c.Bytes[k]);
        if (sum != 0 || c.Bytes[c.Size - 1] != 0x03 || c.Size != c.Bytes[5] + 6u) abort();
        Reading r;
        uint8_t status = 0;
        TexaStatusOf(c.Bytes, c.Size, status);
        TexaValues(c.Bytes, c.Size, r);
        if (r.Has & ~(kCO | kCO2 | kO2 | kHC)) abort();
    }
    return 0;
}
