// The meter's lines as bytes: the number of a line, assembly over reads, and what happens to
// lines that do not fit or carry no number.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "devices/airmass/airmass_line.h"

namespace {

using airmass::Feed;
using airmass::LineAssembly;

bool FeedText(LineAssembly& a, std::string_view s, double& value) {
    return Feed(a, reinterpret_cast<const uint8_t*>(s.data()), s.size(), value);
}

TEST(AirMassLine, TheFirstNumberOfALineIsItsReading) {
    struct Case {
        const char* line;
        double value;
    } cases[] = {
        {"12.5,3.4", 12.5}, {"  Q= 12.5 kg/h", 12.5}, {"-3.25;7", -3.25}, {".5", 0.5}, {"63", 63},
        {"", 0},            {"ERR ?#", 0},            {"-", 0},           {"1.2.3", 0}, {"12-3", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(airmass::LineValue(c.line), c.value) << c.line;
}

TEST(AirMassLine, ExtractNumberLeavesTheRestAndStopsBeforeALineFeed) {
    std::string text = "ab12.5,3.4";
    EXPECT_EQ(airmass::ExtractNumber(text), "12.5");
    EXPECT_EQ(text, ",3.4");
    text = "x\n5";
    EXPECT_EQ(airmass::ExtractNumber(text), "");
    EXPECT_EQ(text, "\n5");
}

TEST(AirMassLine, ALineSplitOverReadsIsReadWhenItsLineFeedArrives) {
    const std::string line = "12.5,3.4\r\n";
    for (size_t cut = 1; cut < line.size(); ++cut) {
        LineAssembly a;
        double v = 0;
        EXPECT_FALSE(FeedText(a, line.substr(0, cut), v)) << cut;
        EXPECT_TRUE(FeedText(a, line.substr(cut), v)) << cut;
        EXPECT_EQ(v, 12.5);
        EXPECT_TRUE(a.Buffer.empty());
    }
}

// Of what one read brings only the first line counts; the lines after it, and the start of the
// next one, go with it.
TEST(AirMassLine, SeveralLinesInOneReadGiveTheFirstAndDropTheRest) {
    LineAssembly a;
    double v = 0;
    EXPECT_TRUE(FeedText(a, "1.0,2\r\n2.0,2\r\n3.", v));
    EXPECT_EQ(v, 1.0);
    EXPECT_TRUE(a.Buffer.empty());
    EXPECT_TRUE(FeedText(a, "5,2\r\n", v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(FeedText(a, "\r\n7.5\r\n", v));  // an empty line first: it is the one that counts
    EXPECT_EQ(v, 0);
}

TEST(AirMassLine, ALineEndWithoutANumberReadsZero) {
    for (const char* line : {"ERR ?#\r\n", "\r\n", "-\r\n", "ab\ncd 5\r\n"}) {
        LineAssembly a;
        double v = 41.5;
        EXPECT_TRUE(FeedText(a, line, v)) << line;
        EXPECT_EQ(v, 0) << line;
        EXPECT_TRUE(FeedText(a, "42.0\r\n", v));
        EXPECT_EQ(v, 42.0);
    }
}

// 255 characters with the CR LF fit; one more and the whole line goes, its tail included.
TEST(AirMassLine, ALineLongerThanTheBufferIsDroppedWholeAndTheNextLineRead) {
    for (size_t length : {253u, 254u, 300u, 1000u}) {
        std::string digits;
        while (digits.size() < length) digits += "999.9,";
        digits.resize(length);
        LineAssembly a;
        double v = 7.0;
        const bool fits = length + 2 <= airmass::kLineBufferSize;
        for (size_t at = 0; at < digits.size(); at += 37) {
            FeedText(a, digits.substr(at, 37), v);
            ASSERT_LT(a.Buffer.size(), airmass::kLineBufferSize);
        }
        EXPECT_EQ(FeedText(a, "\r", v), false);
        EXPECT_EQ(FeedText(a, "\n", v), fits) << length;
        EXPECT_EQ(v, fits ? 999.9 : 7.0) << length;
        EXPECT_TRUE(FeedText(a, "8.5,1\r\n", v)) << length;
        EXPECT_EQ(v, 8.5);
        EXPECT_TRUE(a.Buffer.empty());
    }
}

}  // namespace
