/*
 * Holds the table of measuring channels (X axis, Y quantities and OBD values) and the scales each
 * can be drawn with. Compact text rows are expanded by InitCatalogue into definitions;
 * LoadWorkingScales then copies the X and Y definitions into the working channels, which the
 * stepping and shifting functions change in place. Those functions find their channel through the
 * current X quantity or the selected plot window, and ask for a redraw only when something
 * changed. The order is InitCatalogue, then LoadWorkingScales, then anything that steps, shifts or
 * looks up a slot. The encode and decode pair at the end turns one channel into a fixed-size byte
 * record and back.
 */
#include "core/catalogue.h"

#include <charconv>
#include <string_view>

#include "base/bytes.h"
#include "core/state.h"
#include "base/text.h"

// Shared state of all functions below. XScaleDef and YScaleDef keep the definitions that
// ResetWorkingScales goes back to, while XScale and YScale are the copies that stepping and
// shifting alter, so a change made only to a definition does not show until it is copied again.
Catalogue Cat;

namespace {

// One row of a default table: the channels at ids[] (0 ends the list) share gain, offset and
// scales and take names[] in the same order. Scales are written "min..max/step" in index order,
// separated by commas; a '*' after a scale makes it the selected one.
struct Row {
    // A row with 13 channels has no room for the closing 0 (the one starting at PID 0x11 is full),
    // so a loop over ids needs the bound of 13 as well as the test for 0. Because 0 ends the list,
    // no row can set entry 0 of a table.
    int ids[13];
    // Matched to ids by position only: a name left out or swapped is not noticed, and a missing
    // one gives an empty name.
    std::string_view names[13];
    // In the OBD rows the pairs fit (raw - offset) * gain, with the offset in raw units. PID 0x3C
    // has 0.1 and 400, so raw 4400 gives (4400 - 400) * 0.1 = 400 degrees, and raw 0 gives -40.
    double gain, offset;
    const char* scales;
};

// Raw 255 becomes 100 and raw 51 becomes 20.
constexpr double kPct = 100.0 / 255.0;  // PID byte A scaled to 0..100 %

// "0..1/0.1, 0..2/0.25 *, ..." -> ScaleMin/Max/Delta[1..] and ScaleIdx. The tables below are
// the only input; a malformed item ends the list and leaves the rest of the scales empty.
void ParseScales(std::string_view list, ChannelDef& c) {
    // Accepts a number only if the whole trimmed text converts, so "5x" fails. from_chars takes no
    // leading blanks, hence the trimming, and it ignores the locale, so the decimal point works
    // under a Danish locale too.
    auto num = [](std::string_view s, double& v) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
    };
    // Scales are numbered from 1, and index 0 is never filled here. The channel arrays end at 17,
    // so the loop stops there even if the list goes on.
    int k = 0;
    while (!list.empty() && k < 17) {
        size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        bool selected = false;
        // The star is cut off together with what follows it, and num trims the blank before it:
        // "0..2/0.25 *" leaves "0..2/0.25 ". If several scales carry a star, the last one wins.
        if (size_t star = item.find('*'); star != std::string_view::npos) {
            selected = true;
            item = item.substr(0, star);
        }
        // The first ".." is the separator even when the lower limit has decimals: in
        // "0.6..1.05/0.05" it stands at position 3, giving 0.6, 1.05 and 0.05.
        size_t dots = item.find(".."), slash = item.find('/');
        // A slash ahead of the dots must be refused here, because slash - dots - 2 below is
        // unsigned and would wrap to a huge length.
        if (dots == std::string_view::npos || slash == std::string_view::npos || slash < dots) return;
        double mn, mx, st;
        if (!num(item.substr(0, dots), mn) || !num(item.substr(dots + 2, slash - dots - 2), mx) ||
            !num(item.substr(slash + 1), st))
            return;
        // Counted only after all three numbers have converted, so a refused item never leaves a
        // half-written scale behind.
        ++k;
        c.ScaleMin[k] = mn;
        c.ScaleMax[k] = mx;
        c.ScaleDelta[k] = st;
        if (selected) c.ScaleIdx = static_cast<uint8_t>(k);
    }
}

// Expands one row into its channels. The ids index the table directly, so each must lie inside the
// table passed in.
void Apply(ChannelDef* table, const Row& r, bool pidIsIndex) {
    for (int i = 0; i < 13 && r.ids[i] != 0; ++i) {
        ChannelDef& c = table[r.ids[i]];
        // Starts from an empty channel, so scales from earlier contents cannot remain after a
        // shorter list. It also means that anything set by hand on a channel must be set after its
        // row is applied.
        c = ChannelDef{};
        c.Name = std::string(r.names[i]);
        c.Gain = r.gain;
        c.Offset = r.offset;
        // The OBD table is indexed by PID, so the index itself is the PID: entry 0x0C gets 12.
        // This is the field that FindObdSlot compares. X and Y channels get 0.
        c.DiagnosePid = static_cast<int16_t>(pidIsIndex ? r.ids[i] : 0);
        ParseScales(r.scales, c);
    }
}

// The ids are the values View.CurrentX takes. The starred scale is counted from 1: for "Sek" it is
// 0..120, the ninth, so ScaleIdx starts at 9.
const Row kXRows[] = {
    {{1}, {"Sek"_w}, 0, 0,
     "0..1/0.1, 0..2/0.25, 0..10/0.5, 0..20/1, 0..30/1, 0..60/2, 0..70/2, 0..80/2, 0..120/10 *, "
     "0..300/10, 0..450/20, 0..600/30, 0..900/50, 0..1200/60, 0..1500/100, 0..5000/250"},
    {{2}, {"Km/t"_w}, 0, 0, "0..130/5, 40..200/10 *, 40..240/10, 30..90/5"},
    {{3}, {"Rpm"_w}, 0, 0,
     "75..300/50, 300..1500/100, 300..2500/100, 500..5000/250, 1500..6500/250, 1500..7500/500 *, "
     "1500..8500/500, 2000..10000/500, 0..8500/500"},
    {{4}, {"Diag Km/t"_w}, 0, 0, "0..120/10, 0..200/20 *, 0..300/20"},
    {{5}, {"Diag RPM"_w}, 0, 0, "0..3000/300 *, 0..5000/500, 0..9000/900"},
    {{6}, {"Meter"_w}, 0, 0, "0..402/50, 0..1000/50, 0..2000/50 *, 0..20000/500, 0..30000/500"},
    {{7}, {"Frq2 Rpm"_w}, 0, 0,
     "75..300/50, 300..1500/100, 300..2500/100, 500..5000/250, 1500..6500/250 *, 1500..7500/250, "
     "1500..8500/500, 2000..10000/500, 0..8000/500"},
};

// Shared by the AD channels except AD3, which has a list of its own. The first scale spans the
// full signed 16-bit range in about 16 steps of 4096.
constexpr const char* kAdScales = "-32768..32767/4096 *, 40..240/10";

// The ids are the values a plot slot's Y takes. Names stay within 19 characters, which is all the
// name field of the channel record holds.
const Row kYRows[] = {
    {{1}, {"Nm"_w}, 0, 0, "-60..150/10, -60..300/10 *, -60..500/20, -60..750/20, -60..1000/30"},
    {{2}, {"Kgm"_w}, 0, 0, "-6..15/0.5, -6..20/1, -6..30/1 *, -7..40/2, -8..60/2"},
    {{3}, {"Hk"_w}, 0, 0,
     "-10..50/5, -40..100/10, -60..150/10 *, -60..200/10, -60..300/20, -80..400/20, -80..520/20, "
     "-100..1000/50"},
    {{4}, {"mbar"_w}, 0, 0,
     "-30..30/5, -200..0/25, -800..-250/25, -900..50/50 *, -50..1000/50, -50..2000/100, "
     "-50..2500/100, -50..3000/100, -900..1500/100, -900..2000/100, -900..3000/200"},
    {{5}, {"HC ppm"_w}, 0, 0, "0..100/10, 0..500/50 *, 0..1000/100, 0..4000/200, 0..10000/250"},
    {{6}, {"CO %"_w}, 0, 0, "0..0.6/0.03, 0..2/0.05, 0..5/0.15, 0..10/0.5 *, 0..16/0.5"},
    {{7}, {"O2 %"_w}, 0, 0, "0..6/0.5 *, 0..10/1, 0..18/1, 0..25/2"},
    {{8}, {"CO2 %"_w}, 0, 0, "0..10/0.5, 0..20/1 *"},
    {{9}, {"Volt"_w}, 0, 0,
     "0..0.5/0.05, 0..1/0.1, 0..1.5/0.1, 0..2.5/0.1, 0..5/0.25, 0..10/0.5, 0..15/1 *, 0..20/1"},
    {{10}, {"Lambda"_w}, 0, 0,
     "0.6..1.05/0.05, 0.7..1.1/0.05 *, 0.9..1.1/0.01, 0.9..2/0.05, 1..7/0.5, 0.99..1.01/0.001"},
    {{11}, {"gr C"_w}, 0, 0, "0..50/5 *, 50..150/10, 300..1000/25, 0..1300/50"},
    {{12}, {"Rpm"_w}, 0, 0,
     "75..300/10, 500..1500/50, 500..2000/50 *, 500..2500/100, 500..5000/250, 500..6500/250, "
     "500..8500/250, 500..10000/500, 500..12000/500"},
    {{13}, {"Km/t"_w}, 0, 0, "0..100/5 *, 0..140/10, 40..240/10, 0..270/5, 30..90/5, -5..130/10"},
    {{14, 15}, {"Frq1"_w, "Frq2"_w}, 10, 0,
     "0..100/2.5, 0..150/5 *, 0..200/5, 40..250/10, 40..300/10, 0..2000/100"},
    {{16}, {"AD1"_w}, 1111, 34350, kAdScales},
    {{17, 19, 22, 23}, {"AD2"_w, "AD4"_w, "AD7"_w, "AD8"_w}, 1, 32767, kAdScales},
    {{18}, {"AD3"_w}, 0.7, 0, "0..100/10, 0..1000/50, 0..2000/50 *, 0..5000/500, 0..10000/500"},
    {{20}, {"AD5"_w}, 1111.1, 34230, kAdScales},
    {{21}, {"AD6"_w}, 666.6, 32867, kAdScales},
    {{24}, {"Meter"_w}, 0, 0, "0..402/50, 0..1000/50, 0..2000/50 *, 0..20000/500, 0..30000/500"},
    {{25}, {"Diag RPM"_w}, 1, 0, "0..3000/200, 0..6000/500 *, 0..9000/500"},
    {{26}, {"Diag km/t"_w}, 0.01, 0, "0..100/5, 0..200/10 *, 0..300/10"},
    {{27}, {"Hk-Nm"_w}, 0, 0,
     "0..140/10, -40..100/10, -60..150/10 *, -60..200/10, -60..300/20, -80..400/20, -80..520/20, "
     "-100..1000/50"},
    {{28}, {"kW"_w}, 0, 0,
     "-20..50/2, -40..100/5, -60..150/10 *, -60..200/10, -60..300/10, -80..400/20, -80..520/20"},
    {{29}, {"AFR"_w}, 0, 0, "9..16/0.5, 10..16/0.5 *, 12.5..16/0.1"},
    // 30..39 are the OBD slots (template copies), 40..49 stay empty.
    {{50}, {"gr C"_w}, 0, 0, "0..50/5 *, 50..150/10, 300..1000/25, 0..1300/50"},
    {{51, 52}, {"NO ppm"_w, "NO2 ppm"_w}, 1, 0, "0..100/10 *, 0..1000/100, 0..3000/200, 0..5000/500"},
    {{53}, {"Opac K"_w}, 100, 0, "0..1/0.1, 0..3/0.25, 0..5/0.5 *, 0..10/1, 0..20/2, 0..100/10"},
    {{54}, {"CO mg/s"_w}, 1, 0,
     "0..1/0.1 *, 0..10/1, 0..100/10, 0..1000/100, 0..3000/200, 0..5000/500"},
    {{55}, {"CO2 mg/s"_w}, 1, 0,
     "0..100/10 *, 0..1000/100, 0..3000/200, 0..5000/500, 0..20000/2000, 0..200000/20000"},
    {{56, 57}, {"HC mg/s"_w, "NOx mg/s"_w}, 1, 0,
     "0..1/0.1 *, 0..5/0.5, 0..10/1, 0..20/2, 0..50/5, 0..100/10, 0..200/20"},
    {{58}, {"CO mg total"_w}, 1, 0,
     "0..1000/100, 0..3000/200, 0..5000/500, 0..10000/1000 *, 0..15000/1000, 0..30000/2000, "
     "0..50000/5000"},
    {{59}, {"CO2 g total"_w}, 1, 0, "0..100/10, 0..1000/100, 0..3000/200 *, 0..6000/500, 0..12000/1000"},
    {{60, 61}, {"HC mg total"_w, "NOx mg total"_w}, 1, 0,
     "0..300/20, 0..500/50, 0..1000/100 *, 0..2000/200, 0..5000/500, 0..10000/1000"},
    {{62}, {"Air g/s"_w}, 1, 0, "0..1/0.1, 0..10/1, 0..50/5 *, 0..300/20"},
};

// For the six fuel trim PIDs, whose raw middle value 128 means 0 %: raw 0 gives -100 and raw 255
// gives about 99.2, which only the last scale covers completely.
constexpr const char* kFuelTrimScales = "-20..0/1, 0..20/1 *, -50..50/10, -120..120/20";
// Shared by PIDs 0x24..0x2B and 0x34..0x3B. With their gain of 3.05e-05 a raw value of 32768 comes
// out just under 1.0, the middle of the first and third scales.
constexpr const char* kLambdaScales = "0.95..1.05/0.005, 0.7..1/0.02, 0.8..1.2/0.05 *, 0.5..1.9/0.1";

// Indexed by the mode-01 PID; gains and offsets are the standard PID conversions.
const Row kObdRows[] = {
    {{0x04}, {"D Load"_w}, kPct, 0, "0..10/1, 0..50/5, 0..110/10 *"},
    {{0x05}, {"D Vand"_w}, 1, 40, "-40..0/2, 0..100/10 *, 0..150/10, 70..110/2"},
    {{0x06, 0x07, 0x55, 0x56, 0x57, 0x58},
     {"D Short fuel trim B"_w, "D Long fuel trim B1"_w, "D Short fuel trim B"_w,
      "D Long fuel trim B1"_w, "D Short fuel trim B"_w, "D Long fuel trim B2"_w},
     0.78125, 128, kFuelTrimScales},
    {{0x0A}, {"D fuelrail bar"_w}, 0.03, 0, "0..1/0.1, 0..3/0.2 *, 0..8/0.5"},
    {{0x0B}, {"D MAP bar"_w}, 0.01, 0, "0.8..1/0.01, 0..2/0.1 *, 0..3/0.2"},
    {{0x0C}, {"D RPM"_w}, 0.25, 0, "500..1500/100, 0..6000/500 *, 0..9000/500"},
    {{0x0D}, {"D hastighed km/t"_w}, 1, 0, "0..100/10, 0..260/20 *"},
    {{0x0E}, {"D tænd.tidsp. cyl1"_w}, 0.5, 128, "0..40/1, -10..0/5 *, -70..70/20"},
    {{0x0F}, {"D manifoldtemp. IAT"_w}, 1, 40, "-40..0/2, 0..100/10 *, 0..150/20, 70..110/2"},
    {{0x10}, {"D MAF gr/s"_w}, 0.01, 0, "0..50/5, 0..100/10 *, 0..200/20, 0..660/20"},
    {{0x11, 0x2C, 0x2E, 0x2F, 0x45, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x52, 0x5A},
     {"D Trottle_A abs. %"_w, "D EGR styret %"_w, "D tankudluftning st"_w, "D tankniveau %"_w,
      "D gasspjæld rel. %"_w, "D gasspjæld_B abs. "_w, "D gasspjæld_C abs. "_w,
      "D speederpedal_D ab"_w, "D speederpedal_E ab"_w, "D speederpedal_F ab"_w,
      "D gasspjæld ønsket "_w, "D alkohol i brændst"_w, "D speederpedal rel."_w},
     kPct, 0, "0..20/2, 0..50/5 *, 0..110/10"},
    {{0x13}, {"D lambdasondeplac."_w}, 1, 0, "0..20/2, 0..50/5 *, 0..130/10, 0..260/20"},
    {{0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B},
     {"D Lambda_B1S1 V"_w, "D Lambda_B1S2 V"_w, "D Lambda_B1S3 V"_w, "D Lambda_B1S4 V"_w,
      "D Lambda_B2S1 V"_w, "D Lambda_B2S2 V"_w, "D Lambda_B2S3 V"_w, "D Lambda_B2S4 V"_w},
     0.005, 0, "0..1/0.05 *, 0..2/0.1, 0..5/0.5"},
    {{0x1C, 0x51}, {"D OBD godkendelse"_w, "D brændstoftype"_w}, 1, 0, "0..10/1 *, 0..16/1"},
    {{0x1F}, {"D tid fra start Sek"_w}, 1, 0,
     "0..600/60 *, 0..1200/60, 0..10000/1000, 0..30000/2500, 20000..66000/0"},
    {{0x21, 0x31, 0x4D, 0x4E},
     {"D afstand m. MIL km"_w, "D afstand siden f. "_w, "D tid med MIL Min."_w,
      "D tid fra f. slette"_w},
     1, 0, "0..1000/50 *, 0..10000/1000, 0..30000/2500, 0..65535/5000"},
    {{0x22}, {"D fuelrail rel. Bar"_w}, 0.00079, 0, "0..10/1, 0..25/2.5 *, 0..55/5, 0..100/5"},
    {{0x23}, {"D fuelrail gage Bar"_w}, 0.1, 0,
     "0..100/5 *, 0..300/25, 0..1000/50, 0..4000/100, 0..7000/100"},
    {{0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B},
     {"D Lambda B1S1"_w, "D Lambda B1S2"_w, "D Lambda B1S3"_w, "D Lambda B1S4"_w,
      "D Lambda B2S1"_w, "D Lambda B2S2"_w, "D Lambda B2S3"_w, "D Lambda B2S4"_w},
     3.05e-05, 0, kLambdaScales},
    {{0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B},
     {"D Lambda B1S1"_w, "D Lambda B1S2"_w, "D Lambda B1S3"_w, "D Lambda B1S4"_w,
      "D Lambda B2S1"_w, "D Lambda B2S2"_w, "D Lambda B2S3"_w, "D Lambda B2S4"_w},
     3.05e-05, 0, kLambdaScales},
    {{0x2D}, {"D EGR fejl %"_w}, 0.78125, 128, "-20..0/1, 0..20/1 *, -50..50/10, -120..120/10"},
    {{0x30}, {"D opvarm. siden fej"_w}, 1, 0, "0..50/5 *, 0..100/10, 0..280/20"},
    {{0x32}, {"D tankudluftn.tryk "_w}, 0.0025, 0, "-10..10/1, -20..20/2 *, -50..50/5, -100..100/10"},
    {{0x33}, {"D barometer mbar"_w}, 10, 0, "980..1030/5 *, 950..1050/10, 900..1100/20, 0..2600/200"},
    {{0x3C, 0x3D, 0x3E, 0x3F},
     {"D Kat temp. B1S1 °C"_w, "D Kat temp. B2S1 °C"_w, "D Kat temp. B1S2 °C"_w,
      "D Kat temp. B2S2 °C"_w},
     0.1, 400, "0..500/25, 0..1000/50 *, -40..6540/500"},
    {{0x42}, {"D ECU V"_w}, 0.001, 0, "12..14.5/0.1, 10..15/0.25 *, 8..16/0.5, 0..16/1, 0..65/5"},
    {{0x43}, {"D absolut last %"_w}, kPct, 0, "0..2000/200, 0..10000/500 *, 0..26000/2000"},
    {{0x44}, {"D Lambda ønsket"_w}, 3.05e-05, 0,
     "0.95..1.05/0.005, 0.7..1/0.02, 0.8..1.2/0.05 *, 0.5..2.1/0.1"},
    {{0x46}, {"D udelufttemp. °C"_w}, 1, 40, "-40..0/2, 0..30/2 *, 10..50/2, 0..260/20"},
    {{0x53}, {"D tankudluftn.tryk "_w}, 0.05, 0, "0..200/10, 0..500/50 *, 0..1000/200, 0..3300/300"},
    {{0x54}, {"D tankudluftn.tryk "_w}, 0.01, 0, "0..20/1, 0..50/5 *, 0..100/20, 0..330/30"},
    {{0x59}, {"D fuelrail abs. Bar"_w}, 0.1, 0, "0..1000/100 *, 0..3000/250, 0..6600/400"},
    {{0x5D}, {"D Inject timing gr"_w}, 0.0078125, 26880, "-100..100/10, -200..200/20 *, -360..360/40"},
    {{0x62}, {"D Engine load %"_w}, 1, 125, "-130..130/10, 0..100/10 *, -10..120/10"},
};

// The working copy of the X quantity on the time/speed axis; null when CurrentX is out of range.
ChannelDef* CurrentXChannel() {
    // The range is tested before indexing, and the step and shift helpers accept the null, so
    // callers need no test of their own.
    return View.CurrentX >= 1 && View.CurrentX <= kMaxX ? &Cat.XScale[View.CurrentX] : nullptr;
}

// The working copy of the Y quantity of the selected plot window; null when the window is empty.
ChannelDef* SelectedYChannel() {
    // Slots are numbered 1..4, so the window number must be checked before PlotSlot is read.
    if (View.SelectedPlot < 1 || View.SelectedPlot > 4) return nullptr;
    const int y = View.PlotSlot[View.SelectedPlot].Y;
    // The channel belongs to the quantity and not to the window: two windows showing the same Y
    // share one scale, and a change in one applies to both.
    return y >= 1 && y <= kMaxY ? &Cat.YScale[y] : nullptr;
}

// Scale 1 is the lowest, so 0 and 1 are both refused; as ScaleIdx is unsigned, counting down from
// 0 would wrap to 255. The result tells the caller whether a redraw is due.
bool StepPrev(ChannelDef* c) {
    if (!c || c->ScaleIdx < 2) return false;
    --c->ScaleIdx;
    return true;
}

// A gap in the scale list stops the stepping: scales are never sorted or skipped.
bool StepNext(ChannelDef* c) {
    // The test against 17 must come first, since it keeps ScaleExists from being asked about scale
    // 18. A channel with four scales stops at 4 because scale 5 is empty.
    if (!c || c->ScaleIdx >= 17 || !c->ScaleExists(c->ScaleIdx + 1)) return false;
    ++c->ScaleIdx;
    return true;
}

// Moves the selected scale by half its span; the stored scale itself changes.
bool Shift(ChannelDef* c, int direction) {
    // ScaleIdx can come straight from a decoded record, so it is checked before it indexes the
    // arrays. Only the sign of direction counts.
    if (!c || direction == 0 || c->ScaleIdx < 1 || c->ScaleIdx > 17) return false;
    const int k = c->ScaleIdx;
    // Half the span is taken before either limit moves, so the span stays the same: 0..120 shifted
    // up becomes 60..180, and shifted down again 0..120. The step is left alone.
    const double d = (c->ScaleMax[k] - c->ScaleMin[k]) / 2 * (direction > 0 ? 1 : -1);
    c->ScaleMin[k] += d;
    c->ScaleMax[k] += d;
    return true;
}

}  // namespace

// Builds the definitions from scratch. The working copies are only emptied, so they hold no scales
// until LoadWorkingScales runs.
void InitCatalogue() {
    for (auto& c : Cat.ObdScale) c = ChannelDef{};
    for (auto& c : Cat.XScaleDef) c = ChannelDef{};
    for (auto& c : Cat.XScale) c = ChannelDef{};
    for (auto& c : Cat.YScaleDef) c = ChannelDef{};
    for (auto& c : Cat.YScale) c = ChannelDef{};

    // Template for an OBD slot that is switched off. No row can overwrite it, as id 0 ends a row's
    // list.
    ChannelDef& t = Cat.ObdScale[0];
    t.Name = std::string("Slukket - tryk INS"_w);
    t.Gain = 1;
    t.ScaleIdx = 1;
    // Matches no real PID, which also lets FindObdSlot(-1) find the first slot that is off.
    t.DiagnosePid = -1;
    // All 17 scales exist: the first is 0..255 in steps of 10, the last 0..4335 in steps of 170.
    for (int k = 1; k <= 17; ++k) {
        t.ScaleMin[k] = 0;
        t.ScaleMax[k] = 255.0 * k;
        t.ScaleDelta[k] = 10.0 * k;
    }
    for (const Row& r : kObdRows) Apply(Cat.ObdScale, r, true);
    for (const Row& r : kXRows) Apply(Cat.XScaleDef, r, false);
    for (const Row& r : kYRows) Apply(Cat.YScaleDef, r, false);
    // Has to follow the rows, because Apply resets the whole channel, Disp included.
    Cat.YScaleDef[1].Disp = 2;
    // Copies by value, so the template must be complete by now; later changes to it do not reach
    // the slots.
    for (int i = 30; i <= 39; ++i) Cat.YScaleDef[i] = Cat.ObdScale[0];
}

// Main calls this after ReadConfiguration, so the definitions as they stand then are what the
// working copies get. Unlike ResetWorkingScales it also replaces the selected scale. Entry 0 is
// not copied.
void LoadWorkingScales() {
    for (int i = 1; i <= kMaxX; ++i) Cat.XScale[i] = Cat.XScaleDef[i];
    for (int i = 1; i <= kMaxY; ++i) Cat.YScale[i] = Cat.YScaleDef[i];
}

// Undoes shifts but keeps the choice of scale: X channel 1 on scale 6, shifted from 0..60 to
// 30..90, returns to 0..60 with scale 6 still selected. The whole channel is restored, so OBD
// slots 30..39 also get the name, gain and PID of their definition back.
void ResetWorkingScales() {
    for (int i = 1; i <= kMaxX; ++i) {
        // Saved first, because the assignment overwrites the complete channel.
        const uint8_t idx = Cat.XScale[i].ScaleIdx;
        Cat.XScale[i] = Cat.XScaleDef[i];
        Cat.XScale[i].ScaleIdx = idx;
    }
    for (int i = 1; i <= kMaxY; ++i) {
        const uint8_t idx = Cat.YScale[i].ScaleIdx;
        Cat.YScale[i] = Cat.YScaleDef[i];
        Cat.YScale[i].ScaleIdx = idx;
    }
}

// Searches the working copies, so it finds nothing useful before LoadWorkingScales. The answer is
// a slot number 0..9, to which 30 must be added for the index in YScale; with duplicates the
// lowest slot wins.
int FindObdSlot(int pid) {
    for (int i = 30; i <= 39; ++i)
        if (Cat.YScale[i].DiagnosePid == pid) return i - 30;
    return -1;
}

// At the first scale, or with no valid X quantity, nothing happens, not even a redraw.
void XScalePrev() {
    if (StepPrev(CurrentXChannel())) CallRedrawPlots();
}
void XScaleNext() {
    if (StepNext(CurrentXChannel())) CallRedrawPlots();
}
// An empty plot window gives no channel, so the call then has no effect.
void YScalePrev() {
    if (StepPrev(SelectedYChannel())) CallRedrawPlots();
}
void YScaleNext() {
    if (StepNext(SelectedYChannel())) CallRedrawPlots();
}
void XShift(int direction, bool redraw) {
    // Shift has to stand first in the condition: with redraw false the scale must still move, and
    // the other order would skip it. A caller can thus shift without a redraw and leave that for
    // later.
    if (Shift(CurrentXChannel(), direction) && redraw) CallRedrawPlots();
}
void YShift(int direction) {
    if (Shift(SelectedYChannel(), direction)) CallRedrawPlots();
}

// Record layout (448 bytes, little-endian):
//   0 Name (length byte + 19) | 20 Disp | 21 ScaleIdx | 22 Gain f64 | 30 Offset f64
//   38 ScaleMin[1..17] f64 | 174 ScaleMax[1..17] | 310 ScaleDelta[1..17] | 446 DiagnosePid i16
void EncodeChannel(const ChannelDef& c, uint8_t out[kChannelRecordSize]) {
    // The 20 covers the length byte as well as the 19 characters.
    le::PutPStr(out, 20, c.Name);
    le::PutU8(out + 20, c.Disp);
    le::PutU8(out + 21, c.ScaleIdx);
    // From here the 8-byte values start at offsets that are not multiples of 8, so they go through
    // the byte helpers; a struct laid over the buffer would be padded differently.
    le::PutF64(out + 22, c.Gain);
    le::PutF64(out + 30, c.Offset);
    for (int k = 1; k <= 17; ++k) {
        // Scale k is stored at position k - 1, since entry 0 is not part of the record. Each array
        // takes 17 * 8 = 136 bytes: 38 + 136 = 174, 174 + 136 = 310, 310 + 136 = 446, where the
        // PID follows.
        le::PutF64(out + 38 + 8 * (k - 1), c.ScaleMin[k]);
        le::PutF64(out + 174 + 8 * (k - 1), c.ScaleMax[k]);
        le::PutF64(out + 310 + 8 * (k - 1), c.ScaleDelta[k]);
    }
    le::PutI16(out + 446, c.DiagnosePid);
}

// Mirror of EncodeChannel: a changed offset must be changed in both. The input must hold all 448
// bytes, and the values are taken as stored, without a range check.
void DecodeChannel(const uint8_t in[kChannelRecordSize], ChannelDef& c) {
    c.Name = le::GetPStr(in, 20);
    c.Disp = le::GetU8(in + 20);
    c.ScaleIdx = le::GetU8(in + 21);
    c.Gain = le::GetF64(in + 22);
    c.Offset = le::GetF64(in + 30);
    // Entry 0 is not in the record, so it is cleared here; otherwise a channel that is decoded
    // over would keep its old values there.
    c.ScaleMin[0] = c.ScaleMax[0] = c.ScaleDelta[0] = 0;
    for (int k = 1; k <= 17; ++k) {
        c.ScaleMin[k] = le::GetF64(in + 38 + 8 * (k - 1));
        c.ScaleMax[k] = le::GetF64(in + 174 + 8 * (k - 1));
        c.ScaleDelta[k] = le::GetF64(in + 310 + 8 * (k - 1));
    }
    c.DiagnosePid = le::GetI16(in + 446);
}
