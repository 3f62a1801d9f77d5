/*
 * Lets the user pick a line from a list shown in a pixel window over the current screen. ListMenu
 * builds a Menu, which measures the items, opens its window through OpenWindow and draws one page
 * at a time; keys from NextKey then move the highlight, accept an item or leave. Item numbers
 * count from 1 throughout. When the screen changes size, the window is closed and the same Menu is
 * opened again with the highlight kept. Each opened window has to be matched by CloseWindow, which
 * brings back the viewport and, if asked, the pixels beneath.
 */
#include "ui/listmenu.h"

#include <algorithm>

#include "base/text.h"
#include "platform/window.h"
#include "ui/screen.h"

// Filled in by Menu.Open before the window is opened, so it is also set when opening fails.
ListMenuLayout LastListMenu;

bool OpenWindow(int x1, int y1, int x2, int y2, bool saveUnder, WindowRec& w) {
    // A rectangle that lies partly on the screen is accepted; one that is reversed or wholly
    // outside is refused before w or the viewport is touched.
    if (x2 < x1 || y2 < y1 || x2 < 0 || y2 < 0 || x1 > gfx::MaxX() || y1 > gfx::MaxY()) return false;
    w = WindowRec{};
    w.x1 = x1, w.y1 = y1, w.x2 = x2, w.y2 = y2;
    // Must be read before SetViewport below, since CloseWindow goes back to it.
    w.previous = gfx::GetViewport();
    if (saveUnder) gfx::SaveArea(w.under, x1, y1, x2, y2);
    gfx::SetViewport(x1, y1, x2, y2, true);
    return true;
}

void CloseWindow(WindowRec& w, bool restore) {
    if (restore) gfx::RestoreArea(w.under);
    w.under = gfx::SavedArea{};
    const gfx::Viewport& p = w.previous;
    gfx::SetViewport(p.x1, p.y1, p.x2, p.y2, p.clip);
}

namespace {

// Longer items are cut for measuring and drawing alike, so the width fits what is shown.
constexpr size_t kMaxItemText = 100;

// Windows-1252 upper case, for the hot keys.
uint8_t Upper1252(uint8_t c) {
    // 0xF7 is the division sign and has no capital. The letters at 0x9A, 0x9C and 0x9E have theirs
    // 16 below, and the capital of 0xFF is at 0x9F.
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 16;
    if (c == 0xFF) return 0x9F;
    return c;
}

struct Menu {
    int x, y;
    bool saveUnder;
    // items and title are referred to, not copied, so the caller's data must outlive the menu.
    const std::vector<std::string>& items;
    std::string_view title;
    int n = 0, rowH = 0, width = 0, height = 0, visible = 0;
    int screenW = 0, screenH = 0;
    int firstShown = 1;  // item at row 1 of the window
    bool textsShown = false;
    WindowRec win;

    Menu(int x_, int y_, bool save, const std::vector<std::string>& it, std::string_view t)
        : x(x_), y(y_), saveUnder(save), items(it), title(t), n(static_cast<int>(it.size())) {}

    // Row 0 is the title and the items start at row 1: with rows 20 pixels high the title begins
    // at 3 and the first item at 23.
    int RowTop(int row) const { return 3 + row * rowH; }
    std::string_view ItemText(int i) const {
        return std::string_view(items[i - 1]).substr(0, kMaxItemText);
    }

    void SetFont() const {
        gfx::SetFont(gfx::Face::CourierNew, true, std::max(Scr.AxisFontSize, 8));
        gfx::SetTextJustify(gfx::HJust::Left, gfx::VJust::Top);
        gfx::SetColour(Scr.TextColour);
    }

    // Steps 1..3: measures the list and opens its window. False when the window cannot be saved.
    bool Open() {
        if (gfx::Width() == 0) OpenScreen();
        SetFont();
        rowH = gfx::TextHeight("Mg") + 4;
        int w = gfx::TextWidth(title);
        // All items are measured, not just the first page, so the width stays the same while
        // paging.
        for (int i = 1; i <= n; ++i) w = std::max(w, gfx::TextWidth(ItemText(i)));
        width = w + 20;
        visible = n;
        height = rowH * (n + 1) + 6;
        if (y + height > Scr.MessageTop) {
            // Not below one row, so that paging always moves.
            visible = std::max(1, (Scr.MessageTop - y - rowH - 6) / rowH);
            // With MessageTop 700, y 100 and rows of 20, 40 items would need 826 pixels. visible
            // becomes 574 / 20 = 28 and the height 20 * 29 + 6 = 586, which ends at 686, above the
            // message area.
            height = rowH * (std::min(visible, n) + 1) + 6;
        }
        screenW = gfx::Width();
        screenH = gfx::Height();
        LastListMenu = {x, y, width, height, rowH, visible};
        return OpenWindow(x, y, x + width, y + height, saveUnder, win);
    }

    // Step 4: frame, title and the items of the page that holds `sel`.
    void Draw(int sel) {
        // Pages start at fixed items: with 10 visible rows, item 23 is on the page that begins at
        // 22 / 10 * 10 + 1 = 21. An empty list may have no visible rows, hence the guard against
        // dividing by zero.
        firstShown = n > 0 ? (sel - 1) / visible * visible + 1 : 1;
        gfx::SetWriteMode(gfx::WriteMode::Copy);
        gfx::ClearViewport();
        SetFont();
        gfx::SetLineStyle(gfx::LineStyle::Solid, 1);
        gfx::Rectangle(0, 0, width, height);
        gfx::OutTextXY(10, RowTop(0) + 2, title);
        gfx::Line(1, RowTop(1) - 1, width - 1, RowTop(1) - 1);
        for (int r = 1; r <= visible && firstShown + r - 1 <= n; ++r)
            gfx::OutTextXY(10, RowTop(r) + 2, ItemText(firstShown + r - 1));
        // What the rows say, for the text of the screen.
        PixelTexts t{win.x1, win.y1, win.x2, win.y2, {}};
        t.rows.push_back({win.x1 + 10, win.y1 + RowTop(0) + 2, rowH - 4, std::string(title)});
        for (int r = 1; r <= visible && firstShown + r - 1 <= n; ++r)
            t.rows.push_back({win.x1 + 10, win.y1 + RowTop(r) + 2, rowH - 4, std::string(ItemText(firstShown + r - 1))});
        // The first drawing adds an entry for this menu and later pages replace it, so one
        // ClearPixelTexts at the end is enough.
        ShowPixelTexts(t, textsShown);
        textsShown = true;
    }

    // Step 5: the row of item `sel` drawn inverted; a second call draws it back.
    void Invert(int sel) {
        if (sel < firstShown || sel >= firstShown + visible || sel > n) return;
        int top = RowTop(sel - firstShown + 1);
        gfx::Image row;
        // The strip from 2 to width - 2 leaves the frame at both sides alone.
        gfx::GetImage(2, top, width - 2, top + rowH - 1, row);
        gfx::PutImage(2, top, row, true);
    }

    void Show(int sel) {
        Draw(sel);
        Invert(sel);
    }

    void MoveTo(int& sel, int to) {
        if (to == sel) return;
        // Within a page just two rows are flipped; a move to another page redraws the window. The
        // division needs at least one item, which the callers see to.
        int page = (sel - 1) / visible, newPage = (to - 1) / visible;
        if (page == newPage) {
            Invert(sel);
            Invert(to);
        } else {
            Show(to);
        }
        sel = to;
    }
};

// Waits for a key while the devices keep polling; false when the display mode changed the screen
// size meanwhile (the menu is then built again). A close request backs out as Esc, as every
// other key wait does, so the main loop gets to see it.
bool NextKey(int screenW, int screenH) {
    for (;;) {
        if (KeyWaitingPolling()) {
            ReadKeyCode();
            return true;
        }
        if (gfx::Width() != screenW || gfx::Height() != screenH) return false;
        if (win::CloseRequested() || gfx::Width() == 0) {
            KeyIn = KeyRead{27, 27, 0};
            return true;
        }
        IdleWait();
    }
}

}  // namespace

void ListMenu(int x, int y, bool saveUnder, int& selection, bool confirm, bool hotKeys,
              const std::vector<std::string>& items, std::string_view title, void (*onAccept)(int)) {
    Menu m(x, y, saveUnder, items, title);
    // A proposal outside the list is pulled to its nearest end; for an empty list sel is 1 and
    // nothing is highlighted.
    int sel = std::clamp(selection, 1, std::max(m.n, 1));
    gfx::Rgb colour = gfx::GetColour();
    gfx::WriteMode mode = gfx::GetWriteMode();

    for (;;) {
        if (!m.Open()) {
            MessageLine("Fejl i OpenWindow ");
            selection = 0;
            return;
        }
        m.Show(sel);
        int result = 0;
        bool leave = false, rebuild = false;
        while (!leave) {
            if (!NextKey(m.screenW, m.screenH)) {
                rebuild = true;
                break;
            }
            uint8_t c = KeyIn.LastChar, ext = KeyIn.LastExtended;
            bool accept = false;
            if (c == 0) {
                // An empty list has nothing to move to, but Esc, Tab and B still leave it.
                if (m.n == 0) continue;
                switch (ext) {
                    case 72: m.MoveTo(sel, sel > 1 ? sel - 1 : m.n); break;            // Up
                    case 80: m.MoveTo(sel, sel < m.n ? sel + 1 : 1); break;            // Down
                    case 71: m.MoveTo(sel, 1); break;                                  // Home
                    case 79: m.MoveTo(sel, m.n); break;                                // End
                    case 73: m.MoveTo(sel, std::max(1, sel - m.visible)); break;       // PgUp
                    case 81: m.MoveTo(sel, std::min(m.n, sel + m.visible)); break;     // PgDn
                    default: break;
                }
            } else if (c == 27) {
                result = 0;
                leave = true;
            } else if (c == 9 || c == 'B' || c == 'b') {
                // Tested before the hot keys, so B leaves the menu even when an item begins with
                // that letter.
                result = -1;
                leave = true;
            } else if (c == 13) {
                accept = m.n > 0;
            } else if (hotKeys) {
                for (int i = 1; i <= m.n; ++i)
                    if (!items[i - 1].empty() && Upper1252(uint8_t(items[i - 1][0])) == Upper1252(c)) {
                        m.MoveTo(sel, i);
                        accept = true;
                        break;
                    }
            }
            if (accept) {
                // With confirm the choice stands in selection while the menu is open; leaving then
                // overwrites it with 0 or -1. onAccept is called with the window still open.
                selection = sel;
                if (!confirm) {
                    result = sel;
                    leave = true;
                } else if (onAccept) {
                    onAccept(sel);
                }
            }
        }
        // Step 7: after a display-mode change the window is put back and built again.
        CloseWindow(m.win, saveUnder);
        if (m.textsShown) ClearPixelTexts();
        // Without this the reopened menu would replace the entry of whatever lies beneath it
        // instead of adding its own.
        m.textsShown = false;
        if (!rebuild) {
            selection = result;
            gfx::SetColour(colour);
            gfx::SetWriteMode(mode);
            return;
        }
    }
}
