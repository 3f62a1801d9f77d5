// Little-endian field access for the file and frame layouts. Every record of the archive, the
// state file and the device frames is read and written field by field through these, never by
// copying a struct, so the layout does not depend on the compiler's padding or the host's byte
// order.
//
// Strings live in fixed fields: a field of size n holds a length byte (0..n-1) followed by n-1
// character bytes, of which only the first "length" count; the rest is zero padding.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace le {

inline uint8_t GetU8(const uint8_t* p) { return p[0]; }
inline void PutU8(uint8_t* p, uint8_t v) { p[0] = v; }

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }
inline void PutI16(uint8_t* p, int16_t v) { PutU16(p, static_cast<uint16_t>(v)); }

inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }

inline uint64_t GetU64(const uint8_t* p) {
    return static_cast<uint64_t>(GetU32(p)) | static_cast<uint64_t>(GetU32(p + 4)) << 32;
}
inline void PutU64(uint8_t* p, uint64_t v) {
    PutU32(p, static_cast<uint32_t>(v));
    PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// IEEE 754 binary64, as every double in the files.
inline double GetF64(const uint8_t* p) { return std::bit_cast<double>(GetU64(p)); }
inline void PutF64(uint8_t* p, double v) { PutU64(p, std::bit_cast<uint64_t>(v)); }

// Length-prefixed string in a field of fieldSize bytes (length byte included). Longer text is
// cut to the field; the padding is written as zero.
inline void PutPStr(uint8_t* p, int fieldSize, std::string_view s) {
    if (fieldSize <= 0) return;
    const size_t room = std::min<size_t>(static_cast<size_t>(fieldSize - 1), 255);
    const size_t n = std::min(s.size(), room);
    p[0] = static_cast<uint8_t>(n);
    if (n) std::memcpy(p + 1, s.data(), n);
    std::memset(p + 1 + n, 0, static_cast<size_t>(fieldSize - 1) - n);
}

// The length byte of a damaged field may claim more than the field holds; it is cut to the field
// so that a bad file never reads past it.
inline std::string GetPStr(const uint8_t* p, int fieldSize) {
    if (fieldSize <= 0) return {};
    const size_t n = std::min<size_t>(p[0], static_cast<size_t>(fieldSize - 1));
    return std::string(reinterpret_cast<const char*>(p + 1), n);
}

}  // namespace le
