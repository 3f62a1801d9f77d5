// Builds controller measurement frames for the tests: fields set by offset, the check byte made
// so that the XOR of all bytes is 0 (unless a test spoils it). Ver30x frames unless a size and
// mark are given (44 and 0x2B for Ver20x, 39 and 0x26 for the KTR600 controllers).
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct FrameBuilder {
    std::array<uint8_t, 70> b{};
    int size = 70;
    bool keepCheck = false;

    explicit FrameBuilder(int frameSize = 70, uint8_t mark = 0x45) : size(frameSize) { b[0] = mark; }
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
    // Roller r (1 or 2): pulse count and tick time (running totals, or per period on the DOS boxes).
    FrameBuilder& Roller(int r, uint32_t pulses, uint32_t ticks) {
        Long(17 + 8 * (r - 1), pulses);
        return Long(21 + 8 * (r - 1), ticks);
    }
    FrameBuilder& Ad(int channel, uint16_t v) { return Word(1 + 2 * (channel - 1), v); }
    FrameBuilder& BadCheck() {
        keepCheck = true;
        b[size - 1] = static_cast<uint8_t>(Check() ^ 0x01);
        return *this;
    }
    uint8_t Check() const {
        uint8_t x = 0;
        for (int i = 0; i < size - 1; ++i) x ^= b[i];
        return x;
    }
    const uint8_t* Data() {
        if (!keepCheck) b[size - 1] = Check();
        return b.data();
    }
    std::string Text() {
        const uint8_t* d = Data();
        return std::string(d, d + size);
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
