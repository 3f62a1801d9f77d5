// KTR805-2 Ver20x frames (44 bytes) and their calibration lines; see box_frames.h.
#include "devices/rollerbox/ver20x.h"
#include "devices/rollerbox/ver30x_screen.h"
#include "fuzz/box_frames.h"

namespace {

// Only the size, mark and decoder are Ver20x's own; the period rounding is borrowed from Ver30x,
// so a change there reaches this target too.
const fuzzbox::FrameCodec kCodec{
    .Size = ver20x::kFrameSize,
    .Mark = ver20x::kFrameMark,
    .Decode = [](const uint8_t* f, ver30x::FrameMemory& m, double period, double& distance, LiveValues& live) {
        // Takes the Ver30x frame memory, not a type of its own.
        ver20x::DecodeFrame(f, m, period, distance, live);
    },
    .Quantise = ver30x::QuantisePeriod,
    .Lines = [](const uint8_t* f, const uint8_t* previous) { CalibrationLines(f, previous, false); },
};

}  // namespace

// A seed is one mode byte, then whole frames: 1 + 3 * 44 = 133 bytes for three.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzbox::Run(kCodec, data, size); }
