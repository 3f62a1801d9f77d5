// Converting the value part of a configuration line. A key line is worked on in upper case and
// shortened as its parts are recognised; the same characters as written are kept alongside, for
// the values that keep their case (channel names, paths).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct ConfigLine {
    std::string up;   // ASCII letters a..z in upper case
    std::string raw;  // as written; always the same length as `up`

    ConfigLine() = default;
    explicit ConfigLine(std::string_view text);
    bool Empty() const { return up.empty(); }
    bool StartsWith(std::string_view key) const { return up.compare(0, key.size(), key) == 0; }
    void Drop(size_t n);                // removes the first n characters
    void Prepend(std::string_view s);   // s in upper case and as written
    void Clear();
};

char AsciiUpper(char c);
std::string AsciiUpper(std::string_view s);

// Value conversions as the file spells values: integers decimal or "$" hexadecimal with an
// optional sign, reals as [blanks/tabs][sign]digits[.digits][E[sign]digits]. The whole text must
// convert.
bool ConvertInteger(std::string_view s, int64_t& out);
bool ConvertReal(std::string_view s, double& out);

// The error texts of the value types, shown after the length of the refused value text.
namespace cfgerr {
constexpr std::string_view kByte = "] - heltal mellem 0 og 255 forventet";
constexpr std::string_view kWord = "] - heltal mellem 0 og 32767 forventet";
constexpr std::string_view kLong = "] - heltal mellem -2^31 og 2^31 forventet";
constexpr std::string_view kReal = "] - real tal forventet";
constexpr std::string_view kHex8 = "] - 8 hexadecimale cifre forventet";
}  // namespace cfgerr

// The value of a key line. Take() delimits the key (up to and including the first blank or "=")
// and skips further "=" and blanks; the value runs to the first blank, or for a text-to-end
// value to the first ";", CR or LF. The whole line is consumed.
struct ConfigValue {
    std::string line;  // the line as it stood, upper case, starting with the key
    std::string up;    // the value text in upper case
    std::string raw;   // the value text as written
    static ConfigValue Take(ConfigLine& l, bool toEnd = false);
    // The "Syntaksfejl" line for this value; nothing for an empty value text.
    void Refuse(std::string_view errorText) const;
};

// ParseValue: converts the value of a key line into `dest` and consumes the line. A conversion
// error writes the "Syntaksfejl" line and keeps the previous value; an empty value is ignored
// silently. The answer tells whether `dest` was set. Bytes and words refuse values above their
// range rather than keep their low bits; a byte with a narrower range (lo..hi) is refused with
// the byte error text.
bool ParseValue(ConfigLine& l, uint8_t& dest, int lo = 0, int hi = 255);
bool ParseValue(ConfigLine& l, uint16_t& dest);
bool ParseValue(ConfigLine& l, int32_t& dest);
bool ParseValue(ConfigLine& l, double& dest);
enum class TextKind { Word, WordAsWritten, ToEnd };
bool ParseValue(ConfigLine& l, std::string& dest, TextKind kind);
