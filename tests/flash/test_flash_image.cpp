// The byte work of the programmers without a line: program files, block frames, the
// identification tag, the status line and the logger card's image.
#include <gtest/gtest.h>

#include "base/text.h"
#include "devices/rollerbox/flash_image.h"
#include "flash/flash_fixture.h"

namespace {

using namespace flash;
using flashtest::Pattern;
using flashtest::ProgramFile;

TEST(ProgramFile, TakesAWholeFileAndRefusesEveryDamagedOne) {
    const std::vector<uint8_t> prog = Pattern(100, 7);
    const std::vector<uint8_t> good = ProgramFile(prog);
    std::vector<uint8_t> out;
    std::string why;
    ASSERT_TRUE(ParseProgramFile(good, kRamLimits, "ram.bin", out, why)) << why;
    EXPECT_EQ(out, prog);

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        ProgramLimits limits;
        std::string_view reason;
    };
    std::vector<uint8_t> badCheck = good, cut = good, longer = good;
    badCheck.back() ^= 1;
    cut.pop_back();
    longer.push_back(0);
    std::vector<uint8_t> flipped = good;
    flipped[50] ^= 0x10;  // a changed program byte is caught by the check byte
    const Case cases[] = {
        {"empty", {}, kRamLimits, "for kort"},
        {"check byte", badCheck, kRamLimits, "forkert kontrolbyte"},
        {"data byte", flipped, kRamLimits, "forkert kontrolbyte"},
        {"cut short", cut, kRamLimits, "længden passer ikke"_w},
        {"trailing byte", longer, kRamLimits, "længden passer ikke"_w},
        {"too large", ProgramFile(Pattern(kRamBufferSize + 1, 1)), kRamLimits, "skal have 2..8192"},
        {"too small for the tag", ProgramFile(Pattern(11, 1)), kImageLimits, "skal have 12..131072"},
        {"one byte", ProgramFile({0x42}), kRamLimits, "skal have 2..8192"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ParseProgramFile(c.file, c.limits, "f.img", out, why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(why.substr(0, 5), "f.img") << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST(BlockFrame, HeaderHighByteFirstAndTheWholeFrameAddsUpToZero) {
    const std::vector<uint8_t> image = Pattern(0x30000, 3);
    const std::vector<uint8_t> f = BlockFrame(image.data(), 0x012C00, 0x0400);
    ASSERT_EQ(f.size(), 7u + 0x400);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 6), (std::vector<uint8_t>{'P', 0x01, 0x2C, 0x00, 0x04, 0x00}));
    EXPECT_TRUE(std::equal(f.begin() + 7, f.end(), image.begin() + 0x012C00));
    uint8_t sum = 0;
    for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0);

    const uint8_t one[1] = {0x05};
    EXPECT_EQ(BlockFrame(one, 0, 1), (std::vector<uint8_t>{'P', 0, 0, 0, 0, 1, static_cast<uint8_t>(-('P' + 1 + 5)), 5}));
}

TEST(IdTag, PreambleThenTheRestOfTheTotalInBytesOfAtMostFF) {
    uint8_t image[16] = {};
    ASSERT_TRUE(SetIdTag(image, "\x1B\x1BID"));
    // 0x300 - (1B + 1B + 49 + 44) = 573 = FF + FF + 3F + 00
    EXPECT_EQ(std::vector<uint8_t>(image + 4, image + 12),
              (std::vector<uint8_t>{0x1B, 0x1B, 'I', 'D', 0xFF, 0xFF, 0x3F, 0x00}));
    EXPECT_EQ(image[12], 0);

    EXPECT_TRUE(SetIdTag(image, std::string(4, '\0')));  // 0x300 = FF FF FF 03
    EXPECT_EQ(std::vector<uint8_t>(image + 8, image + 12), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x03}));
    EXPECT_FALSE(SetIdTag(image, "\xFF\xFF\xFF\xFF"));  // more than the total already
}

TEST(StatusDisplay, LastByteLengthAndRegistersGrouped) {
    const uint8_t status[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(StatusLine(0x0003FF, 0x400, status), "Base 0x0003FF Length 0x0400 Status:0102,0304,050607,0809,0A");
    EXPECT_EQ(FlashErrorText(0, 0), "OK");
    EXPECT_EQ(FlashErrorText(0, 5), "0005");
    EXPECT_EQ(FlashErrorText(0x12, 0xAB), "12AB");
}

TEST(CardImage, SecondRecordOfTwoFirstOfOneAndItsOwnCheckByte) {
    std::vector<uint8_t> first = Pattern(kCardImageSize, 11), second = Pattern(kCardImageSize, 12);
    for (int i = 1; i <= 6; ++i) first[static_cast<size_t>(i)] = second[static_cast<size_t>(i)] = "KTR600"[i - 1];
    first[0] = 0x77;  // what the file holds in byte 0 does not matter
    std::vector<uint8_t> image;
    std::string why;
    ASSERT_TRUE(CardImageFromFile(first, "one.prm", image, why)) << why;
    uint8_t x = 0;
    for (size_t i = 1; i < kCardImageSize; ++i) x ^= first[i];
    EXPECT_EQ(image[0], x);
    EXPECT_TRUE(std::equal(image.begin() + 1, image.end(), first.begin() + 1));

    std::vector<uint8_t> two = first;
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(CardImageFromFile(two, "two.prm", image, why)) << why;
    EXPECT_TRUE(std::equal(image.begin() + 1, image.end(), second.begin() + 1));

    std::vector<uint8_t> partial = first;
    partial.resize(kCardImageSize + 100);
    EXPECT_FALSE(CardImageFromFile(partial, "p.prm", image, why));
    EXPECT_NE(why.find("32768"), std::string::npos) << why;
    EXPECT_FALSE(CardImageFromFile({}, "e.prm", image, why));
    std::vector<uint8_t> noId = first;
    noId[3] = 0x00;
    EXPECT_FALSE(CardImageFromFile(noId, "n.prm", image, why));
    EXPECT_NE(why.find("kortidentifikation"), std::string::npos) << why;
}

}  // namespace
