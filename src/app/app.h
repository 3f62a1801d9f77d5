// The program itself: start-up, the main loop, the command keys and the end sequence.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "app/demo.h"

struct MainLoopState {
    int64_t LastKeyTime = 0;
    int64_t PictureTimer = 0;
    int64_t SectionTimer = 0;
    bool DisplayModeSeen = false;
    int64_t ActivityMarkSeen = 0;  // the idle step's activity mark the loop last saw
};
extern MainLoopState Loop;
void ResetMainLoop();
// Every table of the program back to its start values, in the order start-up needs: the channel
// catalogue, settings and view state, the measurement and its devices, the plots.
void ResetAll();

struct StartOptions {
    std::string configName;  // first positional parameter; empty = choose with the file browser (with demo: read over the demo's)
    bool demo = false;       // the simulated rolling road in place of the configuration
    DemoOptions demoOptions;
    std::string recordDir;   // --record: a log of every port's traffic (else RECORDDIR)
    std::vector<std::pair<int, std::string>> comDevices;  // --com N=DEVICE, over the configuration's
};

// Exit codes: 0 ended normally; 1 could not start (no screen or fonts, no simulated rolling road
// for the demo); 2 a bad command line or key script; 128 + n ended by signal n, after the end
// sequence.
constexpr int kExitCannotStart = 1, kExitBadCommandLine = 2;
int Main(const StartOptions& o);
bool DispatchKey();  // true when the program is to end
void RedrawPlots();
void ShowHelp();
std::string_view HelpLine(int i);  // 1..39
bool LoadState();
std::string StateTempPath();  // DirarEze.bin being written
void SaveState();
void MainLoopPass();  // one pass of the main loop (tests drive it)
