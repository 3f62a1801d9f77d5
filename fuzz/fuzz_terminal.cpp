// The port terminal (Alt+P): the input is what arrives on the port, shown byte by byte in the
// terminal's inner box as the terminal shows it. The first byte picks the format the terminal
// starts in (low two bits, as F6 steps: ASCII, decimal, hexadecimal) and how many bytes pass
// before the next F6 (high six bits; 0 = never), so that one stream is seen in every format.
// The boxes are opened once: opening one saves the whole screen under it, which would be most
// of the time of an input.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "serial/ports.h"
#include "ui/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::OpenHeadlessScreenOnce([] {
        constexpr int kLastRow = 42;  // as Alt+P opens it
        OpenBox(1, 1, 80, "Terminal", "", "", kLastRow);
        OpenBox(2, 1, 79, "Terminal", "", "", kLastRow - 3);
    });
    if (size < 1) return 0;
    int format = (data[0] & 3) % 3;
    const size_t step = data[0] >> 2;
    SetCursor(1, 1);
    for (size_t i = 1; i < size; ++i) {
        ShowTerminalByte(data[i], format);
        if (step != 0 && i % step == 0) format = (format + 1) % 3;
    }
    return 0;
}
