// The character screen on the graphics window: a grid of text cells, the three text channels
// (text window, two-line message area, big live readout), boxes that save and restore what lies
// under them, the line editor, prompt boxes, and the key reads that keep the devices polled.
// All texts are Windows-1252.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/rfile.h"  // IoErrorText
#include "platform/gfx.h"

struct ScreenState {
    int16_t TextRows = 42, TextCols = 80;
    double CellW = 0, CellH = 0, TextFontSize = 0;
    int MessageTop = 0;
    int16_t BoxInsetX = 3, BoxInsetY = 2;
    gfx::Rgb TextColour = 0xFFFF00;
    bool ClearOnBox = true;
    int16_t LineThickness = 1;
    int AxisFontSize = 0;
    bool InsertMode = true;
    bool FullScreen = false;
};
extern ScreenState Scr;

struct KeyRead {
    uint8_t LastChar = 0, LastUpper = 0, LastExtended = 0;
};
extern KeyRead KeyIn;

using CharSet = std::bitset<256>;
CharSet CharRange(int from, int to);  // inclusive
CharSet Chars(std::string_view cp1252);

// Start-up and tests. OpenScreen opens the window (or, with a framebuffer already made by a
// test, just lays out the grid on it); ResetScreen puts every screen state back to its defaults.
bool OpenScreen();
void LayoutGrid();
void ResetScreen();
// "StatusScr.txt" in the current directory, appended to; past kStatusLogLimit the older part
// moves to "StatusScr.old.txt".
constexpr uint64_t kStatusLogLimit = 1u << 20;
void OpenStatusLog(const std::string& path);
void CloseStatusLog();
// Appends to the status log only, for what must be kept when the screen can no longer show it.
void WriteStatusLog(std::string_view cp1252);

// Cells and windows (1-based cells).
void SetTextWindow(int c1, int r1, int c2, int r2);
void SetInnerWindow(int c1, int r1, int c2, int r2);
void ClearTextWindow();
void SetCursor(int col, int row);
int CursorColumn();
int CursorRow();
void WriteAt(int col, int row, std::string_view s);
void SetTextColour(gfx::Rgb c);
gfx::Rgb GetTextColour();
void InvertBar(int row, gfx::WriteMode mode, double fromCol, double toCol);
int CellX(double col0);  // pixel x of a 0-based cell column of the whole screen
int CellY(double row0);

// The text channels. Control characters: 2 home / clear message area, 8 left, 10 next row, 13
// column 0. NewLine() is "\r\n".
void ScreenText(std::string_view s);
// A line of text and a line end. A text longer than the rest of the row goes on in the next row
// after its last blank or path separator that fits (a word longer than a row is cut where the
// window wraps by itself).
void ScreenLine(std::string_view s);
void MessageLine(std::string_view s);
// A state that lasts, such as a controller that stays silent: the caller tells it once
// (MessageLine, which logs it); while it is held it is written back whenever the message area
// is empty (after the clearing 5 s after the last write, or a clearing by anyone), without going
// into StatusScr.txt again. An empty text ends it.
void HoldMessage(std::string_view s);
void ShowHeldMessage();  // the idle step's part of it
void ClearMessageArea();
int MessageFontSize();  // the pixel size the message area draws its Courier New bold at
void BigReadout(std::string_view s);
// The live readout, which sits above the screen, takes BigReadout's texts once it has installed
// itself here; nullptr before.
void SetBigReadoutSink(void (*sink)(std::string_view cp1252));
std::string Num(double v, int width, int decimals);  // fixed point, padded left to width
std::string Int(int64_t v, int width = 0);

// Boxes (one level).
void OpenBox(int x1, int y1, int x2, std::string_view label1, std::string_view label2,
             std::string_view label3, int y2);
void CloseBox();

// Input.
bool EditLine(std::string& text, int maxLength, const CharSet& allowed);
bool AskString(std::string_view prompt, std::string& text, int maxLength, const CharSet& allowed);
bool AskYesNo(std::string_view prompt);
bool AskByte(std::string_view prompt, uint8_t& value, int min, int max);
bool AskInteger(std::string_view prompt, int16_t& value, int min, int max);
bool AskWord(std::string_view prompt, uint16_t& value, int min, int max);
bool AskReal(std::string_view prompt, double& value, int width, int decimals, double min, double max);

// Keys.
void ReadKeyCode();
bool KeyWaiting();
// When the idle step last looked at ActivityFlag (and painted the block in the corner if set).
int64_t ActivityMarkMs();         // one idle step, then whether a key is queued; never blocks long
bool KeyWaitingPolling();  // KeyWaiting, then one poll of every device
void WaitKey();
void WaitKeyPolling();
void UnreadKey();
bool ShiftHeld();
void Beep(int frequencyHz, int durationMs);
// A genuine wait: sleeps until a key, a port's input, or the next timer (at most 10 ms).
void IdleWait();

// The text grid as last drawn (for the headless dump and tests): UTF-8, one line per row, then
// the two message-area lines. Text drawn in pixels over the grid (the rows of a list menu) is
// shown at the cells under it while it is up, and the cells its window hides are blank.
std::string DumpText();
struct PixelTextRow {
    int x = 0, y = 0, h = 0;  // absolute pixels: the row's left end, its top and height
    std::string text;         // Windows-1252
};
struct PixelTexts {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the window they lie in, inclusive
    std::vector<PixelTextRow> rows;
};
// The texts of the window opened last (one at a time: a window opened over another hides it);
// ClearPixelTexts when it closes gives back the one before.
void ShowPixelTexts(const PixelTexts& t, bool replace);
void ClearPixelTexts();
std::string GridRow(int row);     // 1-based row of the whole-screen grid, Windows-1252
std::string MessageRow(int line);  // 0 or 1
