// Ver30x measurement frames from the controller (70 bytes, with the CAN block) and their
// calibration lines; the harness and the meaning of the input are in box_frames.h.
#include "devices/rollerbox/ver30x_frame.h"
#include "devices/rollerbox/ver30x_screen.h"
#include "fuzz/box_frames.h"

namespace {

const fuzzbox::FrameCodec kCodec{
    .Size = ver30x::kFrameSize,
    .Mark = ver30x::kFrameMark,
    .Decode = [](const uint8_t* f, ver30x::FrameMemory& mem, double period, double& distance, LiveValues& live) {
        ver30x::DecodeFrame(f, mem, period, distance, live, RollerBox.Can);
    },
    .Quantise = ver30x::QuantisePeriod,
    .Lines = [](const uint8_t* f, const uint8_t* previous) { CalibrationLines(f, previous); },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzbox::Run(kCodec, data, size); }
