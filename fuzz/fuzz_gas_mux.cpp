// The BEA Mobil's multiplexed line: the input is the port's byte stream in pieces (each piece's
// length is its first byte) through the receiver, whose answer must stay within its buffer;
// complete answers are parsed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/live.h"
#include "devices/gas/bosch_ascii.h"
#include "devices/gas/bosch_mux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    beamux::Receiver rx;
    std::string answer;
    LiveValues live;
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at] % 32, size - at - 1);
        ++at;
        beamux::Receive(rx, data + at, n, answer);
        at += n;
        if (answer.size() > boschgas::kAnswerMax || rx.Left < 0 || rx.Left > 8) __builtin_trap();
        if (beamux::Complete(rx, answer)) {
            boschgas::ParseGasAnswer(answer, live);
            answer.clear();
        }
    }
    return 0;
}
