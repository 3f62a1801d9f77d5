// What every controller generation's driver makes of a frame, over the port table with the test
// playing the controller: a sample only when the frame measured one period after another frame;
// none for the first, for one after a silence or a counter restart (which sets the box up
// again); frames no roller can make refused like a bad check and counted.
#include <gtest/gtest.h>

#include <string>

#include "devices/rollerbox/ktr600.h"
#include "devices/rollerbox/ver20x.h"
#include "devices/rollerbox/ver30x.h"
#include "rollerbox/line_fixture.h"

namespace {

constexpr int64_t kT0 = 1'700'000'000'000;

struct Generation {
    uint8_t type;
    int size;
    uint8_t mark;
    double tickRate;
    bool runningTotals;  // false: the DOS boxes count per period
};

const Generation kGenerations[] = {
    {2, 39, 0x26, 1e6, false}, {3, 39, 0x26, 1e6, false}, {5, 39, 0x26, 1e6, true},
    {6, 44, 0x2B, 1.25e6, true}, {7, 70, 0x45, 1.25e6, true},
};

const FrameSession& SessionOf(uint8_t type) {
    switch (type) {
        case 2: return Dos1.Session;
        case 3: return Dos2.Session;
        case 5: return Win1.Session;
        default: return V30.Session;  // the Ver20x driver keeps the Ver30x one's
    }
}

class GenerationLineTest : public BoxLineTest, public ::testing::WithParamInterface<Generation> {
protected:
    Generation g = GetParam();
    uint32_t count = 1000, time = 1000000;  // running totals
    uint16_t tag = 0;                       // AD5 of the frames: which one the live values are from

    void SetUp() override {
        BoxLineTest::SetUp();
        clk::SetManual(kT0);
        Cfg.TRIGAFSTAND1 = Cfg.TRIGAFSTAND2 = 0.1;
        Start(g.type);
        ASSERT_TRUE(BoxStartSampling(0.5));
        box.Receive(100, 100);  // setup and period
        ClearMessageArea();
    }
    // The next frame half a second on, `pulses` more on roller 1 (139: 100 km/h).
    std::string Next(uint32_t pulses = 139) {
        const uint32_t ticks = static_cast<uint32_t>(0.5 * g.tickRate);
        count += pulses;
        time += ticks;
        FrameBuilder f(g.size, g.mark);
        if (g.runningTotals) f.Roller(1, count, time);
        else f.Roller(1, pulses, ticks);
        return f.Ad(5, ++tag).Text();
    }
    // A frame delivered half a second after the last; true when the driver took it as a sample.
    bool Take(const std::string& frame, int64_t afterMs = 500) {
        clk::Advance(afterMs);
        Deliver(frame);
        return BoxReadSample();
    }
};

TEST_P(GenerationLineTest, OnlyAFrameAPeriodAfterAnotherIsASample) {
    EXPECT_FALSE(Take(Next())) << "the first frame";
    EXPECT_EQ(Live.LiveAD[5], tag);  // decoded all the same
    EXPECT_TRUE(Take(Next()));
    EXPECT_NEAR(Live.LiveSpeed, 10008, 1);
    EXPECT_TRUE(Take(Next()));
    EXPECT_FALSE(Take(Next(), 1600)) << "after three periods of silence";
    // Running totals measure a speed again only from the frame after it, an acceleration from
    // the next; counts per period measure a speed in every frame.
    if (g.runningTotals) EXPECT_FALSE(Take(Next())) << "a sample without its inertia force";
    EXPECT_TRUE(Take(Next()));
    EXPECT_EQ(Messages(), "");
    EXPECT_EQ(SessionOf(g.type).BadFrames, 0u);
}

TEST_P(GenerationLineTest, AFrameNoRollerCanMakeIsRefusedAndCounted) {
    Take(Next());
    ASSERT_TRUE(Take(Next()));
    const uint16_t good = tag;
    // 50 times the pulses of the period before: 5000 km/h. The check byte is right.
    EXPECT_FALSE(Take(Next(139 * 50)));
    EXPECT_EQ(Messages(), "checksumfejl ");
    EXPECT_EQ(SessionOf(g.type).BadFrames, 1u);
    EXPECT_EQ(Live.LiveAD[5], good) << "values of the refused frame were taken";
    EXPECT_NEAR(Live.LiveSpeed, 10008, 1);
    if (g.runningTotals) {
        // The refused frame is the base of the next, whose count then goes back while its time
        // goes on: no restart, but one more frame no controller sends.
        count -= 139 * 50;
        EXPECT_FALSE(Take(Next()));
        EXPECT_EQ(SessionOf(g.type).BadFrames, 2u);
        EXPECT_EQ(box.Receive(1, 100), "") << "set up again for noise";
    }
    // A refused frame is a lost one: the speed before the next frame is not one period before
    // it, so that frame measures a speed and no acceleration.
    EXPECT_FALSE(Take(Next())) << "a sample without its inertia force";
    EXPECT_NEAR(Live.LiveSpeed, 10008, 1);
    EXPECT_TRUE(Take(Next()));
    EXPECT_NEAR(Live.LiveSpeed, 10008, 1);
}

// A pull at a steady 4 m/s^2 (10 pulses of 0.1 m more every half second) on a roller of
// 1000 kg, without load cells: every frame's force is its inertia force, 4000 N. Lost frames
// (refused, cut in half with the next one spoilt behind it, or never sent) must not make it
// false: each sample after them has the true inertia force, or there is no sample.
TEST_P(GenerationLineTest, EverySampleAfterLostFramesHasTheTrueInertiaForce) {
    Cfg.INERTIMASSE1 = 1000;
    Cfg.VEJECELLEGAIN1 = Cfg.VEJECELLEGAIN2 = Cfg.MOMENTOFFS = 0;
    struct Case {
        const char* name;
        int lost;    // frames the controller sent or counted that never became a frame
        bool sent;   // they were on the line (spoilt), or the controller was silent
        bool cut;    // the first lost one is cut in half, the next one read behind its half
    } cases[] = {
        {"a refused frame", 1, true, false},
        {"a frame cut in half", 2, true, true},
        {"three periods of silence", 3, false, false},
    };
    uint32_t pulses = 139;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) Take(Next(pulses += 10));
        ASSERT_TRUE(Take(Next(pulses += 10)));
        ASSERT_NEAR(Live.LiveForce, 4000, 1);
        for (int i = 0; i < c.lost; ++i) {
            std::string f = Next(pulses += 10);
            if (!c.sent) {
                clk::Advance(500);
                continue;
            }
            if (c.cut && i == 0) f.resize(f.size() / 2);
            else if (!c.cut) f.back() = static_cast<char>(f.back() ^ 0x5A);
            if (c.cut && i == 0) {
                clk::Advance(500);
                Deliver(f);
                EXPECT_FALSE(BoxReadSample());
            } else {
                EXPECT_FALSE(Take(f));
            }
        }
        int samples = 0;
        for (int i = 0; i < 4; ++i)
            if (Take(Next(pulses += 10))) {
                ++samples;
                EXPECT_NEAR(Live.LiveForce, 4000, 1) << "frame " << i + 1 << " after";
            }
        EXPECT_GE(samples, 2);
        box.Receive(100, 50);  // what the driver sent meanwhile (repeat requests)
        ClearMessageArea();
    }
}

// Counts per period carry no counter that could go back: the generations with running totals.
using RunningTotalsLineTest = GenerationLineTest;

TEST_P(RunningTotalsLineTest, CountersThatStartAgainGiveNoSampleAndTheBoxIsSetUpAgain) {
    Take(Next());
    ASSERT_TRUE(Take(Next()));
    box.Receive(100, 50);
    // Line noise whose counts went back is no restart: 500 pulses of 0.1 m in 1 ms since one.
    EXPECT_FALSE(Take(FrameBuilder(g.size, g.mark).Roller(1, 500, 1000).Text()));
    EXPECT_EQ(Messages(), "checksumfejl ");
    EXPECT_EQ(box.Receive(1, 100), "") << "set up again for noise";
    Take(Next());  // measured against the noise: refused or no sample
    ClearMessageArea();
    Take(Next());

    // The controller came up again: 7 pulses in 20 ms since.
    count = 7;
    time = 20000;
    FrameBuilder restarted(g.size, g.mark);
    restarted.Roller(1, count, time);
    EXPECT_FALSE(Take(restarted.Text()));
    EXPECT_EQ(Messages(), "");
    const std::string period = g.type >= 6 ? "02 41 26 26 03" : "41 E1";
    const std::string again = Hex(box.Receive(100, 300));
    EXPECT_EQ(again.substr(0, 5), "02 50") << again;
    EXPECT_NE(again.find(period), std::string::npos) << again;
    EXPECT_FALSE(Take(Next())) << "the first frame after the restart";
    EXPECT_FALSE(Take(Next())) << "a sample without its inertia force";
    EXPECT_TRUE(Take(Next()));
    EXPECT_NEAR(Live.LiveSpeed, 10008, 1);
}

TEST_P(GenerationLineTest, AReopenedPortSetsTheBoxUpAgain) {
    ++Ports.PortTable[kPort].Opens;  // the port table lost the device and opened it again
    EXPECT_FALSE(BoxReadSample());
    const std::string period = g.type >= 6 ? "02 41 26 26 03" : "41 E1";
    const std::string again = Hex(box.Receive(100, 300));
    if (g.type != 2) EXPECT_EQ(again.substr(0, 5), "02 50") << again;  // DOS 1 takes no setup
    EXPECT_NE(again.find(period), std::string::npos) << again;
    EXPECT_FALSE(BoxReadSample());
    EXPECT_EQ(box.Receive(1, 100), "") << "set up once";
}

std::string Named(const ::testing::TestParamInfo<Generation>& info) { return "BOXTYPE" + std::to_string(info.param.type); }
INSTANTIATE_TEST_SUITE_P(BoxTypes, GenerationLineTest, ::testing::ValuesIn(kGenerations), Named);
INSTANTIATE_TEST_SUITE_P(BoxTypes, RunningTotalsLineTest, ::testing::Values(kGenerations[2], kGenerations[3], kGenerations[4]),
                         Named);

}  // namespace
