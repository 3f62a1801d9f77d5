// The Ver30x driver over the port table, the test playing the controller on a pseudo-terminal.
#include <gtest/gtest.h>

#include "devices/rollerbox/ver30x.h"
#include "rollerbox/line_fixture.h"
#include "devices/rollerbox/ver30x_frame.h"
#include "rollerbox/frame_builder.h"

namespace {

constexpr int64_t kT0 = 1'700'000'000'000;

class Ver30xLineTest : public BoxLineTest {
protected:
    void SetUp() override {
        BoxLineTest::SetUp();
        clk::SetManual(kT0);
        Start(7);
        box.Receive(13, 200);  // the setup frame
        ClearMessageArea();
    }
};

TEST_F(Ver30xLineTest, OpensAtItsDefaultBaudAndSendsTheSetup) {
    ResetPorts();
    Cfg.TRIVBAUD = 0;
    // 300 is 0x012C: the setup carries its low byte 2C, followed by 04 and not by the high byte
    // 01. The words before it go low byte first, D0 07 being 2000 and E8 FD 65000.
    Cfg.BROFFSET = 300;
    StartRollerBox();
    EXPECT_EQ(Cfg.TRIVBAUD, 19200);  // stored back
    EXPECT_EQ(PortRecordOf(kPort).Baud, 19200);
    EXPECT_EQ(PortRecordOf(kPort).Owner, "KTR805-2 Trivexport");
    EXPECT_TRUE(PortRecordOf(kPort).Rts);
    EXPECT_EQ(Sent(13), "02 50 D0 07 E8 FD E8 FD 2C 04 00 00 03");
}

TEST_F(Ver30xLineTest, StartAndStopSampling) {
    EXPECT_TRUE(BoxStartSampling(0.5));
    // One unit of the period word is 51.2 microseconds: 0.5 s is 9765.6 units, rounded to 9766 or
    // 0x2626, and 9766 units are 0.5000192 s. The driver keeps this rounded period, not the one
    // asked for.
    EXPECT_DOUBLE_EQ(RollerBox.BoxPeriod, 0.5000192);
    EXPECT_EQ(Sent(5), "02 41 26 26 03");
    EXPECT_TRUE(BoxStartSampling(0));
    EXPECT_EQ(RollerBox.BoxPeriod, 1.0);
    EXPECT_EQ(Sent(5), "02 41 00 00 03");

    Deliver(std::string(40, 'x'));  // a frame already on its way when the stop went out
    EXPECT_TRUE(BoxStopSampling());
    EXPECT_EQ(Sent(5), "02 41 00 00 03");
    EXPECT_EQ(BytesWaiting(kPort), 0);
}

TEST_F(Ver30xLineTest, GoodFrameSendsThePendingBrakeThenDecodes) {
    View.BrakeMode = 2;
    View.ConstSpeed = 50;
    View.BrakeChanged = true;
    FrameBuilder f;
    f.Roller(1, 1000, 1000000).Ad(5, 4321);
    Deliver(f.Text());
    EXPECT_FALSE(BoxReadSample());  // the first frame: nothing to take differences from, no sample
    EXPECT_FALSE(View.BrakeChanged);
    EXPECT_EQ(RollerBox.BrakeWord, 425);
    EXPECT_EQ(Sent(5), "02 43 A9 01 03");
    EXPECT_EQ(Live.LiveAD[5], 4321);
    Deliver(FrameBuilder().Roller(1, 1100, 1400000).Ad(5, 4322).Text());
    EXPECT_TRUE(BoxReadSample());
    EXPECT_EQ(Live.LiveAD[5], 4322);
    EXPECT_FALSE(BoxReadSample());  // nothing more waiting
    EXPECT_EQ(Sent(0), "");
}

TEST_F(Ver30xLineTest, AReopenedPortOrARestartedControllerIsSetUpAndStartedAgain) {
    ASSERT_TRUE(BoxStartSampling(0.5));
    ASSERT_EQ(Sent(5), "02 41 26 26 03");
    const std::string setup = Hex(std::string(reinterpret_cast<const char*>(ver30x::SetupCommand().bytes), 13));
    // The port table lost the device and opened it again ("OK."): the controller behind it was
    // off and knows neither its setup nor its sampling.
    ++Ports.PortTable[kPort].Opens;
    EXPECT_FALSE(BoxReadSample());
    const std::string start = setup + " 02 41 26 26 03";
    EXPECT_EQ(Hex(box.Receive(100, 300)).substr(0, start.size()), start);

    // Frames, then counters that start again from nothing: the controller restarted. After
    // the reopening the first frame gives a speed, the next an acceleration: the sample.
    Deliver(FrameBuilder().Roller(1, 1000, 1000000).Text());
    EXPECT_FALSE(BoxReadSample());
    Deliver(FrameBuilder().Roller(1, 1100, 1400000).Text());
    EXPECT_FALSE(BoxReadSample()) << "a sample without its inertia force";
    Deliver(FrameBuilder().Roller(1, 1200, 1800000).Text());
    EXPECT_TRUE(BoxReadSample());
    Deliver(FrameBuilder().Roller(1, 7, 9000).Text());
    EXPECT_FALSE(BoxReadSample()) << "a sample from counters that went back";
    EXPECT_NE(Hex(box.Receive(100, 300)).find(start), std::string::npos);

    BoxStopSampling();
    box.Receive(100, 300);
    ++Ports.PortTable[kPort].Opens;
    EXPECT_FALSE(BoxReadSample());
    const std::string after = Hex(box.Receive(100, 300));
    EXPECT_EQ(after.substr(0, setup.size()), setup);
    EXPECT_EQ(after.find("02 41 26 26 03"), std::string::npos) << "a stopped box was started again";
}

TEST_F(Ver30xLineTest, AFrameNoRollerCanMakeIsRefusedLikeABadCheck) {
    Deliver(FrameBuilder().Roller(1, 1000, 1000000).Ad(5, 2000).Text());
    BoxReadSample();
    ClearMessageArea();
    // The check byte is right, yet 5000 pulses of 0.1 m in 0.4 s are 4500 km/h.
    Deliver(FrameBuilder().Roller(1, 6000, 1500000).Ad(5, 60000).Text());
    EXPECT_FALSE(BoxReadSample());
    EXPECT_NE(Messages().find("checksumfejl "), std::string::npos);
    EXPECT_EQ(V30.Session.BadFrames, 1u);
    EXPECT_EQ(Live.LiveAD[5], 2000) << "values of the refused frame were taken";
}

TEST_F(Ver30xLineTest, RefusedFramesAreReportedAndTheInputDrained) {
    struct Case {
        FrameBuilder frame;
        const char* message;
    } cases[] = {{FrameBuilder().Byte(0, 0x46), "Trivex Format error "},  // XOR still 0
                 {FrameBuilder().BadCheck(), "checksumfejl "}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.message);
        ClearMessageArea();
        // The second frame is valid, so a driver that dropped only the bad 70 bytes would leave it
        // waiting and fail the check on BytesWaiting.
        Deliver(c.frame.Text() + FrameBuilder().Text());
        EXPECT_FALSE(BoxReadSample());
        EXPECT_EQ(Messages(), c.message);
        EXPECT_EQ(BytesWaiting(kPort), 0);  // the good frame behind it went too: resynchronised
    }
    // One byte short of the 70 of a frame. The message area is not cleared first, so the text
    // checked below is that of the last case and shows that nothing was added.
    Deliver(std::string(69, '\x45'));
    EXPECT_FALSE(BoxReadSample());  // not a whole frame yet: left waiting
    EXPECT_EQ(BytesWaiting(kPort), 69);
    EXPECT_EQ(Messages(), "checksumfejl ");
}

TEST_F(Ver30xLineTest, SilentBoxStillGetsThePendingBrakeEveryFiveSeconds) {
    View.BrakeMode = 1;
    View.BrakeChanged = true;
    EXPECT_FALSE(BoxReadSample());  // the first check is due at once
    EXPECT_EQ(Sent(5), "02 43 1E 40 03");
    View.BrakeMode = 3;
    View.BrakeChanged = true;
    // The interval must be exceeded: at exactly 5000 ms the change stays pending, and one
    // millisecond later it is sent.
    clk::Advance(5000);
    EXPECT_FALSE(BoxReadSample());
    EXPECT_EQ(Sent(0), "");
    EXPECT_TRUE(View.BrakeChanged);
    clk::Advance(1);
    EXPECT_FALSE(BoxReadSample());
    EXPECT_EQ(Sent(5), "02 43 06 80 03");
    EXPECT_FALSE(View.BrakeChanged);
}

TEST_F(Ver30xLineTest, ClosedPortSwallowsTheBrakeChange) {
    StopCom(kPort);
    View.BrakeMode = 2;
    View.ConstSpeed = 80;
    View.BrakeChanged = true;
    EXPECT_FALSE(BoxReadSample());
    EXPECT_FALSE(View.BrakeChanged);
    EXPECT_EQ(RollerBox.BrakeWord, 0);  // nothing was computed or sent
}

TEST_F(Ver30xLineTest, NoAnswerToTheIdentification) {
    // Input left over from before the request must not be taken for the controller's answer.
    Deliver("stale");
    std::string d;
    BoxDescribe(d);
    EXPECT_EQ(d, "Ingen styreenhed fundet");
    // The request, the preamble and 0x32, goes out twice before the driver gives up.
    EXPECT_EQ(Sent(10), Hex(Cfg.BOXPREAMBLE + "\x32" + Cfg.BOXPREAMBLE + "\x32"));
}

}  // namespace
