/*
 * Turns the text after a key into a typed setting. Each ParseValue overload has ConfigValue::Take
 * cut the value out and empty the line, then converts and range-checks it, and writes the
 * destination only on success. Refused numbers are reported through CfgIo without stopping the
 * reading. ConfigLine changes its two copies of the text in step, so a position found in one is
 * valid in the other.
 */
#include "config/values.h"

#include <charconv>
#include <limits>

#include "config/reader.h"

ConfigLine::ConfigLine(std::string_view text) : up(AsciiUpper(text)), raw(text) {}

void ConfigLine::Drop(size_t n) {
    up.erase(0, n);
    raw.erase(0, n);
}

void ConfigLine::Prepend(std::string_view s) {
    up.insert(0, AsciiUpper(s));
    raw.insert(0, s);
}

void ConfigLine::Clear() {
    up.clear();
    raw.clear();
}

// Maps one byte to one byte whatever the locale, which keeps the upper-case copy as long as the
// original.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    c = AsciiUpper(c);
    return (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

}  // namespace

bool ConvertInteger(std::string_view s, int64_t& out) {
    size_t i = 0;
    bool negative = false;
    // The sign comes before the "$", so "-$10" gives -16, while "$-10" is refused.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = i < s.size() && s[i] == '$';
    if (hex) ++i;
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        int d = hex ? HexDigit(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
        if (d < 0) return false;
        v = v * (hex ? 16 : 10) + d;
        // Checked after every digit: v is at most 2^40 before the next step, so multiplying by 16
        // and adding a digit stays well inside 64 bits.
        if (v > (int64_t(1) << 40)) return false;  // far beyond every type; no overflow
    }
    out = negative ? -v : v;
    return true;
}

bool ConvertReal(std::string_view s, double& out) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Steps over a run of digits and tells whether there was at least one. This makes digits
    // compulsory on both sides of the point and after the E, so ".5", "5." and "1E" are refused.
    auto digits = [&] {
        size_t from = i;
        while (i < s.size() && IsDigit(s[i])) ++i;
        return i > from;
    };
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    if (i != s.size()) return false;
    // from_chars takes no leading '+' and is independent of the locale.
    if (s[start] == '+') ++start;
    double v = 0;
    auto r = std::from_chars(s.data() + start, s.data() + s.size(), v);
    // A well-formed number can still fail here when it is out of range for a double, such as
    // 1E999.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    out = v;
    return true;
}

// For "PAUSETIME = 500" the first blank is at 9, the skipping stops at 12 and the value is "500".
// A key with nothing after it gives an empty value. The line is copied before it is cleared, so
// Refuse can still quote it.
ConfigValue ConfigValue::Take(ConfigLine& l, bool toEnd) {
    ConfigValue v;
    v.line = l.up;
    size_t i = l.up.find_first_of(" =");
    i = i == std::string::npos ? l.up.size() : i + 1;
    while (i < l.up.size() && (l.up[i] == ' ' || l.up[i] == '=')) ++i;
    size_t end = l.up.find_first_of(toEnd ? std::string_view(";\r\n") : std::string_view(" "), i);
    if (end == std::string::npos) end = l.up.size();
    v.up = l.up.substr(i, end - i);
    v.raw = l.raw.substr(i, end - i);
    l.Clear();
    return v;
}

void ConfigValue::Refuse(std::string_view errorText) const {
    if (up.empty()) return;
    std::string s = "Syntaksfejl: \"" + line + "\" [" + std::to_string(up.size());
    s += errorText;
    s += "\r\n";
    CfgIo.Text(s);
}

// The range is tested on the 64-bit number before the cast, so 256 is refused instead of becoming
// 0. Callers must keep lo and hi within 0..255.
bool ParseValue(ConfigLine& l, uint8_t& dest, int lo, int hi) {
    ConfigValue v = ConfigValue::Take(l);
    int64_t n = 0;
    if (v.up.empty()) return false;
    if (!ConvertInteger(v.up, n) || n < lo || n > hi) {
        v.Refuse(cfgerr::kByte);
        return false;
    }
    dest = static_cast<uint8_t>(n);
    return true;
}

bool ParseValue(ConfigLine& l, uint16_t& dest) {
    ConfigValue v = ConfigValue::Take(l);
    int64_t n = 0;
    if (v.up.empty()) return false;
    if (!ConvertInteger(v.up, n) || n < 0 || n > 65535) {
        v.Refuse(cfgerr::kWord);
        return false;
    }
    dest = static_cast<uint16_t>(n);
    return true;
}

bool ParseValue(ConfigLine& l, int32_t& dest) {
    ConfigValue v = ConfigValue::Take(l);
    int64_t n = 0;
    if (v.up.empty()) return false;
    // Hexadecimal values are not taken as bit patterns: "$FFFFFFFF" is 4294967295 and is refused,
    // not read as -1.
    if (!ConvertInteger(v.up, n) || n < std::numeric_limits<int32_t>::min() ||
        n > std::numeric_limits<int32_t>::max()) {
        v.Refuse(cfgerr::kLong);
        return false;
    }
    dest = static_cast<int32_t>(n);
    return true;
}

bool ParseValue(ConfigLine& l, double& dest) {
    ConfigValue v = ConfigValue::Take(l);
    double d = 0;
    if (v.up.empty()) return false;
    if (!ConvertReal(v.up, d)) {
        v.Refuse(cfgerr::kReal);
        return false;
    }
    dest = d;
    return true;
}

// Text needs no conversion, so nothing is reported here. Only WordAsWritten keeps the case; ToEnd
// may contain blanks but is stored in upper case.
bool ParseValue(ConfigLine& l, std::string& dest, TextKind kind) {
    ConfigValue v = ConfigValue::Take(l, kind == TextKind::ToEnd);
    if (v.up.empty()) return false;
    dest = kind == TextKind::WordAsWritten ? v.raw : v.up;
    return true;
}
