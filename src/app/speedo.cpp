/*
 * Compares the car's speedometer with the rollers at a set of points and can steer the brake to
 * the chosen point. The loop redraws the table when the live speed changes or a key has been
 * handled, and SpeedoKey changes the shared Speedo and View state that the table and the brake
 * target are worked out from. DrawScreen has to come before the first DrawTable, as it sets the
 * column of the diagnosis speed.
 */
#include "app/speedo.h"

#include <string_view>

#include "app/print.h"
#include "base/message.h"
#include "base/text.h"
#include "core/live.h"
#include "core/settings.h"
#include "core/state.h"
#include "devices/rollerbox/brake.h"
#include "measure/run.h"
#include "platform/window.h"
#include "ui/screen.h"

// Kept when the screen is left: SpeedometerCheck resets just LastShownSpeed, so recorded speeds
// are there again until ResetSpeedo.
SpeedoState Speedo;

namespace {

constexpr double kDefaultRatio = 0.94;
constexpr gfx::Rgb kHighlight = gfx::MakeRgb(255, 128, 128);
constexpr int kDiagSpeedRow = 39;

int DiagSpeedCol = 0;  // two columns after the second help line

std::string Field(double v) { return v != 0 ? Num(v, 5, 1) : std::string("-----"); }

double LiveKmh() { return Live.LiveSpeed / 100.0; }

// The cell grid scaled for the enlarged table; Scale(1 / f) puts it back.
void Scale(double f) {
    // The factors multiply up, so each enlargement must be undone before the next: 3 applied on
    // top of 1.5 would give 4.5.
    Scr.CellW *= f;
    Scr.CellH *= f;
    Scr.TextFontSize *= f;
}

void DrawTable() {
    Scale(1.5);
    WriteAt(1, 1, "Pkt     Bil km/t   Rullefelt km/t  Afvigelse km/t");
    WriteAt(1, 2, std::string(50, '-'));
    Scale(1 / 1.5);
    const gfx::Rgb text = GetTextColour();
    Scale(3);
    for (int i = 0; i < kSpeedoPoints; ++i) {
        SetTextColour(i == Speedo.CurrentPoint ? kHighlight : text);
        WriteAt(1, i + 1, SpeedoLine(i));
    }
    Scale(1 / 3.0);
    SetTextColour(text);
    const uint16_t diag = Meas.WorkRecord.DiagSpeed;
    if (diag != 0) WriteAt(DiagSpeedCol, kDiagSpeedRow, Num(diag / 100.0, 4, 1) + "kmt");
}

void DrawScreen() {
    OpenBox(1, 1, 80, "Speedometerkontrol", "", "", 42);
    static constexpr std::string_view kHelp2 = "  BremseKmt=ALT-K  BremseKW=ALT-B  BremseKmt Op/ned=Pgup/Pgdown";
    WriteAt(1, kDiagSpeedRow - 1, "  Pkt=Pil op/ned  Ret=Enter  Gem=Space  Print=L  Q=Quit");
    WriteAt(1, kDiagSpeedRow, kHelp2);
    // The help line's 63 characters start in column 1, so the speed goes to column 66.
    DiagSpeedCol = 1 + static_cast<int>(kHelp2.size()) + 2;
    DrawTable();
}

void AskConstSpeed() {
    if (AskReal("El-bremse  [Km/t]"_w, View.ConstSpeed, 5, 1, 0, 255)) View.BrakeMode = 2;
    // A speed of 0 overrides the mode 2 just set, so entering 0 ends the constant speed mode.
    if (View.ConstSpeed == 0) View.BrakeMode = 0;
    View.BrakeChanged = true;
}

// One key; false to leave the screen.
bool SpeedoKey() {
    ReadKeyCode();
    int16_t& p = Speedo.CurrentPoint;
    if (KeyIn.LastChar == 0) {
        switch (KeyIn.LastExtended) {
            // Adding kSpeedoPoints - 1 steps back without a negative remainder: from the first
            // point it wraps to the last.
            case 72: p = static_cast<int16_t>((p + kSpeedoPoints - 1) % kSpeedoPoints); SpeedoBrakeTarget(); break;
            case 80: p = static_cast<int16_t>((p + 1) % kSpeedoPoints); SpeedoBrakeTarget(); break;
            case 37: AskConstSpeed(); break;       // Alt+K
            case 48: BrakeKeyLoad(); break;        // Alt+B
            case 73: BrakeSpeedStep(true); break;  // PgUp
            case 81: BrakeSpeedStep(false); break; // PgDn
            default: break;
        }
        return true;
    }
    switch (KeyIn.LastUpper) {
        case 27: case 'Q': return false;
        case 13:
            // A roller speed recorded for the old car speed no longer fits the new one; 0 marks it
            // as not recorded.
            if (AskReal("Indtast hastighed", Speedo.SpeedoPoint[p], 5, 1, 0, 250)) Speedo.RollerAtPoint[p] = 0;
            if (View.BrakeMode == 2) SpeedoBrakeTarget();
            break;
        case ' ':
            msg::Tell("Opdaterer pkt " + Int(p + 1) + " ");
            Speedo.RollerAtPoint[p] = LiveKmh();
            break;
        case 'L':
            PrintPage();
            DrawScreen();
            break;
        default: break;
    }
    return true;
}

}  // namespace

void ResetSpeedo() {
    Speedo = SpeedoState{};
    for (int i = 0; i < kSpeedoPoints; ++i) Speedo.SpeedoPoint[i] = Cfg.SPEEDOMETERKONTROL[i + 1];
}

// The mean of roller speed over car speed, taken over the points that have both. Pairs 50/47 and
// 100/96 give 0.94 and 0.96, so 0.95; a zero on either side skips the point, which also avoids
// dividing by zero.
double SpeedRatio() {
    double sum = 0;
    int n = 0;
    for (int i = 0; i < kSpeedoPoints; ++i) {
        if (Speedo.SpeedoPoint[i] == 0 || Speedo.RollerAtPoint[i] == 0) continue;
        sum += Speedo.RollerAtPoint[i] / Speedo.SpeedoPoint[i];
        ++n;
    }
    return n > 0 ? sum / n : kDefaultRatio;
}

void SpeedoBrakeTarget() {
    const double point = Speedo.SpeedoPoint[Speedo.CurrentPoint];
    if (View.BrakeMode != 2 || point == 0) return;
    View.ConstSpeed = SpeedRatio() * point;
    View.BrakeChanged = true;
}

std::string SpeedoLine(int i) {
    const double point = Speedo.SpeedoPoint[i], roller = Speedo.RollerAtPoint[i];
    // The live speed only replaces the recorded one in the roller column. The deviation still uses
    // the recorded value: 50 with 47 recorded shows 3.0 whatever the rollers do now.
    const bool live = i == Speedo.CurrentPoint && LiveKmh() > Cfg.VCUTOFF;
    std::string s = Int(i + 1);
    s.resize(3, ' ');
    s += Field(point) + "  ";
    s += live ? Num(LiveKmh(), 5, 1) : Field(roller);
    s += "  ";
    s += point != 0 && roller != 0 ? Num(point - roller, 5, 1) : std::string("-----");
    return s;
}

void SpeedometerCheck() {
    DrawScreen();
    // A value that differs from the 0 of standing rollers.
    Speedo.LastShownSpeed = -1.0;
    for (;;) {
        if (win::CloseRequested()) break;
        if (Live.LiveSpeed != Speedo.LastShownSpeed) {
            Speedo.LastShownSpeed = Live.LiveSpeed;
            DrawTable();
        }
        if (KeyWaitingPolling()) {
            if (!SpeedoKey()) break;
            DrawTable();
        } else {
            IdleWait();
        }
    }
    CloseBox();
}
