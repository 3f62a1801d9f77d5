// Character screen: cells, text window, message area, boxes, and the text grid that remembers
// the character last drawn in every cell (the headless dump and the tests read screens there).
#include "ui/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/settings.h"
#include "core/state.h"
#include "base/boundedlog.h"
#include "base/message.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "ui/screen_internal.h"

// These three are shared by the whole user interface layer; ResetScreen sets them back to their
// defaults.
ScreenState Scr;
KeyRead KeyIn;
ScreenInternal ScrIn;

namespace {

int R(double v) { return static_cast<int>(std::lround(v)); }

// The corners are whole-screen cells counted from 1, both ends included.
struct TextWin {
    int c1 = 1, r1 = 1, c2 = 80, r2 = 42;
    int col = 0, row = 0;  // 0-based inside the window
};
TextWin Win;

// What OpenBox found and CloseBox puts back. There is one such record, and under.saved tells
// whether it holds anything.
struct BoxSave {
    gfx::SavedArea under;
    gfx::Viewport viewport;
    TextWin win;
    gfx::Rgb colour = 0;
    bool graphMode = false;
    std::vector<std::string> grid;  // the characters under the box come back with its pixels
};
BoxSave Box;

std::vector<std::string> Grid;  // [row] of TextCols characters, whole-screen cells
double GridCellW = 1, GridCellH = 1;  // the cells of the grid itself, whatever a caller scales
// One entry for each open pixel window; DumpText lays the last one over the grid.
std::vector<PixelTexts> PixelTextStack;
// Text written with the cells scaled (the large rows of the speedometer check, the print
// header) goes into the grid row under its middle, one character a cell from where it begins.
struct ScaledRun {
    bool active = false;
    // r0 and nextC0 are the scaled cell in which the next character must fall to continue the run;
    // baseCol and baseRow are the grid cell last written.
    int r0 = 0, nextC0 = 0, baseCol = 0, baseRow = 0;
};
ScaledRun Run;
// What stands on the upper and the lower message line; MsgLine and MsgCol, both from 0, say where
// the next character goes.
std::string MsgLines[2];
std::string Held;  // HoldMessage: shown again whenever the area is empty
int MsgLine = 0, MsgCol = 0;
blog::Log StatusLog;
// The colour from the settings is taken by the first OpenScreen alone, so a colour chosen later
// survives another call. ResetScreen clears the flag.
bool ColourDefaultsSet = false;

void ResizeGrid() {
    // Wipes every remembered character; at least one cell is kept whatever the sizes say.
    Grid.assign(static_cast<size_t>(std::max<int>(Scr.TextRows, 1)), std::string(static_cast<size_t>(std::max<int>(Scr.TextCols, 1)), ' '));
}

void GridPut(int col0, int row0, char ch) {
    // Cells outside the grid are skipped silently, because the cursor may stand anywhere.
    if (row0 < 0 || row0 >= static_cast<int>(Grid.size())) return;
    auto& line = Grid[static_cast<size_t>(row0)];
    if (col0 < 0 || col0 >= static_cast<int>(line.size())) return;
    line[static_cast<size_t>(col0)] = ch;
}

void ApplyWindowViewport() {
    int x1 = std::clamp(R((Win.c1 - 1) * Scr.CellW), 0, gfx::MaxX());
    int y1 = std::clamp(R((Win.r1 - 1) * Scr.CellH), 0, std::max(Scr.MessageTop, 0));
    // The right and bottom edges stop one pixel before the next cell begins: columns 1 to 80 at
    // 12.8 pixels give 0 to 1023.
    gfx::SetViewport(x1, y1, R(Win.c2 * Scr.CellW) - 1, R(Win.r2 * Scr.CellH) - 1, true);
}

void CellFont() { gfx::SetFont(gfx::Face::CourierNew, true, static_cast<int>(Scr.TextFontSize)); }

void ClearWindowCells() {
    // The window may reach beyond the grid, so its rows and columns are cut to what exists.
    for (int r = std::max(Win.r1 - 1, 0); r < std::min<int>(Win.r2, static_cast<int>(Grid.size())); ++r) {
        auto& line = Grid[static_cast<size_t>(r)];
        const int c1 = std::max(Win.c1 - 1, 0), c2 = std::min<int>(Win.c2, static_cast<int>(line.size()));
        if (c1 < c2) std::fill(line.begin() + c1, line.begin() + c2, ' ');
    }
}

void DrawCellChar(char ch) {
    // Tested when the next character arrives, not when the last row is filled, so a text that ends
    // exactly in the last cell stays visible. ClearTextWindow also moves the cursor to the top
    // left, where this character then goes.
    if (Win.row > Win.r2 - Win.r1) {  // the text window does not scroll
        ClearTextWindow();
    }
    int c0 = Win.c1 - 1 + Win.col, r0 = Win.r1 - 1 + Win.row;
    gfx::Viewport saved = gfx::GetViewport();
    int x1 = R(c0 * Scr.CellW), x2 = R((c0 + 1) * Scr.CellW);
    int y1 = R(r0 * Scr.CellH), y2 = R((r0 + 1) * Scr.CellH) - 1;
    // The viewport is narrowed to the cell, which clips the glyph to it and makes the coordinates
    // below relative to its corner. The background is filled first, so a new character replaces
    // the old one and a blank erases it.
    gfx::SetViewport(x1, y1, x2, y2, true);
    gfx::WriteMode wm = gfx::GetWriteMode();
    gfx::SetWriteMode(gfx::WriteMode::Copy);
    gfx::SetFillColour(gfx::GetBkColour());
    gfx::Bar(0, 0, x2 - x1, y2 - y1);
    if (ch != ' ') {
        CellFont();
        gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Top);
        gfx::Rgb old = gfx::GetColour();
        gfx::SetColour(Scr.TextColour);
        gfx::OutTextXY(0, 0, std::string_view(&ch, 1));
        gfx::SetColour(old);
    }
    gfx::SetWriteMode(wm);
    gfx::SetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
    // Both cell sizes equal the grid's unless a caller has scaled them since LayoutGrid.
    if (std::fabs(Scr.CellW - GridCellW) < 1e-9 && std::fabs(Scr.CellH - GridCellH) < 1e-9) {
        Run.active = false;
        GridPut(c0, r0, ch);
    } else {
        if (!Run.active || Run.r0 != r0 || Run.nextC0 != c0) {
            Run.active = true;
            Run.r0 = r0;
            // With cells twice the grid's size, a run starting at column 3 of row 2 begins in grid
            // column 6 and row floor(2.5 * 2) = 5. The next character goes to column 7, not 8, so
            // the words stay readable. The small addend keeps a product just below a whole number
            // from falling into the cell before.
            Run.baseCol = static_cast<int>(std::floor(c0 * Scr.CellW / GridCellW + 1e-9));
            Run.baseRow = static_cast<int>(std::floor((r0 + 0.5) * Scr.CellH / GridCellH));
        } else {
            ++Run.baseCol;
        }
        Run.nextC0 = c0 + 1;
        GridPut(Run.baseCol, Run.baseRow, ch);
    }
    // At the right edge the cursor goes to the start of the next row; ScreenLine counts on this
    // after a full row.
    if (++Win.col > Win.c2 - Win.c1) {
        Win.col = 0;
        ++Win.row;
    }
}

// Message area geometry: the two lines share the rows from below the text grid (whose last row
// holds the bottom edge of a full-screen box) to the last row of the screen, the first line 1.4
// cells high. The font is the one 1.4 times the cell font, made smaller where its glyphs would
// not fit a line: a glyph is drawn clipped to its line, and no letter is to lose its foot.
struct MsgMetrics {
    int width = 0, height = 0, rows = 0;  // what they were worked out for
    double cellH = 0, fontSize = 0;
    // First and last pixel row of each line, both included.
    int top[2] = {0, 0}, bottom[2] = {0, 0};
    int size = 1, glyphY = 0;  // font size, and where a glyph's cell lies below its line's top
    double advance = 1;
};
MsgMetrics Msg;

const MsgMetrics& MsgGeometry() {
    MsgMetrics& m = Msg;
    // Worked out again only when the screen or the cells have changed, since finding the font size
    // means measuring many characters.
    if (m.width == gfx::Width() && m.height == gfx::Height() && m.rows == Scr.TextRows && m.cellH == Scr.CellH &&
        m.fontSize == Scr.TextFontSize)
        return m;
    m.width = gfx::Width();
    m.height = gfx::Height();
    m.rows = Scr.TextRows;
    m.cellH = Scr.CellH;
    m.fontSize = Scr.TextFontSize;
    // On a screen of 1024 by 768 with 42 rows a cell is 17.14 high and the grid ends at 720. The
    // upper line then takes 720 to 743 and the lower 744 to 767, 24 pixels each.
    m.top[0] = std::clamp(std::max(Scr.MessageTop, R(Scr.TextRows * Scr.CellH)), 0, std::max(gfx::MaxY(), 0));
    m.top[1] = std::min(m.top[0] + R(1.4 * Scr.CellH), std::max(gfx::MaxY(), 0));
    m.bottom[0] = std::max(m.top[0], m.top[1] - 1);
    m.bottom[1] = std::max(m.top[1], gfx::MaxY());
    const int lineH = std::min(m.bottom[0] - m.top[0], m.bottom[1] - m.top[1]) + 1;
    static const std::string every = [] {
        std::string all;
        // Measuring these characters together gives the tallest accent and the deepest tail at
        // once, so one size serves all of them.
        for (int c = 32; c < 256; ++c)
            if (c < 127 || c >= 160) all.push_back(static_cast<char>(c));
        return all;
    }();
    m.size = std::max(1, R(1.4 * Scr.TextFontSize));
    m.glyphY = 0;
    for (; m.size >= 1; --m.size) {
        gfx::SetFont(gfx::Face::CourierNew, true, m.size);
        gfx::Rect ink;
        if (!gfx::TextInk(every, ink)) break;
        // Lifts the glyph so that its highest ink touches the top of the line. Ink from 4 to 27 is
        // 24 rows high, fits a line of 24 and gives -4.
        m.glyphY = -ink.y1;
        if (ink.y2 - ink.y1 + 1 <= lineH || m.size == 1) break;
    }
    gfx::SetFont(gfx::Face::CourierNew, true, m.size);
    const int w = gfx::TextWidth("X");
    m.advance = w > 0 ? w : 1;
    return m;
}

double MsgAdvance() {
    const MsgMetrics& m = MsgGeometry();
    // The font is chosen on each call, because MsgGeometry leaves it alone when its values are
    // still good and cell text may have set another meanwhile.
    gfx::SetFont(gfx::Face::CourierNew, true, m.size);
    return m.advance;
}

void ClearMsgLinePixels(int line) {
    const MsgMetrics& m = MsgGeometry();
    gfx::Viewport saved = gfx::GetViewport();
    // Message output can come in the middle of other drawing, so the viewport and write mode are
    // put back afterwards. Only pixels are cleared here; the remembered text is the caller's
    // business.
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::WriteMode wm = gfx::GetWriteMode();
    gfx::SetWriteMode(gfx::WriteMode::Copy);
    gfx::SetFillColour(gfx::GetBkColour());
    gfx::Bar(0, m.top[line], gfx::MaxX(), m.bottom[line]);
    gfx::SetWriteMode(wm);
    gfx::SetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
}

void MsgNextLine() {
    MsgCol = 0;
    if (MsgLine == 0) {
        MsgLine = 1;
        return;
    }
    // Third line: the second moves up, writing goes on below it.
    const MsgMetrics& m = MsgGeometry();
    gfx::Viewport saved = gfx::GetViewport();
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::Image img;
    // The strip copied is as high as the upper line, so it cannot run into what lies below that
    // line. Writing then goes on in the emptied lower line.
    gfx::GetImage(0, m.top[1], gfx::MaxX(), m.top[1] + (m.bottom[0] - m.top[0]), img);
    gfx::PutImage(0, m.top[0], img);
    gfx::SetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
    ClearMsgLinePixels(1);
    MsgLines[0] = MsgLines[1];
    MsgLines[1].clear();
}

void DrawMsgChar(char ch) {
    double adv = MsgAdvance();
    // A margin one character wide is kept at the left. With glyphs 16 pixels wide and MaxX 1023,
    // column 61 still fits, as 63 * 16 = 1008, and column 62 moves to the next line.
    if ((MsgCol + 2) * adv > gfx::MaxX()) MsgNextLine();
    const MsgMetrics& m = MsgGeometry();
    gfx::Viewport saved = gfx::GetViewport();
    const int y1 = m.top[MsgLine], y2 = m.bottom[MsgLine];
    gfx::SetViewport(0, y1, gfx::MaxX(), y2, true);
    int x1 = R((MsgCol + 1) * adv), x2 = R((MsgCol + 2) * adv);
    gfx::WriteMode wm = gfx::GetWriteMode();
    gfx::SetWriteMode(gfx::WriteMode::Copy);
    gfx::SetFillColour(gfx::GetBkColour());
    gfx::Bar(x1, 0, x2 - 1, y2 - y1);
    if (ch != ' ') {
        gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Top);
        gfx::Rgb old = gfx::GetColour();
        gfx::SetColour(Scr.TextColour);
        gfx::OutTextXY(x1, m.glyphY, std::string_view(&ch, 1));
        gfx::SetColour(old);
    }
    gfx::SetWriteMode(wm);
    gfx::SetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
    auto& line = MsgLines[MsgLine];
    // After a carriage return or a backspace, characters already there are overwritten in place
    // and those beyond stay.
    if (static_cast<int>(line.size()) <= MsgCol) line.resize(static_cast<size_t>(MsgCol) + 1, ' ');
    line[static_cast<size_t>(MsgCol)] = ch;
    ++MsgCol;
}

}  // namespace

CharSet CharRange(int from, int to) {
    CharSet s;
    // Limits outside 0 to 255 are cut to that range, and a from above to gives an empty set.
    for (int c = std::max(0, from); c <= std::min(255, to); ++c) s.set(static_cast<size_t>(c));
    return s;
}

CharSet Chars(std::string_view cp1252) {
    CharSet s;
    // The cast matters: where char is signed, a letter such as 'æ' would otherwise become a huge
    // index.
    for (char c : cp1252) s.set(static_cast<uint8_t>(c));
    return s;
}

void LayoutGrid() {
    // Zero means not chosen yet; sizes set by OpenBox for a larger screen are kept.
    if (Scr.TextRows == 0) Scr.TextRows = 42;
    if (Scr.TextCols == 0) Scr.TextCols = 80;
    Scr.CellW = (gfx::MaxX() + 1) / static_cast<double>(Scr.TextCols);
    // The height is shared by the text rows and 2.8 rows for the message area. At 1024 by 768 with
    // 80 columns and 42 rows a cell is 12.8 by 17.14, the font size the smaller of 24 and 19, and
    // MessageTop 767 - 48 = 719.
    Scr.CellH = (gfx::MaxY() + 1) / (Scr.TextRows + 2.8);
    Scr.TextFontSize = std::min(std::trunc(1.9 * Scr.CellW), std::trunc(1.15 * Scr.CellH));
    Scr.MessageTop = gfx::MaxY() - R(2.8 * Scr.CellH);
    Scr.AxisFontSize = R((gfx::MaxX() + 1) / 60.0 * Cfg.FONTSIZE / 4.0);
    // Remembered apart from Scr, so that DrawCellChar can tell when a caller has scaled the cells.
    GridCellW = Scr.CellW;
    GridCellH = Scr.CellH;
    // The grid is emptied only when its size changes; a switch to full screen lays out again with
    // the same rows and columns and keeps the text.
    if (static_cast<int>(Grid.size()) != Scr.TextRows || Grid.empty() ||
        static_cast<int>(Grid[0].size()) != Scr.TextCols)
        ResizeGrid();
}

bool OpenScreen() {
    msg::SetSink(MessageLine);
    // A window that is already open is kept; the call then lays out the grid again and resets the
    // background, the box settings and the text window.
    if (gfx::Width() == 0) {
        if (!win::Open("Trivex2000", Scr.FullScreen)) {
            std::printf("Grafik fejl : %d\nBGI message :%s\nTryk taste...\n", win::ErrorCode(),
                        win::ErrorText().c_str());
            std::fflush(stdout);
            // What a shell or a desktop entry can act on: which display was missing.
            const char* x = std::getenv("DISPLAY");
            const char* wl = std::getenv("WAYLAND_DISPLAY");
            if ((!x || !*x) && (!wl || !*wl))
                std::fprintf(stderr, "trivex: intet display - hverken DISPLAY eller WAYLAND_DISPLAY er sat; "
                                     "start programmet i en skrivebordssession, eller med --headless\n");
            else
                std::fprintf(stderr, "trivex: kan ikke lave et vindue (DISPLAY=%s, WAYLAND_DISPLAY=%s): %s; "
                                     "start programmet i en skrivebordssession, eller med --headless\n",
                             x ? x : "", wl ? wl : "", win::ErrorText().c_str());
            return false;
        }
    }
    if (!gfx::LoadFonts()) {
        std::fprintf(stderr, "trivex: %s\n", gfx::FontError().c_str());
        return false;
    }
    LayoutGrid();
    if (!ColourDefaultsSet) {
        ColourDefaultsSet = true;
        Scr.TextColour = Cfg.TEKSTFARVE;
    }
    gfx::SetBkColour(0);
    Scr.ClearOnBox = true;
    Scr.BoxInsetX = 3;
    Scr.BoxInsetY = 2;
    SetTextWindow(1, 1, Scr.TextCols, Scr.TextRows);
    return true;
}

void ResetScreen() {
    msg::SetSink(MessageLine);  // from here on every layer's texts reach the message line
    Scr = ScreenState{};
    KeyIn = KeyRead{};
    ScrIn = ScreenInternal{};
    Win = TextWin{};
    Box = BoxSave{};
    MsgLines[0].clear();
    MsgLines[1].clear();
    Held.clear();
    MsgLine = MsgCol = 0;
    ColourDefaultsSet = false;
    // Until LayoutGrid runs again the grid is empty and characters written to it are dropped.
    Grid.clear();
    Msg = MsgMetrics{};
    PixelTextStack.clear();
    Run = ScaledRun{};
}

void OpenStatusLog(const std::string& path) {
    // A log already open is closed first, so that calling twice does not lose hold of it.
    CloseStatusLog();
    if (!blog::Open(StatusLog, path, kStatusLogLimit, true)) return;  // the program runs without its log
    auto t = clk::Now();
    char line[64];
    std::snprintf(line, sizeof line, "Dato %02d,%02d,%04d Kl %02d,%02d,%02d\r\n", t.day, t.month, t.year, t.hour,
                  t.minute, t.second);
    blog::Write(StatusLog, line);
    blog::Flush(StatusLog);
}

void CloseStatusLog() { blog::Close(StatusLog); }

void WriteStatusLog(std::string_view s) {
    blog::Write(StatusLog, s);
    // Flushed at each text, so the log is up to date when the program ends at once, as it does on
    // Alt+F4.
    blog::Flush(StatusLog);
}

void SetTextWindow(int c1, int r1, int c2, int r2) {
    Win.c1 = c1;
    Win.r1 = r1;
    Win.c2 = c2;
    Win.r2 = r2;
    // The cursor goes to the top left, but nothing is cleared.
    Win.col = Win.row = 0;
    ApplyWindowViewport();
}

TextWindowState SaveTextWindow() { return {Win.c1, Win.r1, Win.c2, Win.r2, Win.col, Win.row}; }

void RestoreTextWindow(const TextWindowState& w) {
    Win.c1 = w.c1, Win.r1 = w.r1, Win.c2 = w.c2, Win.r2 = w.r2;
    Win.col = w.col, Win.row = w.row;
    // The viewport is worked out from the current cell size, so a window saved before a change of
    // display mode lands on the same cells after it.
    ApplyWindowViewport();
}

// Leaves room for the frame: a box over columns 23 to 57 and rows 10 to 14 has its inside at 26 to
// 56 and 12 to 13.
void SetInnerWindow(int c1, int r1, int c2, int r2) { SetTextWindow(c1 + 3, r1 + 2, c2 - 1, r2 - 1); }

void ClearTextWindow() {
    // Sets the viewport anew, because a caller may have changed it since the window was chosen.
    ApplyWindowViewport();
    gfx::ClearViewport();
    ClearWindowCells();
    Win.col = Win.row = 0;
}

void SetCursor(int col, int row) {
    // Positions count from 1 for callers and from 0 inside. Nothing is checked here; a row below
    // the window makes DrawCellChar clear it.
    Win.col = col - 1;
    Win.row = row - 1;
}
int CursorColumn() { return Win.col + 1; }
int CursorRow() { return Win.row + 1; }

void WriteAt(int col, int row, std::string_view s) {
    SetCursor(col, row);
    ScreenText(s);
}

void SetTextColour(gfx::Rgb c) { Scr.TextColour = c; }
gfx::Rgb GetTextColour() { return Scr.TextColour; }

int CellX(double col0) { return R(col0 * Scr.CellW); }
int CellY(double row0) { return R(row0 * Scr.CellH); }

void InvertBar(int row, gfx::WriteMode mode, double fromCol, double toCol) {
    gfx::Viewport saved = gfx::GetViewport();
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    int r0 = Win.r1 - 1 + row - 1;
    // toCol is included, so 1 to 1 covers a single cell. In exclusive-or mode a second identical
    // call takes the bar away; the character grid is not touched.
    int x1 = R((Win.c1 - 1 + fromCol - 1) * Scr.CellW), x2 = R((Win.c1 - 1 + toCol) * Scr.CellW) - 1;
    int y1 = R(r0 * Scr.CellH), y2 = R((r0 + 1) * Scr.CellH) - 1;
    gfx::WriteMode wm = gfx::GetWriteMode();
    gfx::Rgb old = gfx::GetColour();
    gfx::SetWriteMode(mode);
    gfx::SetColour(Scr.TextColour);
    gfx::SetLineStyle(gfx::LineStyle::Solid, 1);
    for (int y = y1; y <= y2; ++y) gfx::Line(x1, y, x2, y);
    gfx::SetColour(old);
    gfx::SetWriteMode(wm);
    gfx::SetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
}

void ScreenText(std::string_view s) {
    for (char ch : s) {
        switch (ch) {
            // Code 2 moves to the top left without clearing, 8 steps back without erasing, and 10
            // keeps the column, so a new line needs both 13 and 10.
            case 2: Win.col = Win.row = 0; break;
            case 8: if (Win.col > 0) --Win.col; break;
            case 10: ++Win.row; break;
            case 13: Win.col = 0; break;
            default: DrawCellChar(ch);
        }
    }
}

void ScreenLine(std::string_view s) {
    const size_t width = static_cast<size_t>(std::max(1, Win.c2 - Win.c1 + 1));
    while (!s.empty()) {
        // The clamp keeps room at 1 or more wherever the cursor stands, so each pass uses up some
        // text and the loop ends.
        const size_t room = width - static_cast<size_t>(std::clamp<int>(Win.col, 0, static_cast<int>(width) - 1));
        if (s.size() <= room) {
            ScreenText(s);
            break;
        }
        size_t cut = room;
        // Breaks behind the last blank or slash that fits. In a window 10 wide, "Motor tester nr
        // 5" gives "Motor ", then "tester nr ", which fills its row and wraps without a line end,
        // then "5". A word with no such place is cut at the edge.
        for (size_t k = room; k > 0; --k)
            if (s[k - 1] == ' ' || s[k - 1] == '/' || s[k - 1] == '\\') {
                cut = k;
                break;
            }
        ScreenText(s.substr(0, cut));
        if (cut < room) ScreenText("\r\n");  // a full row has moved on by itself
        s.remove_prefix(cut);
    }
    ScreenText("\r\n");
}

namespace {

// The characters on the message area, and nothing else (no log, no time noted).
void DrawMessage(std::string_view s) {
    for (char ch : s) {
        switch (ch) {
            // Unlike in ScreenText, code 2 clears the area here, and 10 also returns to the first
            // column.
            case 2: ClearMessageArea(); break;
            case 8: if (MsgCol > 0) --MsgCol; break;
            case 10: MsgNextLine(); break;
            case 13: MsgCol = 0; break;
            default: DrawMsgChar(ch);
        }
    }
}

}  // namespace

void ClearMessageArea() {
    ClearMsgLinePixels(0);
    ClearMsgLinePixels(1);
    MsgLines[0].clear();
    MsgLines[1].clear();
    MsgLine = MsgCol = 0;
}

// The text is copied, and an empty one ends the holding.
void HoldMessage(std::string_view s) { Held = s; }

void ShowHeldMessage() {
    // IdleStep clears an old message and calls this straight afterwards, so the held text returns
    // in the same step. It is not written to the log.
    if (Held.empty() || !MsgLines[0].empty() || !MsgLines[1].empty()) return;
    DrawMessage(Held);
    ScrIn.messageWrittenMs = clk::NowMs();
    if (ScrIn.messageWrittenMs == 0) ScrIn.messageWrittenMs = 1;
}

void MessageLine(std::string_view s) {
    DrawMessage(s);
    WriteStatusLog(s);
    ScrIn.messageWrittenMs = clk::NowMs();
    // Zero stands for no message waiting to be cleared, so a clock reading of 0 is noted as 1.
    if (ScrIn.messageWrittenMs == 0) ScrIn.messageWrittenMs = 1;
}

void SetBigReadoutSink(void (*sink)(std::string_view cp1252)) { ScrIn.bigReadoutSink = sink; }

void BigReadout(std::string_view s) {
    // Without a sink the text is dropped.
    if (ScrIn.bigReadoutSink) ScrIn.bigReadoutSink(s);
}

std::string Num(double v, int width, int decimals) {
    char buf[64];
    // width is a minimum: 3.14159 with 7 and 2 gives "   3.14", and a longer number is not
    // shortened to it. The buffer cuts off after 63 characters.
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    return buf;
}

std::string Int(int64_t v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*lld", width, static_cast<long long>(v));
    return buf;
}

// A label that does not begin with "[" is framed whole: a "]" it ends with is its own, as in
// "Tidsmåling  [sek]".
static std::string LabelFrame(std::string_view l) {
    std::string s(l);
    if (s.empty()) return s;
    const bool framed = s.front() == '[';
    if (!framed) s.insert(s.begin(), '[');
    if (!framed || s.back() != ']') s.push_back(']');
    // The text gets one blank inside each bracket unless it has one: "Valg" and "[Valg]" both
    // become "[ Valg ]". An empty label stays empty, so OpenBox can skip it.
    if (s.size() < 2 || s[1] != ' ') s.insert(1, " ");
    if (s[s.size() - 2] != ' ') s.insert(s.size() - 1, " ");
    return s;
}

void OpenBox(int x1, int y1, int x2, std::string_view label1, std::string_view label2,
             std::string_view label3, int y2) {
    std::string labels[3] = {LabelFrame(label1), LabelFrame(label2), LabelFrame(label3)};
    int total = 0, k = 0;
    for (auto& l : labels)
        if (!l.empty()) { total += static_cast<int>(l.size()); ++k; }
    // Labels that leave too little of the top edge free widen the box by one cell at each side,
    // and no more.
    if (x2 < x1 || x2 - x1 < total + 2) {
        --x1;
        ++x2;
    }
    // Colour, graph mode, viewport and text window are noted before anything below changes them.
    gfx::Rgb colour = Scr.TextColour;
    bool graph = View.GraphMode;
    View.GraphMode = false;
    gfx::Viewport vp = gfx::GetViewport();
    TextWin win = Win;
    if (x1 == 1 && y1 == 1) {
        if (Scr.ClearOnBox) {
            gfx::SetViewport(0, 0, gfx::MaxX(), std::max(0, Scr.MessageTop - 1), true);
            gfx::ClearViewport();
            for (auto& line : Grid) std::fill(line.begin(), line.end(), ' ');
        }
        // A box from the top left corner with another size sets a new grid, never below 42 rows
        // and 80 columns. The cells change with it, so the message area is cleared too. CloseBox
        // does not bring the old size back.
        if (y2 != Scr.TextRows || x2 != Scr.TextCols) {
            Scr.TextRows = static_cast<int16_t>(std::max(y2, 42));
            Scr.TextCols = static_cast<int16_t>(std::max(x2, 80));
            Scr.BoxInsetX = 3;
            Scr.BoxInsetY = 2;
            LayoutGrid();
            ClearMessageArea();
        }
    }
    SetTextWindow(x1, y1, x2, y2);
    // One level only: a second box discards the image of the first.
    gfx::Viewport bv = gfx::GetViewport();
    gfx::SaveArea(Box.under, bv.x1, bv.y1, bv.x2, bv.y2);
    gfx::SetViewport(bv.x1, bv.y1, bv.x2, bv.y2, true);
    // Copied after a possible new layout, so that its size matches the grid at CloseBox, and
    // before ClearTextWindow blanks the cells.
    Box.grid = Grid;
    Box.viewport = vp;
    Box.win = win;
    Box.colour = colour;
    Box.graphMode = graph;
    if (Scr.ClearOnBox) ClearTextWindow();
    gfx::SetLineStyle(gfx::LineStyle::Solid, Scr.LineThickness);
    gfx::SetWriteMode(gfx::WriteMode::Copy);
    gfx::Rgb old = gfx::GetColour();
    gfx::SetColour(Scr.TextColour);
    int wCells = x2 - x1 + 1, hCells = y2 - y1 + 1;
    // The top edge runs through the middle of the first row, where the labels are written over it;
    // their cells are filled with background and so interrupt the line.
    gfx::Rectangle(0, R(Scr.CellH / 2), R(wCells * Scr.CellW) - 2, R(hCells * Scr.CellH) - 2);
    gfx::SetColour(old);
    gfx::SetLineStyle(gfx::LineStyle::Solid, 1);
    if (k > 0) {
        // Spreads the labels evenly over the width. In a box over columns 23 to 57 a single label
        // of 24 characters gets step 34 / 2 = 17 and starts at column 1 + 17 - 12 = 6.
        int step = (x2 - x1) / (k + 1), i = 0;
        for (auto& l : labels) {
            if (l.empty()) continue;
            ++i;
            WriteAt(1 + i * step - static_cast<int>(l.size()) / 2, 1, l);
        }
    }
    SetInnerWindow(x1, y1, x2, y2);
}

void CloseBox() {
    // With no box saved there is nothing to put back.
    if (!Box.under.saved) return;
    const gfx::SavedArea& a = Box.under;
    const int x1 = a.x1, y1 = a.y1, x2 = a.x2, y2 = a.y2;
    gfx::RestoreArea(Box.under);
    Win = Box.win;
    gfx::SetViewport(Box.viewport.x1, Box.viewport.y1, Box.viewport.x2, Box.viewport.y2, Box.viewport.clip);
    // A colour chosen while the box was open ends with it.
    Scr.TextColour = Box.colour;
    View.GraphMode = Box.graphMode;
    // If the grid has got another size meanwhile, the saved cells no longer match and are left
    // out.
    if (Box.grid.size() == Grid.size() && !Grid.empty() && Box.grid[0].size() == Grid[0].size()) {
        // Only the cells the box covered: text written outside it meanwhile stays.
        int c1 = std::max(0, static_cast<int>(std::floor(x1 / Scr.CellW + 0.5)));
        // Turns the saved pixels back into cells: at 12.8 pixels a box from 282 to 729 gives 22 to
        // 56 counted from 0, which are columns 23 to 57. Rounding by half a cell absorbs the
        // rounding of the edges.
        int c2 = std::min(static_cast<int>(Grid[0].size()) - 1, static_cast<int>(std::ceil((x2 + 1) / Scr.CellW - 0.5)) - 1);
        int r1 = std::max(0, static_cast<int>(std::floor(y1 / Scr.CellH + 0.5)));
        int r2 = std::min(static_cast<int>(Grid.size()) - 1, static_cast<int>(std::ceil((y2 + 1) / Scr.CellH - 0.5)) - 1);
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) Grid[static_cast<size_t>(r)][static_cast<size_t>(c)] = Box.grid[static_cast<size_t>(r)][static_cast<size_t>(c)];
    }
    Box.grid.clear();
}

std::string GridRow(int row) {
    // Rows count from 1; one outside the grid gives an empty text, while a blank row gives blanks
    // at full width.
    if (row < 1 || row > static_cast<int>(Grid.size())) return {};
    return Grid[static_cast<size_t>(row) - 1];
}

int MessageFontSize() { return MsgGeometry().size; }

std::string MessageRow(int line) { return line == 0 || line == 1 ? MsgLines[line] : std::string(); }

void ShowPixelTexts(const PixelTexts& t, bool replace) {
    // With nothing on the stack a replacement is added instead, so the text is never lost.
    if (replace && !PixelTextStack.empty()) PixelTextStack.back() = t;
    else PixelTextStack.push_back(t);
}

void ClearPixelTexts() {
    if (!PixelTextStack.empty()) PixelTextStack.pop_back();
}

std::string DumpText() {
    // Works on a copy, so the grid keeps what lies under the pixel window.
    std::vector<std::string> shown = Grid;
    if (!PixelTextStack.empty() && !shown.empty()) {
        const PixelTexts& t = PixelTextStack.back();
        auto cellOf = [](double px, double cell) { return static_cast<int>(std::floor(px / cell)); };
        const int rows = static_cast<int>(shown.size()), cols = static_cast<int>(shown[0].size());
        // The cells the window touches are hidden by it; a row's text, one character a cell,
        // ends in a blank that keeps it apart from what lies beyond.
        const int r1 = std::max(0, cellOf(t.y1, GridCellH)), r2 = std::min(rows - 1, cellOf(t.y2, GridCellH));
        const int c1 = std::max(0, cellOf(t.x1, GridCellW)), c2 = std::min(cols - 1, cellOf(t.x2, GridCellW));
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) shown[static_cast<size_t>(r)][static_cast<size_t>(c)] = ' ';
        for (const PixelTextRow& row : t.rows) {
            // The middle of the row decides: with grid cells 17.14 high, a row at 100 that is 16
            // high has its middle at 108 and goes to grid row 6, counted from 0.
            const int r = cellOf(row.y + row.h / 2.0, GridCellH);
            if (r < 0 || r >= rows) continue;
            int c = std::max(0, cellOf(row.x, GridCellW));
            for (char ch : row.text + " ") {
                if (c >= cols) break;
                shown[static_cast<size_t>(r)][static_cast<size_t>(c++)] = ch;
            }
        }
    }
    std::string out;
    for (auto& line : shown) {
        std::string l = line;
        while (!l.empty() && l.back() == ' ') l.pop_back();
        out += text::Cp1252ToUtf8(l) + "\n";
    }
    // The two message lines come last and are written even when empty, so the number of lines
    // depends on the grid alone.
    out += text::Cp1252ToUtf8(MsgLines[0]) + "\n" + text::Cp1252ToUtf8(MsgLines[1]) + "\n";
    return out;
}

