#include "devices/rollerbox/flash_image.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/text.h"
#include "serial/ports.h"

namespace flash {

uint8_t SumCheck(const uint8_t* bytes, size_t n, uint8_t start) {
    uint8_t sum = start;
    for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return static_cast<uint8_t>(-sum);
}

bool ParseProgramFile(const std::vector<uint8_t>& file, ProgramLimits limits, std::string_view name,
                      std::vector<uint8_t>& program, std::string& why) {
    program.clear();
    const std::string n(name);
    if (file.size() < 5) {
        why = n + std::string(" er ikke en programfil (for kort) "_w);
        return false;
    }
    const uint32_t length = le::GetU32(file.data());
    if (file.size() - 5 != length) {
        why = n + std::string(" er ikke en programfil (længden passer ikke med filens størrelse) "_w);
        return false;
    }
    if (length < limits.Min || length > limits.Max) {
        why = n + ": programmet har " + std::to_string(length) + " byte, det skal have " +
              std::to_string(limits.Min) + ".." + std::to_string(limits.Max) + " ";
        return false;
    }
    const uint8_t* bytes = file.data() + 4;
    if (SumCheck(bytes, length) != file.back()) {
        why = n + std::string(" har forkert kontrolbyte: filen er beskadiget "_w);
        return false;
    }
    program.assign(bytes, bytes + length);
    return true;
}

bool SetIdTag(uint8_t* image, std::string_view preamble) {
    int rest = kIdTotal;
    for (int i = 0; i < 4; ++i) {
        const auto b = static_cast<uint8_t>(i < static_cast<int>(preamble.size()) ? preamble[static_cast<size_t>(i)] : 0);
        image[4 + i] = b;
        rest -= b;
    }
    for (int i = 8; i < 12; ++i) {
        const int b = std::clamp(rest, 0, 0xFF);
        image[i] = static_cast<uint8_t>(b);
        rest -= b;
    }
    return rest == 0;
}

std::vector<uint8_t> BlockFrame(const uint8_t* image, uint32_t start, uint16_t length) {
    std::vector<uint8_t> f(7 + static_cast<size_t>(length));
    f[0] = 'P';
    f[1] = static_cast<uint8_t>(start >> 16);
    f[2] = static_cast<uint8_t>(start >> 8);
    f[3] = static_cast<uint8_t>(start);
    f[4] = static_cast<uint8_t>(length >> 8);
    f[5] = static_cast<uint8_t>(length);
    std::copy(image + start, image + start + length, f.begin() + 7);
    f[6] = SumCheck(f.data() + 7, length, static_cast<uint8_t>(-SumCheck(f.data(), 6)));
    return f;
}

std::string FlashErrorText(uint8_t high, uint8_t low) {
    if (high == 0 && low == 0) return "OK";
    return HexStr(high, 8) + HexStr(low, 8);
}

std::string StatusLine(uint32_t lastByte, uint16_t length, const uint8_t status[10]) {
    std::string s = "Base 0x" + HexStr(lastByte, 24) + " Length 0x" + HexStr(length, 16) + " Status:";
    for (int i = 0; i < 10; ++i) {
        if (i == 2 || i == 4 || i == 7 || i == 9) s += ",";
        s += HexStr(status[i], 8);
    }
    return s;
}

bool CardImageFromFile(const std::vector<uint8_t>& file, std::string_view name, std::vector<uint8_t>& image,
                       std::string& why) {
    image.clear();
    if (file.empty() || file.size() % kCardImageSize != 0) {
        why = std::string(name) + std::string(" er ikke en parameterfil til loggerkortet (størrelsen skal være et helt antal gange 32768 byte) "_w);
        return false;
    }
    const size_t from = file.size() >= 2 * kCardImageSize ? kCardImageSize : 0;
    image.assign(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(from + kCardImageSize));
    for (int i = 1; i <= 6; ++i) {
        if (image[static_cast<size_t>(i)] < 0x20 || image[static_cast<size_t>(i)] > 0x7E) {
            why = std::string(name) + std::string(" har ingen kortidentifikation i byte 1..6 "_w);
            image.clear();
            return false;
        }
    }
    uint8_t x = 0;
    for (size_t i = 1; i < kCardImageSize; ++i) x ^= image[i];
    image[0] = x;
    return true;
}

}  // namespace flash
