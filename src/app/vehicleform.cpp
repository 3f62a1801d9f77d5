/*
 * Edits the page in VehicleText in place, with no copy to go back to, so leaving with Esc keeps
 * the changes in memory. VehicleDataForm opens the box, then alternates between waiting with a
 * blinking cursor and handling one key, until a key or the window's close request ends it. The key
 * handler changes the page through the editing steps at the end, which work on byte offsets and
 * draw nothing, and then draws one cell or the whole form. The cursor in Form and the insert mode
 * in Scr outlive the call.
 */
#include "app/vehicleform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/print.h"
#include "archive/archive.h"
#include "archive/fileio.h"
#include "archive/lock.h"
#include "base/paths.h"
#include "base/message.h"
#include "base/rfile.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "ui/screen.h"

FormState Form;

void ResetForm() { Form = FormState{}; }

namespace {

constexpr int kBlinkMs = 300;
constexpr const char* kTemplate = "Skabelon.txt";

// Byte offset of the cursor in the page: row 2, column 5 is 2 * 76 + 5 = 157. The largest is 39 *
// 76 + 75 = 3039, so the cursor cannot reach the bytes behind the last line.
int Pos() { return Form.CursorRow * kFormCols + Form.CursorCol; }

bool Printable(uint8_t c) { return c >= 32 && c != 127; }

// Cells of the box's text window: line r of the page is row r + 2, column c is c + 1.
void DrawCell(int r, int c) {
    const char ch = VehicleText[r * kFormCols + c];
    WriteAt(c + 1, r + 2, std::string_view(ch != 0 ? &ch : " ", 1));
}

void DrawForm() {
    ClearTextWindow();
    WriteAt(1, 42, std::string("ESC=Exit  ALTG=Gem  F2=Gem skabelon  F3=Læs skabelon  ALTL=Print  "_w) +
                       std::string(Scr.InsertMode ? "Indsæt"_w : "Overskriv"));
    // Zero bytes are skipped, which relies on the window having been cleared above; a cell that
    // turns to zero later has to go through DrawCell, which writes a blank for it.
    for (int r = 0; r < kFormRows; ++r)
        for (int c = 0; c < kFormCols; ++c)
            if (VehicleText[r * kFormCols + c] != 0) DrawCell(r, c);
}

void OpenForm() {
    OpenBox(1, 1, 80, "Database", "", "", 45);
    DrawForm();
}

void InvertCursor() {
    // Drawn with Xor, so a second call at the same place takes the cursor away again. Neither the
    // cursor position nor the insert mode may change between the two calls.
    const double from = Form.CursorCol + 1;
    InvertBar(Form.CursorRow + 2, gfx::WriteMode::Xor, from, Scr.InsertMode ? from - 0.8 : from);
}

bool KeyOrClose() { return KeyWaitingPolling() || win::CloseRequested(); }

// Waits up to the blink time for a key or the close request, polling the devices.
bool BlinkWait() {
    const int64_t until = clk::NowMs() + kBlinkMs;
    while (!KeyOrClose()) {
        if (clk::NowMs() >= until) return false;
        IdleWait();
    }
    return true;
}

// The blinking cursor until a key arrives; false for the window's close request.
bool WaitKeyBlinking() {
    for (;;) {
        // The cursor stands for one blink time and is gone for the next. The second InvertCursor
        // comes before the result is looked at, so the cursor is off the screen whenever FormKey
        // starts to draw.
        InvertCursor();
        const bool came = BlinkWait();
        InvertCursor();
        if (came || BlinkWait()) return !win::CloseRequested();
    }
}

// Written beside, synced and renamed over the old template, so that a failed write leaves it
// whole; under the archive's lock, as the start removes a killed program's TemplateTempPath.
bool WriteTemplate() {
    const ArchiveLock lock;
    return lock.Ok() &&
           afile::ReplaceFile(paths::ResolveCase(kTemplate), TemplateTempPath(), VehicleText, kVehicleTextSize);
}

// Only the first 3600 bytes are read, so a longer file does no harm; a FIFO or a device in its
// place is refused and named.
bool ReadTemplate() {
    int err = 0;
    std::FILE* f = rfile::OpenStream(paths::ResolveCase(kTemplate), "rb", rfile::kAnySize, err);
    if (!f) {
        // A missing template gets no word here, as the F3 branch reports every false answer
        // itself.
        if (err != ENOENT) msg::Tell(std::string(kTemplate) + ": " + rfile::ErrorText(err, false) + " ");
        return false;
    }
    const size_t n = std::fread(VehicleText, 1, kVehicleTextSize, f);
    std::fclose(f);
    return n == static_cast<size_t>(kVehicleTextSize);
}

void Up() { Form.CursorRow = static_cast<int16_t>(std::max(0, Form.CursorRow - 1)); }
void Down() { Form.CursorRow = static_cast<int16_t>(std::min(kFormRows - 1, Form.CursorRow + 1)); }

// One key; answers 1 to leave with the save request, -1 to leave without, 0 to go on.
int FormKey() {
    ReadKeyCode();
    const uint8_t ch = KeyIn.LastChar, e = KeyIn.LastExtended;
    bool redraw = false;
    // LastChar is 0 for a key without a character; LastExtended then tells which one it was.
    if (ch != 0) {
        switch (ch) {
            case 27:
                ClearMessageArea();
                return -1;
            case 8:
                // Backspace steps left first and then works on the cell it lands on. From column 0
                // that is column 75 of the row above, so in insert mode the text behind moves back
                // across the line end.
                FormLeft();
                if (Scr.InsertMode) {
                    FormDelete(Pos());
                    redraw = true;
                } else {
                    // In overwrite mode only this cell is emptied; nothing behind it moves, so
                    // drawing one cell is enough.
                    VehicleText[Pos()] = 0;
                    DrawCell(Form.CursorRow, Form.CursorCol);
                }
                break;
            case 13:
                // In overwrite mode Enter only moves the cursor. The split needs the old position,
                // so it comes before the move.
                if (Scr.InsertMode) {
                    FormSplitLine(Form.CursorRow, Form.CursorCol);
                    redraw = true;
                }
                Down();
                Form.CursorCol = 0;
                break;
            case 9: FormTab(); break;
            default:
                if (!Printable(ch)) break;
                if (Scr.InsertMode) {
                    // Opens a one-byte gap that the assignment below fills. Everything behind has
                    // shifted, hence the full redraw.
                    FormInsert(Pos(), 1);
                    redraw = true;
                }
                VehicleText[Pos()] = static_cast<char>(ch);
                DrawCell(Form.CursorRow, Form.CursorCol);
                FormRight();
        }
    } else {
        switch (e) {
            case 75: FormLeft(); break;
            case 77: FormRight(); break;
            case 72: Up(); break;
            case 80: Down(); break;
            case 71: Form.CursorCol = 0; break;
            case 79: FormEnd(); break;
            case 83: FormDelete(Pos()); redraw = true; break;
            // Redrawn because the hint line ends with the name of the mode.
            case 82: Scr.InsertMode = !Scr.InsertMode; redraw = true; break;
            case 60:  // F2
                msg::Tell(std::string(kTemplate) + (WriteTemplate() ? " skrevet" : " ikke skrevet"));
                break;
            case 61:  // F3
                if (!ReadTemplate()) msg::Tell(std::string(kTemplate) + " ikke korrekt");
                redraw = true;
                break;
            case 38:  // Alt+L
                PrintPage();
                // DrawForm's rows and columns count within the box's window, so the window is set
                // again before the redraw.
                SetInnerWindow(1, 1, 80, 45);
                redraw = true;
                break;
            case 34: return 1;  // Alt+G
            default: break;
        }
    }
    if (redraw) DrawForm();
    return 0;
}

}  // namespace

std::string TemplateTempPath() { return std::string(kTemplate) + ".tmp"; }

// A gap that would reach past the page is cut: pos 3590 with n 76 clears just the last 10 bytes
// and moves nothing. An offset outside the page changes nothing.
void FormInsert(int pos, int n) {
    if (pos < 0 || pos >= kVehicleTextSize) return;
    n = std::min(n, kVehicleTextSize - pos);
    if (n <= 0) return;
    std::memmove(VehicleText + pos + n, VehicleText + pos, static_cast<size_t>(kVehicleTextSize - pos - n));
    std::memset(VehicleText + pos, 0, static_cast<size_t>(n));
}

// For row 2, column 5: a whole empty line is opened at byte 228, then the 71 bytes 157..227 are
// copied to it and cleared where they stood. Inserting 76 bytes rather than 71 keeps the lines
// below in their columns. On the last row the new line starts at byte 3040, behind the part shown.
void FormSplitLine(int row, int col) {
    const int next = (row + 1) * kFormCols;
    FormInsert(next, kFormCols);
    const int from = row * kFormCols + col, n = kFormCols - col;
    if (next + n > kVehicleTextSize) return;
    std::memcpy(VehicleText + next, VehicleText + from, static_cast<size_t>(n));
    std::memset(VehicleText + from, 0, static_cast<size_t>(n));
}

// The lines are not separate here: the first character of the next line moves into column 75 of
// this one, and so on down the page.
void FormDelete(int pos) {
    if (pos < 0 || pos >= kVehicleTextSize) return;
    std::memmove(VehicleText + pos, VehicleText + pos + 1, static_cast<size_t>(kVehicleTextSize - pos - 1));
    VehicleText[kVehicleTextSize - 1] = 0;
}

// From column 74 or 75 the cursor goes to column 0 of the next row, so moving right stops in
// column 75 on the last row only.
void FormRight() {
    if (++Form.CursorCol < kFormCols - 1) return;
    if (Form.CursorRow < kFormRows - 1) {
        ++Form.CursorRow;
        Form.CursorCol = 0;
    } else {
        Form.CursorCol = kFormCols - 1;
    }
}

// Unlike FormRight this does use column 75 when it wraps to the row above; at the start of the
// page the cursor stays.
void FormLeft() {
    if (--Form.CursorCol >= 0) return;
    if (Form.CursorRow > 0) {
        --Form.CursorRow;
        Form.CursorCol = kFormCols - 1;
    } else {
        Form.CursorCol = 0;
    }
}

// Puts the cursor just behind the last character that is neither zero nor blank: column 0 on an
// empty line, column 75 when the line is full.
void FormEnd() {
    const char* line = VehicleText + Form.CursorRow * kFormCols;
    int c = kFormCols;
    while (c > 0 && (line[c - 1] == 0 || line[c - 1] == ' ')) --c;
    Form.CursorCol = static_cast<int16_t>(std::min(c, kFormCols - 1));
}

void FormTab() {
    // Rounds down to a multiple of ten and then takes ten steps right: 23 becomes 20, then 30.
    // From 70 the fifth step wraps and the rest end in column 5 of the next row, which the last
    // line turns into column 0. On the last row the cursor stops at 75.
    Form.CursorCol = static_cast<int16_t>(Form.CursorCol / 10 * 10);
    for (int i = 0; i < 10; ++i) FormRight();
    if (Form.CursorCol < 10) Form.CursorCol = 0;
}

bool VehicleDataForm() {
    OpenForm();
    int result = 0;
    while (result == 0) {
        if (!WaitKeyBlinking()) {
            result = -1;
            break;
        }
        result = FormKey();
    }
    CloseBox();
    return result > 0;
}
