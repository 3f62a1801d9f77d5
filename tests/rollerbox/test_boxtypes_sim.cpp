// The earlier generations against their simulated controllers over a pseudo-terminal: the DOS
// boxes' repeat request, each calibration screen, and a controller of another generation than
// the installed one. (The power run on each generation is tests/measure/test_endtoend.cpp.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/message.h"
#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/ktr600.h"
#include "devices/rollerbox/ver20x.h"
#include "rollerbox/sim_fixture.h"
#include "serial/ports.h"
#include "sim/sim.h"
#include "ui/fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

class BoxTypeSimTest : public SimBoxTest {
protected:
    // The driver of `driverType` facing a controller of `simType`, 20 s into its run (in the
    // pull); the KTR600 calibration screens sample at MIDTID.
    void StartBox(uint8_t driverType, uint8_t simType) {
        Cfg.MIDTID = 0.5;
        SimBoxTest::StartBox(20, driverType, simType);
    }
    // Frames decoded in `seconds` of polling as the main loop polls.
    int Poll(double seconds) {
        int decoded = 0;
        for (const auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::duration<double>(seconds);) {
            decoded += BoxReadSample();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return decoded;
    }
    // Runs the calibration screen for about `ms`, then leaves it with a key.
    void RunScreen(int ms) {
        std::thread leave([ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            Type("q");
        });
        BoxServiceScreen();
        leave.join();
    }
    static std::string Messages() { return MessageRow(0) + MessageRow(1); }
};

TEST_F(BoxTypeSimTest, DosBoxRecoversARefusedFrameWithTheRepeatRequest) {
    for (uint8_t type : {2, 3}) {
        SCOPED_TRACE(int(type));
        StartBox(type, type);
        ASSERT_TRUE(BoxStartSampling(0.2));
        ASSERT_GE(Poll(0.75), 2);  // the first frame is no sample
        sim::SimInject(s, sim::Fault::BadCheck);
        const int before = static_cast<int>(sim::SimTruth(s).size());
        const int decoded = Poll(0.9);
        const int sent = static_cast<int>(sim::SimTruth(s).size()) - before;
        EXPECT_EQ(sim::SimRepeats(s), 1);
        EXPECT_NE(Messages().find("checksumfejl "), std::string::npos) << Messages();
        EXPECT_GE(decoded, sent - 1);  // the spoilt frame was decoded from its repeat
        EXPECT_NEAR(Live.LiveSpeed / 100, sim::SimTruth(s).back().SpeedKmh, 0.3);
        ResetPorts();
        sim::SimDestroy(s);
        s = nullptr;
    }
}

// The memory of the frame each screen showed last (the lines themselves are checked as pure
// functions in test_ktr600_screen.cpp; the box is gone from the grid once the screen is left).
const uint8_t* ShownFrame(uint8_t type) {
    switch (type) {
        case 2: return Dos1.Memory.Previous;
        case 3: return Dos2.Memory.Previous;
        case 5: return Win1.Memory.Previous;
        default: return V20.Memory.Previous;
    }
}

TEST_F(BoxTypeSimTest, CalibrationScreenOfEachGenerationReadsItsController) {
    struct Case {
        uint8_t type;
        uint8_t mark;
        uint16_t period;  // what the screen asked for: MIDTID, or 0.5 s on the KTR805
    } cases[] = {{2, 0x26, 225}, {3, 0x26, 225}, {5, 0x26, 225}, {6, 0x2B, 9766}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        StartBox(c.type, c.type);
        ClearMessageArea();
        RunScreen(1500);
        EXPECT_EQ(ShownFrame(c.type)[0], c.mark);
        EXPECT_EQ(sim::SimPeriodWord(s), c.period);
        const std::string said = Messages();
        EXPECT_NE(said.find("Starting COM5 "), std::string::npos) << said;
        EXPECT_EQ(said.find("Error"), std::string::npos) << said;
        EXPECT_EQ(said.find("error"), std::string::npos) << said;
        ResetPorts();
        sim::SimDestroy(s);
        s = nullptr;
    }
}

// Everything told to the operator, also what has scrolled out of the two message lines.
std::string Told;
void Telling(std::string_view s) {
    Told += s;
    MessageLine(s);
}

TEST_F(BoxTypeSimTest, PHandsTheParameterFileToTheLoggerCardProgrammer) {
    msg::SetSink(Telling);
    struct Case {
        uint8_t type;
        const char* file;
    } cases[] = {{3, "KTR600_105.prm"}, {5, "KTR600_200.prm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        StartBox(c.type, c.type);
        Told.clear();
        Type("p");
        Type("j\r");  // sure: the file is not there, which the programmer says
        RunScreen(1200);
        EXPECT_NE(Told.find(c.file), std::string::npos) << Told;
        ResetPorts();
        sim::SimDestroy(s);
        s = nullptr;
    }
    msg::SetSink(MessageLine);
}

// The sim's own command that starts its frames every 0.2 s or so.
std::string StartFrames(uint8_t simType) {
    return simType >= 6 ? std::string("\x02\x41\xA1\x0F\x03", 5) : std::string("A\xF4", 2);
}

TEST_F(BoxTypeSimTest, AnotherGenerationsFramesAreRefusedAndNeverDecoded) {
    struct Case {
        uint8_t driver, controller;
    } cases[] = {{2, 7}, {5, 6}, {6, 3}, {7, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.driver) + " reading " + std::to_string(c.controller));
        StartBox(c.driver, c.controller);
        ClearMessageArea();
        sim::SimReceive(s, StartFrames(c.controller));
        EXPECT_EQ(Poll(1.0), 0);
        const std::string said = Messages();
        EXPECT_TRUE(said.find("Trivex Format error ") != std::string::npos ||
                    said.find("checksumfejl ") != std::string::npos)
            << said;
        EXPECT_GE(sim::SimTruth(s).size(), 3u);  // frames did come
        ResetPorts();
        sim::SimDestroy(s);
        s = nullptr;
    }
    StartBox(5, 6);  // the calibration screen: nothing valid arrives
    sim::SimReceive(s, StartFrames(6));
    ClearMessageArea();
    RunScreen(1200);
    EXPECT_EQ(Win1.Memory.Previous[0], 0);  // no frame was shown
    EXPECT_NE(Messages().find("Format error on RS232"), std::string::npos) << Messages();
}

}  // namespace
