// State shared by the files of the screen layer only.
#pragma once
#include <cstdint>
#include <string_view>

struct ScreenInternal {
    int64_t messageWrittenMs = 0;  // last write to the message area, 0 = none pending
    int64_t activityMarkMs = 0;
    int64_t lastPresentMs = 0;
    uint8_t idleCounter = 0;
    int keyCount = 0;
    int displayModeChanges = 0;  // the main loop redraws when this moves
    void (*bigReadoutSink)(std::string_view) = nullptr;  // the live readout installs itself
};
extern ScreenInternal ScrIn;

// The text window with its cursor, kept across a display-mode toggle so that a prompt that was
// open goes on writing where it was.
struct TextWindowState {
    int c1 = 1, r1 = 1, c2 = 80, r2 = 42, col = 0, row = 0;
};
TextWindowState SaveTextWindow();
void RestoreTextWindow(const TextWindowState& w);
