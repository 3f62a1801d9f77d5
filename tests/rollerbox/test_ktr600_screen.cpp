// The lines of the earlier generations' calibration screens for one frame.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "devices/rollerbox/ktr600_frame.h"
#include "devices/rollerbox/ktr600_screen.h"
#include "devices/rollerbox/ver20x.h"
#include "devices/rollerbox/ver30x_screen.h"
#include "rollerbox/frame_builder.h"

namespace {

FrameBuilder Ktr600Frame() { return FrameBuilder(ktr600::kFrameSize, ktr600::kFrameMark); }

TEST(Ktr600CalibrationLines, DosShowsTheInputsRawAndTheFrequencies) {
    ResetSettings();
    FrameBuilder f = Ktr600Frame();
    // Only this one frame is passed in, so roller 1's frequency comes from its own counts: 139
    // pulses in 500000 us are 278.0 Hz.
    f.Ad(1, 0x8000).Ad(8, 0xFFFF).Roller(1, 139, 500000).Roller(2, 3, 999);
    const auto l = DosCalibrationLines(f.Data());
    // Eight inputs and two frequencies. A wrong count must end the test here, before the indexing
    // below runs past the end.
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[0], " A/D kanal 1 : 2.500V, 8000H, 32768");
    EXPECT_EQ(l[1], " A/D kanal 2 : 0.000V, 0000H,     0");
    EXPECT_EQ(l[7], " A/D kanal 8 : 5.000V, FFFFH, 65535");
    EXPECT_EQ(l[8], "Frekvens kanal 1 :     278.0 Hz    ");
    EXPECT_EQ(l[9], "Frekvens kanal 2 :  Error    ");  // under 1000 us is no period
}

TEST(Ktr600CalibrationLines, WindowsShowsTheInputsConvertedAndTheSpeeds) {
    ResetSettings();
    Cfg.TRIGAFSTAND1 = 0.1;
    Cfg.EXTAFRGAIN = 0.001;
    Cfg.EXTAFROFFSET = 0;
    Cfg.VEJECELLEGAIN1 = 0.5;
    Cfg.VEJECELLEOFFSET1 = 1000;
    // Here the counters are running totals and only their differences count: 1139 - 1000 pulses in
    // 500000 us are 278 Hz, which at 0.1 m per pulse is 27.8 m/s or 100.1 km/h.
    FrameBuilder prev = Ktr600Frame(), f = Ktr600Frame();
    prev.Roller(1, 1000, 1000000);
    f.Roller(1, 1139, 1500000).Ad(1, 870).Ad(5, 5000);
    const auto l = WinCalibrationLines(f.Data(), prev.Data());
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0], "Lambda                870    0.870 Lambda");
    EXPECT_EQ(l[1].substr(0, 19), "Not used           ");
    // Input 5 stands on the fourth line, so line indexes do not follow channel numbers: (5000 -
    // 1000) x 0.5 = 2000 N.
    EXPECT_EQ(l[3], "Vejecelle            5000   2000.0 Newton    ");
    EXPECT_EQ(l[6], "Frekvens kanal 1       278.0 Hz     100.1 km/t      ");
    // Roller 2 is the same in both frames, so no time has passed to divide by.
    EXPECT_EQ(l[7], "Frekvens kanal 2    Error           ");
}

TEST(Ver20xCalibrationLines, EndBeforeTheCanLines) {
    ResetSettings();
    FrameBuilder f(ver20x::kFrameSize, ver20x::kFrameMark), prev(ver20x::kFrameSize, ver20x::kFrameMark);
    const auto l = CalibrationLines(f.Data(), prev.Data(), false);
    // The count together with the last label pins the end of the list; a line added after the
    // second frequency fails both checks.
    ASSERT_EQ(l.size(), 16u);
    EXPECT_EQ(l.back().substr(0, 20), "Frekvens kanal 2    ");
}

}  // namespace
