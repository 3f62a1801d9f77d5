// Protech answers: the stream cut into 67-byte answers, and the same bytes one short; and the
// stream searched for answers as the driver searches it, each found one STX first and ETX last,
// never before the last place searched.
#include <cstdlib>

#include "devices/gas/gas83_codec.h"

using namespace gas83;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + kProtechSize <= size; at += kProtechSize) {
        Reading r;
        if (ProtechParse(data + at, kProtechSize, r) && r.Has != (kCO | kHC | kCO2 | kO2 | kLambda | kGasTemp)) abort();
        if (ProtechParse(data + at, kProtechSize - 1, r)) abort();
    }
    size_t from = 0;
    for (;;) {
        size_t at = 0;
        const ProtechScan found = ProtechFind(data + from, size - from, at);
        if (at > size - from) abort();
        if (found == ProtechScan::Wait) {
            if (at < size - from && (data[from + at] != kProtechStx || size - from - at >= kProtechSize)) abort();
            break;
        }
        const uint8_t* f = data + from + at;
        if (size - from - at < kProtechSize || f[0] != kProtechStx || f[kProtechSize - 1] != kProtechEtx) abort();
        from += at + kProtechSize;
    }
    return 0;
}
