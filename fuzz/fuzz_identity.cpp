// The controllers' identification answer: the input is what came back to the question (at most
// 255 bytes, as much as the port read takes), made into the text of the KTR805 (the answer as it
// is) and of the KTR600 (two bytes before the text), and shown as the calibration screen shows
// it, on its software row of the screen's box, and as the setup screen lists it, a line that
// ends in CR LF. The box is opened once: opening one saves the whole screen under it, which
// would be most of the time of an input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/rollerbox/boxlink.h"
#include "fuzz/fuzz_support.h"
#include "ui/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::OpenHeadlessScreenOnce([] { OpenBox(1, 1, 80, "[ Kalibrering ]", "KTR805-2", "WINProtocol", 42); });
    const std::string_view answer(reinterpret_cast<const char*>(data), std::min<size_t>(size, 255));
    for (size_t echo : {0, 2}) {
        const std::string text = IdentityText(answer, echo);
        WriteAt(1, 36, "Software:" + text);
        WriteAt(1, 20, text + "\r\n");
    }
    return 0;
}
