// The scrolling list menu that every choice from a list goes through (quantity pickers, PID
// choice, port choice, the file browser), and the pixel windows it opens over the screen.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx.h"

// A pixel window over the screen: remembers the viewport before it and, when asked, the pixels
// under it. Coordinates are absolute screen pixels, inclusive.
struct WindowRec {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    gfx::Viewport previous;
    gfx::SavedArea under;
};

// Opens the window and makes it the clipped viewport. False (nothing changed) when the rectangle
// is empty or lies wholly off the screen, so that nothing could be saved.
bool OpenWindow(int x1, int y1, int x2, int y2, bool saveUnder, WindowRec& w);
// Puts the saved pixels back (stretched when the screen size has changed since) and restores the
// viewport; the saved copy is released.
void CloseWindow(WindowRec& w, bool restore);

// Shows `items` (at most 100 characters each, Windows-1252) under `title` at pixel (x, y) and
// lets the user choose. `selection` proposes the first highlighted item (1-based) and returns the
// choice: 1..count, 0 for Esc, -1 for Tab, "B" or "b". With `hotKeys`, a character chooses the
// first item beginning with it (case-insensitive). With `confirm`, a choice does not close the
// menu: `selection` takes it, `onAccept` (when given) is told, and only Esc, Tab and B leave.
void ListMenu(int x, int y, bool saveUnder, int& selection, bool confirm, bool hotKeys,
              const std::vector<std::string>& items, std::string_view title,
              void (*onAccept)(int index) = nullptr);

// Laid out by the last ListMenu (for tests and for callers that place things beside it).
struct ListMenuLayout {
    int x = 0, y = 0, width = 0, height = 0;  // window: x..x+width, y..y+height
    int rowHeight = 0, visibleRows = 0;
};
extern ListMenuLayout LastListMenu;
