// KTR600-2 Windows frames (39 bytes, running totals) and their calibration lines; see box_frames.h.
#include "fuzz/ktr600_codec.h"

namespace {
constexpr fuzzbox::FrameCodec kCodec = fuzzbox::Ktr600Codec<ktr600::Counting::RunningTotals, ktr600::QuantiseDos2>();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzbox::Run(kCodec, data, size); }
