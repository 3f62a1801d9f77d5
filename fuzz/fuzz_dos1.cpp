// KTR600-1 DOS frames (39 bytes, counts per period) and their calibration lines; see box_frames.h.
#include "fuzz/ktr600_codec.h"

namespace {
constexpr fuzzbox::FrameCodec kCodec = fuzzbox::Ktr600Codec<ktr600::Counting::PerPeriod, ktr600::QuantiseDos1>();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzbox::Run(kCodec, data, size); }
