// Writes the binary seed corpora of the fuzz targets (the text seeds are written by hand):
// frames built as the controller sends them, day files and an index written by the program's
// own save, the index pointing into the day file that fuzz_index makes.
//   fuzz_make_seeds CORPUS_FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/rollerbox/ver30x_frame.h"
#include "fuzz/archive_support.h"

namespace {

std::string Out;

void Put(const std::string& rel, const std::vector<uint8_t>& b) {
    const std::filesystem::path p = std::filesystem::path(Out) / rel;
    std::filesystem::create_directories(p.parent_path());
    fuzzsupport::WriteFile(p.string(), b.data(), b.size());
    std::printf("%s: %zu bytes\n", p.c_str(), b.size());
}

struct Frame {
    uint8_t b[ver30x::kFrameSize] = {ver30x::kFrameMark};
    void Word(int at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void Long(int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Seal() {
        b[69] = 0;
        b[69] = ver30x::XorOf(b, 69);
    }
    void AppendTo(std::vector<uint8_t>& out) const { out.insert(out.end(), b, b + ver30x::kFrameSize); }
};

void Frames() {
    // Mode byte 5: a period of 0.5 s, default settings; then three frames half a second apart.
    std::vector<uint8_t> s = {5};
    for (int k = 0; k < 3; ++k) {
        Frame f;
        f.Word(9, 33000);
        f.Word(37, 4000);
        f.Word(39, 33500);
        f.Long(17, 1200 + 150 * k);
        f.Long(21, 5625000 + 625000 * k);
        f.Long(25, 1100 + 140 * k);
        f.Long(29, 5625000 + 625000 * k);
        f.b[43] = 0x18;
        f.Word(45, 120);
        f.Word(47, 980);
        f.Seal();
        f.AppendTo(s);
    }
    Put("frame/three_frames", s);
    // Every decoder switch on (mode 0xE5), a frame with a wrong check byte between two good ones.
    std::vector<uint8_t> t = {0xE5};
    Frame a;
    a.Long(17, 100);
    a.Long(21, 1000);
    a.Word(13, 40000);
    a.Seal();
    a.AppendTo(t);
    Frame bad = a;
    bad.b[69] ^= 1;
    bad.AppendTo(t);
    Frame c = a;
    c.Long(17, 0xFFFFFFF0u);  // a counter about to wrap
    c.Long(21, 0xFFFFFF00u);
    c.Seal();
    c.AppendTo(t);
    Put("frame/switches_bad_check", t);
}

// Seeds of the earlier generations: three frames a period apart (mode 5, 1.0 s) and the
// switches with a spoilt check byte between two good frames (mode 0xE5).
void EarlierFrames(const char* name, int size, uint8_t mark, bool perPeriod) {
    auto frame = [&](uint32_t n, uint32_t t) {
        std::vector<uint8_t> b(static_cast<size_t>(size), 0);
        b[0] = mark;
        auto put = [&](int at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) b[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(9, 33000, 2);
        put(13, 40000, 2);
        put(17, n, 4);
        put(21, t, 4);
        b.back() = ver30x::XorOf(b.data(), size - 1);
        return b;
    };
    std::vector<uint8_t> s = {5}, t = {0xE5};
    for (uint32_t k = 0; k < 3; ++k) {
        const auto f = perPeriod ? frame(200, 999000 + 500 * k) : frame(1200 + 200 * k, 5625000 + 1000000 * k);
        s.insert(s.end(), f.begin(), f.end());
    }
    auto good = frame(100, 1000), bad = good, wrap = frame(0xFFFFFFF0u, 0xFFFFFF00u);
    bad.back() ^= 1;
    for (const auto* f : {&good, &bad, &wrap}) t.insert(t.end(), f->begin(), f->end());
    Put(std::string(name) + "/three_frames", s);
    Put(std::string(name) + "/switches_bad_check", t);
}

void DayFiles() {
    using namespace fuzzarchive;
    ResetState();
    SaveRun("VW", "Golf", "PL12345", 4, 1, true);
    Put("dayfile/one_with_text", FileBytes(kDay));

    ResetState();
    SaveRun("VW", "Golf", "PL12345", 4, 1, true);
    SaveRun("Opel", "Astra 2.0", "XY98765", 3, 2, false);
    Put("index/two_entries", FileBytes(IndexFileName()));
    ReadIndexCopy();
    MarkDeleted(kDay, EntryPosition(Arc.IndexCopy[0]));
    Put("dayfile/two_first_deleted", FileBytes(kDay));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    Out = std::filesystem::absolute(argv[1]).string();
    fuzzarchive::Open();
    Frames();
    EarlierFrames("dos1", 39, 0x26, true);
    EarlierFrames("dos2", 39, 0x26, true);
    EarlierFrames("win1", 39, 0x26, false);
    EarlierFrames("ver20", 44, 0x2B, false);
    DayFiles();
    return 0;
}
