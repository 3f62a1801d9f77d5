// Key translation and the key queue. The codes are those of the DOS/Windows keyboard the
// operators know: characters as single bytes (Windows-1252), other keys as 0 and a scan code.
#include "platform/keys.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <strings.h>

#include "base/text.h"

namespace keys {
namespace {

Codes One(uint8_t b) {
    Codes c;
    c.bytes[0] = b;
    c.count = 1;
    return c;
}
Codes Two(uint8_t code) {
    Codes c;
    c.bytes[0] = 0;
    c.bytes[1] = code;
    c.count = 2;
    return c;
}
Codes Nothing() { return Codes{}; }

// Alt+letter scan codes, a..z.
constexpr uint8_t kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// Shift+digit on the Danish layout, for '0'..'9'.
constexpr uint8_t kShiftDigit[10] = {'=', '!', '"', '#', 0xA4 /* ¤ */, '%', '&', '/', '(', ')'};

struct Nav {
    Key key;
    uint8_t plain, ctrl, alt;  // Shift gives the plain code
};
constexpr Nav kNav[] = {
    {Key::Home, 71, 119, 164}, {Key::Up, 72, 141, 152},   {Key::PgUp, 73, 132, 153}, {Key::Left, 75, 115, 155},
    {Key::Right, 77, 116, 157}, {Key::End, 79, 117, 165}, {Key::Down, 80, 145, 160}, {Key::PgDn, 81, 118, 161},
    {Key::Ins, 82, 146, 162},  {Key::Del, 83, 147, 163},  {Key::Kp5, 76, 143, 76},   {Key::Menu, 151, 151, 151},
};
// Keypad operators: a plain press gives the character; Ctrl and Alt give scan codes.
struct KpOp {
    Key key;
    char ch;
    uint8_t ctrl, alt;
};
constexpr KpOp kKpOps[] = {{Key::KpMul, '*', 149, 70}, {Key::KpAdd, '+', 144, 78}, {Key::KpSub, '-', 142, 74},
                           {Key::KpDot, '.', 150, 114}, {Key::KpDiv, '/', 148, 69}};

}  // namespace

Codes Translate(const Press& p) {
    if (p.key >= Key::F1 && p.key <= Key::F12) {
        int n = static_cast<int>(p.key) - static_cast<int>(Key::F1);  // 0..11
        if (n < 10) {
            if (p.shift) return Two(static_cast<uint8_t>(84 + n));
            if (p.ctrl) return Two(static_cast<uint8_t>(94 + n));
            if (p.alt) return Two(static_cast<uint8_t>(104 + n));
            return Two(static_cast<uint8_t>(59 + n));
        }
        n -= 10;
        if (p.shift) return Two(static_cast<uint8_t>(135 + n));
        if (p.ctrl) return Two(static_cast<uint8_t>(137 + n));
        if (p.alt) return Two(static_cast<uint8_t>(139 + n));
        return Two(static_cast<uint8_t>(133 + n));
    }
    for (const Nav& n : kNav)
        if (n.key == p.key) return Two(p.ctrl ? n.ctrl : p.alt ? n.alt : n.plain);
    for (const KpOp& k : kKpOps)
        if (k.key == p.key) return p.ctrl ? Two(k.ctrl) : p.alt ? Two(k.alt) : One(static_cast<uint8_t>(k.ch));

    switch (p.key) {
        case Key::None: return Nothing();
        case Key::Char: {
            if (p.ctrl || p.alt) return Nothing();
            int b = text::UnicodeToCp1252(p.ch);
            return b < 0 ? Nothing() : One(static_cast<uint8_t>(b));
        }
        case Key::Letter: {
            if (p.ch < 'a' || p.ch > 'z') return Nothing();
            int i = static_cast<int>(p.ch - 'a');
            if (p.ctrl) return One(static_cast<uint8_t>(i + 1));
            if (p.alt) return Two(kAltLetter[i]);
            return One(static_cast<uint8_t>(p.shift ? 'A' + i : 'a' + i));
        }
        case Key::Digit: {
            if (p.ch < '0' || p.ch > '9') return Nothing();
            int d = static_cast<int>(p.ch - '0');
            if (p.ctrl) return Two(static_cast<uint8_t>(d == 0 ? 10 : d));
            if (p.alt) return Two(static_cast<uint8_t>(d == 0 ? 129 : 119 + d));
            return One(p.shift ? kShiftDigit[d] : static_cast<uint8_t>('0' + d));
        }
        case Key::Enter: {
            if (p.alt) {
                Codes c;
                c.displayToggle = true;
                return c;
            }
            return One(13);
        }
        case Key::Esc: return One(27);
        case Key::Tab: return One(p.ctrl ? 30 : 9);
        case Key::Backspace: return p.alt && !p.ctrl ? Two(14) : One(p.ctrl ? 127 : 8);  // Ctrl: DEL, as Windows
        case Key::Space: return p.alt && !p.ctrl ? Two(11) : One(32);
        case Key::Pause:
            if (p.ctrl) return Nothing();
            return Two(p.alt ? 169 : 12);
        default: return Nothing();
    }
}

bool ParseKeyName(const std::string& name, Press& out) {
    Press p;
    std::string_view s = name;
    for (;;) {
        auto strip = [&](std::string_view prefix, bool& flag) {
            if (s.size() > prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0) {
                flag = true;
                s.remove_prefix(prefix.size());
                return true;
            }
            return false;
        };
        if (!strip("Shift+", p.shift) && !strip("Ctrl+", p.ctrl) && !strip("Alt+", p.alt)) break;
    }
    if (s.empty()) return false;
    struct Named {
        const char* name;
        Key key;
    };
    static constexpr Named kNamed[] = {
        {"Enter", Key::Enter}, {"Esc", Key::Esc},   {"Tab", Key::Tab},     {"Backspace", Key::Backspace},
        {"Space", Key::Space}, {"Up", Key::Up},     {"Down", Key::Down},   {"Left", Key::Left},
        {"Right", Key::Right}, {"Home", Key::Home}, {"End", Key::End},     {"PgUp", Key::PgUp},
        {"PgDn", Key::PgDn},   {"Ins", Key::Ins},   {"Del", Key::Del},     {"Pause", Key::Pause},
        {"Menu", Key::Menu},   {"F1", Key::F1},     {"F2", Key::F2},       {"F3", Key::F3},
        {"F4", Key::F4},       {"F5", Key::F5},     {"F6", Key::F6},       {"F7", Key::F7},
        {"F8", Key::F8},       {"F9", Key::F9},     {"F10", Key::F10},     {"F11", Key::F11},
        {"F12", Key::F12},     {"KP5", Key::Kp5},   {"KP*", Key::KpMul},   {"KP+", Key::KpAdd},
        {"KP-", Key::KpSub},   {"KP.", Key::KpDot}, {"KP/", Key::KpDiv},
    };
    if (s.size() > 1) {
        for (const Named& n : kNamed) {
            if (s.size() == std::char_traits<char>::length(n.name) && strncasecmp(s.data(), n.name, s.size()) == 0) {
                p.key = n.key;
                out = p;
                return true;
            }
        }
    }
    // One character, possibly a multi-byte UTF-8 sequence (æ, ø, å, ¤ ...).
    std::string cp = text::Utf8ToCp1252(s);
    if (cp.size() != 1 || (cp[0] == '?' && s != "?")) return false;
    uint8_t b = static_cast<uint8_t>(cp[0]);
    if (b >= 'a' && b <= 'z') {
        p.key = Key::Letter;
        p.ch = b;
    } else if (b >= 'A' && b <= 'Z') {
        p.key = Key::Letter;
        p.ch = b + 32u;
        if (!p.ctrl && !p.alt) p.shift = true;  // "G" is Shift+g
    } else if (b >= '0' && b <= '9') {
        p.key = Key::Digit;
        p.ch = b;
    } else if (b == ' ') {
        p.key = Key::Space;
    } else if (b < 32 || b == 127) {
        return false;
    } else {
        p.key = Key::Char;
        p.ch = text::Cp1252ToUnicode(b);
        // These sit on shifted keys of the Danish keyboard, so Shift is down while they arrive.
        static constexpr std::string_view kShifted = "!\"#\xA4%&/()=?`^*_:;>";
        if (kShifted.find(static_cast<char>(b)) != std::string_view::npos) p.shift = true;
    }
    out = p;
    return true;
}

// ---- The queue ---------------------------------------------------------------------------

namespace {

constexpr int kSlots = 32;

struct Queue {
    std::mutex lock;
    uint8_t slot[kSlots] = {};
    std::atomic<int> head{0}, tail{0};  // put at head, take at tail; empty when equal
    // The program took the 0 of a two-byte key and has yet to take its code: the byte at the
    // tail is that code and belongs to the key being read, not to the oldest key in the queue.
    bool tailIsSecond = false;
};
Queue Q;

int Used() { return (Q.head.load() - Q.tail.load() + kSlots) % kSlots; }
uint8_t At(int i) { return Q.slot[(Q.tail.load() + i) % kSlots]; }  // i-th byte from the tail

// Length of the key starting i bytes from the tail.
int KeyLength(int i) {
    if (i == 0 && Q.tailIsSecond) return 1;
    return (At(i) == 0 && i + 1 < Used()) ? 2 : 1;
}

// Removes `len` bytes starting i bytes from the tail, closing the gap.
void RemoveAt(int i, int len) {
    int n = Used();
    for (int k = i; k + len < n; ++k) Q.slot[(Q.tail.load() + k) % kSlots] = At(k + len);
    Q.head.store((Q.head.load() - len + kSlots) % kSlots);
}

void DropOldest() {
    int first = 0;
    if (Q.tailIsSecond) {
        first = 1;  // keep the code of the key being read
        if (Used() <= 1) return;
    }
    RemoveAt(first, KeyLength(first));
}

void PushBack(uint8_t b) {
    Q.slot[Q.head.load()] = b;
    Q.head.store((Q.head.load() + 1) % kSlots);
}

}  // namespace

void QueuePut(const Codes& c) {
    if (c.count <= 0) return;
    std::lock_guard<std::mutex> g(Q.lock);
    while (kSlots - 1 - Used() < c.count && Used() > (Q.tailIsSecond ? 1 : 0)) DropOldest();
    if (kSlots - 1 - Used() < c.count) return;
    for (int i = 0; i < c.count; ++i) PushBack(c.bytes[i]);
}

bool QueueEmpty() { return Q.head.load(std::memory_order_acquire) == Q.tail.load(std::memory_order_acquire); }

bool QueueTake(uint8_t& b) {
    std::lock_guard<std::mutex> g(Q.lock);
    if (Used() == 0) return false;
    bool wasSecond = Q.tailIsSecond;
    b = At(0);
    Q.tail.store((Q.tail.load() + 1) % kSlots);
    Q.tailIsSecond = !wasSecond && b == 0 && Used() > 0;
    return true;
}

void QueueUnread(uint8_t first, uint8_t second, bool twoBytes) {
    std::lock_guard<std::mutex> g(Q.lock);
    int need = twoBytes ? 2 : 1;
    // Room is made at the newest end: the key put back is the oldest of all.
    while (kSlots - 1 - Used() < need && Used() > 0) {
        int i = 0, last = 0;
        while (i < Used()) {
            last = i;
            i += KeyLength(i);
        }
        RemoveAt(last, Used() - last);
    }
    auto pushFront = [](uint8_t b) {
        Q.tail.store((Q.tail.load() - 1 + kSlots) % kSlots);
        Q.slot[Q.tail.load()] = b;
    };
    if (twoBytes) pushFront(second);
    pushFront(first);
    Q.tailIsSecond = false;
}

void QueueClear() {
    std::lock_guard<std::mutex> g(Q.lock);
    Q.head.store(0);
    Q.tail.store(0);
    Q.tailIsSecond = false;
}

}  // namespace keys
