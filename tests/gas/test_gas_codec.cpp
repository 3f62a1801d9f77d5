// The pure parts of the Bosch protocols: answers in, values out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/live.h"
#include "devices/gas/bosch_ascii.h"
#include "devices/gas/bosch_ett836.h"
#include "devices/gas/bosch_mux.h"
#include "devices/gas/bosch_rtm.h"

namespace {

using namespace std::string_literals;

// Each row gives one answer and the values the live record must hold afterwards. In the expected
// columns -1 means the key left its field alone, while lambda shows 0 whenever the answer brought
// no usable one.
TEST(BoschAsciiAnswer, KeysValuesAndTheMeasuredValuesMark) {
    struct Case {
        const char* name;
        std::string answer;
        bool measured;
        double co, co2, lambda, hc;
    };
    // An answer's check characters stand in a literal of their own after the ETX, because a \x
    // escape takes in every hex digit that follows: "\x03A1B2" would be a single escape.
    const Case cases[] = {
        {"full answer", "\x02OMlGas \"CO\" 0.52#\"CO2\" 14.30#\"HC\" 120#\"Lam\" 1.012#\x03" "A1B2", true, 0.52, 14.30,
         1.012, 120},
        // "CO" with its quotes does not match inside "CO2".
        {"CO2 only", "\x02OMlGas \"CO2\" 14.3#\x03" "0000", true, -1, 14.3, 0, -1},
        // A letter inside a value is skipped; '#' ends the value.
        {"letter in value", "\x02OMlGas \"CO\" 1.2x3#\"HC\" 7#\x03" "0000", true, 1.23, -1, 0, 7},
        {"last value without #", "\x02OMlGas \"HC\" 88", true, -1, -1, 0, 88},
        // Not a measured-values answer: values are still taken, lambda is cleared, false.
        {"no OMlGa", "\x02OBl \"CO\" 0.7#\"Lam\" 0.9#\x03", false, 0.7, -1, 0.9, -1},
        {"no OMlGa no lambda", "\x02OBlMess\x03", false, -1, -1, 0, -1},
        // A key whose value holds no number keeps the last good value.
        {"empty value", "\x02OMlGas \"CO\" ##\"HC\" x#\x03", true, -1, -1, 0, -1},
    };
    for (const Case& c : cases) {
        LiveValues live;
        // No row carries -1 as a reading, so a field still at -1 afterwards was not written.
        live.LiveCO = live.LiveCO2 = live.LiveHC = -1;
        // Lambda starts at 5 and no row expects 5, so a parser that kept the old lambda instead of
        // clearing it would fail the rows that expect 0.
        live.LiveLambda = 5;
        // The result only says whether the answer bears the OMlGa mark. The row without it returns
        // false and still stores CO 0.7 and lambda 0.9.
        EXPECT_EQ(boschgas::ParseGasAnswer(c.answer, live), c.measured) << c.name;
        EXPECT_DOUBLE_EQ(live.LiveCO, c.co) << c.name;
        EXPECT_DOUBLE_EQ(live.LiveCO2, c.co2) << c.name;
        EXPECT_DOUBLE_EQ(live.LiveLambda, c.lambda) << c.name;
        EXPECT_DOUBLE_EQ(live.LiveHC, c.hc) << c.name;
    }
}

// The keys the table above does not use. The sign must survive: an O2 of -0.05 is stored as it is,
// not clipped to 0.
TEST(BoschAsciiAnswer, FiveGasAndOpacityKeys) {
    LiveValues live;
    EXPECT_TRUE(boschgas::ParseGasAnswer("\x02OMlGas \"O2\" -0.05#\"NO\" 1234#\"K\" 0.35#\x03" "FFFF", live));
    EXPECT_DOUBLE_EQ(live.LiveO2, -0.05);
    EXPECT_DOUBLE_EQ(live.LiveNO, 1234);
    EXPECT_DOUBLE_EQ(live.LiveOpacity, 0.35);
}

TEST(BoschAsciiFrame, CheckCompletenessAndPayload) {
    EXPECT_EQ(boschgas::BoschCrc(""), 0);
    EXPECT_EQ(boschgas::BoschCrc("\x02"), 0x0225);  // worked by hand through the eight shifts
    // The frame is STX, 11 characters of text, ETX, four hex digits and a closing NUL, 18 bytes in
    // all. Offsets 0 to 12 run from STX to ETX, the check stands at 13 to 16 and the NUL at 17.
    const std::string w = boschgas::WrapChecked("OPsRem \"on\"");
    ASSERT_EQ(w.size(), 1 + 11 + 1 + 4 + 1u);
    EXPECT_EQ(w.substr(0, 13), "\x02OPsRem \"on\"\x03");
    // Four digits and the terminator. %04X keeps leading zeros and upper case, so 0x0225 would
    // read "0225".
    char hex[5];
    // The check is taken over the STX and the ETX too, not over the text alone.
    std::snprintf(hex, sizeof hex, "%04X", boschgas::BoschCrc(w.substr(0, 13)));
    EXPECT_EQ(w.substr(13, 4), hex);
    EXPECT_EQ(w.back(), '\0');

    struct Case { std::string answer; bool complete; };
    // Complete means an STX, an ETX and four characters behind the ETX. The rows take away one
    // check character, the STX, the whole check, and everything.
    for (const Case& c : {Case{"\x02OMlGas\x03" "ABCD", true}, Case{"\x02OMlGas\x03" "ABC", false},
                          Case{"\x03" "ABCD", false}, Case{"\x02OMl\x03", false}, Case{"", false}})
        EXPECT_EQ(boschgas::AnswerComplete(c.answer), c.complete) << c.answer.size();

    // What stands before the STX and after the ETX is dropped. The second argument comes back only
    // when nothing is left between the marks or no answer came at all.
    EXPECT_EQ(boschgas::AnswerPayload("12\x02OBlMess\x03" "ABCD", "none"), "OBlMess");
    EXPECT_EQ(boschgas::AnswerPayload("\x02\x03", "Kabel forbundet ? "), "Kabel forbundet ? ");
    EXPECT_EQ(boschgas::AnswerPayload("", "No Data RX "), "No Data RX ");
    EXPECT_EQ(boschgas::AnswerPayload("\x02OE 0", "x"), "OE 0");  // cut before its ETX
}

// The returned text and the pressure are judged apart: "OMlBar 1101" is still returned for display
// while the pressure falls back to 990.
TEST(BoschAsciiFrame, AirPressureCountsFromItsStx) {
    struct Case { std::string answer; double mbar; const char* shown; };
    const Case cases[] = {
        {"64F6\x02OMlBar 1013\x03", 1013, "OMlBar 1013"},  // the remote-on answer's check first
        {"\x02OMlBar 0950\x03", 950, "OMlBar 0950"},
        {"\x02OMlBar 1101\x03", 990, "OMlBar 1101"},       // outside 900..1100
        {"\x02OMlBar\x03", 990, "OMlBar"},
        {"64F6", 990, ""},                                  // no answer after the check
    };
    for (const Case& c : cases) {
        // Starting from 0 shows that the 990 of the unusable rows is written by the call and is
        // not a leftover.
        double mbar = 0;
        EXPECT_EQ(boschgas::PressureAnswer(c.answer, mbar), c.shown) << c.answer;
        EXPECT_EQ(mbar, c.mbar) << c.answer;
    }
}

// One pacer runs through all rows, so each row starts from the pacer the row before left, and
// their order matters.
TEST(BoschAsciiFrame, RequestPacer) {
    int64_t pacer = 1000;
    struct Step { int64_t now; bool due; int64_t after; };
    // With an interval of 200 a request is due only when more than 200 ms have passed: 1200 - 1000
    // is not enough, 1201 is. The pacer then moves to 1200 and not to 1201, so late calls do not
    // add up to a drift.
    const Step steps[] = {
        {1100, false, 1000}, {1200, false, 1000}, {1201, true, 1200},  // one interval on
        {1300, false, 1200}, {5000, true, 5000},                        // far behind: jumps to now
        {4000, false, 4000},                                            // clock went back
        {2200, false, 2200}, {3300, true, 2400},                        // 1.1 s behind: one step only
    };
    for (const Step& s : steps) {
        // RequestDue moves the pacer it is given, also when nothing is due: at 4000 the pacer
        // stood at 5000 and is pulled back to 4000, or requests would stop until the clock caught
        // up.
        EXPECT_EQ(boschgas::RequestDue(pacer, 200, s.now), s.due) << s.now;
        EXPECT_EQ(pacer, s.after) << s.now;
    }
}

// "Abd" may stand in either text, but "OBlLktst" alone or "Abd" alone is not a request.
TEST(BoschAsciiFrame, LeakTestNeedsBothTexts) {
    EXPECT_TRUE(LeakTestRequested("OE 0", "OBlLktst Abd"));
    EXPECT_TRUE(LeakTestRequested("Abd", "OBlLktst"));
    EXPECT_FALSE(LeakTestRequested("OE 0", "OBlLktst"));
    EXPECT_FALSE(LeakTestRequested("Abd", "OBlMess"));
}

// An answer is eight bytes: 06, a key, five characters of value, 04. The key alone does not name
// the value, since C8 and D0 are shared, so the entry last requested decides where it goes.
TEST(Ett836, AnswersGoToTheRowOfTheirRequest) {
    using namespace ett836;
    struct Case {
        const char* name;
        std::string bytes;
        // The entry number of the request being answered, counted as NextEntry counts them.
        int lastEntry;
        bool valid;
        double hc, temp, no, co;
    };
    // C8 is HC after entry 2, accepted but not stored after entry 4, and refused after entry 3. C1
    // needs no entry to be told apart, so it is taken after entry 6 as well.
    const Case cases[] = {
        {"CO", "\x06\xC1 0.52\x04", 0, true, -1, -1, -1, 0.52},
        {"HC after entry 2", "\x06\xC8  120\x04", 2, true, 120, -1, -1, -1},
        {"C8 after entry 4 leaves HC", "\x06\xC8  530\x04", 4, true, -1, -1, -1, -1},
        {"D0 after entry 5 is oil temp", "\x06\xD0   85\x04", 5, true, -1, 85, -1, -1},
        {"D0 after entry 7 is NO", "\x06\xD0  250\x04", 7, true, -1, -1, 250, -1},
        {"C8 out of step", "\x06\xC8  120\x04", 3, false, -1, -1, -1, -1},
        {"CO out of step still CO", "\x06\xC1 0.10\x04", 6, true, -1, -1, -1, 0.10},
        {"bad end mark", "\x06\xC1 0.52\x05", 0, false, -1, -1, -1, -1},
        {"unknown key", "\x06\xAA 0.52\x04", 0, false, -1, -1, -1, -1},
        {"value no number", "\x06\xC1 0.5x\x04", 0, false, -1, -1, -1, -1},
        {"short", "\x06\xC1 0.5", 0, false, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        LiveValues live;
        // -1 in all four fields shows both that the right one was written and that its neighbours
        // were not.
        live.LiveHC = live.LiveGasTemp = live.LiveNO = live.LiveCO = -1;
        // Keys such as C8 lie above 7F and would be negative in a signed char, so the decoder gets
        // them as unsigned bytes. The pointer is good as long as the row's string is.
        const auto* b = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(DecodeAnswer(b, c.bytes.size(), c.lastEntry, live), c.valid) << c.name;
        EXPECT_DOUBLE_EQ(live.LiveHC, c.hc) << c.name;
        EXPECT_DOUBLE_EQ(live.LiveGasTemp, c.temp) << c.name;
        EXPECT_DOUBLE_EQ(live.LiveNO, c.no) << c.name;
        EXPECT_DOUBLE_EQ(live.LiveCO, c.co) << c.name;
    }
}

// The four-gas walk leaves out entry 7, the NO request, and the NOx walk leaves out 4 and 5, the
// latter being the oil temperature. Both wrap round to entry 0.
TEST(Ett836, CycleSkipsTheEntriesAVariantLacks) {
    using namespace ett836;
    auto walk = [](Variant v) {
        std::string order;
        int e = 0;
        // The entry just returned is the start of the next step. Adding it to '0' gives one
        // character per step only because entries stay below 10.
        for (int i = 0; i < 8; ++i) order += static_cast<char>('0' + (e = NextEntry(e, v)));
        return order;
    };
    EXPECT_EQ(walk(kFourGas), "12345601");
    EXPECT_EQ(walk(kFiveGasNox), "12367012");
}

// Each call starts with an empty answer and returns just what these bytes added. A piece cut in
// the middle is carried on in rx, so one receiver must be used for all parts of a stream.
std::string Feed(beamux::Receiver& rx, const std::string& bytes, bool& ok) {
    std::string answer;
    ok = beamux::Receive(rx, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), answer);
    return answer;
}

// A piece starts with the channel plus its byte count, 90 + 6 = 96 and then 90 + 4 = 94, followed
// by a zero byte. Two control pairs, 97 '0' and 97 '1', go out before the first piece.
TEST(BeaMux, CommandsGoOutInPiecesOfSix) {
    const std::string e = beamux::Encode(0x90, "OBl");
    const std::string w = boschgas::WrapChecked("OBl");  // 10 bytes: 6 + 4
    ASSERT_EQ(e.size(), 4 + 2 + 6 + 2 + 4u);
    EXPECT_EQ(e.substr(0, 4), "\x97" "0" "\x97" "1");
    // The s suffix keeps the zero byte in the string; a plain literal would be taken to end there.
    EXPECT_EQ(e.substr(4, 8), "\x96\0"s + w.substr(0, 6));
    EXPECT_EQ(e.substr(12), "\x94\0"s + w.substr(6));
}

TEST(BeaMux, ReceiverTakesGasChannelsAcrossSplitReads) {
    // Two pieces on 90 and one on 98, a control message, a piece of another channel, noise.
    const std::string line = "\x41\x97\x31"s + "\x96\0\x02OMlGa"s + "\xA2\0XY"s + "\x9E\0s \"CO\""s +
                             "\x93\0 1#"s + "\x95\0\x03" "1234"s;
    // Every cut position is tried, both ends included, so a read may stop between a head and its
    // zero byte or inside a piece.
    for (size_t cut = 0; cut <= line.size(); ++cut) {
        beamux::Receiver rx;
        bool ok1 = false, ok2 = false;
        std::string answer = Feed(rx, line.substr(0, cut), ok1);
        // The last byte of the line is the last check character, so no shorter part may count as
        // complete.
        if (cut < line.size()) { EXPECT_FALSE(beamux::Complete(rx, answer)) << cut; }
        answer += Feed(rx, line.substr(cut), ok2);
        EXPECT_TRUE(ok1 && ok2);
        EXPECT_EQ(answer, "\x02OMlGas \"CO\" 1#\x03" "1234") << cut;
        EXPECT_TRUE(beamux::Complete(rx, answer)) << cut;
    }
}

// The answer is handed to Receive directly because Feed would start from an empty one. With 255
// characters in it, a piece of one byte is already too much.
TEST(BeaMux, OverflowEmptiesTheAnswer) {
    beamux::Receiver rx;
    std::string answer(255, 'x');
    const std::string piece = "\x91\0A"s;
    EXPECT_FALSE(beamux::Receive(rx, reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), answer));
    EXPECT_TRUE(answer.empty());
    // The rest of the refused piece is no longer awaited, so the next byte is read as a new head.
    EXPECT_EQ(rx.Left, 0);
}

// The reading is four hex digits: 01A4 is 256 + 160 + 4 = 420. FFFF gives 65535, so the number is
// unsigned.
TEST(Rtm, ReadingsAndNotReady) {
    struct Case { std::string answer; rtm::Answer kind; double reading; };
    const Case cases[] = {
        {"\x02" "01A4\x03", rtm::Answer::Reading, 420},
        {"\x02" "FFFF\x03", rtm::Answer::Reading, 65535},
        {"\x02" "0a1G\x03", rtm::Answer::Reading, 0x0010},  // lower case and G count as 0
        {"\x02" "DBl warm\x03", rtm::Answer::NotReady, -1},
        {"\x02" "01\x03", rtm::Answer::Unusable, -1},
    };
    for (const Case& c : cases) {
        // -1 stays for the answers that are not readings: the decoder must leave the value alone
        // then.
        double r = -1;
        EXPECT_EQ(rtm::Decode(c.answer, r), c.kind) << c.answer;
        EXPECT_DOUBLE_EQ(r, c.reading) << c.answer;
    }
}

}  // namespace
