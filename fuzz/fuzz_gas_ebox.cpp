// Siemens EBOX answers: the stream collected in a 255-byte answer buffer as the driver does and
// parsed whenever it ends in DLE ETX and two CRC bytes (and once more at the end, as a silent
// analyser's buffer is). Values come only from an answer whose CRC matches.
#include <cstdlib>

#include "devices/gas/gas83_codec.h"

using namespace gas83;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t buf[255];
    size_t have = 0;
    auto parse = [&] {
        Reading r;
        if (EboxParse(buf, have, r) == EboxResult::Values && r.Has == 0) abort();
        have = 0;
    };
    for (size_t i = 0; i < size; ++i) {
        if (have == sizeof buf) have = 0;
        buf[have++] = data[i];
        if (EboxComplete(buf, have)) parse();
    }
    parse();
    return 0;
}
