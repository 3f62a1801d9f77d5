// The calibration screens' frame reader ("[ Kalibrering ]"), every generation. The first input
// byte picks the screen (low three bits: Ver30x, Ver20x, KTR600-1 DOS, KTR600-2 DOS, KTR600-2
// Windows), whether each chunk gets the generation's mark and a check byte that makes its XOR 0
// (bit 3; without it nearly every chunk is refused) and the Ver30x display-only pump current
// (bit 4). The rest is the port's byte stream, one frame size at a time as the screen reads it,
// each chunk checked and shown on the screen's text window against the frame shown before. The
// box is opened once: opening one saves the whole screen under it, which would be most of the
// time of an input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/settings.h"
#include "devices/rollerbox/calibration.h"
#include "devices/rollerbox/ktr600_screen.h"
#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/ver30x.h"
#include "devices/rollerbox/ver30x_frame.h"
#include "devices/rollerbox/ver30x_screen.h"
#include "fuzz/fuzz_support.h"
#include "ui/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::OpenHeadlessScreenOnce([] { OpenBox(1, 1, 80, "[ Kalibrering ]", "", "", 42); });
    if (size < 1) return 0;
    ResetSettings();
    ResetRollerBox();
    const uint8_t mode = data[0];
    CalibrationScreen (*const kScreens[])() = {Ver30xCalibration, Ver20xCalibration, Dos1Calibration,
                                               Dos2Calibration, Win1Calibration};
    const CalibrationScreen s = kScreens[(mode & 7) % std::size(kScreens)]();
    *s.Memory = ver30x::FrameMemory{};
    if (mode & 0x10) V30.SimIp = -16384;

    const auto n = static_cast<size_t>(s.FrameSize);
    uint8_t frame[70];
    for (size_t at = 1; at + n <= size; at += n) {
        std::memcpy(frame, data + at, n);
        if (mode & 0x08) {
            frame[0] = s.FrameMark;
            frame[n - 1] = 0;
            frame[n - 1] = ver30x::XorOf(frame, s.FrameSize);
        }
        ShowCalibrationFrame(s, frame);
    }
    return 0;
}
