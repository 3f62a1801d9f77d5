// Texts of the program are Windows-1252 bytes at run time. Source files keep them as readable
// UTF-8; the _w literal converts them while compiling, so no conversion runs at start-up and a
// character that Windows-1252 cannot hold is a compile error, not a '?' on the operator's screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// Unicode code point -> Windows-1252 byte; -1 when the code point has no byte.
constexpr int UnicodeToCp1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    constexpr uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (high[i] != 0 && high[i] == cp) return 0x80 + i;
    // The five bytes Windows-1252 leaves undefined stand for the C1 controls of the same number
    // (Cp1252ToUnicode below), so that every byte survives a trip through UTF-8.
    if (cp >= 0x80 && cp < 0xA0 && high[cp - 0x80] == 0) return static_cast<int>(cp);
    return -1;
}

// Windows-1252 byte -> Unicode code point (undefined bytes map to themselves, as Windows does).
constexpr uint32_t Cp1252ToUnicode(uint8_t b) {
    constexpr uint16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return (b >= 0x80 && b < 0xA0) ? high[b - 0x80] : b;
}

// One UTF-8 sequence from bytes[i..n): its code point, with i moved past it; -1 for a broken
// sequence (a lead byte without its continuation bytes, a stray continuation byte, an overlong
// form, a surrogate, beyond U+10FFFF), with i moved past the first byte only, so that the byte
// after a broken lead is decoded on its own and nothing valid is swallowed.
constexpr int32_t DecodeUtf8(const char* bytes, size_t n, size_t& i) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    int extra = 0;
    uint32_t cp = 0, min = 0;
    if (c < 0x80) { ++i; return c; }
    if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; min = 0x10000; }
    else { ++i; return -1; }
    if (i + static_cast<size_t>(extra) >= n) { ++i; return -1; }
    for (int k = 1; k <= extra; ++k) {
        const auto t = static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
        if ((t & 0xC0) != 0x80) { ++i; return -1; }
        cp = (cp << 6) | (t & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return -1; }
    i += 1 + static_cast<size_t>(extra);
    return static_cast<int32_t>(cp);
}

template <size_t N>
struct Utf8Literal {
    char bytes[N]{};
    constexpr Utf8Literal(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) bytes[i] = s[i];
    }
};

template <size_t N>
struct Cp1252Buffer {
    char bytes[N]{};
    size_t length = 0;
};

template <size_t N>
consteval Cp1252Buffer<N> ConvertLiteral(const Utf8Literal<N>& in) {
    Cp1252Buffer<N> out{};
    size_t i = 0;
    while (i + 1 < N) {
        const int32_t cp = DecodeUtf8(in.bytes, N - 1, i);
        if (cp < 0) throw "invalid UTF-8 in text literal";
        const int b = UnicodeToCp1252(static_cast<uint32_t>(cp));
        if (b < 0) throw "character outside Windows-1252 in text literal";
        out.bytes[out.length++] = static_cast<char>(b);
    }
    return out;
}

template <Utf8Literal S>
struct Cp1252Constant {
    static constexpr auto value = ConvertLiteral(S);
};

// Run-time conversions, used only where a font draws or a key, a script line or a file name
// arrives. A broken sequence or a character that Windows-1252 lacks becomes one '?' per byte
// that DecodeUtf8 stepped over as broken, or one '?' for the whole character it could not hold.
std::string Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view cp1252);

}  // namespace text

// "Måling er Gemt"_w : the Windows-1252 bytes of the text, as a string_view over static storage.
template <text::Utf8Literal S>
constexpr std::string_view operator""_w() {
    return std::string_view(text::Cp1252Constant<S>::value.bytes, text::Cp1252Constant<S>::value.length);
}
