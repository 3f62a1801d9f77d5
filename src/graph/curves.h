// Curve drawing: the records of the run buffer become points in every plot, one record per
// call, so the curves grow while the samples arrive. Each section of the buffer (a marker and
// the records after it) gets the next curve colour; one section can be shown alone.
#pragma once
#include <cstdint>
#include <string>

struct CurveState {
    int32_t DrawIndex = 0;  // next record to draw; 0 = all curves start again
    int PenUp = 0;          // while above 0 the next drawn point starts a new line in every plot
    int DrawMarkers = 0;    // section markers met while drawing
    int32_t SectionFirst = -1, SectionEnd = -1;  // marker of the shown section and the next one
    double ElapsedTime = 0;  // seconds summed over the records drawn (X "Sek")
    int16_t ShownSection = -1;  // -1 = all sections
    double SectionRpm100 = 0;   // engine rpm at 100 km/h for the records being drawn
    int32_t SectionStart = -1;  // marker of the section being drawn
    bool PenSet[5] = {};        // the plot's pen holds a point of the running line
    int TorqueX[5] = {}, TorqueY[5] = {};  // last torque point of a Hk-Nm plot, plot pixels
    bool TorqueDrawn[5] = {};
    // The live marker on the newest record.
    bool MarkerOn[5] = {};
    int MarkerX[5] = {}, MarkerY[5] = {};
    // The maximum labels written last, per plot, for the first and the second curve.
    std::string Labels[5][2];
    int LabelCount = 0;  // labels written since the program started
};
extern CurveState Curves;

void ResetCurves();

// The curve colour index of the section that a marker at buffer index i opens, from the index
// of the section before it (1 before the first marker).
int ColourAfterMarker(int colourIndex, int32_t markerIndex);
// The engine rpm at 100 km/h that the records before the first marker are drawn with.
double FirstSectionRpm100();

// Draws record DrawIndex into every plot and advances; nothing when no record is pending.
void DrawPendingPoints();
// The same for up to `count` records in a row.
void DrawPendingRecords(int32_t count);
void RestartDrawing();
// The drawing has caught up with the buffer: while a measurement runs the newest record is
// marked in every plot; otherwise it is drawn too and the maximum labels are written.
void DrawMarkers();
// The main loop's drawing step: records are drawn, a batch between two looks at the keyboard
// (KeyWaitingPolling, which keeps the devices polled), while more than one is pending and no
// key is waiting; then DrawMarkers when the drawing has caught up.
void DrawStep();

// Writes the maximum label of every plot whose largest value is not 0 and resets that value
// (no measurement running and GraphMode set).
void WriteMaximumLabels();

// The time axis moves on by half spans while the elapsed time runs into its last tenth (X 1
// with a measurement running). True when it moved; the caller redraws.
bool AdvanceTimeAxis();
