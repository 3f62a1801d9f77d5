// Program files as the programmers take them, and a scratch folder for them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace flashtest {

// Deterministic bytes that are not all alike, so a lost, doubled or shifted byte shows.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

// length (32 bits, low byte first), the bytes, the check byte that makes them add up to 0.
inline std::vector<uint8_t> ProgramFile(const std::vector<uint8_t>& program) {
    std::vector<uint8_t> f;
    f.reserve(program.size() + 5);
    const auto n = static_cast<uint32_t>(program.size());
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(n >> (8 * i)));
    for (uint8_t b : program) f.push_back(b);
    uint8_t sum = 0;
    for (uint8_t b : program) sum = static_cast<uint8_t>(sum + b);
    f.push_back(static_cast<uint8_t>(-sum));
    return f;
}

inline std::string Scratch(const std::string& name) {
    const auto dir = std::filesystem::path(testing::TempDir()) / ("flash_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace flashtest
