#include "graph/readout.h"

#include <algorithm>
#include <cmath>

#include "base/message.h"
#include "core/catalogue.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "base/text.h"
#include "graph/curves.h"
#include "graph/plot.h"
#include "core/live.h"
#include "measure/physics.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "ui/screen.h"

ReadoutState Readout;

namespace {

constexpr int64_t kBlankAfterMs = 5000;

// Fills the slots from the front in order of display position, so gaps between positions vanish.
// At equal positions Y channels come before X quantities, and entries beyond eight are dropped. An
// X quantity keeps its number as code and a Y channel gets 128 added: channel 4 becomes 132.
void Rebuild() {
    for (int i = 1; i <= 8; ++i) Readout.Slot[i] = ReadoutSlotRec{};
    int n = 0;
    auto add = [&n](uint8_t code, const std::string& name) {
        if (n >= 8) return;
        ReadoutSlotRec& s = Readout.Slot[++n];
        s.Code = code;
        s.Label = (name + " ").substr(0, 20);
    };
    for (int pos = 1; pos <= 8; ++pos) {
        for (int y = 1; y <= kMaxY; ++y)
            if (Cat.YScale[y].Disp == pos) add(static_cast<uint8_t>(128 + y), Cat.YScale[y].Name);
        for (int x = 1; x <= kMaxX; ++x)
            if (Cat.XScale[x].Disp == pos) add(static_cast<uint8_t>(x), Cat.XScale[x].Name);
    }
}

int HighestPosition() {
    int h = 0;
    for (int y = 1; y <= kMaxY; ++y) h = std::max<int>(h, Cat.YScale[y].Disp);
    for (int x = 1; x <= kMaxX; ++x) h = std::max<int>(h, Cat.XScale[x].Disp);
    return h;
}

// (raw - Offset) / Gain of a Y channel; a channel without gain has no value to show.
bool Scaled(double raw, int y, double& v) {
    const ChannelDef& d = Cat.YScale[y];
    // Avoids a division by zero; v is left unset, so the caller must test the result before using
    // it.
    if (d.Gain == 0) return false;
    v = (raw - d.Offset) / d.Gain;
    return true;
}

// The delay is counted in records: with a delay of 20 the gas value first appears at RunCount 21.
bool GasReady(int gas) { return Meas.GasDelay[gas] < RunBuf.RunCount; }

void SlipWarning() {
    const double s = Live.LiveSlip;
    if ((s > 1.05 && s < 1.5) || (s > 0.5 && s < 0.95))
        msg::Tell(std::string("\x02Slip ") + Num((s - 1) * 100, 3, 1) + "% ");
}

// Readout text channel geometry.
int OriginX() {
    const int x1 = Plots.PlotRect[1].x1;
    return x1 + (gfx::MaxX() - x1) / 32;
}
int OriginY() { return Scr.AxisFontSize + 1; }
// The readout belongs to the first plot: beside it (three or four plots) lie the second plot's
// axis numbers, which it must leave alone.
int RightEdge() {
    const int x2 = std::min<int>(Plots.PlotRect[1].x2, gfx::MaxX());
    return x2 > OriginX() ? x2 : gfx::MaxX();  // no plot laid out yet: the screen's edge
}

// A new line mostly repeats the one before: a cell that still holds the very pixels it was
// left with for the same character, size and colours is not drawn again. Only a glyph that keeps
// inside its cell qualifies, as drawing one that does not also changes its neighbours; and as
// the pixels themselves are compared, whatever drew over the cell since (a box, a redraw, the
// curves) has it drawn again.
bool CellStillShows(const ReadoutCellRec& c, char ch, int x, int y, int w, int h, gfx::Rgb bk, gfx::Rgb fg) {
    if (c.Px.empty() || c.Ch != ch || c.Size != Readout.CharSize || c.X != x || c.Y != y || c.W != w ||
        c.H != h || c.Bk != bk || c.Fg != fg)
        return false;
    const gfx::Rgb* fb = gfx::Pixels();
    for (int r = 0; r < h; ++r)
        if (!std::equal(c.Px.begin() + static_cast<ptrdiff_t>(r) * w, c.Px.begin() + static_cast<ptrdiff_t>(r + 1) * w,
                        fb + static_cast<ptrdiff_t>(y + r) * gfx::Width() + x))
            return false;
    return true;
}

bool InkInsideCell(char ch, int w, int h) {
    gfx::Rect ink;
    if (!gfx::TextInk(std::string_view(&ch, 1), ink)) return true;
    return ink.x1 >= 0 && ink.y1 >= 0 && ink.x2 < w && ink.y2 < h;
}

void KeepCell(ReadoutCellRec& c, char ch, int x, int y, int w, int h, gfx::Rgb bk, gfx::Rgb fg) {
    c = ReadoutCellRec{ch, Readout.CharSize, x, y, w, h, bk, fg, {}};
    c.Px.resize(static_cast<size_t>(w) * h);
    const gfx::Rgb* fb = gfx::Pixels();
    for (int r = 0; r < h; ++r)
        std::copy_n(fb + static_cast<ptrdiff_t>(y + r) * gfx::Width() + x, w, c.Px.begin() + static_cast<ptrdiff_t>(r) * w);
}

void DrawCell(int col, char ch) {
    gfx::Viewport saved = gfx::GetViewport();
    // A line longer than the one the size was fitted to is cut at the plot's edge.
    gfx::SetViewport(0, 0, RightEdge(), gfx::MaxY(), true);
    gfx::SetFont(gfx::Face::CourierNew, true, Readout.CharSize);
    const int cw = std::max(1, gfx::TextWidth("X")), ch_ = gfx::TextHeight("Xy");
    const int x = OriginX() + col * cw, y = OriginY();
    const gfx::Rgb bk = gfx::GetBkColour(), fg = Scr.TextColour;
    const bool keepable = x >= 0 && y >= 0 && x + cw <= RightEdge() + 1 &&
                          y + ch_ <= gfx::Height() && InkInsideCell(ch, cw, ch_);
    std::vector<ReadoutCellRec>& cells = Readout.Cells;
    if (cells.size() <= static_cast<size_t>(col)) cells.resize(static_cast<size_t>(col) + 1);
    ReadoutCellRec& kept = cells[static_cast<size_t>(col)];
    const bool same = keepable && CellStillShows(kept, ch, x, y, cw, ch_, bk, fg);
    // The drawing state is left as a drawn cell leaves it, whether drawn or not.
    gfx::SetWriteMode(gfx::WriteMode::Copy);
    gfx::SetFillColour(bk);
    if (!same) gfx::Bar(x, y, x + cw - 1, y + ch_ - 1);
    if (ch != ' ') {
        gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Top);
        gfx::SetColour(fg);
        if (!same) gfx::OutTextXY(x, y, std::string_view(&ch, 1));
    }
    if (!same) {
        if (keepable) KeepCell(kept, ch, x, y, cw, ch_, bk, fg);
        else kept.Px.clear();
    }
    gfx::SetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
}

void PutChar(char ch) {
    ReadoutState& r = Readout;
    // With CharSize 0 the text is only recorded and counted. The first line after a reset
    // therefore serves to measure the width, and drawing starts with the next one.
    if (View.GraphMode && r.CharSize > 0) DrawCell(r.Column, ch);
    if (static_cast<int>(r.Line.size()) <= r.Column) r.Line.resize(static_cast<size_t>(r.Column) + 1, ' ');
    r.Line[static_cast<size_t>(r.Column)] = ch;
    ++r.Column;
}

// The size at which the widest line fits between the origin and the right edge of the plot.
void FitSize() {
    ReadoutState& r = Readout;
    if (r.Widest <= 0) return;  // an empty line says nothing about the size the text needs
    const int room = RightEdge() - OriginX();
    int size = static_cast<int>(room * 1.9 / (r.Widest + 2));
    size = std::min(size, gfx::MaxX() / 25);
    // The font's own advance decides what fits: shrink until the line does.
    while (size > 4) {
        gfx::SetFont(gfx::Face::CourierNew, true, size);
        if (r.Widest * gfx::TextWidth("X") <= room) break;
        --size;
    }
    r.CharSize = std::max(size, 1);
}

}  // namespace

void ResetReadout() { Readout = ReadoutState{}; }

void InstallReadout() {
    SetBigReadoutSink(&ReadoutChannel);
    Meas.WriteReadoutLine = &WriteReadoutLine;
}

// Code 0 forgets the text and its size, 2 and 13 return to the first column, 8 steps back without
// erasing, and 3 ends the line. Other characters are written at the current column.
void ReadoutChannel(std::string_view s) {
    ReadoutState& r = Readout;
    for (char ch : s) {
        switch (ch) {
            case 0:
                r.CharSize = 0;
                r.Column = 0;
                r.Widest = 0;
                r.Line.clear();
                break;
            case 2: case 13: r.Column = 0; break;
            case 8: if (r.Column > 0) --r.Column; break;
            case 3:
                // Blanks up to the widest line so far wipe the tail of a longer predecessor: 30
                // characters after a line of 34 are followed by four spaces.
                r.Widest = std::max(r.Widest, r.Column);
                while (r.Column < r.Widest) PutChar(' ');
                r.Line.resize(static_cast<size_t>(r.Widest), ' ');
                // The size is fitted only while none is set; a wider line later raises Widest but
                // keeps the size.
                if (r.CharSize == 0) FitSize();
                break;
            default: PutChar(ch);
        }
    }
}

void RebuildReadout() {
    InstallReadout();
    Rebuild();
    // The order matters: 2 and 3 blank the old text at its old size before 0 discards that size
    // and width. The length is given because the zero would otherwise end the string.
    BigReadout(std::string_view("\x02\x03\x00", 3));
    Readout.LastLineMs = 0;
}

void AddToReadout(int channel) {
    if (channel < 1 || channel > kMaxY) return;
    ChannelDef& d = Cat.YScale[channel];
    if (d.Disp != 0) return;
    const int h = HighestPosition();
    if (h >= 8) {
        msg::Tell("Ikke mere plads i display. Tryk Shift+DEL først "_w);
        return;
    }
    d.Disp = static_cast<uint8_t>(h + 1);
    RebuildReadout();
}

void RemoveFromReadout(int channel) {
    if (channel < 1 || channel > kMaxY) return;
    Cat.YScale[channel].Disp = 0;
    RebuildReadout();
}

// Keeps the size and width, unlike RebuildReadout, so the next line is drawn at once.
void BlankReadout() { BigReadout("\x02\x03"); }

void ReadoutIdleCheck() {
    if (Readout.LastLineMs != 0 && clk::NowMs() - Readout.LastLineMs > kBlankAfterMs) {
        BlankReadout();
        // Zero means that no line is waiting to be blanked, so the blanking happens once per
        // pause.
        Readout.LastLineMs = 0;
    }
}

// Formats the value for a slot code. Spaces stand in for a value that cannot be computed or is not
// ready yet, and an unknown code gives an empty string.
std::string ReadoutValue(int code, const SampleRecord& r) {
    const double v = r.Speed, f = r.Force, n = CurrentRunInfo.Rpm100;
    const LiveValues& l = Live;
    const std::string blank = "    ";
    double s = 0;
    switch (code) {
        case 1: {
            const double g = Cat.XScale[1].Gain;
            return g > 0 ? Num(Curves.ElapsedTime * g, 4, 2) : Num(Curves.ElapsedTime, 4, 1);
        }
        // Formatting this code also writes the slip message, so the warning depends on the
        // quantity having a slot.
        case 2: SlipWarning(); return Num(v / 100, 3, 1);
        case 3: return Num(EngineRpm(v, n), 3, 0);
        case 4: return Num(r.DiagSpeed / 100.0, 3, 1);
        case 5: return Int(r.DiagRpm, 4);
        case 7: return Scaled(r.Frq2, 15, s) ? Num(s, 4, 1) : blank;
        case 129: return n > 0 ? Num(LiveTorqueNm(f, n), 3, 0) : blank;
        case 130: return n > 0 ? Num(LiveTorqueKgm(f, n), 2, 1) : blank;
        case 131: return Num(LivePowerHk(v, f), 3, 0);
        case 156: return Num(LivePowerKw(v, f), 3, 0);
        case 132: return Int(r.Pressure, 4);
        case 133: return GasReady(kGasHC) ? Num(l.LiveHC, 4, 0) : blank;
        case 134: return GasReady(kGasCO) ? Num(l.LiveCO, 5, 3) : blank;
        case 135: return GasReady(kGasO2) ? Num(l.LiveO2, 2, 1) : blank;
        case 136: return GasReady(kGasCO2) ? Num(l.LiveCO2, 3, 1) : blank;
        case 138: return GasReady(kGasLambda) ? Num(l.LiveLambda, 6, 3) : blank;
        case 137: return Num(r.Volt / 1000.0, 2, 1);
        case 139: return Num(r.Temp / 10.0, 3, 1);
        case 178: return Num(r.Temp2 / 10.0, 3, 1);
        case 140: return Num(EngineRpm(v, n), 5, 0);
        case 141: return Num(v / 100, 3, 1);
        case 142: return Scaled(r.Frq1, 14, s) ? Num(s, 4, 0) : blank;
        case 143: return Scaled(r.Frq2, 15, s) ? Num(s, 4, 0) : blank;
        case 152: return Num(r.Distance / 1000.0, 5, 2);
        case 153: return Int(r.DiagRpm, 4);
        case 154: return Num(r.DiagSpeed / 100.0, 3, 0);
        case 157: return GasReady(kGasLambda) ? Num(l.LiveLambda * 14.7, 5, 1) : blank;
        case 179: return GasReady(kGasNO) ? Num(l.LiveNO, 4, 0) : blank;
        case 180: return Num(l.LiveNO2, 4, 0);
        case 181: return Num(l.LiveOpacity, 4, 2);
        default: break;
    }
    if (code >= 144 && code <= 151) {
        const int y = code - 128;
        // Codes 144 to 151 are Y channels 16 to 23 and read AD[0] to AD[7]: code 147 is channel 19
        // and AD[3].
        if (!Scaled(r.AD[y - 16], y, s)) return blank;
        return code == 151 ? Num(s, 5, 1) : Num(s, 4, 2);
    }
    if (code >= 158 && code <= 167) {
        const ChannelDef& d = Cat.YScale[code - 128];
        // The gain multiplies here, whereas Scaled divides by it: raw 120 with offset 20 and gain
        // 0.5 gives 50. Codes 158 to 167 use DiagSlot[0] to DiagSlot[9].
        return Num((r.DiagSlot[code - 158] - d.Offset) * d.Gain, 3, 2);
    }
    return {};
}

void WriteReadoutLine(const SampleRecord& r) {
    if (RunBuf.RunCount < 5 || !View.GraphMode) return;
    // The leading 2 makes each line overwrite the previous one, and the closing 3 clears what is
    // left of it.
    std::string line = "\x02";
    for (int i = 1; i <= 8; ++i) {
        const ReadoutSlotRec& s = Readout.Slot[i];
        if (s.Code == 0) continue;
        line += ReadoutValue(s.Code, r);
        line += s.Label;
    }
    line += '\x03';
    BigReadout(line);
    Readout.LastLineMs = clk::NowMs();
    // A clock reading of 0 would look like no line at all to ReadoutIdleCheck, so it is stored as
    // 1.
    if (Readout.LastLineMs == 0) Readout.LastLineMs = 1;
}
