// UTF-8 to Windows-1252 for the platform layer (typed text, key-script lines), so that the
// bottom layer needs nothing from above it; the mapping itself is text.h's.
#pragma once
#include <string>
#include <string_view>

#include "base/text.h"

namespace plat {

// Unknown characters and broken sequences become '?', as text::Utf8ToCp1252 does.
inline std::string Utf8ToCp1252(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        uint32_t cp = extra <= 0 ? c : (c & (0x3Fu >> extra));
        bool ok = extra >= 0 && i + extra < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (t & 0x3Fu);
        }
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        i += 1 + extra;
        int b = text::UnicodeToCp1252(cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

}  // namespace plat
