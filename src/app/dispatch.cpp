// Key dispatch: one key is read and its command run to completion. Character commands are
// looked up by the upper-cased character, extended commands by the second byte of a two-byte
// key; Shift is the physical key at the moment of dispatch.
#include <cmath>

#include "archive/archive.h"
#include "archive/csv.h"
#include "archive/dayfile.h"
#include "archive/index.h"
#include "archive/pack.h"
#include "base/message.h"
#include "core/settings.h"
#include "app/app.h"
#include "app/print.h"
#include "app/report.h"
#include "app/speedo.h"
#include "app/vehicleform.h"
#include "core/runinfo.h"
#include "devices/diag/diagdriver.h"
#include "devices/gas/gasdriver.h"
#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/brake.h"
#include "graph/curves.h"
#include "graph/pickers.h"
#include "graph/plot.h"
#include "graph/readout.h"
#include "graph/results.h"
#include "measure/runbuffer.h"
#include "measure/correction.h"
#include "measure/keys.h"
#include "measure/run.h"
#include "serial/ports.h"
#include "core/catalogue.h"
#include "app/infoline.h"
#include "app/setupscreen.h"
#include "core/state.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "ui/screen.h"

namespace {

// The quantity goes to the selected plot alone, whereas SetX changes the one X quantity held for
// the whole view. Neither checks the number, so the caller filters out 0 first: TabKey and
// InsKey's neighbours treat a Y of 0 as an unused slot.
void SetY(uint8_t y) {
    View.PlotSlot[View.SelectedPlot].Y = y;
    RedrawPlots();
}

void SetX(uint8_t x) {
    View.CurrentX = x;
    RedrawPlots();
}

// Y quantities by character (Danish layout for the shifted digits).
int YForChar(uint8_t c) {
    // The character is taken as typed, because Shift is already part of it: plain 3 gives 3, while
    // Shift+3 arrives as '#' and gives 28. 0 means no Y quantity, and CharacterCommand then goes
    // on to its letters.
    switch (c) {
        case '1': return 1;
        case '2': return 27;
        case '3': return 3;
        case '4': return 4;
        case '5': return 5;
        case '6': return 6;
        case '7': return 7;
        case '8': return 8;
        case '9': return 9;
        case '0': return 11;
        case '!': return 2;
        case '#': return 28;
        case '%': return 53;
        case '&': return 51;
        case '/': return 52;
        case '=': return 50;
        default: return 0;
    }
}

// Ctrl with a digit gives 30..39, the range InsKey recognises as diagnosis quantities. 0 means the
// key is not a Y key, which lets ExtendedCommand try XForExtended and then its own switch; the
// codes of the three do not overlap.
int YForExtended(uint8_t e) {
    if (e >= 1 && e <= 9) return 30 + e;  // Ctrl+1..Ctrl+9
    if (e == 10) return 30;               // Ctrl+0
    switch (e) {
        case 84: return 10;  // Shift+F1
        case 85: return 13;  // Shift+F2
        case 104: return 29; // Alt+F1
        case 106: return 12; // Alt+F3
        case 123: return 26; // Alt+4
        case 124: return 25; // Alt+5
        default: break;
    }
    // Consecutive key codes give consecutive quantities: Ctrl+F3 is 96 and gives 14 + 2 = 16,
    // Ctrl+F10 is 103 and gives 23.
    if (e >= 94 && e <= 103) return 14 + (e - 94);  // Ctrl+F1..Ctrl+F10
    return 0;
}

int XForExtended(uint8_t e) {
    switch (e) {
        case 59: return 1;   // F1
        case 60: return 2;   // F2
        case 61: return 3;   // F3
        case 62: return 6;   // F4
        case 121: return 4;  // Alt+2
        case 122: return 5;  // Alt+3
        case 105: return 7;  // Alt+F2
        default: return 0;
    }
}

// Clears the run in memory and gives the working scales back their configured ranges.
void ClearShownMeasurement() {
    // ClearRun is told whether a measurement is under way. Ctrl+S and Alt+S both come through
    // here, and each calls RedrawPlots afterwards.
    ClearRun(Meas.RunState != kNotMeasuring);
    ResetWorkingScales();
    AllSections();
    RestartDrawing();
}

void TabKey() {
    if (!View.GraphMode) return;
    // Slots are numbered 1..4 and the step wraps from 4 to 1. Unused slots are passed over: from
    // 3, with slot 4 empty and slot 1 in use, it goes 3, 4, 1. Four steps lead back to the start,
    // so the loop ends even when no other slot is in use.
    for (int i = 0; i < 4; ++i) {
        View.SelectedPlot = static_cast<uint8_t>(View.SelectedPlot % 4 + 1);
        if (View.PlotSlot[View.SelectedPlot].Y != 0) break;
    }
    FlashPlot(View.SelectedPlot);
}

void InsKey(bool shift) {
    if (!View.GraphMode) return;
    if (shift) {
        if (int y = PickYQuantity()) AddToReadout(y);
    } else {
        uint8_t y = View.PlotSlot[View.SelectedPlot].Y;
        // On a diagnosis plot Ins chooses what the channel shows, so a plot is added only while a
        // plot of another kind is selected.
        if (y >= 30 && y <= 39) {
            ReactivateDiagnosisPort(true);
            DiagnosisChannelSelect(y);
        } else {
            AddPlot();
        }
    }
    RedrawPlots();
}

void DelKey(bool shift) {
    if (!View.GraphMode) return;
    if (shift) {
        if (int y = PickYQuantity()) RemoveFromReadout(y);
    } else if (SlotsInUse() >= 2) {
        // One plot has to remain, so Del does nothing to the last one.
        RemovePlot();
    }
    RedrawPlots();
}

// G saves what is on screen: a section shown alone is all that is kept of the run.
void SaveKey(bool shift) {
    if (shift) {
        msg::Tell(ExportCsv());
        return;
    }
    if (Loop.SectionTimer != 0 && Curves.SectionFirst >= 0) {
        // A SectionEnd below 0 means the section reaches the end of the run, and RunCount then
        // stands in as its end. The cut comes before the save and is not undone here when
        // SaveMeasurement returns false.
        KeepSection(Curves.SectionFirst, Curves.SectionEnd >= 0 ? Curves.SectionEnd : RunBuf.RunCount);
        AllSections();
        RedrawPlots();
    }
    if (SaveMeasurement()) msg::Tell("Måling er Gemt"_w);
}

void DeleteShownKey() {
    // Taken before the question is asked, so that answering no redraws the plots only if they were
    // up when the key was pressed.
    bool graph = View.GraphMode;
    if (!AskYesNo("Slet måling ?"_w)) {
        if (graph) RedrawPlots();
        return;
    }
    ClearShownMeasurement();
    ClearMessageArea();
    msg::Tell("Sletter i "_w);
    // The information line is rewritten only when both the deletion and the load after it succeed.
    // The redraw comes either way, because the run in memory has already been cleared.
    if (DeleteSelected() && LoadMeasurement(false)) WriteInfoLine();
    RedrawPlots();
}

// Alt+S empties the screen; with Shift a drive-cycle log is read in to be driven after, its
// speed over time in one plot.
void ClearShownKey(bool shift) {
    ClearShownMeasurement();
    // This redraw shows the emptied screen before the log is read; the one after SetCycleView
    // shows the cycle.
    RedrawPlots();
    if (!shift) return;
    ImportCycleLog();
    ReactivateDiagnosisPort(true);
    SetCycleView();
    RedrawPlots();
    GasShowStatusLine([](std::string_view s) { msg::Tell(s); }, false);
}

// The answers go straight into CurrentRunInfo, while the information line is built from
// ShownRunInfo. This key itself neither saves nor redraws.
void VehicleKey() {
    CharSet allowed = CharRange(32, 127);
    for (int c : {134, 143, 145, 146, 155, 157, 225, 248}) allowed.set(static_cast<size_t>(c));
    // The codes above are DOS letters; the Windows-1252 Danish letters must be typeable too.
    allowed |= Chars("æøåÆØÅ"_w);
    AskString(" Bilmærke "_w, CurrentRunInfo.Make, 11, allowed);  // Esc keeps that field as it was
    AskString("Model/Bem.", CurrentRunInfo.Model, 11, allowed);
    AskString("Indreg.nr.", CurrentRunInfo.RegNo, 7, allowed);
}

bool CharacterCommand(uint8_t up, uint8_t ch) {
    bool shift = ShiftHeld();
    // Y quantities are tried first, on the character as typed. The letters below use the
    // upper-cased one, which no longer tells g from G, so their Shift variants depend on
    // ShiftHeld.
    if (int y = YForChar(ch)) {
        SetY(static_cast<uint8_t>(y));
        return true;
    }
    switch (up) {
        case 9: TabKey(); return true;
        case 19: DeleteShownKey(); return true;  // Ctrl+S
        case 27: WriteInfoLine(); return true;
        case ' ': ShowHelp(); return true;
        case 'D': VehicleKey(); return true;
        case 'F': FindMenu(); RedrawPlots(); return true;
        case 'G': SaveKey(shift); return true;
        case 'H':
            if (shift) {
                // The two maximum views exclude each other: toggling either one clears the other,
                // here and at Alt+H.
                View.MaxWheelView = !View.MaxWheelView;
                View.MaxEngineView = false;
            } else if (LoadMeasurement(false)) {
                WriteInfoLine();
            }
            RedrawPlots();
            return true;
        case 'I': {
            const bool save = VehicleDataForm();
            RedrawPlots();
            if (save && SaveMeasurement()) msg::Tell("Måling er Gemt"_w);
            return true;
        }
        case 'K': {
            if (!shift) {
                CorrectionDialog();
                return true;
            }
            bool graph = View.GraphMode;
            // The value is multiplied into the figure that L puts on the screen before printing;
            // CorrectionFactor itself stays as it is.
            AskReal("Print korrektion", View.PrintCorrection, 4, 1, 0.85, 1.15);
            if (graph) RedrawPlots();
            return true;
        }
        case 'L':
            if (View.GraphMode) {
                SetTextWindow(1, 1, Scr.TextCols, Scr.TextRows);
                // The figure has to be written before PrintScreen, which copies the screen as its
                // picture. A factor of 1.02 with a print correction of 0.95 gives 0.969 before
                // formatting.
                WriteAt(73, 1, Num(ShownRunInfo.CorrectionFactor * View.PrintCorrection, 4, 2));
                PrintScreen(shift);
            }
            return true;
        case 'N': case 'T': {
            const std::string said = up == 'N' ? NextMeasurement(shift) : PreviousMeasurement(shift);
            // An empty answer means success, and the measurement is shown. Otherwise the text is
            // the message for the operator and the plots stay as they are.
            if (said.empty()) {
                WriteInfoLine();
                RedrawPlots();
            } else {
                msg::Tell(said);
            }
            return true;
        }
        case 'O': { bool g = View.GraphMode; SetupScreen(); if (g) RedrawPlots(); else ShowHelp(); return true; }
        case 'P':
            if (shift) DiagnosisMenu();
            else PackMenu();
            ShowHelp();
            return true;
        case 'R': Rpm100Key(shift, Curves.DrawIndex - 1); return true;
        case 'S': if (shift) GasShowStatusLine(msg::Tell, true); else GasToggle(); return true;
        case 'X':
            // A pick of 0 or less leaves the quantity unchanged, but the redraw is made either
            // way.
            if (int x = PickXQuantity(); x > 0) View.CurrentX = static_cast<uint8_t>(x);
            RedrawPlots();
            return true;
        case 'Y':
            if (int y = PickYQuantity(); y > 0) View.PlotSlot[View.SelectedPlot].Y = static_cast<uint8_t>(y);
            RedrawPlots();
            return true;
        default: return false;
    }
}

void ExtendedCommand(uint8_t e) {
    bool shift = ShiftHeld();
    if (int y = YForExtended(e)) { SetY(static_cast<uint8_t>(y)); return; }
    if (int x = XForExtended(e)) { SetX(static_cast<uint8_t>(x)); return; }
    switch (e) {
        case 72: if (View.GraphMode) { if (shift) YShift(+1); else YScaleNext(); } return;
        case 80: if (View.GraphMode) { if (shift) YShift(-1); else YScalePrev(); } return;
        case 75: if (View.GraphMode) { if (shift) XShift(-1, true); else XScalePrev(); } return;
        case 77: if (View.GraphMode) { if (shift) XShift(+1, true); else XScaleNext(); } return;
        case 82: InsKey(shift); return;
        case 83: DelKey(shift); return;
        case 73: case 81:  // PgUp, PgDn: the brake's speed in constant-speed mode, else sections
            // BrakeSpeedStep answers true when it has used the key, and the sections are then left
            // alone. Otherwise SectionTimer gets the present time; SaveKey requires it to be
            // non-zero before it saves a section on its own.
            if (BrakeSpeedStep(e == 73)) return;
            Loop.SectionTimer = clk::NowMs();
            if (e == 73) NextSection();
            else PreviousSection();
            RedrawPlots();
            return;
        case 20: TimeMeasurementKey(); return;  // Alt+T
        case 50: AveragingTimeKey(); return;    // Alt+M
        case 30: BrakeKeyAccFactor(); return;   // Alt+A
        case 48: BrakeKeyLoad(); return;        // Alt+B
        case 37: BrakeKeyConstSpeed(CurrentRunInfo.Rpm100); return;  // Alt+K
        case 31: ClearShownKey(shift); return;  // Alt+S
        case 35:
            View.MaxEngineView = !View.MaxEngineView;
            View.MaxWheelView = false;
            RedrawPlots();
            return;
        case 46: BoxServiceScreen(); RedrawPlots(); return;          // Alt+C
        case 25: PortTerminal(Cfg.TRIVPORT, 42); RedrawPlots(); return;  // Alt+P
        case 63: SpeedometerCheck(); ShowHelp(); return;  // F5
        case 64: ToggleResults(); RedrawPlots(); return;  // F6: the results box, on the plots
        case 65: msg::Tell(WriteReport()); return;        // F7: the report as a PDF
        default:
            // An unassigned key shows its code, the number a new case would need.
            msg::Tell(Int(e));
    }
}

}  // namespace

// True means that the program is to end, which only the two extended keys below can ask for. A
// LastChar of 0 marks an extended key, so LastExtended is read only then. The answer of
// CharacterCommand is dropped: an unassigned character does nothing, unlike an unassigned extended
// key.
bool DispatchKey() {
    ReadKeyCode();
    if (KeyIn.LastChar != 0) {
        CharacterCommand(KeyIn.LastUpper, KeyIn.LastChar);
        return false;
    }
    uint8_t e = KeyIn.LastExtended;
    if (e == 16 || e == 45) return true;  // Alt+Q, Alt+X
    ExtendedCommand(e);
    return false;
}
