// The simulated rolling road: the controller of controller.h on a pseudo-terminal. One library
// for the tests (in-process, pumped by the test or on a thread), the trivex-sim program and
// the program's demo mode.
//
//   sim::Simulator* s = sim::SimCreate(params);
//   std::string path; sim::SimOpenPty(s, path);   // the program opens `path` as its port
//   sim::SimStart(s);                             // or call sim::SimPump(s, t) yourself
//   ... sim::SimTruth(s) ... sim::SimBrake(s) ...
//   sim::SimDestroy(s);
// The program's identification waits for its answer inside one call; a program that pumps the
// simulator from its own loop therefore sees no identification, so it should use the thread.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "sim/controller.h"

namespace sim {

struct Simulator;

Simulator* SimCreate(const ControllerParams& params);
void SimDestroy(Simulator* s);  // stops the thread and closes the pseudo-terminal

bool SimOpenPty(Simulator* s, std::string& slavePath);
// One pass without a thread: the program's bytes are taken in, the model runs to nowS (model
// seconds), and the bytes that fell due are written out.
void SimPump(Simulator* s, double nowS);
// A thread that pumps against the steady clock, the model's time running on from where it is.
bool SimStart(Simulator* s);
void SimStop(Simulator* s);

// Ground truth of every frame so far, from index `from` on; optionally also appended as CSV
// lines (time;speed;wheel force;wheel power;engine power;rpm;brake force) to a file.
std::vector<Truth> SimTruth(Simulator* s, size_t from = 0);
bool SimWriteTruthCsv(Simulator* s, const std::string& path);

BrakeSetting SimBrake(Simulator* s);
SetupSetting SimSetup(Simulator* s);
uint16_t SimPeriodWord(Simulator* s);
int SimIdentifications(Simulator* s);
int SimRepeats(Simulator* s);   // KTR600 'R' requests served
int SimVersions(Simulator* s);  // KTR600 'V' requests answered
int16_t SimNernstOffset(Simulator* s);
double SimTime(Simulator* s);
// The engine load of the latest frame, 0..1 (the power into the driveline over full load); the
// argument is the Simulator, so that a gas simulator can take it as its load source.
double SimEngineLoad(void* simulator);
void SimInject(Simulator* s, Fault f, int arg = 0);
// The line pulled out: the pseudo-terminal closes (the program's port hangs up) and what falls
// due meanwhile reaches nobody. Plugged in again on a new pseudo-terminal (its path in
// slavePath), the controller either ran on behind the adapter or, with powerCycled, came up
// afresh: counters from 0, no setup, no frames until asked.
void SimUnplug(Simulator* s);
bool SimReplug(Simulator* s, bool powerCycled, std::string& slavePath);
// Bytes taken in as if the program had sent them (a test starting the frames of a generation
// that the program's driver does not speak).
void SimReceive(Simulator* s, const std::string& bytes);
void SimSetThrottle(Simulator* s, double throttle);  // below 0: back to the profile
// The car's vehicle speed (km/h) and engine speed (rpm) now: the source of the simulated
// diagnosis adapters (ctx is the Simulator).
void SimVehicle(void* ctx, double& kmh, double& rpm);
// The processor's flash loader (h8boot.h): its state, faults to inject, and a power cycle.
H8Boot SimH8(Simulator* s);
void SimSetH8Faults(Simulator* s, const H8Faults& f);
void SimH8PowerCycle(Simulator* s);

}  // namespace sim
