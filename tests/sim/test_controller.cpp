// The simulated controller over its byte interface: commands in, frames and answers out, the
// counters and the injected faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/controller.h"

using namespace sim;

namespace {

// Drives a simulated controller through ControllerReceive and ControllerAdvance and checks the
// bytes that gather in c.Out. ControllerAdvance takes an absolute simulated time in seconds, so no
// test waits. Take empties c.Out, so each check sees just the bytes since the previous one.
// c.History holds the model's own values for each frame, and the tests compare them with what a
// receiver would work out from the frame's counters. Parameters in p must be set before
// ControllerInit.
uint16_t W(const uint8_t* f, int at) { return static_cast<uint16_t>(f[at] | (f[at + 1] << 8)); }
// Low byte first. The top byte is widened before the shift, since 0x80 or more shifted by 24 does
// not fit an int.
uint32_t L(const uint8_t* f, int at) {
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<uint32_t>(f[at + 3]) << 24);
}
// A whole frame, check byte included, gives 0; anything else means that the check fails.
uint8_t Xor(const uint8_t* f, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= f[i];
    return x;
}

class ControllerTest : public ::testing::Test {
protected:
    Controller c;
    ControllerParams p;

    // Starts from a fresh state and asks for frames, the period word going low byte first. 9766 is
    // 0x2626, and 9766 x 5.12e-5 gives a frame about every 0.50002 s.
    void Start(uint16_t word = 9766) {
        ControllerInit(c, p);
        Send({0x02, 'A', static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8), 0x03});
    }
    void Send(std::vector<uint8_t> b) { ControllerReceive(c, b.data(), b.size()); }
    void SendText(const std::string& s) { ControllerReceive(c, reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
    std::vector<uint8_t> Take() {
        std::vector<uint8_t> out;
        out.swap(c.Out);
        return out;
    }
    // Splits the output into 70-byte frames (tests that expect only whole frames).
    std::vector<std::vector<uint8_t>> Frames() {
        const auto out = Take();
        EXPECT_EQ(out.size() % 70, 0u);
        std::vector<std::vector<uint8_t>> f;
        for (size_t i = 0; i + 70 <= out.size(); i += 70) f.emplace_back(out.begin() + i, out.begin() + i + 70);
        return f;
    }
    // Mean roller 1 speed between two frames from the counters, as a receiver computes it.
    double SpeedKmh(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
        // Unsigned subtraction stays right across a wrap: from 0xFFFFFF00 to 0x00000010 is 0x110,
        // or 272 pulses.
        const uint32_t n = L(b.data(), 17) - L(a.data(), 17), t = L(b.data(), 21) - L(a.data(), 21);
        // Pulses times travel per pulse is metres, ticks over 1250000 is seconds, and 3.6 turns
        // m/s into km/h.
        return n * p.Model.Rig.Travel1 / (t / 1250000.0) * 3.6;
    }
};

TEST_F(ControllerTest, FramesAtThePeriodWithCountersMatchingTheModel) {
    p.Model.Profile.IdleS = 1;
    Start();
    ControllerAdvance(c, 30.0);
    const auto f = Frames();
    // The first frame comes after one full period, not at 0: 30 / 0.50002 is just under 60, so 59
    // frames.
    ASSERT_EQ(f.size(), static_cast<size_t>(30.0 / (9766 * 5.12e-5)));
    for (size_t i = 0; i < f.size(); ++i) {
        ASSERT_EQ(f[i][0], 0x45);
        ASSERT_EQ(Xor(f[i].data(), 70), 0);
    }
    // Counts the pairs compared, so that the test cannot pass by skipping them all as too slow.
    int compared = 0;
    for (size_t i = 1; i < f.size(); ++i) {
        if (c.History[i].SpeedKmh < 20) continue;
        EXPECT_NEAR(SpeedKmh(f[i - 1], f[i]), c.History[i].SpeedKmh, 0.1) << i;
        ++compared;
    }
    EXPECT_GT(compared, 20);
    EXPECT_GT(c.History.back().SpeedKmh, 60);  // the pull is under way

    // A period word of 0 stops the frames.
    Send({0x02, 'A', 0, 0, 0x03});
    ControllerAdvance(c, 35.0);
    EXPECT_TRUE(Take().empty());
}

TEST_F(ControllerTest, CountersWrapAtThirtyTwoBits) {
    // The pulses start 256 below the wrap and the ticks 1048576 below it, about 0.84 s of
    // counting, so both wrap during the run.
    p.PulseStart = 0xFFFFFF00u;
    p.TickStart = 0xFFF00000u;
    p.Model.Profile.IdleS = 1;
    Start();
    ControllerAdvance(c, 20.0);
    const auto f = Frames();
    bool pulsesWrapped = false, ticksWrapped = false;
    for (size_t i = 1; i < f.size(); ++i) {
        pulsesWrapped |= L(f[i].data(), 17) < L(f[i - 1].data(), 17);
        ticksWrapped |= L(f[i].data(), 21) < L(f[i - 1].data(), 21);
        if (c.History[i].SpeedKmh > 20) {
            EXPECT_NEAR(SpeedKmh(f[i - 1], f[i]), c.History[i].SpeedKmh, 0.1) << i;
        }
    }
    EXPECT_TRUE(pulsesWrapped);
    EXPECT_TRUE(ticksWrapped);
}

TEST_F(ControllerTest, IdentificationNeedsThePreamble) {
    ControllerInit(c, p);
    // Single bytes show that the controller keeps its place in the preamble between calls.
    for (char ch : p.Preamble + "\x32") SendText(std::string(1, ch));  // byte by byte
    EXPECT_EQ(std::string(c.Out.begin(), c.Out.end()), p.Identification);
    Take();
    SendText(std::string("\x1B\x1BIX\x32", 5));
    EXPECT_TRUE(c.Out.empty());
    EXPECT_EQ(c.Identifications, 1);
}

// The top bits of the second data byte choose the kind: 0x40 fixed load, 0x80 acceleration factor,
// neither a speed word, and a word of 0 turns the brake off. 0xA9, 0x01 is 0x01A9, or 425.
TEST_F(ControllerTest, BrakeCommands) {
    struct Case {
        std::vector<uint8_t> bytes;
        BrakeKind kind;
        double value;
    } cases[] = {
        {{0x02, 'C', 30, 0x40, 0x03}, BrakeKind::FixedLoad, 30},
        {{0x02, 'C', 6, 0x80, 0x03}, BrakeKind::AccFactor, 6},
        // 425 x 10^6 / 2^24 x 4 pulses x 0.137 m x 3.6 = 49.98 km/h
        {{0x02, 'C', 0xA9, 0x01, 0x03}, BrakeKind::ConstSpeed, 425 * 1e6 / 16777216.0 * 4 * 0.137 * 3.6},
        {{0x02, 'C', 0, 0, 0x03}, BrakeKind::Off, 0},
    };
    ControllerInit(c, p);
    for (const Case& k : cases) {
        Send(k.bytes);
        EXPECT_EQ(c.M.Brake.Kind, k.kind);
        EXPECT_NEAR(c.M.Brake.Value, k.value, 1e-9);
    }
    EXPECT_EQ(c.Brake.Commands, 4);
    // This one is not counted either: Commands goes from 4 to 5 over the two sends.
    Send({0x02, 'C', 0x03});  // no data bytes: nothing changes
    Send({0x02, 'C', 30, 0x40, 0x03});
    EXPECT_EQ(c.Brake.Commands, 5);
    EXPECT_EQ(c.M.Brake.Kind, BrakeKind::FixedLoad);

    // The setup's k is what the speed word counts in.
    Send({0x02, 'P', 0xD0, 0x07, 0xE8, 0xFD, 0xE8, 0xFD, 44, 2, 0xA5, 0x06, 0x03});
    EXPECT_TRUE(c.Setup.Received);
    EXPECT_EQ(c.Setup.I, 2000);
    EXPECT_EQ(c.Setup.Offset, 44);
    EXPECT_EQ(c.Setup.M, 0x06A5);
    Send({0x02, 'C', 0xA9, 0x01, 0x03});
    EXPECT_NEAR(c.M.Brake.Value, 425 * 1e6 / 16777216.0 * 2 * 0.137 * 3.6, 1e-9);
}

TEST_F(ControllerTest, NoiseBetweenCommandsIsSkipped) {
    ControllerInit(c, p);
    // 0x55 and 0x7F are stray bytes, and 0x02, 0x99 is a start without a known command; the next
    // 0x02 must still begin one. 0xF6, 0xFF is -10 as a signed 16-bit word.
    Send({0x55, 0x02, 0x99, 0x02, 'A', 0x26, 0x26, 0x03, 0x7F, 0x02, 'I', 0xF6, 0xFF, 0x03});
    EXPECT_EQ(c.PeriodWord, 9766);
    EXPECT_EQ(c.NernstOffset, -10);
    ControllerAdvance(c, 0.6);
    const auto f = Frames();
    ASSERT_EQ(f.size(), 1u);
    Controller plain;
    ControllerInit(plain, p);
    plain.PeriodWord = 9766;
    // Set by hand to the same timing but without the offset, so that the two frames can be
    // compared.
    plain.NextFrameS = 9766 * 5.12e-5;
    ControllerAdvance(plain, 0.6);
    ASSERT_EQ(plain.Out.size(), 70u);
    EXPECT_EQ(W(f[0].data(), 1), W(plain.Out.data(), 1) - 10);  // the Nernst offset
}

TEST_F(ControllerTest, FaultsSpoilTheNextFrameOnly) {
    struct Case {
        Fault fault;
        int arg;
    } cases[] = {{Fault::BadCheck, 0}, {Fault::WrongMark, 0}, {Fault::ShortFrame, 0}, {Fault::Garbage, 9},
                 {Fault::GarbageInFrame, 9}, {Fault::CheckedNoise, 0}};
    // Start puts the time back to 0 for each case. Frames fall at about 0.5, 1.0 and 1.5 s, so the
    // steps to 0.6, 1.1 and 1.6 take one each and the fault hits the second.
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.fault));
        Start();
        ControllerAdvance(c, 0.6);
        Take();
        ControllerInject(c, k.fault, k.arg);
        ControllerAdvance(c, 1.1);
        const auto spoilt = Take();
        ControllerAdvance(c, 1.6);
        const auto next = Take();
        ASSERT_EQ(next.size(), 70u);
        EXPECT_EQ(Xor(next.data(), 70), 0);
        switch (k.fault) {
            case Fault::BadCheck:
                ASSERT_EQ(spoilt.size(), 70u);
                EXPECT_EQ(spoilt[0], 0x45);
                EXPECT_NE(Xor(spoilt.data(), 70), 0);
                break;
            case Fault::WrongMark:
                ASSERT_EQ(spoilt.size(), 70u);
                EXPECT_NE(spoilt[0], 0x45);
                // The check still passes, so only the first byte gives this frame away.
                EXPECT_EQ(Xor(spoilt.data(), 70), 0);
                break;
            case Fault::ShortFrame: EXPECT_EQ(spoilt.size(), 35u); break;
            case Fault::Garbage:
                ASSERT_EQ(spoilt.size(), 79u);
                // The 9 bytes of garbage come first, 9 + 70 = 79, and the whole frame starts at
                // index 9.
                EXPECT_EQ(spoilt[9], 0x45);
                EXPECT_EQ(Xor(spoilt.data() + 9, 70), 0);
                break;
            case Fault::GarbageInFrame: {
                ASSERT_EQ(spoilt.size(), 79u);
                std::vector<uint8_t> whole(spoilt.begin(), spoilt.begin() + 35);
                // The noise lies at 35 to 43, so joining 0 to 34 with 44 to 78 gives the 70 bytes
                // of the frame.
                whole.insert(whole.end(), spoilt.begin() + 44, spoilt.end());
                EXPECT_EQ(whole[0], 0x45);
                EXPECT_EQ(Xor(whole.data(), 70), 0);  // the frame around the noise is whole
                break;
            }
            case Fault::CheckedNoise:
                ASSERT_EQ(spoilt.size(), 140u);
                EXPECT_EQ(spoilt[0], 0x45);
                EXPECT_EQ(Xor(spoilt.data(), 70), 0);  // noise that passes the check
                // The pulse counts differ, so the first 70 bytes are not just the real frame sent
                // twice.
                EXPECT_NE(L(spoilt.data(), 17), L(spoilt.data() + 70, 17));
                EXPECT_EQ(Xor(spoilt.data() + 70, 70), 0);
                break;
            default: break;
        }
    }
}

TEST_F(ControllerTest, SilenceAndCounterRestart) {
    p.Model.Profile.IdleS = 1;
    Start();
    ControllerAdvance(c, 10.0);
    Take();
    // 1600 is in milliseconds: from 10.0 s the silence lasts to 11.6 s, and the frame at about
    // 12.0 s is sent again.
    ControllerInject(c, Fault::Silence, 1600);
    ControllerAdvance(c, 11.6);
    EXPECT_TRUE(Take().empty());
    // Frames held back still get a History entry, marked as not sent, so after a silence its
    // indexes no longer match the frames in the output.
    EXPECT_FALSE(c.History.back().Sent);
    ControllerAdvance(c, 12.1);
    auto f = Frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(c.History.back().Sent);

    const uint32_t before = L(f[0].data(), 17);
    // Without a count well above 3 here, the low count after the restart would prove nothing.
    ASSERT_GT(before, 100u);
    ControllerInject(c, Fault::CounterRestart, 0);
    ControllerAdvance(c, 13.1);
    f = Frames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_LT(L(f[0].data(), 17), 3u);  // counting again from 0
    // 20000 ticks are 16 ms, so the counters restart just ahead of this frame.
    EXPECT_LT(L(f[0].data(), 21), 20000u);
    EXPECT_NEAR(SpeedKmh(f[0], f[1]), c.History.back().SpeedKmh, 0.1);
}

TEST(ControllerFrameNumbers, EveryGenerationNumbersItsFramesInTheUnusedAnalogueWord) {
    struct Case {
        int boxType;
        std::vector<uint8_t> start;  // about 0.25 s between frames
        size_t size;
    } cases[] = {{2, {'A', 241}, 39}, {5, {'A', 243}, 39}, {6, {0x02, 'A', 0xD1, 0x13, 0x03}, 44},
                 {7, {0x02, 'A', 0xD1, 0x13, 0x03}, 70}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.boxType);
        ControllerParams p;
        p.BoxType = k.boxType;
        p.NumberFrames = true;
        Controller c;
        ControllerInit(c, p);
        ControllerReceive(c, k.start.data(), k.start.size());
        ControllerAdvance(c, 1.3);
        ASSERT_GE(c.History.size(), 4u);
        ASSERT_EQ(c.Out.size(), c.History.size() * k.size);
        for (size_t i = 0; i < c.History.size(); ++i) {
            const uint8_t* f = c.Out.data() + i * k.size;
            // The frame number stands in the word at offset 3 in all four layouts, and the check
            // must cover it.
            EXPECT_EQ(W(f, 3), c.History[i].Frame);
            EXPECT_EQ(Xor(f, k.size), 0);
        }
    }
}

}  // namespace
