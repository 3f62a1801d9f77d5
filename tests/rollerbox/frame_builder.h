// Builds Ver30x measurement frames for the tests: fields set by offset, the check byte made so
// that the XOR of all 70 bytes is 0 (unless a test spoils it).
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct FrameBuilder {
    std::array<uint8_t, 70> b{};
    bool keepCheck = false;

    FrameBuilder() { b[0] = 0x45; }
    FrameBuilder& Byte(int at, uint8_t v) {
        b[at] = v;
        return *this;
    }
    FrameBuilder& Word(int at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v & 0xFF);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
        return *this;
    }
    FrameBuilder& Long(int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    // Running totals of roller r (1 or 2): pulse count and tick time.
    FrameBuilder& Roller(int r, uint32_t pulses, uint32_t ticks) {
        Long(17 + 8 * (r - 1), pulses);
        return Long(21 + 8 * (r - 1), ticks);
    }
    FrameBuilder& Ad(int channel, uint16_t v) { return Word(1 + 2 * (channel - 1), v); }
    FrameBuilder& BadCheck() {
        keepCheck = true;
        b[69] = static_cast<uint8_t>(Check() ^ 0x01);
        return *this;
    }
    uint8_t Check() const {
        uint8_t x = 0;
        for (int i = 0; i < 69; ++i) x ^= b[i];
        return x;
    }
    std::array<uint8_t, 70> Bytes() const {
        std::array<uint8_t, 70> out = b;
        if (!keepCheck) out[69] = Check();
        return out;
    }
    const uint8_t* Data() {
        if (!keepCheck) b[69] = Check();
        return b.data();
    }
    std::string Text() const {
        const auto x = Bytes();
        return std::string(x.begin(), x.end());
    }
};

inline std::string Hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
inline std::string Hex(const std::string& s) { return Hex(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
