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
