// Demo mode (trivex --demo): the simulated rolling road stands in for the controller on a
// pseudo-terminal, with a configuration made for it, so that a power run can be watched from
// end to end without hardware. The simulated car repeats its cycle (steady below VCUTOFF, a
// full-throttle pull to the top speed, the run-down) until the program ends; every key works as
// usual meanwhile.
//
// What Main does in demo mode, in its start-up order:
//   1. module defaults as always;
//   2. DemoConfigure(err) in place of reading a configuration file (on false: print err, exit);
//   3. the devices are started as always (the roller box opens the pseudo-terminal);
//   4. DemoStart() once Hooks.PollDevices is installed: the simulator is pumped from every
//      device poll from then on, and the measurement starts as Alt+T starts it;
//   5. RedrawPlots, so that the run is drawn from its first sample (LoadState is skipped: the
//      demo's main folder holds no state file of the operator's);
//   6. the main loop as always; nothing demo-specific runs per pass;
//   7. DemoStop() after the end sequence.
#pragma once
#include <string>

namespace sim {
struct ControllerParams;
}

struct DemoOptions {
    // Model seconds per wall-clock second; 1 for the demo, more for tests that watch whole runs.
    double TimeScale = 1.0;
    // The simulated gas analyser on a second pseudo-terminal (GASTYPE; 0 none): the Bosch ETT
    // 8.71 5-gas bench, paced in real time whatever the time scale.
    uint8_t GasType = 14;
    // The controller generation simulated and installed (BOXTYPE 2..7).
    uint8_t BoxType = 7;
    // The averaging times of every method, in seconds; 0 keeps the demo's own. The benchmarks
    // stream at the controller's fastest period (0.0256 s) with it.
    double AveragingS = 0;
    bool FourPlots = false;  // kW and Rpm in plots 3 and 4 beside Hk and Nm
    // Simulators in a process of their own (trivex-sim with its default rolling road, its
    // analyser of GasType and its EOBD adapter): the demo's configuration on these lines, and no
    // simulator in the program. Empty: the demo's own simulators.
    std::string BoxDevice, GasDevice, DiagDevice;
};

// Creates the simulator and its pseudo-terminal and sets the demonstration configuration: the
// controller of o.BoxType on that line with the simulator's calibration, its averaging times and
// VCUTOFF, no brake load, the simulated gas analyser of the options, the simulated EOBD adapter on the same car, a main
// folder of its own (so the demo's runs and state file stay apart from the operator's), and plots of Hk, Nm and Diag RPM
// over Km/t.
bool DemoConfigure(std::string& err, const DemoOptions& o = DemoOptions{});
// The controller settings calibrated as a simulator with these parameters is: travel per pulse,
// inertia masses, friction, and the gains and offsets of its inputs.
void MatchSimulatorCalibration(const sim::ControllerParams& p);
void DemoStart();
// One pass of the simulator to the present time (DemoStart makes the device poll call it).
void DemoPump();
void DemoStop();
bool DemoActive();

// The highest wheel power (hk, 736.2 W each) the simulator reported over its frames from frame
// index `from` on: the truth a demo run's maximum label is checked against.
double DemoTruthMaxHk(size_t from = 0);
size_t DemoFrameCount();
