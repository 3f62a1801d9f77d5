/*
 * Writes the lines of a port recording and reads them back. Both appenders start with the same
 * time and port prefix and add to the caller's string, newline included, so many events can be
 * gathered in one buffer. Parse undoes this by cutting words off the front of the line, and the
 * table kKinds ties event words to kinds in both directions.
 */
#include "base/reclog.h"

#include <charconv>

namespace reclog {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendPrefix(std::string& out, int64_t us, int port) {
    // At most 20 + 1 + 11 + 1 = 33 characters are used; to_chars writes no terminating zero, hence
    // the append by pointers.
    char buf[48];
    char* end = std::to_chars(buf, buf + 20, us).ptr;  // 20 digits hold any int64
    *end++ = ' ';
    end = std::to_chars(end, end + 11, port).ptr;
    *end++ = ' ';
    out.append(buf, end);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Takes the next word off the front of s together with the blanks around it, so s then begins at
// the following word; at the end of the line the word is empty.
std::string_view Word(std::string_view& s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    size_t n = s.find(' ');
    if (n == std::string_view::npos) n = s.size();
    std::string_view w = s.substr(0, n);
    s.remove_prefix(n);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return w;
}

template <typename T>
bool Number(std::string_view w, T& v) {
    // The whole word must be a number: "12a" stops early and is refused, as are an empty word and
    // one too large for T.
    auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    return r.ec == std::errc{} && r.ptr == w.data() + w.size();
}

constexpr struct {
    std::string_view word;
    Kind kind;
} kKinds[] = {
    {"open", Kind::Open},   {"fail", Kind::OpenFail}, {"config", Kind::Config}, {"rts", Kind::Rts},
    {"purge", Kind::Purge}, {"hangup", Kind::Hangup}, {"close", Kind::Close},
};

}  // namespace

std::string_view KindWord(Kind k) {
    for (const auto& w : kKinds)
        if (w.kind == k) return w.word;
    return {};
}

void AppendData(std::string& out, int64_t us, int port, bool sent, const uint8_t* p, size_t n) {
    AppendPrefix(out, us, port);
    out += sent ? "> " : "< ";
    const size_t at = out.size();
    out.resize(at + 2 * n);
    char* d = out.data() + at;
    for (size_t i = 0; i < n; ++i) {
        *d++ = kHex[p[i] >> 4];
        *d++ = kHex[p[i] & 15];
    }
    out += '\n';
}

void AppendEvent(std::string& out, int64_t us, int port, std::string_view kindAndText) {
    AppendPrefix(out, us, port);
    out += kindAndText;
    out += '\n';
}

bool Parse(std::string_view line, Line& out, std::string& error) {
    error.clear();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return false;
    out = Line{};
    std::string_view rest = line;
    // The tests run left to right, which matters because each Word moves rest on.
    if (!Number(Word(rest), out.Us) || !Number(Word(rest), out.Port) || out.Port < 1 || out.Port > 255) {
        error = "time and port expected";
        return false;
    }
    const std::string_view kind = Word(rest);
    out.Text = std::string(rest);
    if (kind == ">" || kind == "<") {
        out.What = kind == ">" ? Kind::Sent : Kind::Received;
        if (rest.size() % 2 != 0) {
            error = "odd number of hex digits";
            return false;
        }
        for (size_t i = 0; i < rest.size(); i += 2) {
            const int hi = HexDigit(rest[i]), lo = HexDigit(rest[i + 1]);
            if (hi < 0 || lo < 0) {
                error = "not a hex digit";
                return false;
            }
            out.Bytes.push_back(static_cast<char>(hi * 16 + lo));
        }
        out.Text.clear();
        return true;
    }
    for (const auto& k : kKinds)
        if (kind == k.word) out.What = k.kind;
    // No word of the table matched, so the kind word is put back in front: "beep 3" is kept whole
    // as Text.
    if (out.What == Kind::Other) out.Text = std::string(kind) + (rest.empty() ? "" : " ") + out.Text;
    return true;
}

}  // namespace reclog
