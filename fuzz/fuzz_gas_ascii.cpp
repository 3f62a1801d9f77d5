// Answers of the Bosch ASCII analysers: the input is the byte stream of the port, cut into the
// pieces a poll would find (each piece's length is its first byte), collected as the driver does
// into a buffer of 255 bytes and parsed when complete. The parser must stand any bytes, tell a
// measured-values answer exactly by its mark, and never store a value that is no number.
#include <cmath>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/live.h"
#include "devices/gas/bosch_ascii.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string answer;
    LiveValues live;
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at] % 64, size - at - 1);
        ++at;
        if (answer.size() + n > boschgas::kAnswerMax) answer.clear();
        else answer.append(reinterpret_cast<const char*>(data + at), n);
        at += n;
        if (!boschgas::AnswerComplete(answer)) continue;
        const bool measured = boschgas::ParseGasAnswer(answer, live);
        if (measured != (answer.find("OMlGa") != std::string::npos)) __builtin_trap();
        for (double v : {live.LiveCO, live.LiveCO2, live.LiveHC, live.LiveNO, live.LiveO2, live.LiveLambda, live.LiveOpacity})
            if (std::isnan(v)) __builtin_trap();
        (void)boschgas::AnswerPayload(answer, "x");
        answer.clear();
    }
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    boschgas::ParseGasAnswer(whole, live);
    if (boschgas::AnswerPayload(whole, "x").size() > size + 1) __builtin_trap();
    return 0;
}
