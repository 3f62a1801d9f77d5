// "[ Kalibrering ]": the lines shown for a frame, and the screen running against the simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/catalogue.h"
#include "core/runinfo.h"
#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/ver30x.h"
#include "devices/rollerbox/ver30x_screen.h"
#include "core/live.h"
#include "measure/physics.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "rollerbox/frame_builder.h"
#include "rollerbox/box_fixture.h"
#include "rollerbox/line_fixture.h"
#include "rollerbox/sim_fixture.h"
#include "serial/ports.h"
#include "sim/sim.h"
#include "ui/fixture.h"

namespace {

// The roller lines need two frames, since frequency and speed come from the differences between
// the counters of f and prev. Both are passed by value, so a test can go on changing f between
// calls.
std::vector<std::string> LinesOf(FrameBuilder f, FrameBuilder prev) {
    return CalibrationLines(f.Data(), prev.Data());
}

// Each expected value can be worked out from the frame. The word 1638 at 37 divided by 163.84 is
// 10.00 %, AD channel 5 gives (5000 - 1000) * 0.5 = 2000.0 N, the word 800 at 47 gives a lambda of
// 1000 / 800 = 1.250, and the 650 at 49 is shown less 200.
TEST(CalibrationLines, ShowRawAndConvertedValues) {
    ResetSettings();
    Cfg.TRIGAFSTAND1 = 0.1;
    Cfg.TEMPGAIN = 1000;
    Cfg.VEJECELLEGAIN1 = 0.5;
    Cfg.VEJECELLEOFFSET1 = 1000;
    FrameBuilder prev, f;
    prev.Roller(1, 1000, 1000000).Roller(2, 50, 2000);
    f.Roller(1, 1139, 1625000).Roller(2, 51, 2600);  // channel 2: 600 ticks, below 650
    f.Ad(3, 6400).Ad(5, 5000).Word(37, 1638).Byte(43, 0x1A).Byte(44, 0x81).Word(47, 800).Word(49, 650);
    f.Byte(51, 0xAB).Byte(58, 0x0F).Byte(67, 7).Byte(68, 250);
    const auto l = LinesOf(f, prev);
    ASSERT_EQ(l.size(), 30u);
    EXPECT_EQ(l[0], "Nerst                  0.000V");
    EXPECT_EQ(l[1], "IP                     10.00%");
    EXPECT_EQ(l[3], "IPGain                  0.85");
    EXPECT_EQ(l[8], "Temp Pin44 :          6400    -98.1 Gr C     ");
    EXPECT_EQ(l[10], "Telma styring pin43   5000   2000.0 Newton    ");
    // 139 pulses in 625000 ticks of 0.8 microseconds, which is 0.5 s, make 278.0 Hz; at 0.1 m a
    // pulse that is 27.8 m/s or 100.1 km/h.
    EXPECT_EQ(l[14], "Frekvens kanal 1       278.0 Hz     100.1 km/t      ");
    EXPECT_EQ(l[15], "Frekvens kanal 2    Error           ");  // MIDTID 0: no nominal period either
    // The eight address bytes are frame bytes 51 to 58, so the two that were set come first and
    // last.
    EXPECT_EQ(l[16], "CAN-Rx Adresse #1   0xAB,00,00,00,00,00,00,0F");
    EXPECT_EQ(l[18], "CAN-Sensor Status   00011010");
    EXPECT_EQ(l[19], "CAN-Sensor supply   OK   ");
    EXPECT_EQ(l[20], "CAN-Sensor Heater   OK   ");
    EXPECT_EQ(l[21], "CAN-Lambda Binary   Error");
    EXPECT_EQ(l[22], "CAN-Lambda Linear   OK   ");
    EXPECT_EQ(l[23], "CAN-Sensor NOX      OK   ");
    EXPECT_EQ(l[24], "CAN-NOX Error       10000001");
    EXPECT_EQ(l[26], "CAN-Lambda          1.250");
    EXPECT_EQ(l[27], "CAN-Nerst             450");
    EXPECT_EQ(l[28], "CAN-TxCount              7");
    EXPECT_EQ(l[29], "CAN-RxCount            250");

    Cfg.MIDTID = 0.5;  // a short interval is shown as the nominal one
    // Lambda is a quotient with this word below the line, so zero has to be shown as NA.
    f.Word(47, 0);
    const auto m = LinesOf(f, prev);
    // One pulse over the nominal 0.5 s, not over the 600 ticks measured.
    EXPECT_EQ(m[15], "Frekvens kanal 2         2.0 Hz       0.0 km/t      ");
    EXPECT_EQ(m[26], "CAN-Lambda         NA    ");

    Cfg.EXTAFRGAIN = 0.001;  // an external lambda replaces the seven probe lines
    Cfg.EXTAFROFFSET = 1;
    // As a signed 16-bit word this is -200; 200 * 0.001 = 0.2 on top of the offset of 1 gives the
    // 1.200 expected.
    f.Ad(1, 0xFF38);
    const auto e = LinesOf(f, prev);
    // 30 lines less the seven of the probe plus the one that replaces them.
    ASSERT_EQ(e.size(), 24u);
    EXPECT_EQ(e[0], "Extern lambda          1.200");
    EXPECT_EQ(e[1].substr(0, 20), "Lambda impedans     ");
}

class CalibrationScreenTest : public SimBoxTest {
protected:
    // Rows count from 1, which leaves 0 free to mean that the label is not on the screen.
    static int RowWith(const std::string& label) {
        for (int r = 1; r <= Scr.TextRows; ++r)
            if (GridRow(r).find(label) != std::string::npos) return r;
        return 0;
    }
};

TEST_F(CalibrationScreenTest, ShowsTheModelTwiceASecondUntilAKey) {
    s = sim::SimCreate(MatchedSimulator());
    std::string path;
    ASSERT_TRUE(sim::SimOpenPty(s, path)) << path;
    sim::SimPump(s, 30);
    ASSERT_TRUE(sim::SimStart(s));
    Cfg.COM[5] = path;
    Cfg.TRIVPORT = 5;
    Cfg.BOXTYPE = 7;
    StartRollerBox();

    Press(keys::Key::F2);
    Type("1234\r");  // a simulated pump current for the display
    Press(keys::Key::F3);
    Type("-5\r");  // a Nernst offset for the controller
    Press(keys::Key::F9);
    Type("j\r");  // no firmware files configured: the programmer refuses, and sampling goes on
    std::thread leave([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        Type("q");
    });
    const auto t0 = std::chrono::steady_clock::now();
    BoxServiceScreen();
    leave.join();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(3000));

    EXPECT_EQ(V30.SimIp, 1234);
    EXPECT_EQ(V30.NernstAdd, -5);
    EXPECT_EQ(sim::SimNernstOffset(s), -5);
    const std::string said = MessageRow(0) + MessageRow(1);
    EXPECT_NE(said.find("FLASHRAM er ikke sat i konfigurationen"), std::string::npos) << said;
    EXPECT_EQ(sim::SimPeriodWord(s), 9766);  // the screen asked for 0.5 s frames
    const auto truth = sim::SimTruth(s);
    // The identifications take their time; between them one frame per half second.
    ASSERT_GE(truth.size(), 3u);
    EXPECT_LE(truth.size(), 6u);
    EXPECT_NE(RowWith("[ Kalibrering ]"), 0);
    EXPECT_NE(GridRow(38).find("Software:TRIVEX SIM Ver3.07"), std::string::npos) << GridRow(38);
    EXPECT_NE(GridRow(40).find("Checksum Ok"), std::string::npos) << GridRow(40);
    EXPECT_NE(GridRow(40).find("F1=Lambda gain  F2=SimIP F3=NerstOffset  F9=Opdater BoxSW"), std::string::npos);
    const int ip = RowWith("IP                      7.53%");
    EXPECT_NE(ip, 0);  // 1234 / 163.84 shown instead of the probe's word

    const std::string f1 = GridRow(RowWith("Frekvens kanal 1"));
    const size_t hz = f1.find(" Hz");
    ASSERT_NE(hz, std::string::npos) << f1;
    const double kmh = std::atof(f1.c_str() + hz + 3);
    EXPECT_NEAR(kmh, truth.back().SpeedKmh, 0.2) << f1;
}

// Opened while the box streams (a frame every 10 ms, the same frame each time), the screen's
// identification takes up to 50 bytes as its answer and so leaves the rest of a frame on the
// port. A window of a frame's length that starts inside the stream is the frame turned round,
// whose XOR is 0, and byte 50 is the frame mark here: such a window can pass both checks.
// Nothing read out of step may be shown or refused; the first frame after the line fell quiet
// is the first one.
class CalibrationLineTest : public BoxLineTest {};

TEST_F(CalibrationLineTest, EnteredMidStreamShowsOnlyFramesThatBeginOnTheirBoundary) {
    Start(7);
    box.Receive(13, 200);  // the setup
    FrameBuilder streamed, after;
    streamed.Ad(1, 0x3345).Word(37, 0x7F10).Word(49, 0x4500).Roller(1, 1100, 5625000);
    after.Ad(1, 0x3345).Word(49, 200).Roller(1, 1200, 6250000);
    std::thread controller([&] {
        // Until the screen's loop asks for half-second frames; then a pause, and one frame.
        std::string heard;
        for (int i = 0; i < 500 && heard.find("\x02\x41\x26\x26\x03") == std::string::npos; ++i) {
            box.Send(streamed.Text());
            heard += box.Receive(1, 10);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        box.Send(after.Text());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Type("q");
    });
    BoxServiceScreen();
    controller.join();
    // The frame the screen showed last (its lines are made from it), and no refusal: what ran
    // on while the screen found its step was read away.
    EXPECT_EQ(Hex(V30.Memory.Previous, 70), Hex(after.Data(), 70));
    EXPECT_EQ(Messages().find("error"), std::string::npos) << Messages();
    EXPECT_EQ(Messages().find("Error"), std::string::npos) << Messages();
}

// The calibration screen (Alt+C) and the port terminal (Alt+P) opened for a moment in the
// middle of a pull, the simulator running in real time: the frames they read are no samples,
// the time there is a gap with no inertia force across it (which would show as a force and a
// power above anything the car made), and a stay shorter than five reporting periods keeps
// the pull in its section (a longer one ends the power run, as any silence of the box does).
class ScreenInAPullTest : public SimBoxTest {
protected:
    void Poll(double seconds) {
        for (const auto t0 = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(seconds);) {
            PollMeasurementDevices();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(ScreenInAPullTest, AShortStayIsAGapInTheSameSection) {
    // The calibration screen sets the period to half a second, so its stay of 0.6 s (the
    // identification, then the frames) is well below five of them; the terminal leaves the
    // pull's averaging time (0.1-0.15 s at its force) as it is, so its stay is one of those.
    struct Case {
        const char* name;
        void (*open)();
        void (*leave)();
        int stayMs;
    } cases[] = {
        {"calibration", BoxServiceScreen, [] { Type("q"); }, 600},
        {"terminal", [] { PortTerminal(Cfg.TRIVPORT, 42); }, [] { Press(keys::Key::F10); }, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitCatalogue();
        LoadWorkingScales();
        ResetRunInfo();
        ResetMeasureState();
        Cfg.VCUTOFF = 40;
        Cfg.MIDFREM = 0.2;
        Cfg.MIDTILBAGE = 0.5;
        Cfg.MIDTID = 0.5;
        StartBox(20);  // the car is in its pull
        QuantiseAveragingTimes();
        Meas.LastBoxSampleMs = Meas.LastWakeMs = clk::NowMs();
        BoxStartSampling(Cfg.MIDFREM);
        for (int i = 0; i < 100 && RunBuf.RunCount < 10; ++i) Poll(0.1);
        ASSERT_EQ(Meas.RunState, kPowerRun) << Live.LiveSpeed;
        const int before = RunBuf.RunCount;
        std::thread leave([&c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.stayMs));
            c.leave();
        });
        c.open();
        leave.join();
        Poll(3);
        EXPECT_EQ(Meas.RunState, kPowerRun);
        EXPECT_EQ(RunBuf.MarkerCount, 1) << "a new section in mid-pull";
        EXPECT_GT(RunBuf.RunCount, before + 10) << "the pull goes on after the screen";

        const auto truth = sim::SimTruth(s);
        double truthForce = 0, truthKw = 0;
        for (const sim::Truth& t : truth) {
            truthForce = std::max(truthForce, t.WheelForceN);
            truthKw = std::max(truthKw, t.WheelPowerKw);
        }
        double force = 0, kw = 0;
        for (int i = 0; i < RunBuf.RunCount; ++i) {
            const SampleRecord& r = RunBuf.RunSamples[i];
            if (IsMarker(r)) continue;
            force = std::max(force, static_cast<double>(r.Force));
            kw = std::max(kw, CurvePowerKw(r.Speed, r.Force, 1));
        }
        EXPECT_GT(truthKw, 20.0);
        EXPECT_NEAR(force, truthForce, 0.03 * truthForce);
        EXPECT_NEAR(kw, truthKw, 0.03 * truthKw);
        ResetPorts();
        sim::SimDestroy(s);
        s = nullptr;
    }
}

}  // namespace
