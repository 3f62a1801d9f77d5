// SGA9000 and MGA1200 (and Rekon) text frames: the first byte picks the analyser, the rest is
// its byte stream cut into frames of its length. A frame without its marks gives no values.
#include <cstdlib>

#include "devices/gas/gas83_codec.h"

using namespace gas83;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto kind = static_cast<FixedKind>(data[0] % 3);
    const size_t n = FixedFrameSize(kind);
    for (size_t at = 1; at + n <= size; at += n) {
        Reading r;
        const FixedResult res = FixedParse(kind, data + at, r);
        if (res != FixedResult::Measured && r.Has != 0) abort();
    }
    return 0;
}
