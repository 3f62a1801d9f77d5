/*
 * Converts whole strings between the program's Windows-1252 and the system's UTF-8, one character
 * at a time, with the tables and the decoder of the header.
 */
#include "base/text.h"

namespace text {

std::string Utf8ToCp1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const int32_t cp = DecodeUtf8(s.data(), s.size(), i);
        const int b = cp < 0 ? -1 : UnicodeToCp1252(static_cast<uint32_t>(cp));
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (char ch : s) {
        uint32_t cp = Cp1252ToUnicode(static_cast<uint8_t>(ch));
        // Two bytes serve up to U+07FF and three the rest, the highest being U+2122: 0xE5 gives C3
        // A5, 0x80 gives E2 82 AC.
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace text
