// OPUS 40 data sets: the stream collected in a 255-byte answer buffer as the driver does, each
// set parsed when its end marker is there, the buffer emptied when it fills without one.
#include <algorithm>
#include <cstdlib>

#include "devices/gas/gas83_codec.h"

using namespace gas83;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t buf[255];
    size_t have = 0;
    for (size_t i = 0; i < size; ++i) {
        buf[have++] = data[i];
        if (const size_t end = OpusSetEnd(buf, have)) {
            if (end > have) abort();
            Reading r;
            const bool ok = OpusParse(buf, end, r);
            if (r.Has != (ok ? (kCO | kHC | kCO2 | kO2 | kLambda) : 0)) abort();  // all five or none
            std::copy(buf + end, buf + have, buf);
            have -= end;
        } else if (have == sizeof buf) {
            have = 0;
        }
    }
    return 0;
}
