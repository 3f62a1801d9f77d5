// The one-line editor and the prompt boxes built on it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "ui/screen.h"
#include "ui/screen_internal.h"

namespace {

// One half of the cursor's cycle: EditLine shows it for 300 ms, then hides it for 300 ms, and a
// waiting key ends either half early.
constexpr int kBlinkMs = 300;

// The editor's cursor: an exclusive-or bar (insert) or block (overwrite) over one cell, drawn
// twice to erase it.
void XorCursor(int col, int row) {
    // Column and row count from 1 inside the text window, so the viewport's corner is added to get
    // absolute pixels. The bar is then drawn with the whole screen as viewport, and the caller's
    // viewport and write mode are put back.
    gfx::Viewport vp = gfx::GetViewport();
    int x = vp.x1 + CellX(col - 1) - CellX(0);
    int y = vp.y1 + CellY(row - 1) - CellY(0);
    // At a cell width of 12.8 the block is 13 pixels wide and the insert bar 13 / 4 = 3; the lower
    // limit of 1 keeps the cursor visible on very narrow cells.
    int w = Scr.InsertMode ? std::max(1, static_cast<int>(std::lround(Scr.CellW)) / 4)
                           : std::max(1, static_cast<int>(std::lround(Scr.CellW)));
    int h = std::max(1, static_cast<int>(std::lround(Scr.CellH)));
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::WriteMode wm = gfx::GetWriteMode();
    gfx::SetWriteMode(gfx::WriteMode::Xor);
    gfx::SetFillColour(Scr.TextColour);
    gfx::Bar(x, y, x + w - 1, y + h - 1);
    gfx::SetWriteMode(wm);
    gfx::SetViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
}

// Waits until a key is waiting, the window asks to close, or the blink time has passed.
void BlinkWait() {
    int64_t until = clk::NowMs() + kBlinkMs;
    while (!KeyWaitingPolling() && !win::CloseRequested() && clk::NowMs() < until) IdleWait();
}

void EditorBeep() { Beep(1000, 100); }

}  // namespace

bool EditLine(std::string& textValue, int maxLength, const CharSet& allowed) {
    // The field begins wherever the caller left the cursor; AskYesNo relies on this to put the
    // answer right behind its prompt.
    const int C = CursorColumn(), R = CursorRow();
    if (static_cast<int>(textValue.size()) > 255) textValue.resize(255);
    // Esc gives this text back, so the copy is taken before the first key.
    const std::string entry = textValue;
    WriteAt(C, R, textValue);
    int p = 1;
    bool firstKey = true;
    bool result = false;
    for (;;) {
        // p runs from 1 to the length + 1. The cursor has to be erased before any text is written,
        // because exclusive-or undoes itself only over unchanged pixels.
        XorCursor(C + p - 1, R);
        BlinkWait();
        XorCursor(C + p - 1, R);
        // Without a key the cursor stays dark for a second blink time, and the next pass draws it
        // again.
        if (!KeyWaitingPolling() && !win::CloseRequested()) {
            BlinkWait();
            if (!KeyWaitingPolling() && !win::CloseRequested()) continue;
        }
        ++ScrIn.keyCount;
        // Keys typed before the close request are still worked off; the edit ends once none is
        // left.
        if (win::CloseRequested() && !KeyWaiting()) { result = false; break; }
        WaitKeyPolling();
        bool changed = false;
        uint8_t ch = KeyIn.LastChar;
        int len = static_cast<int>(textValue.size());
        if (ch != 0) {
            if (ch == 8) {
                if (p > 1) { textValue.erase(static_cast<size_t>(p - 2), 1); --p; changed = true; }
                else EditorBeep();
            } else if (ch == 13) {
                result = true;
                break;
            } else if (ch == 27) {
                textValue = entry;
                std::string shown = textValue;
                // Padding to maxLength + 1 wipes what was typed beyond the old text: with "12"
                // proposed and a maxLength of 7, eight characters are written.
                shown.resize(static_cast<size_t>(std::max(maxLength + 1, static_cast<int>(shown.size()))), ' ');
                WriteAt(C, R, shown);
                result = false;
                break;
            } else if (allowed.test(ch)) {
                // A character typed as the very first key replaces the whole proposal; an arrow
                // key first keeps it for editing. len must drop to 0 with the text, or the length
                // tests below would still count the old characters.
                if (firstKey && p == 1) {
                    WriteAt(C, R, std::string(textValue.size(), ' '));
                    textValue.clear();
                    len = 0;
                }
                if (Scr.InsertMode) {
                    if (len < maxLength) { textValue.insert(textValue.begin() + (p - 1), static_cast<char>(ch)); ++p; changed = true; }
                    else EditorBeep();
                } else if (p <= len) {
                    // Overwriting inside the text leaves its length alone, so maxLength matters
                    // only when a character is inserted or appended.
                    textValue[static_cast<size_t>(p - 1)] = static_cast<char>(ch);
                    ++p;
                    changed = true;
                } else if (len < maxLength) {
                    textValue.push_back(static_cast<char>(ch));
                    ++p;
                    changed = true;
                } else {
                    EditorBeep();
                }
            } else {
                EditorBeep();
            }
        } else {
            // PC scan codes: 71 Home, 79 End, 75 Left, 77 Right, 83 Del, 82 Ins.
            switch (KeyIn.LastExtended) {
                case 71: p = 1; break;
                case 79: p = len + 1; break;
                case 75: if (p >= 2) --p; else EditorBeep(); break;
                case 77: if (p <= len) ++p; else EditorBeep(); break;
                case 83:
                    if (p <= len) { textValue.erase(static_cast<size_t>(p - 1), 1); changed = true; }
                    else EditorBeep();
                    break;
                case 82:
                    Scr.InsertMode = !Scr.InsertMode;
                    MessageLine(Scr.InsertMode ? "Indsæt "_w : "Overskriv "_w);
                    break;
                default: EditorBeep();
            }
        }
        firstKey = false;
        // The extra blank wipes the last character left on the screen when the text has become
        // shorter.
        if (changed) WriteAt(C, R, textValue + " ");
    }
    SetCursor(C, R);
    return result;
}

bool AskString(std::string_view prompt, std::string& textValue, int maxLength, const CharSet& allowed) {
    // The inner window must hold the longest text and the cursor behind it. A prompt of 20
    // characters and a maxLength of 30 give w = 31 and a box over columns 23 to 57, whose inside
    // is 26 to 56, or 31 cells.
    int w = std::max(10, std::max(maxLength, static_cast<int>(prompt.size())) + 1);
    OpenBox(38 - w / 2, 10, 42 + w / 2, prompt, "", "", 14);
    SetCursor(1, 1);
    bool ok = EditLine(textValue, maxLength, allowed);
    CloseBox();
    return ok;
}

bool AskYesNo(std::string_view prompt) {
    int w = std::max(10, static_cast<int>(prompt.size()) + 1);
    OpenBox(37 - w / 2, 10, 44 + w / 2, "", "", "", 14);
    SetCursor(1, 1);
    ScreenText(prompt);
    // With "N" proposed, Enter alone answers no, while a typed letter replaces it at once. Esc and
    // an emptied field count as no too.
    std::string answer = "N";
    bool ok = EditLine(answer, 1, Chars("JNYjny"));
    CloseBox();
    return ok && !answer.empty() && (answer[0] == 'J' || answer[0] == 'Y' || answer[0] == 'j' || answer[0] == 'y');
}

namespace {

// Integers as the prompts accept them: decimal, or hexadecimal after '$'; a sign in front.
bool ParseInteger(const std::string& s, long long& out) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) { neg = s[i] == '-'; ++i; }
    int base = 10;
    if (i < s.size() && s[i] == '$') { base = 16; ++i; }
    // A sign or a '$' with no digit after it is refused.
    if (i >= s.size()) return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        int d;
        char c = s[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        v = v * base + d;
        // Tested after every digit, so v cannot overflow however long the text is.
        if (v > 0xFFFFFFFFLL) return false;
    }
    out = neg ? -v : v;
    return true;
}

bool ParseRealText(const std::string& s, double& out) {
    // Without this test an empty text would pass as a number, since strtod stops at once on the
    // terminating zero that the next test looks for.
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

std::string Trim(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Repeats the edit until convert accepts the trimmed text or the user gives up. convert stores the
// value itself, so a refused or abandoned entry leaves the caller's variable untouched; after the
// beep the refused text stays in the field for correction.
template <typename Convert>
bool AskNumber(std::string_view prompt, std::string proposed, int fieldLength, const CharSet& allowed,
               int refuseHz, Convert convert) {
    int w = std::max(10, static_cast<int>(prompt.size()) + 1);
    OpenBox(38 - w / 2, 10, 42 + w / 2, prompt, "", "", 14);
    bool ok = false;
    for (;;) {
        SetCursor(1, 1);
        if (!EditLine(proposed, fieldLength, allowed)) break;
        if (convert(Trim(proposed))) { ok = true; break; }
        Beep(refuseHz, 100);
    }
    CloseBox();
    return ok;
}

const CharSet& Digits() {
    static const CharSet s = CharRange('0', '9');
    return s;
}
const CharSet& IntegerChars() {
    static const CharSet s = CharRange('0', '9') | Chars("-$");
    return s;
}
const CharSet& RealChars() {
    static const CharSet s = CharRange('0', '9') | Chars("-.");
    return s;
}

// A min and max that are both 0 mean no limits beyond those of the type.
bool InRange(long long v, int min, int max) { return (min == 0 && max == 0) || (v >= min && v <= max); }

}  // namespace

bool AskByte(std::string_view prompt, uint8_t& value, int min, int max) {
    // The type's range is tested before the cast, which would otherwise wrap: 300 would become 44.
    return AskNumber(prompt, std::to_string(value), 3, Digits(), 2000, [&](const std::string& s) {
        long long v;
        if (!ParseInteger(s, v) || v < 0 || v > 255 || !InRange(v, min, max)) return false;
        value = static_cast<uint8_t>(v);
        return true;
    });
}

bool AskInteger(std::string_view prompt, int16_t& value, int min, int max) {
    // Seven characters leave room for the longest value with its sign, "-32768".
    return AskNumber(prompt, std::to_string(value), 7, IntegerChars(), 1000, [&](const std::string& s) {
        long long v;
        if (!ParseInteger(s, v) || v < -32768 || v > 32767 || !InRange(v, min, max)) return false;
        value = static_cast<int16_t>(v);
        return true;
    });
}

bool AskWord(std::string_view prompt, uint16_t& value, int min, int max) {
    return AskNumber(prompt, std::to_string(value), 7, IntegerChars(), 1000, [&](const std::string& s) {
        long long v;
        if (!ParseInteger(s, v) || v < 0 || v > 65535 || !InRange(v, min, max)) return false;
        value = static_cast<uint16_t>(v);
        return true;
    });
}

bool AskReal(std::string_view prompt, double& value, int width, int decimals, double min, double max) {
    // The proposal is rounded to the given decimals, and Enter reads it back: 1.23456 with two
    // decimals becomes 1.23 even if nothing is typed. Here a min and max of 0 are real limits and
    // admit 0 alone.
    return AskNumber(prompt, Trim(Num(value, width, decimals)), width, RealChars(), 1000, [&](const std::string& s) {
        double v;
        if (!ParseRealText(s, v) || v < min || v > max) return false;
        value = v;
        return true;
    });
}
