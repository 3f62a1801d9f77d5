// Replays fuzz inputs without libFuzzer, so that every compiler builds the targets and the test
// run keeps the seeds and the inputs of past faults: every file of the folders (or the files)
// named on the command line, then a fixed number of mutations of each, made by a pseudo-random
// generator with a fixed start value so that a failure comes back on the next run.
//   replay [-m MUTATIONS] FOLDER|FILE...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Present in a sanitizer build only: a report then also leaves the input that caused it.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

struct Rng {
    uint64_t s;
    uint64_t Next() {  // xorshift64*
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545F4914F6CDD1DULL;
    }
    size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
};

// The byte values that most often reach the edges of a parser's checks.
constexpr uint8_t kInteresting[] = {0, 1, 2, 3, 4, 0x7F, 0x80, 0x81, 0xFE, 0xFF, '\n', '\r', ' ', '"', ';', '=', '[', ']', '#', '$'};

void Mutate(std::vector<uint8_t>& b, Rng& r, const std::vector<std::vector<uint8_t>>& all) {
    const int steps = 1 + static_cast<int>(r.Below(4));
    for (int k = 0; k < steps; ++k) {
        switch (r.Below(8)) {
            case 0:  // flip a bit
                if (!b.empty()) b[r.Below(b.size())] ^= static_cast<uint8_t>(1u << r.Below(8));
                break;
            case 1:  // a random byte
                if (!b.empty()) b[r.Below(b.size())] = static_cast<uint8_t>(r.Next());
                break;
            case 2:  // an interesting byte
                if (!b.empty()) b[r.Below(b.size())] = kInteresting[r.Below(std::size(kInteresting))];
                break;
            case 3: {  // an interesting 16- or 32-bit value, little-endian
                if (b.size() < 4) break;
                static constexpr uint32_t kWords[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 1557, 0x80B6};
                const uint32_t w = kWords[r.Below(std::size(kWords))];
                const size_t at = r.Below(b.size() - 3);
                const int n = r.Below(2) ? 2 : 4;
                for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(w >> (8 * i));
                break;
            }
            case 4:  // cut the end off
                b.resize(r.Below(b.size() + 1));
                break;
            case 5: {  // delete a span
                if (b.empty()) break;
                const size_t at = r.Below(b.size()), n = 1 + r.Below(std::min<size_t>(64, b.size() - at));
                b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
                break;
            }
            case 6: {  // insert random bytes
                const size_t at = r.Below(b.size() + 1), n = 1 + r.Below(16);
                std::vector<uint8_t> ins(n);
                for (uint8_t& c : ins) c = static_cast<uint8_t>(r.Next());
                b.insert(b.begin() + static_cast<long>(at), ins.begin(), ins.end());
                break;
            }
            case 7: {  // a span of another input copied over or in
                const std::vector<uint8_t>& o = all[r.Below(all.size())];
                if (o.empty()) break;
                const size_t from = r.Below(o.size()), n = 1 + r.Below(std::min<size_t>(256, o.size() - from));
                const size_t at = r.Below(b.size() + 1);
                if (r.Below(2) && at + n <= b.size())
                    std::copy(o.begin() + static_cast<long>(from), o.begin() + static_cast<long>(from + n), b.begin() + static_cast<long>(at));
                else
                    b.insert(b.begin() + static_cast<long>(at), o.begin() + static_cast<long>(from), o.begin() + static_cast<long>(from + n));
                break;
            }
        }
    }
}

// The input being run, written out when a sanitizer ends the process (replay-crash-<pid>).
// The folder is the one the replay started in: a target may change the current directory.
const std::vector<uint8_t>* Current = nullptr;
std::string StartFolder;
void SaveCurrent() {
    if (!Current) return;
    const std::string name = StartFolder + "/replay-crash-" + std::to_string(getpid());
    if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(Current->data(), 1, Current->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "the input is in %s\n", name.c_str());
    }
}

void Run(const std::vector<uint8_t>& b) {
    Current = &b;
    LLVMFuzzerTestOneInput(b.data(), b.size());
    Current = nullptr;
}

bool ReadAll(const std::filesystem::path& p, std::vector<uint8_t>& out) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long mutations = 64;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) {
            mutations = std::strtol(argv[++i], nullptr, 10);
            continue;
        }
        std::error_code ec;
        if (std::filesystem::is_directory(argv[i], ec)) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i]))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    StartFolder = std::filesystem::current_path().string();
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(SaveCurrent);
    std::sort(files.begin(), files.end());  // the same order in every run
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [-m MUTATIONS] FOLDER|FILE...: no inputs found\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<uint8_t>> inputs;
    for (const auto& p : files) {
        std::vector<uint8_t> b;
        if (!ReadAll(p, b)) {
            std::fprintf(stderr, "cannot read %s\n", p.c_str());
            return 2;
        }
        inputs.push_back(std::move(b));
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::fprintf(stderr, "replay %s (%zu bytes)\n", files[i].c_str(), inputs[i].size());
        Run(inputs[i]);
    }
    Rng r{0x7256C0FFEE2000ULL};
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (long m = 0; m < mutations; ++m) {
            std::vector<uint8_t> b = inputs[i];
            Mutate(b, r, inputs);
            Run(b);
        }
    }
    std::fprintf(stderr, "%zu inputs, %ld mutations each: done\n", inputs.size(), mutations);
    return 0;
}
