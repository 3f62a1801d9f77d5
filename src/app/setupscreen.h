// The setup screen (key O, "Program opsætning"): a read-only overview of the program file and
// version, the PC, the main settings of the configuration and the live state of the roller box,
// the gas analyser and the diagnosis source. Any key leaves it; the devices are polled while it
// is shown as in the main loop.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// Runs the screen until a key, which is read and has no further effect. The box stays on
// screen (100 x 60 cells): the caller redraws the plots or the help text.
void SetupScreen();
// Its parts: the boxes with their static parts, and one rewrite of the live parts (the gas box
// only when asked: the screen asks at most once a second).
void SetupScreenOpen();
void SetupScreenLive(bool withGas);

// The running program file and the version of this build as four numbers ("0.1.0.0").
std::string ProgramFilePath();
std::string ProgramVersionText();

// What the screen reads from the other parts (setup_sources.cpp).
// The printer chosen for L.
std::string SetupPrinterName();
// The print system's queues, the default first; at most six of them are shown.
std::vector<std::string> SetupPrinterNames();
// The diagnosis manager's status line and its description of the installed source.
void SetupDiagnosisStatus(void (*out)(std::string_view cp1252));
void SetupDiagnosisName(std::string& out);
