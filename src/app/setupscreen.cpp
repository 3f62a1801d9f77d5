// The setup screen: one full-screen box of 100 x 60 cells holding six framed boxes in two
// columns and three rows. Each box has a static part written once; four have a live part that
// is rewritten from where the static part ended, every 25 ms (the gas box at most once a
// second). Live lines are blanked to the end of their row, so a value or status text that
// gets shorter leaves nothing of the longer one behind.
#include "app/setupscreen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/text.h"
#include "core/catalogue.h"
#include "core/live.h"
#include "core/runinfo.h"
#include "core/settings.h"
#include "core/state.h"
#include "devices/diag/diagdriver.h"
#include "devices/gas/gasdriver.h"
#include "devices/rollerbox/boxdriver.h"
#include "measure/run.h"
#include "measure/sample.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "serial/ports.h"
#include "ui/screen.h"

namespace {

constexpr int64_t kPassMs = 25;
constexpr int64_t kGasRewriteMs = 1000;
constexpr int kMaxPrinters = 6;

// Cursor column and row where the static part ended, then the box corners, in the cells of
// the 100 x 60 grid.
struct SetupBox {
    int16_t Col = 1, Row = 1;
    int16_t X1, Y1, X2, Y2;
};
enum { kProgramBox, kHardwareBox, kConfigBox, kRollerBox, kGasBox, kDiagBox };
SetupBox SetupBoxes[6];
constexpr SetupBox kLayout[6] = {
    {1, 1, 2, 3, 49, 19},  {1, 1, 51, 3, 99, 19},  {1, 1, 2, 21, 49, 39},
    {1, 1, 51, 21, 99, 39}, {1, 1, 2, 41, 49, 59}, {1, 1, 51, 41, 99, 59},
};

void Open(int i, std::string_view l1, std::string_view l2 = {}, std::string_view l3 = {}) {
    const SetupBox& b = SetupBoxes[i];
    OpenBox(b.X1, b.Y1, b.X2, l1, l2, l3, b.Y2);
}

void StoreCursor(int i) {
    SetupBoxes[i].Col = static_cast<int16_t>(CursorColumn());
    SetupBoxes[i].Row = static_cast<int16_t>(CursorRow());
}

// The text window of a box being rewritten, in cells.
struct LiveArea {
    int Width, Height;
};

// Back into box i where its static part ended.
LiveArea Resume(int i) {
    const SetupBox& b = SetupBoxes[i];
    SetInnerWindow(b.X1, b.Y1, b.X2, b.Y2);
    SetCursor(b.Col, b.Row);
    return {b.X2 - b.X1 - 3, b.Y2 - b.Y1 - 2};
}

// A live line: the text, then blanks to the end of the row it ends in; the cursor ends at the
// start of the next row (the window wraps there by itself, so no line end follows). Control
// characters in a device's text are written as blanks, and what does not fit into the window
// is left out: a character past its last row would clear the whole window.
void LiveLine(const LiveArea& a, std::string_view s) {
    const int col = CursorColumn() - 1, row = CursorRow() - 1;
    const int room = (a.Height - row) * a.Width - col;
    if (room <= 0) return;
    std::string text(s.substr(0, static_cast<size_t>(room)));
    for (char& c : text)
        if (static_cast<uint8_t>(c) < 32) c = ' ';
    const int end = col + static_cast<int>(text.size());
    const int pad = end % a.Width != 0 || text.empty() ? a.Width - end % a.Width : 0;
    ScreenText(text + std::string(static_cast<size_t>(std::min(pad, room - static_cast<int>(text.size()))), ' '));
}

// The texts of the device layers come through an output function.
std::string Captured;
void Capture(std::string_view s) { Captured += s; }
template <typename F>
std::string CaptureOf(F write) {
    Captured.clear();
    write();
    return Captured;
}

std::string PortText(int p) { return p != 0 ? "COM" + std::to_string(std::abs(p)) : std::string("NA"); }
std::string BaudText(int p) { return std::to_string(PortRecordOf(std::abs(p)).Baud) + " baud"; }

std::string_view RunStateText(uint8_t s) {
    switch (s) {
        case kNotMeasuring: return "Måler ikke"_w;
        case kBoxTimed: return "Trivexboks styret tidsmåling"_w;
        case kPowerRun: return "Trivexboks effektmåling"_w;
        case kGasTimed: return "Gastester styret tidsmåling"_w;
        case kDiagTimed: return "Diagnose styret tidsmåling"_w;
        default: return "Ukendt målemetode"_w;
    }
}

// A value that rounds to zero is written as 0, not "-0".
std::string Fixed(double v, int width, int decimals) {
    return Num(std::fabs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v, width, decimals);
}

// Speed and force as a sample would hold them: truncated, within the 16-bit fields.
double Field16(double v) { return std::clamp(std::trunc(v), -32767.0, 32767.0); }

void ProgramBox() {
    Open(kProgramBox, "Program");
    ScreenLine("Program navn  :" + ProgramFilePath());
    ScreenLine("");
    ScreenLine("Trivex2000 version : " + ProgramVersionText());
    StoreCursor(kProgramBox);
}

void HardwareBox() {
    Open(kHardwareBox, "PC Hardware");
    const win::DisplayInfo d = win::Display();
    ScreenLine("Grafikkentype = " + std::to_string(gfx::Width()) + "x" + std::to_string(gfx::Height()));
    ScreenLine("Farvepalette  = " + std::to_string(d.bitsPerPixel) + " bit farver (" + d.driver + ")");
    ScreenLine("");
    ScreenLine("Printer:" + SetupPrinterName());
    const std::vector<std::string> printers = SetupPrinterNames();
    if (printers.empty()) ScreenLine("Ingen printere fundet...");
    for (size_t i = 0; i < printers.size() && i < kMaxPrinters; ++i) ScreenLine(printers[i]);
    ScreenLine("");
    StoreCursor(kHardwareBox);
}

void HardwareLive() {
    const LiveArea w = Resume(kHardwareBox);
    LiveLine(w, "Tilgængelige COM-porte i computeren:"_w);
    LiveLine(w, SerialPortListText());
    LiveLine(w, "");  // the row a longer list wrapped into before
}

void ConfigBox() {
    Open(kConfigBox, "CFG indstillinger");
    ScreenLine("Indeksmappe  = " + View.HomeDir);
    ScreenLine("");
    ScreenLine("Midlingstid ved acceleration = " + Num(Cfg.MIDFREM, 4, 3) + " sek.");
    ScreenLine(std::string("Midlingstid ved nedløb       = "_w) + Num(Cfg.MIDTILBAGE, 4, 3) + " sek.");
    ScreenLine(std::string("Midlingstid ved tidsmåling   = "_w) + Num(Cfg.MIDTID, 4, 3) + " sek.");
    ScreenLine("Inertimasse    1/2     =  " + Num(Cfg.INERTIMASSE1, 4, 0) + " / " + Num(Cfg.INERTIMASSE2, 4, 0));
    ScreenLine("Vejecellegain  1/2     =  " + Num(Cfg.VEJECELLEGAIN1, 4, 2) + " / " + Num(Cfg.VEJECELLEGAIN2, 4, 2));
    ScreenLine("Vejecelleoffset1/2     = " + Num(Cfg.VEJECELLEOFFSET1, 5, 0) + " / " + Num(Cfg.VEJECELLEOFFSET2, 5, 0));
    ScreenLine("VcutOff                = " + Num(Cfg.VCUTOFF, 3, 0));
    ScreenLine("IVALUE,PVALUE,DVALUE   =" + std::to_string(Cfg.IVALUE) + "," + std::to_string(Cfg.PVALUE) + "," +
         std::to_string(Cfg.DVALUE));
    StoreCursor(kConfigBox);
}

void RollerBoxStatic() {
    Open(kRollerBox, "Trivex boks", PortText(Cfg.TRIVPORT), BaudText(Cfg.TRIVPORT));
    ScreenLine("Status: " + std::string(RunStateText(Meas.RunState)));
    ScreenLine(BoxTypeText(RollerBox.Type));
    std::string describe;
    BoxDescribe(describe);
    ScreenLine(describe);
    ScreenLine(std::string("Måleblokstørrelse: "_w) + std::to_string(kSampleRecordSize));
    ScreenLine("Korrektion: " + Num(CurrentRunInfo.CorrectionFactor, 4, 3) + " " +
               std::string(CorrectionMethodName(CurrentRunInfo.Method)));
    ScreenLine("");
    StoreCursor(kRollerBox);
}

// The live values, not the sample being built: that one changes only while a measurement runs,
// and the operator looks here to see the rollers turn before one does.
void RollerBoxLive() {
    const LiveArea w = Resume(kRollerBox);
    const LiveValues& l = Live;
    const double v = Field16(l.LiveSpeed), f = Field16(l.LiveForce);
    LiveLine(w, "Hastighed   =" + Fixed(v / 100, 5, 1));
    LiveLine(w, "RPM         =" + Fixed(v / 10000 * CurrentRunInfo.Rpm100, 3, 0));
    LiveLine(w, "HK          =" + Fixed(v / 264960 * f, 3, 0));  // 360 x 736: plain, uncorrected
    LiveLine(w, "MAP         =" + Fixed(l.LivePressure, 4, 0));
    LiveLine(w, "Temperatur  = " + Fixed(l.LiveTemp1 / 10, 4, 2));
    LiveLine(w, "Volt1       = " + Fixed(l.LiveVolt / 1000, 3, 1));
    LiveLine(w, "Lambda      = " + Fixed(l.LiveBoxLambda, 4, 3));
    LiveLine(w, "O2          = " + Fixed(l.LiveBoxO2, 4, 2));
}

void GasStatic() {
    Open(kGasBox, "Gastester", PortText(Cfg.GASPORT), BaudText(Cfg.GASPORT));
    ScreenText("Status: ");
    StoreCursor(kGasBox);
}

void GasLive() {
    const LiveArea w = Resume(kGasBox);
    LiveLine(w, CaptureOf([] { GasShowStatusLine(Capture, true); }));
    std::string describe;
    GasDescribeText(describe);
    LiveLine(w, describe);
    LiveLine(w, "");
    LiveLine(w, CaptureOf([] { GasStateMessage(Capture, true); }));
    LiveLine(w, "");
    const LiveValues& l = Live;
    const std::string delay = " forsinkelse = ";
    auto secs = [](double s) { return Fixed(s, 3, 1) + " sek."; };
    LiveLine(w, "CO        =" + Fixed(l.LiveCO, 6, 3) + "%" + " " + delay + secs(Cfg.CODELAY));
    LiveLine(w, "HC        =" + Fixed(l.LiveHC, 5, 0) + "ppm" + delay + secs(Cfg.HCDELAY));
    LiveLine(w, "CO2       =" + Fixed(l.LiveCO2, 5, 2) + "%" + "  " + delay + secs(Cfg.CO2DELAY));
    LiveLine(w, "O2        =" + Fixed(l.LiveO2, 5, 2) + "%" + "  " + delay + secs(Cfg.O2DELAY));
    LiveLine(w, "Lambda    = " + Fixed(l.LiveLambda, 4, 3) + "  " + delay + secs(Cfg.LADELAY));
    LiveLine(w, "NO        =" + Fixed(l.LiveNO, 5, 0) + "ppm" + delay + secs(Cfg.NODELAY));
    LiveLine(w, "NO2       =" + Fixed(l.LiveNO2, 5, 0) + "ppm");
    LiveLine(w, "Opacitet  = " + Fixed(l.LiveOpacity, 5, 3));
}

void DiagStatic() {
    Open(kDiagBox, "Diagnose", PortText(DiagMgr.Port), BaudText(DiagMgr.Port));
    ScreenText("Status: ");
    StoreCursor(kDiagBox);
}

void DiagLive() {
    const LiveArea w = Resume(kDiagBox);
    LiveLine(w, CaptureOf([] { SetupDiagnosisStatus(Capture); }));
    std::string name;
    SetupDiagnosisName(name);
    LiveLine(w, name);
    LiveLine(w, "");
    for (int k = 0; k < 10; ++k) {
        const ChannelDef& c = Cat.YScale[30 + k];
        const double raw = Meas.WorkRecord.DiagSlot[k];
        LiveLine(w, "Ctrl" + std::to_string(k) + " =" + Fixed((raw - c.Offset) * c.Gain, 5, 2) + " " + c.Name);
    }
}

}  // namespace

std::string ProgramFilePath() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ProgramVersionText() {
    // The project's version from the build, always as four numbers.
    const std::string v = TRIVEX_VERSION;
    long part[4] = {};
    size_t at = 0;
    for (int i = 0; i < 4 && at < v.size(); ++i) {
        part[i] = std::strtol(v.c_str() + at, nullptr, 10);
        at = v.find('.', at);
        if (at == std::string::npos) break;
        ++at;
    }
    return std::to_string(part[0]) + "." + std::to_string(part[1]) + "." + std::to_string(part[2]) + "." +
           std::to_string(part[3]);
}

void SetupScreenOpen() {
    std::copy(std::begin(kLayout), std::end(kLayout), std::begin(SetupBoxes));
    OpenBox(1, 1, 100, "Program opsætning"_w, {}, {}, 60);
    Scr.BoxInsetX = 2;
    Scr.BoxInsetY = 2;
    ProgramBox();
    HardwareBox();
    ConfigBox();
    RollerBoxStatic();
    GasStatic();
    DiagStatic();
}

void SetupScreenLive(bool withGas) {
    HardwareLive();
    RollerBoxLive();
    if (withGas) GasLive();
    DiagLive();
}

void SetupScreen() {
    SetupScreenOpen();
    int64_t lastGas = 0;
    bool first = true;
    for (;;) {
        clk::SleepMs(kPassMs);
        const int64_t now = clk::NowMs();
        const bool gas = first || now - lastGas > kGasRewriteMs;
        if (gas) lastGas = now;
        first = false;
        SetupScreenLive(gas);
        if (KeyWaitingPolling() || win::CloseRequested() || gfx::Width() == 0) break;
    }
    WaitKeyPolling();
}
