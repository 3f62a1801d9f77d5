// Protech answers: the stream cut into 67-byte answers, and the same bytes one short.
#include <cstdlib>

#include "devices/gas/gas83_codec.h"

using namespace gas83;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + kProtechSize <= size; at += kProtechSize) {
        Reading r;
        if (ProtechParse(data + at, kProtechSize, r) && r.Has != (kCO | kHC | kCO2 | kO2 | kLambda | kGasTemp)) abort();
        if (ProtechParse(data + at, kProtechSize - 1, r)) abort();
    }
    return 0;
}
