// The program files of the flash programmers as they come from the disk. The first input byte
// picks the kind (bit 0: KTR805 program file with the limits of the RAM program or of a
// firmware image; bit 1: logger card parameter file), the rest is the file. A file that is
// taken must come out as the programmers then use it: every block frame of an image adds up to
// 0 modulo 256 and carries its bytes, a card image has six printable identification
// characters and its check byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/rollerbox/flash_image.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void ProgramFile(const std::vector<uint8_t>& file, bool image) {
    using namespace flash;
    std::vector<uint8_t> prog;
    std::string why;
    const ProgramLimits limits = image ? kImageLimits : kRamLimits;
    if (!ParseProgramFile(file, limits, "f", prog, why)) {
        Check(prog.empty() && !why.empty());
        return;
    }
    Check(prog.size() >= limits.Min && prog.size() <= limits.Max && prog.size() + 5 == file.size());
    if (!image) return;
    std::vector<uint8_t> buffer(kFlashBufferSize, 0xFF);
    std::copy(prog.begin(), prog.end(), buffer.begin());
    SetIdTag(buffer.data(), "\x1B\x1BID");
    for (uint32_t s = 0; s < prog.size(); s += kBlockSize) {
        const auto m = static_cast<uint16_t>(std::min<size_t>(kBlockSize, prog.size() - s));
        const std::vector<uint8_t> f = BlockFrame(buffer.data(), s, m);
        uint8_t sum = 0;
        for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
        Check(sum == 0 && f.size() == 7u + m && std::equal(f.begin() + 7, f.end(), buffer.begin() + s));
    }
}

void CardFile(const std::vector<uint8_t>& file) {
    using namespace flash;
    std::vector<uint8_t> image;
    std::string why;
    if (!CardImageFromFile(file, "k.prm", image, why)) {
        Check(image.empty() && !why.empty());
        return;
    }
    Check(image.size() == kCardImageSize);
    uint8_t x = 0;
    for (size_t i = 1; i < image.size(); ++i) x ^= image[i];
    Check(image[0] == x);
    for (int i = 1; i <= 6; ++i) Check(image[static_cast<size_t>(i)] >= 0x20 && image[static_cast<size_t>(i)] <= 0x7E);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 2)
        CardFile(file);
    else
        ProgramFile(file, data[0] & 1);
    return 0;
}
