// The adapter's answer stream and the PID table, as bytes arrive from the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/diag/eobd_codec.h"
#include "devices/diag/tester.h"

namespace {

using namespace eobd;

// What a piece of line traffic produced. The events keep their order, and answers holds one Reply
// for each Answer event among them.
struct Fed {
    std::vector<Event> events;  // everything but None
    std::vector<Reply> answers;
    std::string shown;
};

// Feeds the text byte by byte, as the serial line would deliver it. The caller owns the stream
// state, so a second call with the same state goes on in the middle of a line, while a new
// StreamState starts at the echo.
Fed FeedAll(const std::string& s, StreamState& st) {
    Fed f;
    for (char c : s) {
        Reply r;
        const Event e = Feed(st, static_cast<uint8_t>(c), r, &f.shown);
        if (e == Event::None) continue;
        f.events.push_back(e);
        if (e == Event::Answer) f.answers.push_back(r);
    }
    return f;
}

// Widened to int so that the bytes compare with the plain lists in the tables and print as numbers
// when a check fails.
std::vector<int> BytesOf(const Reply& r) { return std::vector<int>(r.Bytes, r.Bytes + r.Count); }

// Everything up to the first CR counts as echo, and the answer is handed over at the prompt. Lines
// between the two are joined, so two control units give one Reply of 12 bytes.
TEST(EobdStream, AnswersAsAdaptersSendThem) {
    struct Case {
        const char* what;
        std::string line;
        std::vector<int> bytes;  // of the one answer; empty: no answer
        bool compact;
    };
    // The banner row shows how digits are picked out of text: E stands alone before L and gives
    // 0x0E, 327 gives 0x32 with the 7 dropped, which marks the answer compact, and 1.5 gives 0x15
    // because the dot does not split the pair.
    const Case cases[] = {
        {"echo, blanks, prompt", "010C1\r41 0C 1A F8 \r\r>", {0x41, 0x0C, 0x1A, 0xF8}, false},
        {"echo off", "41 0C 1A F8 \r\r>", {}, false},  // no CR before the digits: all taken for echo
        {"line feeds", "010D1\r\n41 0D 50 \r\n\r\n>", {0x41, 0x0D, 0x50}, false},
        // ATS0: the first two digits make one byte, the rest of the run is dropped.
        {"no blanks", "010C1\r410C1AF8\r\r>", {0x41}, true},
        {"two control units", "01001\r41 00 BE 3E B8 13 \r41 00 98 18 00 01 \r\r>",
         {0x41, 0x00, 0xBE, 0x3E, 0xB8, 0x13, 0x41, 0x00, 0x98, 0x18, 0x00, 0x01}, false},
        {"searching first", "01001\rSEARCHING...\r41 00 BE 3E B8 13 \r\r>", {0x41, 0x00, 0xBE, 0x3E, 0xB8, 0x13}, false},
        {"no data", "01121\rNO DATA\r\r>", {}, false},
        // The banner after a warm start reads as an answer that is no mode 01 answer.
        {"stray byte and banner", "\xFC\r\rELM327 v1.5\r\r>", {0x0E, 0x32, 0x15}, true},
    };
    for (const Case& c : cases) {
        StreamState st;
        const Fed f = FeedAll(c.line, st);
        if (c.bytes.empty()) {
            EXPECT_TRUE(f.answers.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(f.answers.size(), 1u) << c.what;
        EXPECT_EQ(BytesOf(f.answers[0]), c.bytes) << c.what;
        EXPECT_EQ(f.answers[0].Compact, c.compact) << c.what;
    }
}

TEST(EobdStream, ConditionsAreReportedAndClearTheAnswer) {
    StreamState st;
    Fed f = FeedAll("01001\rSEARCHING", st);
    ASSERT_EQ(f.events, (std::vector<Event>{Event::Searching}));
    // The CR after the echo is shown as a blank, so the operator's text stays on one line.
    EXPECT_EQ(f.shown, "01001 SEARCHING");
    // The dots say "still busy", each one.
    EXPECT_EQ(FeedAll("...", st).events, (std::vector<Event>(3, Event::Busy)));

    // The final A of NO DATA is no digit: nothing is left to decode at the prompt.
    StreamState nd;
    f = FeedAll("010C1\rNO DATA\r\r>", nd);
    EXPECT_EQ(f.events, (std::vector<Event>{Event::NoData, Event::Prompt}));

    StreamState er;
    // 41 0C has already been collected when the error arrives. No Answer event may follow at the
    // prompt, or half an answer would be decoded; the shown text still keeps those digits.
    f = FeedAll("010C1\r41 0C CAN ERROR\r\r>", er);
    EXPECT_EQ(f.events, (std::vector<Event>{Event::Error, Event::Prompt}));
    EXPECT_EQ(f.shown, "010C1 41 0C CAN ERROR");
}

// With neither CR nor prompt nothing ends the line, so the stored text needs its own limit. A full
// buffer must still take in new characters, or the SEARCHING that follows would go unnoticed.
TEST(EobdStream, LongLinesWithoutPromptStayBounded) {
    StreamState st;
    FeedAll(std::string(100000, 'X'), st);
    EXPECT_LE(st.LineText.size(), static_cast<size_t>(kLineTextMax));
    EXPECT_EQ(FeedAll("SEARCHING", st).events, (std::vector<Event>{Event::Searching}));
}

// Two-byte values are high byte first: 0x1A 0xF8 is 26 x 256 + 248 = 6904. Pid stays -1 when the
// answer has no PID byte or is not mode 01; with a PID but too few data bytes, the PID is still
// reported and the result is NotDecoded.
TEST(EobdDecode, PidTable) {
    struct Case {
        std::vector<int> bytes;
        DecodeResult result;
        int pid;
        int raw;
    };
    const Case cases[] = {
        {{0x41, 0x0C, 0x1A, 0xF8}, DecodeResult::Value, 0x0C, 6904},
        {{0x41, 0x0D, 0x50}, DecodeResult::Value, 0x0D, 80},
        {{0x41, 0x10, 0x01, 0x90}, DecodeResult::Value, 0x10, 400},
        {{0x41, 0x05, 0x82}, DecodeResult::Value, 0x05, 0x82},
        {{0x41, 0x42, 0x36, 0xB0}, DecodeResult::Value, 0x42, 0x36B0},
        {{0x41, 0x1F, 0x01, 0x2C}, DecodeResult::Value, 0x1F, 300},
        {{0x41, 0x12, 0x01}, DecodeResult::NotDecoded, 0x12, 0},   // not in the table
        {{0x41, 0x64, 0x01}, DecodeResult::NotDecoded, 0x64, 0},
        {{0x41, 0x0C, 0x1A}, DecodeResult::NotDecoded, 0x0C, 0},   // B missing: no value
        {{0x41}, DecodeResult::NotDecoded, -1, 0},                 // what ATS0 leaves
        {{0x7F, 0x01, 0x12}, DecodeResult::NotMode01, -1, 0},
        {{0x41, 0x00, 0xBE, 0x3E, 0xB8, 0x13}, DecodeResult::Bitmap, 0x00, 0},
        {{0x41, 0x20, 0x80, 0x01}, DecodeResult::NotDecoded, 0x20, 0},  // a bit map needs four bytes
    };
    for (const Case& c : cases) {
        Reply r;
        for (int b : c.bytes) r.Bytes[r.Count++] = static_cast<uint8_t>(b);
        Decoded d;
        EXPECT_EQ(DecodeAnswer(r, d), c.result) << std::hex << c.bytes[0] << " " << (c.bytes.size() > 1 ? c.bytes[1] : 0);
        EXPECT_EQ(d.Pid, c.pid);
        // Raw is compared only for Value results; the 0 in the other rows is a filler.
        if (c.result == DecodeResult::Value) {
            EXPECT_EQ(d.Raw, c.raw) << std::hex << c.pid;
        }
    }
    // Scaling of the raw values: engine speed comes in quarter turns, 6904 / 4 = 1726; vehicle
    // speed is kept in hundredths of km/h, 80 x 100; air mass comes in steps of 10 mg/s, 400 x 10.
    EXPECT_EQ(EngineRpm(6904), 1726);
    EXPECT_EQ(VehicleSpeed(80), 8000);
    EXPECT_EQ(AirMassMgS(400), 4000);
}

// The top bit of the first byte is the PID after the map's own number. For map 0x00, 0xBE is 1011
// 1110 and gives 01 and 03 to 07; for map 0x20, the top bit of 0x80 gives 21 and the last bit of
// the fourth byte gives 40.
TEST(EobdBitmap, AnswersFillTheirBytesAndBitsNumberThePids) {
    uint8_t map[kBitmapBytes] = {};
    const uint8_t first[4] = {0xBE, 0x3E, 0xB8, 0x13};  // 01 03..07 0B..0F 11 13 15 1C 1F 20
    const uint8_t second[4] = {0x80, 0x00, 0x00, 0x01};  // 21 40
    StoreBitmap(map, 0x00, first);
    StoreBitmap(map, 0x20, second);
    std::vector<int> have;
    for (int p = 1; p <= 160; ++p)
        if (PidSupported(map, p)) have.push_back(p);
    EXPECT_EQ(have, (std::vector<int>{0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x13,
                                      0x14, 0x15, 0x1C, 0x1F, 0x20, 0x21, 0x40}));
    // PIDs run from 1 to 160; a number on either side must give false instead of reaching outside
    // the map.
    EXPECT_FALSE(PidSupported(map, 0));
    EXPECT_FALSE(PidSupported(map, 161));
}

TEST(EobdRequests, TextAndRotation) {
    EXPECT_EQ(RequestText(0x0C), "010C1\r");
    EXPECT_EQ(RequestText(0x00), "01001\r");

    uint8_t map[kBitmapBytes] = {};
    const uint8_t first[4] = {0xBE, 0x3E, 0xB8, 0x13};
    const uint8_t second[4] = {0x80, 0x00, 0x00, 0x01};
    StoreBitmap(map, 0x00, first);
    StoreBitmap(map, 0x20, second);
    // Builds the inputs for one row. Slots at -1 are unused, so slot 3 alone can ask for a PID,
    // and none does when slotPid is -1. The result points at the local map, which has to outlive
    // it.
    auto inputs = [&](bool connected, uint8_t x, int slotPid, bool recording) {
        PollInputs in;
        in.Supported = map;
        for (int16_t& s : in.SlotPid) s = -1;
        in.SlotPid[3] = static_cast<int16_t>(slotPid);
        in.CurrentX = x;
        in.Connected = connected;
        in.Recording = recording;
        return in;
    };
    struct Case {
        const char* what;
        bool connected;
        uint8_t x;
        int slotPid;
        uint8_t cursor;
        int next;
        bool wrapped;
        bool recording = false;
    };
    // The search starts just after the cursor, and wrapped tells that it passed the end and began
    // again. With a slot on 0x05 and the cursor at 0x0C, it runs to the end, wraps and finds 0x05.
    // Before the connection is made, the supported bit maps 0x20 and 0x40 are in the round as
    // well; once connected they are left out. If nothing else is wanted, 0x0C is asked.
    const Case cases[] = {
        {"nothing assigned", true, 2, -1, 0x0C, 0x0C, true},
        {"a slot", true, 2, 0x05, 0x0C, 0x05, true},
        {"the next slot PID after the cursor", true, 2, 0x0F, 0x05, 0x0F, false},
        {"Diag Km/t", true, kXDiagSpeed, -1, 0x00, 0x0D, false},
        {"Diag RPM", true, kXDiagRpm, -1, 0x0D, 0x0C, true},
        {"an unsupported slot PID is not asked", true, 2, 0x08, 0x00, 0x0C, false},
        {"further bit maps on the first pass", false, 2, 0x05, 0x05, 0x20, false},
        {"the last bit map", false, 2, -1, 0x21, 0x40, false},
        {"the pass ends with the wrap", false, 2, -1, 0x40, 0x0C, true},
        // A measurement stores both speeds in every sample, so a slot does not crowd them out.
        {"recording: the engine speed beside a slot", true, 1, 0x05, 0x05, 0x0C, false, true},
        {"recording: then the vehicle speed", true, 1, 0x05, 0x0C, 0x0D, false, true},
        {"recording: then the slot again", true, 1, 0x05, 0x0D, 0x05, true, true},
    };
    for (const Case& c : cases) {
        // Each row starts from its own cursor, so no row depends on the one before it.
        uint8_t cursor = c.cursor;
        bool wrapped = false;
        EXPECT_EQ(ChooseNextPid(cursor, inputs(c.connected, c.x, c.slotPid, c.recording), wrapped), c.next) << c.what;
        EXPECT_EQ(wrapped, c.wrapped) << c.what;
    }
}

// ProtocolCommand counts list entries from 1 while kProtocolNames is indexed from 0, so the name
// at index 6 belongs to entry 7 and sends ATSP6.
TEST(EobdProtocols, EntryNSendsProtocolNMinusOne) {
    EXPECT_EQ(kProtocolNames[0], "Automatisk");
    EXPECT_EQ(ProtocolCommand(1), "ATSP0\r");
    EXPECT_EQ(kProtocolNames[6], "ISO15765-11/500 CAN (Fleste modeller)");
    EXPECT_EQ(ProtocolCommand(7), "ATSP6\r");
}

TEST(TesterFrame, EngineAndVehicleSpeed) {
    uint8_t a[tester::kAnswerSize] = {};
    for (size_t i = 0; i < sizeof a; ++i) a[i] = static_cast<uint8_t>(0xA5 ^ i);  // unused bytes are not read
    // Both values are high byte first: 0x0C80 is 3200 and 0x1F40 is 8000. The engine speed is
    // rounded to the nearest whole number, so 3010.55 becomes 3011, where cutting off would give
    // 3010.
    a[54] = 0x0C; a[55] = 0x80;  // 3200 counts
    a[62] = 0x1F; a[63] = 0x40;  // 8000
    const tester::Reading r = tester::DecodeAnswer(a);
    EXPECT_EQ(r.Rpm, 3011);  // 3200 x 61656 / 65536 = 3010.55
    EXPECT_EQ(r.Speed, 8000);  // 80.00 km/h
    uint8_t req[tester::kRequestSize];
    tester::BuildRequest(req);
    // The explicit length of 10 is needed because the request ends in zero bytes, at which a plain
    // C string would stop.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(req), sizeof req), std::string("\x1B\x1B\x4C\x43\x17\x08\0\0\0\0", 10));
}

}  // namespace
