// The earlier generations' drivers over the port table, the test playing the controller on a
// pseudo-terminal: port settings, the period bytes, the repeat request of the DOS boxes, the
// brake and the version request.
#include <gtest/gtest.h>

#include <thread>

#include "devices/rollerbox/ktr600_frame.h"
#include "rollerbox/line_fixture.h"

namespace {

constexpr int64_t kT0 = 1'700'000'000'000;

FrameBuilder Ktr600Frame() { return FrameBuilder(ktr600::kFrameSize, ktr600::kFrameMark); }

// The repeat and the version answer come in real time: the clock is the real one unless a test
// sets it.
using EarlierBoxLineTest = BoxLineTest;

TEST_F(EarlierBoxLineTest, EachTypeOpensItsPortAndSendsItsSetup) {
    struct Case {
        uint8_t type;
        const char* owner;
        int stopBits;
        const char* setup;  // "" when the controller takes none
    } cases[] = {{2, "KTR600-1 Trivexport", 2, ""},
                 {3, "KTR600-2 Trivexport", 0, "02 50 D0 07 E8 FD E8 FD 00 04 03"},
                 {4, "KTR600-2 Trivexport", 0, "02 50 D0 07 E8 FD E8 FD 00 04 03"},
                 {5, "KTR600-2 Trivexport", 0, "02 50 D0 07 E8 FD E8 FD 00 04 03"},
                 {6, "KTR805-2 Trivexport", 0, "02 50 D0 07 E8 FD E8 FD 00 04 00 00 03"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Cfg.TRIVBAUD = 0;
        Start(c.type);
        EXPECT_EQ(RollerBox.Type, c.type);
        EXPECT_EQ(Cfg.TRIVBAUD, 9600);
        const PortRecord& r = PortRecordOf(kPort);
        EXPECT_EQ(r.Owner, c.owner);
        EXPECT_EQ(r.StopBits, c.stopBits);
        EXPECT_EQ(r.Rts, *c.setup != 0);
        EXPECT_EQ(Sent(*c.setup ? (strlen(c.setup) + 1) / 3 : 0), c.setup);
    }
}

TEST_F(EarlierBoxLineTest, PeriodBytesStartAndStopTheFrames) {
    Start(2);
    EXPECT_TRUE(BoxStartSampling(1.0));
    EXPECT_DOUBLE_EQ(RollerBox.BoxPeriod, 0.999424);
    EXPECT_EQ(Sent(2), "41 C3");
    Start(3);
    Sent(11);  // the setup
    EXPECT_TRUE(BoxStartSampling(1.0));
    EXPECT_DOUBLE_EQ(RollerBox.BoxPeriod, 1.04856);
    EXPECT_EQ(Sent(2), "41 C3");

    Deliver(std::string(300, 'x'));  // frames already on their way, longer than one read
    EXPECT_TRUE(BoxStopSampling());
    EXPECT_EQ(Sent(2), "41 00");
    EXPECT_EQ(BytesWaiting(kPort), 0);
}

TEST_F(EarlierBoxLineTest, DosBoxesAskOnceMoreForARefusedFrame) {
    struct Case {
        uint8_t type;
        const char* what;
        FrameBuilder first, repeat;  // repeat: what the box answers to 'R'
        bool decoded;
        int repeats;
        const char* message;
    } cases[] = {
        {3, "bad check, good repeat", Ktr600Frame().BadCheck(), Ktr600Frame().Ad(5, 4321), true, 1, "checksumfejl "},
        {2, "wrong mark, good repeat", Ktr600Frame().Byte(0, 0x27).Byte(1, 0x01), Ktr600Frame().Ad(5, 4321), true, 1,
         "Trivex Format error "},
        {3, "bad twice", Ktr600Frame().BadCheck(), Ktr600Frame().BadCheck(), false, 1, "checksumfejl checksumfejl "},
        {5, "Windows: no repeat request", Ktr600Frame().BadCheck(), Ktr600Frame(), false, 0, "checksumfejl "},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.type);
        box.Receive(100, 50);  // the setup
        ClearMessageArea();
        Deliver(Ktr600Frame().Roller(1, 10, 100000).Text());  // a frame before: the case's is no first one
        BoxReadSample();
        Live.LiveAD[5] = 0;
        const std::string repeat = c.repeat.Text();
        int repeats = 0;
        std::thread controller([&] {
            if (box.Receive(1, 300) == "R") {
                ++repeats;
                box.Send(repeat);
            }
        });
        Deliver(c.first.Text());
        EXPECT_EQ(BoxReadSample(), c.decoded);
        controller.join();
        EXPECT_EQ(repeats, c.repeats);
        EXPECT_EQ(Live.LiveAD[5], c.decoded ? 4321 : 0);
        EXPECT_EQ(Messages(), c.message);
    }
}

TEST_F(EarlierBoxLineTest, BrakeRequests) {
    clk::SetManual(kT0);
    Start(2);  // no brake on this box: the request is swallowed, nothing sent
    View.BrakeMode = 1;
    View.BrakeChanged = true;
    EXPECT_FALSE(BoxReadSample());
    EXPECT_FALSE(View.BrakeChanged);
    EXPECT_EQ(Sent(0), "");

    for (uint8_t type : {3, 5}) {
        SCOPED_TRACE(int(type));
        Start(type);
        Sent(11);
        View.BrakeMode = 0;
        View.BrakeChanged = true;
        Deliver(Ktr600Frame().Text());
        EXPECT_FALSE(BoxReadSample());  // the first frame is no sample, yet the brake goes out
        EXPECT_FALSE(View.BrakeChanged);
        EXPECT_EQ(Sent(5), "02 43 00 40 03");  // off
        View.BrakeMode = 2;
        View.ConstSpeed = 50;
        View.BrakeChanged = true;
        clk::Advance(5001);  // a silent box still gets it
        EXPECT_FALSE(BoxReadSample());
        EXPECT_EQ(Sent(5), "02 43 A9 01 03");
    }
}

TEST_F(EarlierBoxLineTest, VersionRequest) {
    Start(3);
    Sent(11);
    std::string asked;
    std::thread controller([&] {
        asked = box.Receive(1, 500);
        if (asked == "V") box.Send("V:KTR600-2 1.05");
    });
    std::string d;
    BoxDescribe(d);
    controller.join();
    EXPECT_EQ(asked, "V");
    EXPECT_EQ(d, "KTR600-2 1.05");
    BoxDescribe(d);  // nobody answers
    EXPECT_EQ(d, "Ingen styreenhed fundet");
    EXPECT_EQ(Sent(1), "56");

    // While frames flow they stop for the question and go on at the same period after it.
    ASSERT_TRUE(BoxStartSampling(1.0));
    EXPECT_EQ(Sent(2), "41 C3");
    std::string line;
    std::thread streaming([&] {
        line = box.Receive(3, 1500);  // 'A' 0, then 'V'
        if (line == std::string("A\0V", 3)) box.Send("V:KTR600-2 1.05");
        line += box.Receive(2, 1000);
    });
    BoxDescribe(d);
    streaming.join();
    EXPECT_EQ(d, "KTR600-2 1.05");
    EXPECT_EQ(Hex(line), "41 00 56 41 C3");
}

}  // namespace
