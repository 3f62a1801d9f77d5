#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

// The one UTF-8 decoder of the program, as typed text, key-script lines, file names and the
// literals of the source meet it.
TEST(Text, Utf8ToCp1252KeepsWhatFollowsABrokenSequence) {
    struct Case {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"plain and Danish", "Bil æøå ÆØÅ", "Bil \xE6\xF8\xE5 \xC6\xD8\xC5"},
        {"euro and quotes from the 0x80 row", "€ „x“", "\x80 \x84x\x93"},
        {"lead byte without its continuation", "\xC3" "A", "?A"},
        {"lead byte at the end", "ab\xE2\x82", "ab??"},
        {"stray continuation", "\x80x", "?x"},
        {"overlong slash", "\xC0\xAF/", "??/"},
        {"overlong three-byte NUL", "\xE0\x80\x80z", "???z"},
        {"surrogate", "\xED\xA0\x80q", "???q"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80!", "????!"},
        {"character outside Windows-1252", "\xE2\x88\x9E=", "?="},
        {"four-byte character outside", "\xF0\x9F\x98\x80.", "?."},
        {"invalid lead byte", "\xFF\xFE" "a", "??a"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::Utf8ToCp1252(c.in), c.out) << c.name;
}

TEST(Text, EveryWindows1252ByteRoundTripsThroughUtf8) {
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(text::Utf8ToCp1252(text::Cp1252ToUtf8(one)), one) << b;
    }
}

TEST(Text, LiteralsAreConvertedWhileCompiling) {
    static_assert("Måling"_w == std::string_view("M\xE5ling"));
    static_assert("€"_w.size() == 1);
    EXPECT_EQ(std::string("Tændt"_w), "T\xE6ndt");
}
