// The results of the runs on the graph screen: per section of the run buffer the maximum wheel
// power, engine power (from the run-down) and torque with where each is reached, the vehicle,
// the time and the correction it was measured with. F6 shows them as a box of text cells over
// the plots (so the text dump and the printed picture carry it); with more than one run shown a
// one-line legend names each curve colour. The report (F7) prints the same lines as text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/runinfo.h"
#include "measure/sample.h"

struct RunResult {
    int ColourIndex = 1;        // the curve colour the section is drawn in
    bool HasMarker = false;     // the records before the first marker have none
    SectionHeader Marker;
    RunInfo Info;               // vehicle and air of the section, as noted when it came
    bool InfoKnown = false;
    int Samples = 0;
    // Maxima as the curves compute them (the quantity table, the print correction in force).
    double WheelHk = 0, WheelKw = 0, WheelKmt = 0, WheelRpm = 0;
    double EngineHk = 0, EngineKw = 0, EngineKmt = 0, EngineRpm = 0;
    double TorqueNm = 0, TorqueRpm = 0;
};

// The sections on screen (every one, or the one shown alone), in buffer order; sections without
// a sample are left out.
std::vector<RunResult> CollectResults();

// The box's lines for one run (Windows-1252): the legend mark is the first line's first two
// characters; then vehicle and time, wheel power, engine power, torque, correction.
constexpr int kResultLines = 5;
std::vector<std::string> ResultLines(const RunResult& r);
// "VW Golf AB12345 7-3-13 14:05": how a legend names a run.
std::string RunName(const RunResult& r);
extern const char kLegendMark[];  // two em dashes, drawn in the run's colour

struct ResultsState {
    bool Shown = false;         // F6
    bool Stale = true;          // the screen under the box was drawn again
    uint64_t DrawnGeneration = 0;
    int32_t DrawnIndex = -1;
    int64_t DrawnMs = 0;
    int BoxCols = 0, BoxRows = 0;  // the box as last drawn, 0 when none
    int LegendRuns = 0;         // runs the legend named when last drawn
};
extern ResultsState Results;

// F6: the box on or off (the caller redraws the plots).
void ToggleResults();
// After the curves' drawing step: the box and the legend drawn again when the runs changed, at
// most twice a second while a measurement runs, at once when the drawing has caught up.
void ResultsStep();
// The whole screen was drawn again: box and legend go on it at the next step.
void ResultsStale();
