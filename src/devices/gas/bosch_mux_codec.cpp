/*
 * Converts between command text and the channel-tagged pieces on the line. Encode builds a whole
 * outgoing message at once, while Receive accepts input split at any byte, keeping its place in
 * the caller's Receiver and the text in answer. Complete then judges both together.
 */
#include <algorithm>

#include "devices/gas/bosch_ascii.h"
#include "devices/gas/bosch_mux.h"

namespace beamux {

std::string Encode(uint8_t channel, std::string_view command) {
    const std::string wrapped = boschgas::WrapChecked(command);
    std::string out;
    out.reserve(4 + wrapped.size() + (wrapped.size() / 6 + 1) * 2);
    const char c = static_cast<char>(channel);
    out += static_cast<char>(c + 7);
    out += '0';
    out += static_cast<char>(c + 7);
    out += '1';
    for (size_t at = 0; at < wrapped.size(); at += 6) {
        const size_t k = std::min<size_t>(6, wrapped.size() - at);
        // At most six text bytes plus the 0 give a count of 7, so a data header never becomes the
        // control form; nine bytes go out under 96 and 93.
        out += static_cast<char>(c + static_cast<char>(k));
        out += '\0';
        out.append(wrapped, at, k);
    }
    return out;
}

bool Receive(Receiver& rx, const uint8_t* bytes, size_t count, std::string& answer) {
    size_t i = 0;
    while (i < count) {
        if (rx.Left == 0) {
            const uint8_t b = bytes[i++];
            if (!(b & 0x80)) continue;  // between messages only a header means anything
            rx.Channel = b & 0xF8;
            rx.Left = (b & 7) + 1;
            rx.Control = rx.Left == 8;
            if (rx.Control) rx.Left = 1;
            continue;
        }
        // The rest of the open message that is here, taken as one run.
        const size_t run = std::min(static_cast<size_t>(rx.Left), count - i);
        rx.Left -= static_cast<int>(run);
        const bool keep = !rx.Control && (rx.Channel == 0x90 || rx.Channel == 0x98);
        for (size_t end = i + run; keep && i < end; ++i) {
            // Drops the piece's leading 0 and any closing NUL, so the text joins up across pieces.
            if (bytes[i] == 0) continue;
            if (answer.size() >= boschgas::kAnswerMax) {
                answer.clear();
                rx = Receiver{};
                return false;
            }
            answer += static_cast<char>(bytes[i]);
        }
        // Skipped bytes still count against Left; otherwise their contents could be read as
        // headers.
        if (!keep) i += run;
    }
    return true;
}

bool Complete(const Receiver& rx, std::string_view answer) {
    return rx.Left == 0 && boschgas::AnswerComplete(answer);
}

}  // namespace beamux
