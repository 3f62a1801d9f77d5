// The EOBD adapter's answer stream. The first input byte picks the X axis (bit 0: Diag RPM,
// bit 1: Diag Km/t), whether the rotation counts as connected already (bit 2) and, from 8 on, the
// PID that slot Ctrl+0 holds (the byte modulo 161); the rest is what the adapter sends.
// Every byte goes through the driver's handling of a character, so that answers are decoded, the
// slots, bit map and speeds written, the next PID chosen (its request goes to a port that is not
// open), the pass completed and PID_LOG.TXT written into the scratch folder; the pure stream
// parser runs beside it and must agree on every answer.
#include <cstddef>
#include <cstdint>

#include "core/catalogue.h"
#include "core/live.h"
#include "devices/diag/diagdriver.h"
#include "devices/diag/eobd.h"
#include "devices/diag/eobd_codec.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        fuzzsupport::OpenHeadlessScreen();
        InitCatalogue();
        View.HomeDir = fuzzsupport::EnterScratch() + "/";
        opened = true;
    }
    if (size < 1) return 0;
    LoadWorkingScales();
    ResetLiveValues();
    ResetDiagnosis();
    const uint8_t mode = data[0];
    View.CurrentX = (mode & 1) ? 5 : (mode & 2) ? 4 : 2;
    DiagMgr.Status = (mode & 4) ? kDiagConnected : kDiagConnecting;
    if (mode >= 8) Cat.YScale[30] = Cat.ObdScale[mode % (kMaxPid + 1)];

    eobd::StreamState pure;
    for (size_t i = 1; i < size; ++i) {
        eobd::Reply r;
        const eobd::Event expect = eobd::Feed(pure, data[i], r);
        if (EobdTake(data[i]) != expect) __builtin_trap();
        if (expect == eobd::Event::Answer) {
            eobd::Decoded d;
            eobd::DecodeAnswer(r, d);
            if (r.Count > eobd::kReplyMax || (d.Pid >= 0 && d.Pid != r.Bytes[1])) __builtin_trap();
        }
        if (Eobd.Stream.LineText.size() > static_cast<size_t>(eobd::kLineTextMax)) __builtin_trap();
        if (Eobd.PollCursor >= 160) __builtin_trap();
    }
    return 0;
}
