/*
 * Checks the built-in channel tables, the working scales the operator steps and shifts, the byte
 * layout of a channel record, and the closing up of plot windows. The tables in Cat come in two
 * layers: definitions that stay put and working copies that change. The fixture fills the
 * definitions first, then loads the working copies and resets the view, and it counts redraws
 * through a hook. The stepping and shifting tests select a channel through View and then compare
 * limits and redraw count. The record and plot tests need none of that and run without the
 * fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "core/catalogue.h"
#include "core/state.h"

namespace {

// Counts the redraws asked for since SetUp, so a test can also show that an operation without
// effect asked for none.
int Redraws = 0;

class CatalogueTest : public ::testing::Test {
protected:
    // The order matters: the working scales are loaded from the definitions, so these have to
    // exist first. The tests change Cat and View freely, and each one starts again from the
    // defaults.
    void SetUp() override {
        InitCatalogue();
        LoadWorkingScales();
        ResetViewState();
        Redraws = 0;
        Hooks.RedrawPlots = [] { ++Redraws; };
    }
    // The hooks are global. Putting back empty ones keeps later tests from calling the counter of
    // this fixture.
    void TearDown() override { Hooks = CoreHooks{}; }
};

// Comparing encoded records compares every stored field at once, including scales a test does not
// name.
std::array<uint8_t, kChannelRecordSize> Bytes(const ChannelDef& c) {
    std::array<uint8_t, kChannelRecordSize> b{};
    EncodeChannel(c, b.data());
    return b;
}

int ScaleCount(const ChannelDef& c) {
    // Counting stops at the first scale that does not exist, so scales behind a gap do not count.
    // The limit is tested first, which means scale 18 is never asked for.
    int n = 0;
    while (n < 17 && c.ScaleExists(n + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(CatalogueTest, ObdSlotsAreTemplateCopiesAndTheUnusedYAreEmpty) {
    const ChannelDef& t = Cat.ObdScale[0];
    EXPECT_EQ(t.Name, "Slukket - tryk INS");
    EXPECT_EQ(t.Gain, 1);
    EXPECT_EQ(t.ScaleIdx, 1);
    EXPECT_EQ(t.DiagnosePid, -1);
    EXPECT_EQ(ScaleCount(t), 17);
    EXPECT_EQ(t.ScaleMax[1], 255);
    EXPECT_EQ(t.ScaleDelta[1], 10);
    EXPECT_EQ(t.ScaleMin[17], 0);
    // The template's scales grow in equal steps: scale 1 ends at 255 with a division of 10, and
    // scale 17 at 17 times that, 4335 and 170.
    EXPECT_EQ(t.ScaleMax[17], 4335);
    EXPECT_EQ(t.ScaleDelta[17], 170);

    for (int i = 30; i <= 39; ++i) {
        EXPECT_EQ(Bytes(Cat.YScaleDef[i]), Bytes(t)) << "Y" << i;
        EXPECT_EQ(Cat.YScaleDef[i].DiagnosePid, -1);
    }
    // An unused slot encodes to nothing but zeros, so its PID is 0 and not the -1 that marks a
    // slot copied from the template.
    const std::array<uint8_t, kChannelRecordSize> zero{};
    for (int i = 40; i <= 49; ++i) EXPECT_EQ(Bytes(Cat.YScaleDef[i]), zero) << "Y" << i;
}

// A handful of defaults, checked field by field; names in their Windows-1252 bytes.
TEST_F(CatalogueTest, DefaultsSpotCheck) {
    // The order has to match the letters in "XYO", which the trace below indexes with this value.
    enum Arr { X, Y, O };
    struct Case {
        Arr arr;
        int i;
        const char* name;
        double gain, offset;
        int disp, pid, idx, count;
        int k;  // one scale to look at
        double mn, mx, st;
    };
    // Names that continue with a hexadecimal letter after an escape are split, as in "\xB0" "C",
    // or the C would become part of the escape. The last row is a PID with no definition, where
    // everything has to be zero.
    const Case cases[] = {
        {X, 1, "Sek", 0, 0, 0, 0, 9, 16, 16, 0, 5000, 250},
        {X, 2, "Km/t", 0, 0, 0, 0, 2, 4, 4, 30, 90, 5},
        {X, 3, "Rpm", 0, 0, 0, 0, 6, 9, 6, 1500, 7500, 500},
        {Y, 1, "Nm", 0, 0, 2, 0, 2, 5, 2, -60, 300, 10},
        {Y, 4, "mbar", 0, 0, 0, 0, 4, 11, 3, -800, -250, 25},
        {Y, 10, "Lambda", 0, 0, 0, 0, 2, 6, 6, 0.99, 1.01, 0.001},
        {Y, 16, "AD1", 1111, 34350, 0, 0, 1, 2, 1, -32768, 32767, 4096},
        {Y, 21, "AD6", 666.6, 32867, 0, 0, 1, 2, 2, 40, 240, 10},
        {Y, 23, "AD8", 1, 32767, 0, 0, 1, 2, 1, -32768, 32767, 4096},
        {Y, 26, "Diag km/t", 0.01, 0, 0, 0, 2, 3, 3, 0, 300, 10},
        {Y, 55, "CO2 mg/s", 1, 0, 0, 0, 1, 6, 6, 0, 200000, 20000},
        {Y, 61, "NOx mg total", 1, 0, 0, 0, 3, 6, 3, 0, 1000, 100},
        {O, 0x04, "D Load", 100.0 / 255.0, 0, 0, 0x04, 3, 3, 3, 0, 110, 10},
        {O, 0x0E, "D t\xE6nd.tidsp. cyl1", 0.5, 128, 0, 0x0E, 2, 3, 2, -10, 0, 5},
        {O, 0x1F, "D tid fra start Sek", 1, 0, 0, 0x1F, 1, 5, 5, 20000, 66000, 0},
        {O, 0x38, "D Lambda B2S1", 3.05e-05, 0, 0, 0x38, 3, 4, 1, 0.95, 1.05, 0.005},
        {O, 0x3D, "D Kat temp. B2S1 \xB0" "C", 0.1, 400, 0, 0x3D, 2, 3, 3, -40, 6540, 500},
        {O, 0x47, "D gasspj\xE6ld_B abs. ", 100.0 / 255.0, 0, 0, 0x47, 2, 3, 3, 0, 110, 10},
        {O, 0x4C, "D gasspj\xE6ld \xF8nsket ", 100.0 / 255.0, 0, 0, 0x4C, 2, 3, 2, 0, 50, 5},
        {O, 0x58, "D Long fuel trim B2", 0.78125, 128, 0, 0x58, 2, 4, 4, -120, 120, 20},
        {O, 0x5D, "D Inject timing gr", 0.0078125, 26880, 0, 0x5D, 2, 3, 3, -360, 360, 40},
        {O, 0x62, "D Engine load %", 1, 125, 0, 0x62, 2, 3, 1, -130, 130, 10},
        {O, 0x03, "", 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ChannelDef& d = c.arr == X ? Cat.XScaleDef[c.i] : c.arr == Y ? Cat.YScaleDef[c.i] : Cat.ObdScale[c.i];
        SCOPED_TRACE(std::string("channel ") + "XYO"[c.arr] + std::to_string(c.i));
        EXPECT_EQ(d.Name, c.name);
        EXPECT_EQ(d.Gain, c.gain);
        EXPECT_EQ(d.Offset, c.offset);
        EXPECT_EQ(d.Disp, c.disp);
        EXPECT_EQ(d.DiagnosePid, c.pid);
        EXPECT_EQ(d.ScaleIdx, c.idx);
        EXPECT_EQ(ScaleCount(d), c.count);
        EXPECT_EQ(d.ScaleMin[c.k], c.mn);
        EXPECT_EQ(d.ScaleMax[c.k], c.mx);
        EXPECT_EQ(d.ScaleDelta[c.k], c.st);
    }
}

// Every defined default must select an existing scale and fit the 19-character name field; a
// slip in a scale list (missing '*', bad number) shows up here.
TEST_F(CatalogueTest, EveryDefinedDefaultSelectsAnExistingScale) {
    // Returns 1 for a defined channel and 0 for a nameless one, so the sums below count the
    // definitions while the rules are being checked.
    auto check = [](const ChannelDef& c, const std::string& what) {
        if (c.Name.empty()) return 0;
        EXPECT_LE(c.Name.size(), 19u) << what;
        EXPECT_TRUE(c.ScaleExists(c.ScaleIdx)) << what << " idx " << int(c.ScaleIdx);
        return 1;
    };
    int x = 0, y = 0, obd = 0;
    for (int i = 1; i <= kMaxX; ++i) x += check(Cat.XScaleDef[i], "X" + std::to_string(i));
    for (int i = 1; i <= kMaxY; ++i) y += check(Cat.YScaleDef[i], "Y" + std::to_string(i));
    // Starting at 1 leaves out entry 0, the template, whose PID of -1 would break the rule that a
    // defined entry carries its own index.
    for (int i = 1; i <= kMaxPid; ++i) {
        obd += check(Cat.ObdScale[i], "PID " + std::to_string(i));
        EXPECT_EQ(Cat.ObdScale[i].DiagnosePid, Cat.ObdScale[i].Name.empty() ? 0 : i) << i;
    }
    EXPECT_EQ(x, 7);
    // The ten are the template copies in slots 30 to 39. Slots 40 to 49 have no name and add
    // nothing.
    EXPECT_EQ(y, 29 + 10 + 13);
    EXPECT_EQ(obd, 79);
}

TEST_F(CatalogueTest, ScaleSteppingStopsAtTheEndsAndAtGaps) {
    View.CurrentX = 2;  // Km/t: four scales
    Cat.XScale[2].ScaleIdx = 4;
    XScaleNext();
    // A step past the last scale changes nothing and asks for no redraw, and the same holds below
    // scale 1.
    EXPECT_EQ(Cat.XScale[2].ScaleIdx, 4);
    EXPECT_EQ(Redraws, 0);
    XScalePrev();
    EXPECT_EQ(Cat.XScale[2].ScaleIdx, 3);
    EXPECT_EQ(Redraws, 1);
    Cat.XScale[2].ScaleIdx = 1;
    XScalePrev();
    EXPECT_EQ(Cat.XScale[2].ScaleIdx, 1);
    EXPECT_EQ(Redraws, 1);

    // The selected plot window's Y quantity: the OBD template in slot 30 has all 17 scales.
    View.SelectedPlot = 2;
    View.PlotSlot[2].Y = 30;
    Cat.YScale[30].ScaleIdx = 16;
    YScaleNext();
    EXPECT_EQ(Cat.YScale[30].ScaleIdx, 17);
    YScaleNext();
    EXPECT_EQ(Cat.YScale[30].ScaleIdx, 17);
    // Only two steps so far had an effect: the X step from 4 to 3 and the Y step from 16 to 17.
    EXPECT_EQ(Redraws, 2);

    // An emptied scale between two defined ones cannot be stepped past.
    View.PlotSlot[2].Y = 5;
    Cat.YScale[5].ScaleIdx = 2;
    // A scale whose maximum equals its minimum counts as missing. With scale 3 emptied, the step
    // from 2 stops there and does not jump on to 4.
    Cat.YScale[5].ScaleMax[3] = Cat.YScale[5].ScaleMin[3];
    YScaleNext();
    EXPECT_EQ(Cat.YScale[5].ScaleIdx, 2);

    // An unused window: nothing happens.
    View.PlotSlot[2].Y = 0;
    YScalePrev();
    YShift(1);
    EXPECT_EQ(Redraws, 2);
}

TEST_F(CatalogueTest, ShiftMovesTheSelectedScaleUntilTheWorkingScalesAreReset) {
    View.CurrentX = 3;  // Rpm, scale 6 = 1500..7500
    // A shift moves both limits by half the width. Here the width is 6000, so 1500..7500 becomes
    // 4500..10500, and the second shift adds another 3000.
    XShift(1, true);
    EXPECT_EQ(Cat.XScale[3].ScaleMin[6], 4500);
    EXPECT_EQ(Cat.XScale[3].ScaleMax[6], 10500);
    EXPECT_EQ(Redraws, 1);
    XShift(1, false);  // the time-axis advance shifts without redrawing
    EXPECT_EQ(Cat.XScale[3].ScaleMin[6], 7500);
    EXPECT_EQ(Cat.XScale[3].ScaleMax[6], 13500);
    EXPECT_EQ(Redraws, 1);
    EXPECT_EQ(Cat.XScaleDef[3].ScaleMax[6], 7500) << "the definition must not move";

    // Another scale of the same channel is moved as well, so the reset below has to restore scales
    // that are not selected at that moment.
    Cat.XScale[3].ScaleIdx = 5;
    XShift(-1, true);  // 1500..6500 -> -1000..4000
    EXPECT_EQ(Cat.XScale[3].ScaleMin[5], -1000);
    EXPECT_EQ(Cat.XScale[3].ScaleMax[5], 4000);
    Cat.XScale[3].ScaleIdx = 6;

    View.SelectedPlot = 1;  // default window 1 shows Y 3 "Hk", scale 3 = -60..150
    YShift(1);
    // The width is 210, so both limits move by 105, from -60..150 to 45..255.
    EXPECT_EQ(Cat.YScale[3].ScaleMin[3], 45);
    EXPECT_EQ(Cat.YScale[3].ScaleMax[3], 255);
    Cat.YScale[3].ScaleIdx = 5;
    Cat.XScale[1].ScaleIdx = 3;  // Sek: 9 by default

    // The reset restores the limits from the definitions but keeps the chosen scale numbers. X 1
    // stays on 3, although its default is 9, and scale 5 of X 3 gets its limits back while 6 is
    // selected.
    ResetWorkingScales();
    EXPECT_EQ(Cat.XScale[1].ScaleIdx, 3);
    EXPECT_EQ(Cat.XScale[3].ScaleIdx, 6);
    EXPECT_EQ(Cat.XScale[3].ScaleMin[6], 1500);
    EXPECT_EQ(Cat.XScale[3].ScaleMax[6], 7500);
    EXPECT_EQ(Cat.XScale[3].ScaleMin[5], 1500);
    EXPECT_EQ(Cat.YScale[3].ScaleIdx, 5);
    EXPECT_EQ(Cat.YScale[3].ScaleMax[3], 150);
}

TEST_F(CatalogueTest, FindObdSlotGivesTheFirstCtrlDigit) {
    EXPECT_EQ(FindObdSlot(0x0C), -1);
    Cat.YScale[35] = Cat.ObdScale[0x0C];
    // The higher slot was filled first, so the answer 2 shows that the lowest slot wins and not
    // the oldest. The result is the slot number less 30, and -1 means that no slot shows the PID.
    Cat.YScale[32] = Cat.ObdScale[0x0C];
    EXPECT_EQ(FindObdSlot(0x0C), 2);
    Cat.YScale[39] = Cat.ObdScale[0x05];
    EXPECT_EQ(FindObdSlot(0x05), 9);
}

TEST(ChannelRecord, FieldsSitAtTheirOffsetsAndRoundTrip) {
    ChannelDef c;
    c.Name = "D t\xE6nd";
    c.Disp = 5;
    c.ScaleIdx = 17;
    c.Gain = 1.0;
    c.Offset = -2.0;  // 0xC000000000000000
    for (int k = 1; k <= 17; ++k) {
        c.ScaleMin[k] = -k;
        c.ScaleMax[k] = 100.5 * k;
        c.ScaleDelta[k] = 0.25 * k;
    }
    c.DiagnosePid = -1;

    uint8_t b[kChannelRecordSize];
    // A filler other than zero exposes bytes the encoder leaves unwritten, such as the rest of a
    // short name.
    std::fill(b, b + kChannelRecordSize, 0xAA);
    EncodeChannel(c, b);
    // Byte 0 holds the name's length and the characters follow from byte 1, which puts the fourth,
    // the æ, at byte 4.
    EXPECT_EQ(b[0], 6);
    EXPECT_EQ(b[4], 0xE6);
    for (int i = 7; i < 20; ++i) EXPECT_EQ(b[i], 0) << "name padding " << i;
    EXPECT_EQ(b[20], 5);
    EXPECT_EQ(b[21], 17);
    // Numbers are stored as little-endian doubles. 1.0 is 3FF0 followed by zeros, so the gain in
    // bytes 22 to 29 ends with F0 and 3F.
    EXPECT_EQ(b[29], 0x3F);  // top byte of 1.0
    EXPECT_EQ(b[28], 0xF0);
    EXPECT_EQ(b[37], 0xC0);  // top byte of -2.0
    EXPECT_EQ(le::GetF64(b + 38), -1);
    // Each limit takes 8 bytes and the minima start at 38, so the 17th is at 38 + 16 * 8 = 166.
    // The maxima follow at 174 and the divisions at 310, which leaves the PID at 446.
    EXPECT_EQ(le::GetF64(b + 166), -17);
    EXPECT_EQ(le::GetF64(b + 174), 100.5);
    EXPECT_EQ(le::GetF64(b + 302), 1708.5);
    EXPECT_EQ(le::GetF64(b + 310), 0.25);
    EXPECT_EQ(le::GetF64(b + 438), 4.25);
    EXPECT_EQ(b[446], 0xFF);
    EXPECT_EQ(b[447], 0xFF);

    ChannelDef d;
    DecodeChannel(b, d);
    uint8_t again[kChannelRecordSize];
    EncodeChannel(d, again);
    // Encoding the decoded channel again must give the same bytes, which also covers fields
    // without a check of their own.
    EXPECT_EQ(0, std::memcmp(b, again, kChannelRecordSize));
    EXPECT_EQ(d.Name, c.Name);
    EXPECT_EQ(d.DiagnosePid, -1);
    EXPECT_EQ(d.ScaleMax[9], 904.5);
}

TEST(ChannelRecord, LongNamesAreCutAndDamagedLengthsClamped) {
    ChannelDef c;
    c.Name = std::string(30, 'N');
    uint8_t b[kChannelRecordSize];
    EncodeChannel(c, b);
    EXPECT_EQ(b[0], 19);
    // The name field ends at byte 19. Without the cut, the 20th letter would land in the byte that
    // holds Disp.
    EXPECT_EQ(b[20], 0) << "name spilled into Disp";

    // A length of 255 would run far past the name into the numbers behind it. The decoder has to
    // stop at 19 characters and still read Disp from its own place.
    b[0] = 0xFF;  // a damaged file
    b[20] = 3;
    ChannelDef d;
    DecodeChannel(b, d);
    EXPECT_EQ(d.Name, std::string(19, 'N'));
    EXPECT_EQ(d.Disp, 3);
}

TEST(PlotSlots, GapsCloseUpInOrder) {
    struct Case {
        std::array<uint8_t, 4> in, out;
    } cases[] = {
        {{0, 3, 0, 0}, {3, 0, 0, 0}},
        {{0, 3, 0, 7}, {3, 7, 0, 0}},
        {{5, 0, 0, 9}, {5, 9, 0, 0}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ResetViewState();
        for (int i = 0; i < 4; ++i) View.PlotSlot[i + 1].Y = c.in[static_cast<size_t>(i)];
        // The value is put in window 4 because that one has the farthest to move: with {0, 3, 0,
        // 7} it has to end up in window 2 together with its 7.
        View.PlotSlot[4].MaxY = 123;  // the slot's extremes travel with it
        ClosePlotGaps();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(View.PlotSlot[i + 1].Y, c.out[static_cast<size_t>(i)]) << i;
        // Once the gaps are closed, the number of windows in use is also the number of the last
        // used one. Where window 4 was unused there is nothing to follow, so the check is skipped.
        if (c.in[3] != 0) EXPECT_EQ(View.PlotSlot[SlotsInUse()].MaxY, 123);
    }
}
