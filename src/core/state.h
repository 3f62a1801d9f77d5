// View state and brake request shared by the screens, the plots, the roller box and the archive.
// Everything runs on the program thread.
#pragma once
#include <cstdint>
#include <string>

struct PlotSlotRec {
    uint8_t Y = 0;  // Y quantity drawn in this plot window, 0 = window not used
    // The window's extremes (filled by the curve drawing and the physics).
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    double AtMaxX = 0, AtMinX = 0;
    // The second curve of the window (the torque of the combined Hk-Nm quantity).
    double MinY2 = 0, MaxY2 = 0, AtMinX2 = 0, AtMaxX2 = 0;
};

struct ViewState {
    uint8_t CurrentX = 2;
    PlotSlotRec PlotSlot[5];  // [1..4]
    uint8_t SelectedPlot = 1;
    bool GraphMode = false;
    uint8_t ExportFlag[70] = {};  // [1..69]
    uint8_t BrakeMode = 0;
    uint8_t BrakeLoad = 30;  // KBREMS
    uint8_t AccFactor = 6;   // ACCSPEED
    double ConstSpeed = 0;
    bool BrakeChanged = false;
    std::string HomeDir;  // ends in '/'; at most paths::kHomeDirMax characters
    double PrintCorrection = 1.0;
    bool MaxEngineView = false, MaxWheelView = false;
};
extern ViewState View;

// Set by the measurement run while samples arrive, cleared by the main loop; the idle step shows
// it as a small block in the corner of the message area.
extern bool ActivityFlag;

void ResetViewState();  // defaults (HomeDir: "TRIVEX/" in the user's home directory)
int SlotsInUse();
// Moves the used plot slots down over the empty ones before them, in their order: the drawing
// takes slots 1..SlotsInUse(), so a gap would leave a window with axes but never a curve.
void ClosePlotGaps();

// Hooks to the layers above: the plots redraw, the devices poll. Null until those layers
// install them, so the lower layers can be used (and tested) alone.
struct CoreHooks {
    void (*RedrawPlots)() = nullptr;
    void (*PollDevices)() = nullptr;  // gas, roller box, diagnosis, air-mass meter, in that order
};
extern CoreHooks Hooks;
void CallRedrawPlots();
