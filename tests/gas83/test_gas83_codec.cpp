// The analysers' codecs on bytes alone: what passes, what is refused, and the numbers that come
// out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "core/live.h"
#include "devices/gas/gas83_codec.h"

namespace {

using namespace gas83;
using Bytes = std::vector<uint8_t>;

// A plain literal ends at its first zero byte on the way in, so frames that hold zeros are written
// as byte lists instead.
Bytes Of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Returns the event of the last byte only. An earlier Frame or error is overwritten, so the bytes
// should end where the event is expected; resyncs are counted on the way and the caller sets the
// start count.
TexaEvent FeedAll(TexaCollector& c, const Bytes& b, int* resyncs = nullptr) {
    TexaEvent last = TexaEvent::None;
    for (uint8_t x : b) {
        last = TexaFeed(c, x);
        if (resyncs && last == TexaEvent::Resync) ++*resyncs;
    }
    return last;
}

// The sixth byte counts what follows it, here the check and the ETX. The check brings the sum of
// all bytes before the ETX to 0 modulo 256: 02 + 31 + 3F + 02 = 74, and 74 + 8C = 100.
const Bytes kTexaStatusRequest = {0x02, 0x31, 0x00, 0x3F, 0x00, 0x02, 0x8C, 0x03};

TEST(TexaFrame, CheckAndFormatOfEveryByte) {
    TexaCollector c;
    EXPECT_EQ(FeedAll(c, kTexaStatusRequest), TexaEvent::Frame);
    EXPECT_EQ(c.Size, 8);
    EXPECT_EQ(TexaCommand(c.Bytes), '?');
    uint8_t status = 0;
    EXPECT_FALSE(TexaStatusOf(c.Bytes, c.Size, status));  // no data byte: the 8C is the check

    // Any one byte changed after the STX breaks the sum (the length byte breaks the length, the
    // last byte the format).
    for (size_t i = 1; i < kTexaStatusRequest.size(); ++i) {
        SCOPED_TRACE(i);
        Bytes b = kTexaStatusRequest;
        b[i] ^= 0x01;
        TexaCollector d;
        const TexaEvent e = FeedAll(d, b);
        // The length byte turns from 2 into 3, so after eight bytes the collector still waits for
        // a ninth.
        if (i == 5) {
            EXPECT_NE(e, TexaEvent::Frame);
        }
        else if (i == 7) EXPECT_EQ(e, TexaEvent::FormatError);
        else EXPECT_EQ(e, TexaEvent::CheckError);
    }
}

TEST(TexaFrame, ResynchronisesOnStxAndBuildsWhatItReads) {
    uint8_t built[16];
    ASSERT_EQ(TexaBuild('?', nullptr, 0, built), 8u);
    EXPECT_EQ(Bytes(built, built + 8), kTexaStatusRequest);

    TexaCollector c;
    int resyncs = 0;
    Bytes noisy = {0x55, 0xAA, 0x31};
    noisy.insert(noisy.end(), kTexaStatusRequest.begin(), kTexaStatusRequest.end());
    EXPECT_EQ(FeedAll(c, noisy, &resyncs), TexaEvent::Frame);
    // Each of the three bytes before the STX is dropped with an event of its own.
    EXPECT_EQ(resyncs, 3);

    // A length byte of 255 makes the longest frame; it completes at its bound and the next STX
    // starts a fresh one.
    Bytes longest = {0x02, 0x31, 0x00, 0x50, 0x00, 0xFF};
    // Filled with STX bytes to show that an STX inside a frame does not start a new one. Byte
    // kTexaMaxFrame is therefore 02 where an ETX belongs, hence the format error.
    longest.resize(kTexaMaxFrame + 1, 0x02);
    TexaCollector d;
    for (size_t i = 0; i < longest.size(); ++i) {
        const TexaEvent e = TexaFeed(d, longest[i]);
        ASSERT_LE(d.Size, kTexaMaxFrame);
        if (i + 1 == kTexaMaxFrame) {
            EXPECT_EQ(e, TexaEvent::FormatError);
        }
    }
    // The byte after the full frame is the first of the next one, so nothing is ever stored past
    // the bound.
    EXPECT_EQ(d.Size, 1);
}

TEST(TexaFrame, ValueGroupsAndStatusTexts) {
    // The length 16 hex is 22: four groups of five bytes, the check and the ETX. A group is an
    // identifier and a number with its high byte first: 01F4 is 500 for O2 0.5, 39D0 is 14800 for
    // CO2 14.8. HC is not scaled, 78 being 120.
    const Bytes answer = {0x02, 0x31, 0x00, 0x50, 0x00, 0x16, 0x02, 0x00, 0x00, 0x01, 0xF4, 0x05, 0x00, 0x00,
                          0x00, 0x78, 0x06, 0x00, 0x00, 0x39, 0xD0, 0x07, 0x00, 0x00, 0x00, 0xC8, 0x15, 0x03};
    TexaCollector c;
    ASSERT_EQ(FeedAll(c, answer), TexaEvent::Frame);
    Reading r;
    TexaValues(c.Bytes, c.Size, r);
    EXPECT_EQ(r.Has, kO2 | kHC | kCO2 | kCO);
    EXPECT_DOUBLE_EQ(r.O2, 0.5);
    EXPECT_DOUBLE_EQ(r.HC, 120);
    EXPECT_DOUBLE_EQ(r.CO2, 14.8);
    EXPECT_DOUBLE_EQ(r.CO, 0.2);

    // A negative reading after zeroing, and an unknown identifier that is passed over.
    const uint8_t data[] = {0x07, 0xFF, 0xFF, 0xFF, 0xF6, 0x09, 0x01, 0x02, 0x03, 0x04};
    uint8_t f[32];
    const size_t n = TexaBuild('P', data, sizeof data, f);
    Reading s;
    TexaValues(f, n, s);
    EXPECT_EQ(s.Has, kCO);
    EXPECT_DOUBLE_EQ(s.CO, -0.01);

    const struct {
        uint8_t status;
        std::string_view text;
    } texts[] = {{0x02, "Gastester forvarmer "_w}, {0x41, "Gastester kalibrerer "_w},
                 {0x80, "Gastester måler ikke "_w}, {0x81, "Gastester måler "_w},
                 {0x00, "TEXA:0x00 "}, {0xAB, "TEXA:0xAB "}};
    // A status without a text of its own is shown as two hex digits in upper case.
    for (const auto& t : texts) EXPECT_EQ(TexaStatusText(t.status), t.text);
}

// "52.0 " read from its end is " 0.25". A letter is skipped, but an empty field or one with two
// points is no number.
TEST(FixedTextFrames, FieldsAreReadLastCharacterFirst) {
    const struct {
        const char* field;
        bool number;
        double value;
    } fields[] = {{"52.0 ", true, 0.25}, {"08.41", true, 14.8}, {"021  ", true, 120},
                  {"5x2.0", true, 0.25}, {"     ", false, 0},  {"1.2.3", false, 0}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        double v = -1;
        // The position counts from 1, so 1 and 5 take in the whole field.
        EXPECT_EQ(ReversedField(reinterpret_cast<const uint8_t*>(f.field), 1, 5, v), f.number);
        if (f.number) {
            EXPECT_DOUBLE_EQ(v, f.value);
        }
    }
}

TEST(FixedTextFrames, KindsMarksAndContent) {
    // After two mark bytes come CO2, CO, HC and O2 with five characters each, then lambda with
    // four at offset 22. Every field is written backwards: "08.41" is 14.80.
    const Bytes sga = Of("SM08.4152.0 021  05.0 10.10000");
    const Bytes mga = Of("\x02M08.4152.0 021  05.0 58  000000000010.100\x03");
    Bytes rekon = mga;
    // The longer frame differs only by five characters before the end mark, which moves the mark
    // from offset 42 to 47 and leaves the fields where they were.
    rekon.insert(rekon.end() - 1, 5, '0');
    ASSERT_EQ(sga.size(), FixedFrameSize(FixedKind::Sga9000));
    ASSERT_EQ(mga.size(), FixedFrameSize(FixedKind::Mga1200));
    ASSERT_EQ(rekon.size(), FixedFrameSize(FixedKind::Rekon));

    Reading r;
    ASSERT_EQ(FixedParse(FixedKind::Sga9000, sga.data(), r), FixedResult::Measured);
    EXPECT_DOUBLE_EQ(r.CO2, 14.8);
    EXPECT_DOUBLE_EQ(r.CO, 0.25);
    EXPECT_DOUBLE_EQ(r.HC, 120);
    EXPECT_DOUBLE_EQ(r.O2, 0.5);
    EXPECT_DOUBLE_EQ(r.Lambda, 1.01);
    EXPECT_DOUBLE_EQ(r.GasTemp, 0);
    for (FixedKind k : {FixedKind::Mga1200, FixedKind::Rekon}) {
        Reading m;
        ASSERT_EQ(FixedParse(k, (k == FixedKind::Rekon ? rekon : mga).data(), m), FixedResult::Measured);
        EXPECT_DOUBLE_EQ(m.GasTemp, 85);
        EXPECT_DOUBLE_EQ(m.Lambda, 1.01);
        EXPECT_DOUBLE_EQ(m.CO2, 14.8);
    }

    // An SGA without lambda sends its oil temperature in the lambda field.
    Bytes warm = sga;
    // Offsets 22 to 25 held "10.1", lambda 1.01. Now they read 85 backwards, which must go to the
    // temperature and leave lambda at 0.
    std::copy_n("58  ", 4, warm.begin() + 22);
    Reading w;
    ASSERT_EQ(FixedParse(FixedKind::Sga9000, warm.data(), w), FixedResult::Measured);
    EXPECT_DOUBLE_EQ(w.GasTemp, 85);
    EXPECT_DOUBLE_EQ(w.Lambda, 0);

    // Each row changes one byte of a good frame. A wrong first or last mark is BadMark, while the
    // second byte gives the analyser's state, and only 'M' brings values.
    const struct {
        FixedKind kind;
        Bytes frame;
        size_t at;
        uint8_t byte;
        FixedResult result;
    } cases[] = {{FixedKind::Sga9000, sga, 0, 'X', FixedResult::BadMark},
                 {FixedKind::Sga9000, sga, 1, 'C', FixedResult::Calibrating},
                 {FixedKind::Sga9000, sga, 1, 'F', FixedResult::Frozen},
                 {FixedKind::Sga9000, sga, 1, 'Q', FixedResult::Other},
                 {FixedKind::Mga1200, mga, 0, 'S', FixedResult::BadMark},
                 {FixedKind::Mga1200, mga, 42, 0x0D, FixedResult::BadMark},
                 {FixedKind::Rekon, rekon, 47, 0x0D, FixedResult::BadMark},
                 {FixedKind::Rekon, rekon, 1, 'F', FixedResult::Frozen}};
    for (const auto& c : cases) {
        Bytes f = c.frame;
        f[c.at] = c.byte;
        Reading x;
        EXPECT_EQ(FixedParse(c.kind, f.data(), x), c.result) << c.at << " " << c.byte;
        // A refused frame or another state must not hand out a part of the values.
        if (c.result != FixedResult::Measured) {
            EXPECT_EQ(x.Has, 0);
        }
    }
}

TEST(AllenFrames, WordsOfBothProtocolsAndTheirMarks) {
    // Words have their low byte first: 19 00 is 25 for CO 0.25, 94 00 is 148 for CO2 14.8. CO
    // comes before HC here.
    const Bytes old = {0x02, 0xC8, 0x04, 0x19, 0x00, 0x78, 0x00, 0x94, 0x00, 0x05, 0x00, 0x03};
    // The third byte is 33 instead of 04, HC comes before CO, and the word 52 03 near the end is
    // 850, the oil temperature 85.0.
    const Bytes neu = {0x02, 0xC8, 0x33, 0x78, 0x00, 0x19, 0x00, 0x94, 0x00, 0x05,
                       0x00, 0x00, 0x00, 0x00, 0x52, 0x03, 0x00, 0x00, 0x03};
    for (bool isNew : {false, true}) {
        SCOPED_TRACE(isNew);
        const Bytes& f = isNew ? neu : old;
        Reading r;
        ASSERT_TRUE(AllenParse(isNew, f.data(), f.size(), r));
        EXPECT_DOUBLE_EQ(r.CO, 0.25);
        EXPECT_DOUBLE_EQ(r.HC, 120);
        EXPECT_DOUBLE_EQ(r.CO2, 14.8);
        EXPECT_DOUBLE_EQ(r.O2, 0.5);
        EXPECT_EQ(r.Lambda, 0);
        EXPECT_EQ((r.Has & kGasTemp) != 0, isNew);
        if (isNew) {
            EXPECT_DOUBLE_EQ(r.GasTemp, 85);
        }
        // The other protocol's frame, a broken mark and a short read are refused.
        Reading x;
        EXPECT_FALSE(AllenParse(!isNew, f.data(), f.size(), x));
        // The three head bytes and the last byte are each broken alone, so every one of them must
        // be checked.
        for (size_t at : {size_t{0}, size_t{1}, size_t{2}, f.size() - 1}) {
            Bytes b = f;
            b[at] ^= 0x20;
            EXPECT_FALSE(AllenParse(isNew, b.data(), b.size(), x)) << at;
        }
        EXPECT_FALSE(AllenParse(isNew, f.data(), f.size() - 1, x));
        // One reading went through all the refusals, so this covers each of them.
        EXPECT_EQ(x.Has, 0);
    }
    Bytes negative = old;
    // FB FF is the word FFFB, which is -5 as a signed number and gives O2 -0.5.
    negative[9] = 0xFB;  // O2 word -5
    negative[10] = 0xFF;
    Reading n;
    ASSERT_TRUE(AllenParse(false, negative.data(), negative.size(), n));
    EXPECT_DOUBLE_EQ(n.O2, -0.5);
}

// Builds the 67 bytes of an answer around a given CO. The text must be exactly five characters, or
// every later field and the ETX move.
Bytes ProtechFrame(std::string_view co) {
    std::string f = "\x02" "5M0";
    f += std::string(co) + "  120" + "14.80" + " 0.50" + "    " + " 2000" + "   " + "1.010" + std::string(10, ' ') +
         " 85.0" + "    " + "  900" + "\r\x03";
    return Of(f);
}

TEST(ProtechFrames, SixFieldsAllNumbers) {
    const Bytes good = ProtechFrame(" 0.25");
    ASSERT_EQ(good.size(), kProtechSize);
    Reading r;
    ASSERT_TRUE(ProtechParse(good.data(), good.size(), r));
    EXPECT_DOUBLE_EQ(r.CO, 0.25);
    EXPECT_DOUBLE_EQ(r.HC, 120);
    EXPECT_DOUBLE_EQ(r.CO2, 14.8);
    EXPECT_DOUBLE_EQ(r.O2, 0.5);
    EXPECT_DOUBLE_EQ(r.Lambda, 1.01);
    EXPECT_DOUBLE_EQ(r.GasTemp, 85);
    // One bad field refuses the whole answer, the good fields included. A blank inside a number,
    // as in "0.2 5", makes it bad.
    for (std::string_view bad : {"  -.-", "     ", "0.2 5"}) {
        Reading x;
        const Bytes f = ProtechFrame(bad);
        EXPECT_FALSE(ProtechParse(f.data(), f.size(), x)) << bad;
        EXPECT_EQ(x.Has, 0);
    }
    Reading x;
    EXPECT_FALSE(ProtechParse(good.data(), good.size() - 1, x));
}

// Noise, an answer cut short and a lone STX in front of answers: each answer is found by its
// STX and the ETX 67 bytes on.
TEST(ProtechFrames, AnswersAreFoundByTheirStartAndEnd) {
    const Bytes frame = ProtechFrame(" 0.25");
    const std::string good(frame.begin(), frame.end());
    // For an answer, the position is where it begins. For Wait it is how many bytes in front can
    // be dropped: 2 before a started answer, all 6 of pure noise.
    struct Case {
        const char* what;
        std::string stream;
        ProtechScan found;
        size_t at;
    } cases[] = {
        {"an answer", good, ProtechScan::Answer, 0},
        {"noise first", "5.0" + good, ProtechScan::Answer, 3},
        {"an answer cut short", good.substr(0, 40) + good, ProtechScan::Answer, 40},
        {"a lone STX in the noise", "\x02" "12" + good, ProtechScan::Answer, 3},
        {"the start of one", "xy" + good.substr(0, 66), ProtechScan::Wait, 2},
        {"noise only", "5.0 12", ProtechScan::Wait, 6},
        {"nothing", "", ProtechScan::Wait, 0},
    };
    for (const Case& c : cases) {
        // 99 is no valid result, so the position must be written in every case, also for an empty
        // stream.
        size_t at = 99;
        EXPECT_EQ(ProtechFind(reinterpret_cast<const uint8_t*>(c.stream.data()), c.stream.size(), at), c.found) << c.what;
        EXPECT_EQ(at, c.at) << c.what;
    }
    // The fields of a block that is not an answer are not read, numbers or not.
    Bytes shifted = Of("5.0" + good.substr(0, 64));
    Reading r;
    EXPECT_FALSE(ProtechParse(shifted.data(), shifted.size(), r));
}

TEST(OpusSets, LinesLambdaAsRatioOrAirFuelAndTornSets) {
    // One line for each value between the name line and the closing "E", all ended by \n\r. The
    // lambda line is the sixth.
    auto set = [](std::string_view lambda) {
        return Of(std::string("OPUS40\n\r0.25\n\r120\n\r14.80\n\r0.50\n\r") + std::string(lambda) + "\n\r850\n\rE\n\r");
    };
    // A lambda given as air to fuel is divided by 14.7, so "14.7" becomes 1.0, while "10" is still
    // taken as a ratio. Letters in front are skipped, but a line without a number refuses the set.
    const struct {
        std::string_view line;
        bool ok;
        double lambda;
    } cases[] = {{"14.7", true, 1.0}, {"0.98", true, 0.98}, {"10", true, 10}, {"l=1.02", true, 1.02},
                 {"-.-", false, 0}, {"", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Bytes b = set(c.line);
        const size_t end = OpusSetEnd(b.data(), b.size());
        ASSERT_EQ(end, b.size());
        Reading r;
        ASSERT_EQ(OpusParse(b.data(), end, r), c.ok);
        if (!c.ok) continue;
        // The division may leave a rounding error in the last digits, so lambda is compared with a
        // tolerance.
        EXPECT_NEAR(r.Lambda, c.lambda, 1e-12);
        EXPECT_DOUBLE_EQ(r.CO, 0.25);
        EXPECT_DOUBLE_EQ(r.HC, 120);
        EXPECT_DOUBLE_EQ(r.CO2, 14.8);
        EXPECT_DOUBLE_EQ(r.O2, 0.5);
    }
    // A set whose start was lost would shift every value by a line.
    const Bytes torn = Of("0.25\n\r120\n\r14.80\n\r0.50\n\r1.01\n\r850\n\rE\n\r");
    Reading t;
    EXPECT_FALSE(OpusParse(torn.data(), OpusSetEnd(torn.data(), torn.size()), t));
    const Bytes unfinished = Of("OPUS40\n\r0.25\n\r120\n\rE\n");
    // The "E" line still lacks its \r, so there is no set yet and the end is 0.
    EXPECT_EQ(OpusSetEnd(unfinished.data(), unfinished.size()), 0u);
}

// The values are texts ended by a zero byte, in the order HC, CO, CO2, NO and O2: "120",
// "0000.25", "14.80", "850", "0.50". 10 03 closes them and two CRC bytes follow.
const Bytes kEboxAnswer = {0x10, 0x01, 0x20, 0xD0, 0x6B, 0x02, 0x31, 0x32, 0x30, 0x00, 0x02, 0x30, 0x30,
                           0x30, 0x30, 0x2E, 0x32, 0x35, 0x00, 0x31, 0x34, 0x2E, 0x38, 0x30, 0x00, 0x38,
                           0x35, 0x30, 0x00, 0x30, 0x2E, 0x35, 0x30, 0x00, 0x10, 0x03, 0xC2, 0xD1};

TEST(EboxFrames, ModbusCrcAndRequest) {
    const Bytes check = Of("123456789");
    EXPECT_EQ(ModbusCrc(check.data(), check.size()), 0x4B37);  // the MODBUS check value
    // With no bytes the CRC keeps its start value, and the null pointer is not read.
    EXPECT_EQ(ModbusCrc(nullptr, 0), 0xFFFF);
    uint8_t f[16];
    const uint8_t two = 0x02;
    const size_t n = EboxBuild('k', &two, 1, f);
    EXPECT_EQ(Bytes(f, f + n), (Bytes{0x10, 0x01, 0x20, 0xD0, 0x6B, 0x02, 0x10, 0x03, 0x67, 0x50}));
}

TEST(EboxFrames, AnswerValuesAndRefusals) {
    Reading r;
    ASSERT_TRUE(EboxComplete(kEboxAnswer.data(), kEboxAnswer.size()));
    ASSERT_EQ(EboxParse(kEboxAnswer.data(), kEboxAnswer.size(), r), EboxResult::Values);
    EXPECT_DOUBLE_EQ(r.HC, 120);
    EXPECT_DOUBLE_EQ(r.CO, 0.25);
    EXPECT_DOUBLE_EQ(r.CO2, 14.8);
    EXPECT_DOUBLE_EQ(r.NO, 850);
    EXPECT_DOUBLE_EQ(r.O2, 0.5);
    // This answer carries no lambda, and the reading says so instead of giving 0 as a value.
    EXPECT_EQ(r.Has & kLambda, 0);

    // The noise ends in 10 01, the same two bytes a frame starts with, so the parser must get past
    // a false start to the real one.
    Bytes noisy = {0x7F, 0x10, 0x01};
    noisy.insert(noisy.end(), kEboxAnswer.begin(), kEboxAnswer.end());
    Reading n;
    EXPECT_EQ(EboxParse(noisy.data(), noisy.size(), n), EboxResult::Values);
    EXPECT_DOUBLE_EQ(n.NO, 850);

    // A changed digit anywhere in the answer fails the CRC.
    for (size_t at : {size_t{6}, size_t{16}, size_t{26}, kEboxAnswer.size() - 1}) {
        Bytes b = kEboxAnswer;
        b[at] ^= 0x01;
        Reading x;
        EXPECT_EQ(EboxParse(b.data(), b.size(), x), EboxResult::BadCrc) << at;
        EXPECT_EQ(x.Has, 0);
    }
    uint8_t f[16];
    const uint8_t z = 0x04;
    // A well-formed frame of another command passes the CRC but holds no values, and that is told
    // apart from a damaged one.
    const size_t len = EboxBuild('Z', &z, 1, f);
    Reading x;
    EXPECT_EQ(EboxParse(f, len, x), EboxResult::NoValues);
    // Without its last three bytes the answer has lost the closing 03 and the CRC, so it counts as
    // no frame and not as a bad CRC.
    EXPECT_EQ(EboxParse(kEboxAnswer.data(), kEboxAnswer.size() - 3, x), EboxResult::NoFrame);
}

TEST(Readings, DecimalTextsAreExactlyTheNearestDouble) {
    const struct {
        const char* text;
        bool number;
        double value;
    } cases[] = {{"14.80", true, 14.8},  {" -0.01 ", true, -0.01}, {"0.1", true, 0.1},   {"1.", true, 1},
                 {".5", true, 0.5},      {"000120", true, 120},    {"3.14159265358979", true, 3.14159265358979},
                 {"12345678901234567890", true, 12345678901234567890.0}, {".", false, 0}, {"-", false, 0},
                 {"", false, 0},         {"1-2", false, 0},        {"--1", false, 0},     {"1e5", false, 0}};
    for (const auto& c : cases) {
        double v = -7;
        EXPECT_EQ(TextNumber(c.text, v), c.number) << c.text;
        if (c.number) {
            // Compared exactly and not within a few units in the last place, so a conversion that
            // gathers rounding errors digit by digit can fail here.
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(Readings, OnlyThePresentValuesReachTheLiveValues) {
    LiveValues live;
    live.LiveNO = 77;
    live.LiveLambda = 0.9;
    Reading r;
    r.Set(kCO, 1.5);
    // A lambda of 0 that was set is a value and replaces the 0.9. NO was never set, so the 77
    // stays: presence decides, not the number.
    r.Set(kLambda, 0);
    Store(r, live);
    EXPECT_EQ(live.LiveCO, 1.5);
    EXPECT_EQ(live.LiveLambda, 0);
    EXPECT_EQ(live.LiveNO, 77);
}

}  // namespace
