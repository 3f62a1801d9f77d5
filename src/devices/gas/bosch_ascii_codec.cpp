#include <charconv>
#include <cstring>

#include "core/live.h"
#include "devices/gas/bosch_ascii.h"

namespace boschgas {

uint16_t BoschCrc(std::string_view bytes) {
    uint16_t r = 0;
    for (unsigned char b : bytes) {
        r ^= b;
        for (int i = 0; i < 8; ++i) r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0x8940) : static_cast<uint16_t>(r >> 1);
    }
    return r;
}

std::string Wrap(std::string_view command) {
    std::string s;
    s.reserve(command.size() + 2);
    s += kStx;
    s += command;
    s += kEtx;
    return s;
}

std::string WrapChecked(std::string_view command) {
    std::string s = Wrap(command);
    const uint16_t crc = BoschCrc(s);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) s += kHex[(crc >> shift) & 0xF];
    s += '\0';
    return s;
}

bool AnswerComplete(std::string_view answer) {
    return answer.size() > 5 && answer[answer.size() - 5] == kEtx;
}

bool ValueText(std::string_view after, double& value) {
    char kept[32];
    size_t n = 0;
    for (char c : after) {
        if (c == '#') break;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            if (n == sizeof kept) return false;  // no analyser sends such a number
            kept[n++] = c;
        }
    }
    double v = 0;
    auto [end, ec] = std::from_chars(kept, kept + n, v);
    if (ec != std::errc{} || end == kept) return false;
    value = v;
    return true;
}

namespace {

// key at p (whose first character, the quote, is known to match); the keys are a few characters,
// cheaper compared here than through a library call.
bool KeyAt(const char* p, const char* end, std::string_view key) {
    if (static_cast<size_t>(end - p) < key.size()) return false;
    for (size_t i = 1; i < key.size(); ++i)
        if (p[i] != key[i]) return false;
    return true;
}

}  // namespace

bool ParseGasAnswer(std::string_view answer, LiveValues& live) {
    struct Key {
        std::string_view Text;
        double LiveValues::*Value;
    };
    // Matched with their quotes, so "CO" does not match inside "CO2". Lambda comes first: it is
    // cleared, and a later key must not see it half parsed.
    static constexpr Key kKeys[] = {
        {"\"Lam\"", &LiveValues::LiveLambda}, {"\"CO\"", &LiveValues::LiveCO}, {"\"CO2\"", &LiveValues::LiveCO2},
        {"\"HC\"", &LiveValues::LiveHC},      {"\"NO\"", &LiveValues::LiveNO}, {"\"O2\"", &LiveValues::LiveO2},
        {"\"K\"", &LiveValues::LiveOpacity},
    };
    constexpr int kCount = sizeof kKeys / sizeof kKeys[0];
    live.LiveLambda = 0;
    // One pass over the quotes: each key counts where it first occurs, as a search for it would
    // find it, whichever quote of the answer opens it.
    size_t at[kCount];
    int found = 0;
    for (size_t& a : at) a = std::string_view::npos;
    const char* const begin = answer.data();
    const char* const end = begin + answer.size();
    for (const char* q = begin; found < kCount && q < end;) {
        q = static_cast<const char*>(std::memchr(q, '"', static_cast<size_t>(end - q)));
        if (!q) break;
        for (int k = 0; k < kCount; ++k) {
            if (at[k] != std::string_view::npos || !KeyAt(q, end, kKeys[k].Text)) continue;
            at[k] = static_cast<size_t>(q - begin) + kKeys[k].Text.size();
            ++found;
        }
        ++q;
    }
    for (int k = 0; k < kCount; ++k) {
        double v = 0;
        if (at[k] != std::string_view::npos && ValueText(answer.substr(at[k]), v)) live.*kKeys[k].Value = v;
    }
    return answer.find("OMlGa") != std::string_view::npos;
}

std::string AnswerPayload(std::string_view answer, std::string_view fallback) {
    const size_t stx = answer.find(kStx);
    if (stx != std::string_view::npos) {
        const size_t etx = answer.find(kEtx, stx + 1);
        std::string_view p = answer.substr(stx + 1, etx == std::string_view::npos ? std::string_view::npos : etx - stx - 1);
        if (!p.empty()) return std::string(p);
    }
    return std::string(fallback);
}

std::string PressureAnswer(std::string_view answer, double& mbar) {
    const size_t stx = answer.find(kStx);
    const std::string_view a = stx == std::string_view::npos ? std::string_view{} : answer.substr(stx);
    if (a.size() < 9 || !ValueText(a.substr(8, 4), mbar) || mbar < 900 || mbar > 1100) mbar = 990;
    std::string shown;
    for (char c : a)
        if (static_cast<unsigned char>(c) >= 0x20) shown += c;
    return shown;
}

bool RequestDue(int64_t& pacer, int64_t intervalMs, int64_t now) {
    if (now < pacer) {
        pacer = now;
        return false;
    }
    if (now <= pacer + intervalMs) return false;
    if (now > pacer + 5 * intervalMs + 1000) pacer = now;
    else pacer += intervalMs;
    return true;
}

}  // namespace boschgas

bool LeakTestRequested(std::string_view errors, std::string_view status) {
    auto either = [&](std::string_view t) {
        return errors.find(t) != std::string_view::npos || status.find(t) != std::string_view::npos;
    };
    return either("OBlLktst") && either("Abd");
}
