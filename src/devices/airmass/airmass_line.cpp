#include "devices/airmass/airmass_line.h"

#include <charconv>
#include <cmath>

namespace airmass {

namespace {

bool NumberChar(char c) { return c == '-' || c == '.' || (c >= '0' && c <= '9'); }

}  // namespace

std::string ExtractNumber(std::string& text) {
    std::string number;
    bool started = false;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (NumberChar(c)) {
            number += c;
            started = true;
        } else if (started) {
            break;
        }
        ++i;
        if (i < text.size() && text[i] == '\n') break;
    }
    text.erase(0, i);
    return number;
}

double LineValue(std::string_view line) {
    std::string text(line);
    const std::string number = ExtractNumber(text);
    double v = 0;
    const char* end = number.data() + number.size();
    const auto r = std::from_chars(number.data(), end, v, std::chars_format::fixed);
    if (number.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return 0;
    return v;
}

bool Feed(LineAssembly& a, const uint8_t* bytes, size_t count, double& value) {
    for (size_t i = 0; i < count; ++i) {
        const char b = static_cast<char>(bytes[i]);
        const bool lineEnd = a.PrevCr && b == '\n';
        a.PrevCr = b == '\r';
        if (a.Skipping) {
            a.Skipping = !lineEnd;
            continue;
        }
        if (lineEnd) {
            if (!a.Buffer.empty()) a.Buffer.pop_back();  // the CR
            value = LineValue(a.Buffer);
            // What came with the line after its end goes with it.
            a.Buffer.clear();
            a.PrevCr = false;
            return true;
        }
        if (a.Buffer.size() + 1 >= kLineBufferSize) {
            // This byte fills the buffer without ending a line: the line cannot fit with its
            // CR LF, so the whole line goes.
            a.Buffer.clear();
            a.Skipping = true;
            continue;
        }
        a.Buffer += b;
    }
    return false;
}

}  // namespace airmass
