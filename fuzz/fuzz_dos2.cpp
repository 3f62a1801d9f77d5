// KTR600-2 DOS frames (39 bytes, counts per period; also KTR805-2 DOS) and their calibration lines; see box_frames.h.
#include "fuzz/ktr600_codec.h"

namespace {
constexpr fuzzbox::FrameCodec kCodec = fuzzbox::Ktr600Codec<ktr600::Counting::PerPeriod, ktr600::QuantiseDos2>();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzbox::Run(kCodec, data, size); }
