// The program's configuration matched to a simulated rolling road, and a decoder run over the
// simulator's frames.
#pragma once
#include "config/settings.h"
#include "core/demo.h"
#include "sim/controller.h"

inline sim::ControllerParams MatchedSimulator() {
    sim::ControllerParams p;
    p.Preamble = Cfg.BOXPREAMBLE;
    p.Model.Profile.IdleS = 1;
    MatchSimulatorCalibration(p);
    return p;
}
