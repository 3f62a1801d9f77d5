/*
 * Checks the path from a key press to the bytes a program reads. Translate turns a key with its
 * modifiers into no byte, one byte, or a 0 followed by a code, and ParseKeyName builds such
 * presses from names like "Alt+X". The queue then holds those bytes for a reader that takes them
 * one at a time. Its rule is that a two-byte key is kept or dropped whole, when the queue
 * overflows as well as when another thread is writing. The queue is global, so its tests clear it
 * before and after.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/keys.h"

namespace {

using keys::Key;

struct Mods {
    bool shift, ctrl, alt;
};
constexpr Mods kPlain{false, false, false}, kShift{true, false, false}, kCtrl{false, true, false}, kAlt{false, false, true};

keys::Press P(Key k, Mods m, uint32_t ch = 0) {
    keys::Press p;
    p.key = k;
    p.ch = ch;
    p.shift = m.shift, p.ctrl = m.ctrl, p.alt = m.alt;
    return p;
}

// What a press must deliver: -1 for nothing, a single byte, or (0, code) as 256 + code.
int Code(const keys::Press& p) {
    keys::Codes c = keys::Translate(p);
    if (c.count == 0) return -1;
    if (c.count == 1) return c.bytes[0];
    EXPECT_EQ(c.bytes[0], 0);
    return 256 + c.bytes[1];
}
// Adding 256 keeps two-byte keys apart from single bytes: X(76) is 332, while a plain 'L' is 76.
constexpr int X(int code) { return 256 + code; }

TEST(KeyTranslation, TwoByteTable) {
    struct Row {
        Key key;
        int plain, shift, ctrl, alt;
    };
    // The -1 entries are combinations that deliver no bytes. The keypad operators give their
    // character alone or with Shift, but a two-byte code with Ctrl or Alt.
    const Row rows[] = {
        {Key::F1, X(59), X(84), X(94), X(104)},     {Key::F2, X(60), X(85), X(95), X(105)},
        {Key::F3, X(61), X(86), X(96), X(106)},     {Key::F4, X(62), X(87), X(97), X(107)},
        {Key::F5, X(63), X(88), X(98), X(108)},     {Key::F6, X(64), X(89), X(99), X(109)},
        {Key::F7, X(65), X(90), X(100), X(110)},    {Key::F8, X(66), X(91), X(101), X(111)},
        {Key::F9, X(67), X(92), X(102), X(112)},    {Key::F10, X(68), X(93), X(103), X(113)},
        {Key::F11, X(133), X(135), X(137), X(139)}, {Key::F12, X(134), X(136), X(138), X(140)},
        {Key::Home, X(71), X(71), X(119), X(164)},  {Key::Up, X(72), X(72), X(141), X(152)},
        {Key::PgUp, X(73), X(73), X(132), X(153)},  {Key::Left, X(75), X(75), X(115), X(155)},
        {Key::Right, X(77), X(77), X(116), X(157)}, {Key::End, X(79), X(79), X(117), X(165)},
        {Key::Down, X(80), X(80), X(145), X(160)},  {Key::PgDn, X(81), X(81), X(118), X(161)},
        {Key::Ins, X(82), X(82), X(146), X(162)},   {Key::Del, X(83), X(83), X(147), X(163)},
        {Key::Kp5, X(76), X(76), X(143), X(76)},    {Key::KpMul, '*', '*', X(149), X(70)},
        {Key::KpAdd, '+', '+', X(144), X(78)},      {Key::KpSub, '-', '-', X(142), X(74)},
        {Key::KpDot, '.', '.', X(150), X(114)},     {Key::KpDiv, '/', '/', X(148), X(69)},
        {Key::Menu, X(151), X(151), X(151), X(151)}, {Key::Pause, X(12), X(12), -1, X(169)},
        {Key::Backspace, 8, 8, 127, X(14)},         {Key::Space, 32, 32, 32, X(11)},
        {Key::Enter, 13, 13, 13, -1},               {Key::Esc, 27, 27, 27, 27},
        {Key::Tab, 9, 9, 30, 9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.key));
        EXPECT_EQ(Code(P(r.key, kPlain)), r.plain);
        EXPECT_EQ(Code(P(r.key, kShift)), r.shift);
        EXPECT_EQ(Code(P(r.key, kCtrl)), r.ctrl);
        EXPECT_EQ(Code(P(r.key, kAlt)), r.alt);
    }
    // Alt+Enter puts nothing in the byte stream, as the table shows, and is reported through this
    // flag instead.
    EXPECT_TRUE(keys::Translate(P(Key::Enter, kAlt)).displayToggle);
    EXPECT_FALSE(keys::Translate(P(Key::Enter, kPlain)).displayToggle);
}

TEST(KeyTranslation, ModifierPrecedence) {
    // F-keys: Shift before Ctrl before Alt; other keys: Ctrl before Alt.
    EXPECT_EQ(Code(P(Key::F1, {true, true, true})), X(84));
    EXPECT_EQ(Code(P(Key::F1, {false, true, true})), X(94));
    EXPECT_EQ(Code(P(Key::F12, {true, false, true})), X(136));
    EXPECT_EQ(Code(P(Key::Home, {true, true, true})), X(119));
    // Shift does not hide Alt on this key: the result is the Alt code 163, not the plain 83.
    EXPECT_EQ(Code(P(Key::Del, {true, false, true})), X(163));
    EXPECT_EQ(Code(P(Key::Letter, {false, true, true}, 'x')), 24);
    // Ctrl wins here as well; Alt alone would give X(124).
    EXPECT_EQ(Code(P(Key::Digit, {false, true, true}, '5')), X(5));
}

TEST(KeyTranslation, LettersAndDigits) {
    // Listed from a to z, but the numbers follow the rows of the keyboard: q is 16, a is 30 and z
    // is 44.
    const int altCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) {
        // The press carries the lower-case letter even with Shift held; Translate makes the
        // capital.
        uint32_t ch = 'a' + i;
        SCOPED_TRACE(static_cast<char>(ch));
        EXPECT_EQ(Code(P(Key::Letter, kPlain, ch)), 'a' + i);
        EXPECT_EQ(Code(P(Key::Letter, kShift, ch)), 'A' + i);
        EXPECT_EQ(Code(P(Key::Letter, kCtrl, ch)), 1 + i);
        EXPECT_EQ(Code(P(Key::Letter, kAlt, ch)), X(altCodes[i]));
    }
    const char* danish = "=!\"#\xA4%&/()";  // Shift+0..9 on the Danish keyboard
    const int ctrl[10] = {10, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Indexed by digit. The 0 key follows 9 in the numbering, so it has the highest code, 129.
    const int alt[10] = {129, 120, 121, 122, 123, 124, 125, 126, 127, 128};
    for (int d = 0; d < 10; ++d) {
        uint32_t ch = '0' + d;
        SCOPED_TRACE(d);
        EXPECT_EQ(Code(P(Key::Digit, kPlain, ch)), '0' + d);
        // The cast is needed where char is signed: 0xA4 would otherwise compare as -92 and not
        // 164.
        EXPECT_EQ(Code(P(Key::Digit, kShift, ch)), static_cast<uint8_t>(danish[d]));
        EXPECT_EQ(Code(P(Key::Digit, kCtrl, ch)), X(ctrl[d]));
        EXPECT_EQ(Code(P(Key::Digit, kAlt, ch)), X(alt[d]));
    }
    EXPECT_EQ(Code(P(Key::Char, kPlain, 0xE6)), 0xE6);    // æ
    EXPECT_EQ(Code(P(Key::Char, kShift, 0x20AC)), 0x80);  // € in Windows-1252
    EXPECT_EQ(Code(P(Key::Char, kPlain, 0x4E2D)), -1);    // nothing for a character it cannot hold
    EXPECT_EQ(Code(P(Key::None, kPlain)), -1);
}

TEST(KeyNames, ParseAndTranslate) {
    struct Case {
        const char* name;
        int code;
        bool shift;
    };
    // A capital or a shifted sign implies Shift without naming it, and modifier names ignore case.
    // The last plus in "Ctrl++" is the key itself; that name parses, yet the press delivers
    // nothing.
    const Case cases[] = {
        {"a", 'a', false},        {"G", 'G', true},           {"Shift+G", 'G', true},  {"Alt+X", X(45), false},
        {"alt+x", X(45), false},  {"Ctrl+0", X(10), false},   {"Ctrl+a", 1, false},    {"Shift+Alt+S", X(31), true},
        {"3", '3', false},        {"Shift+1", '!', true},     {"!", '!', true},        {"Alt+9", X(128), false},
        {"Enter", 13, false},     {"Esc", 27, false},         {"Tab", 9, false},       {"Ctrl+Tab", 30, false},
        {"Backspace", 8, false},  {"Space", 32, false},       {"Alt+Space", X(11), false}, {"Up", X(72), false},
        {"Down", X(80), false},   {"Left", X(75), false},     {"Right", X(77), false}, {"Home", X(71), false},
        {"End", X(79), false},    {"PgUp", X(73), false},     {"PgDn", X(81), false},  {"Ins", X(82), false},
        {"Del", X(83), false},    {"Pause", X(12), false},    {"Menu", X(151), false}, {"F1", X(59), false},
        {"F10", X(68), false},    {"Shift+F12", X(136), true}, {"Alt+F4", X(107), false}, {"KP5", X(76), false},
        {"Ctrl+KP*", X(149), false}, {"KP+", '+', false},     {"Alt+KP-", X(74), false}, {"Ctrl+KP.", X(150), false},
        {"KP/", '/', false},      {"æ", 0xE6, false},         {"Ctrl++", -1, false},   {"+", '+', false},
        {"#", '#', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keys::Press p;
        ASSERT_TRUE(keys::ParseKeyName(c.name, p));
        EXPECT_EQ(Code(p), c.code);
        EXPECT_EQ(p.shift, c.shift);
    }
    keys::Press p;
    EXPECT_TRUE(keys::ParseKeyName("Alt+Enter", p));
    EXPECT_TRUE(keys::Translate(p).displayToggle);
    // Refused are an empty name, a modifier without a key, unknown keys or modifiers, and several
    // letters that form no key name.
    for (const char* bad : {"", "Foo", "Shift+", "F13", "ab", "Hyper+a", "Ctrl+Foo"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(keys::ParseKeyName(bad, p));
    }
}

// ---- queue -----------------------------------------------------------------------------------

keys::Codes One(uint8_t b) {
    keys::Codes c;
    c.bytes[0] = b;
    c.count = 1;
    return c;
}
// Leaves bytes[0] at its default, which has to be 0 to announce a two-byte key.
keys::Codes Two(uint8_t code) {
    keys::Codes c;
    c.bytes[1] = code;
    c.count = 2;
    return c;
}
// Empties the queue byte by byte, so a two-byte key appears as two entries, 0 and then its code.
std::vector<int> Drain() {
    std::vector<int> out;
    uint8_t b;
    while (keys::QueueTake(b)) out.push_back(b);
    return out;
}

struct KeyQueue : ::testing::Test {
    void SetUp() override { keys::QueueClear(); }
    void TearDown() override { keys::QueueClear(); }
};

TEST_F(KeyQueue, ThirtyOneBytesFitAndTheOldestKeyGoesWhole) {
    EXPECT_TRUE(keys::QueueEmpty());
    for (int i = 1; i <= 31; ++i) keys::QueuePut(One(static_cast<uint8_t>(i)));
    // The 32nd byte does not fit, so the oldest key, 1, is dropped and 2 to 32 remain.
    keys::QueuePut(One(32));
    std::vector<int> expect;
    for (int i = 2; i <= 32; ++i) expect.push_back(i);
    EXPECT_EQ(Drain(), expect);

    keys::QueuePut(Two(59));
    for (int i = 1; i <= 29; ++i) keys::QueuePut(One(static_cast<uint8_t>(i)));
    keys::QueuePut(One(99));  // full: (0,59) goes, both bytes
    auto got = Drain();
    // The 31 bytes lose two and gain one.
    ASSERT_EQ(got.size(), 30u);
    EXPECT_EQ(got.front(), 1);
    EXPECT_EQ(got.back(), 99);

    for (int i = 1; i <= 31; ++i) keys::QueuePut(One(static_cast<uint8_t>(i)));
    keys::QueuePut(Two(45));  // needs two places: the two oldest single keys go
    got = Drain();
    // Keys 1 and 2 are gone, so 3 to 31 fill places 0 to 28 and the new pair takes 29 and 30.
    ASSERT_EQ(got.size(), 31u);
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[29], 0);
    EXPECT_EQ(got[30], 45);
}

TEST_F(KeyQueue, AHalfReadKeyKeepsItsCode) {
    keys::QueuePut(Two(59));
    for (int i = 1; i <= 29; ++i) keys::QueuePut(One(static_cast<uint8_t>(100 + i)));
    // Starts at 1 so that the 0 checked below must have come from the queue.
    uint8_t b = 1;
    ASSERT_TRUE(keys::QueueTake(b));
    EXPECT_EQ(b, 0);
    // Taking the first byte left 30 in the queue, so one of these fits and the rest force keys
    // out. The code 59 is now the oldest byte, but dropping it would leave the reader with half a
    // key.
    for (int i = 0; i < 5; ++i) keys::QueuePut(One(7));  // overflows while the reader is between bytes
    ASSERT_TRUE(keys::QueueTake(b));
    EXPECT_EQ(b, 59);
}

TEST_F(KeyQueue, UnreadPutsTheKeyInFront) {
    keys::QueuePut(One('b'));
    keys::QueueUnread(0, 72, true);
    // The key put back last is read first. With false as the last argument only the first byte
    // goes in.
    keys::QueueUnread('a', 0, false);
    EXPECT_EQ(Drain(), (std::vector<int>{'a', 0, 72, 'b'}));
    for (int i = 0; i < 31; ++i) keys::QueuePut(One('x'));
    keys::QueueUnread(0, 80, true);  // full: the newest keys make room
    auto got = Drain();
    ASSERT_EQ(got.size(), 31u);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 80);
}

TEST_F(KeyQueue, ConcurrentPutsNeverSplitATwoByteKey) {
    std::atomic<bool> done{false};
    std::thread producer([&] {
        // Codes run from 1 to 100, so none can be mistaken for the leading 0 or for 'k', which is
        // 107. This lets the reader recognise a split pair by value alone.
        for (int i = 0; i < 20000; ++i) keys::QueuePut(i % 3 ? Two(static_cast<uint8_t>(1 + i % 100)) : One('k'));
        done = true;
    });
    int pairs = 0;
    uint8_t b;
    // The flag is read before the queue: once it is set no more keys can arrive, so an empty queue
    // then really is the end.
    while (!done || !keys::QueueEmpty()) {
        if (!keys::QueueTake(b)) continue;
        if (b == 0) {
            // The code byte must follow its 0, so the reader waits for it and does not go back to
            // the outer loop, where it would be taken for a new key.
            while (!keys::QueueTake(b)) {
            }
            ASSERT_NE(b, 0) << "a code byte went missing";
            ASSERT_NE(b, 'k');
            ++pairs;
        } else {
            ASSERT_EQ(b, 'k');
        }
    }
    producer.join();
    // The number is not fixed, because keys are dropped whenever the producer runs ahead. This
    // only makes sure that the pair checks ran at all.
    EXPECT_GT(pairs, 0);
}

}  // namespace
