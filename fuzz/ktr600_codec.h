// The KTR600 generations for the frame harness: one 39-byte frame, counted per period (DOS) or
// in running totals (Windows), each with its period byte and its screen.
#pragma once
#include "devices/rollerbox/ktr600_frame.h"
#include "devices/rollerbox/ktr600_screen.h"
#include "fuzz/box_frames.h"

namespace fuzzbox {

template <ktr600::Counting counting, uint8_t (*quantise)(double&)>
constexpr FrameCodec Ktr600Codec() {
    return {
        .Size = ktr600::kFrameSize,
        .Mark = ktr600::kFrameMark,
        .Decode = [](const uint8_t* f, ver30x::FrameMemory& mem, double period, double& distance, LiveValues& live) {
            ktr600::DecodeFrame(f, counting, mem, period, distance, live);
        },
        .Quantise = [](double& s) -> uint16_t { return quantise(s); },
        .Lines = [](const uint8_t* f, const uint8_t* previous) {
            if (counting == ktr600::Counting::PerPeriod)
                DosCalibrationLines(f);
            else
                WinCalibrationLines(f, previous);
        },
    };
}

}  // namespace fuzzbox
