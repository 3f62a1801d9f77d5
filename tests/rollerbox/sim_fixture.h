// The program's configuration matched to a simulated rolling road, and a decoder run over the
// simulator's frames.
#pragma once
#include "core/settings.h"
#include "app/demo.h"
#include "rollerbox/box_fixture.h"
#include "sim/controller.h"
#include "sim/sim.h"

inline sim::ControllerParams MatchedSimulator() {
    sim::ControllerParams p;
    p.Preamble = Cfg.BOXPREAMBLE;
    p.Model.Profile.IdleS = 1;
    MatchSimulatorCalibration(p);
    return p;
}

class SimBoxTest : public BoxTest {
protected:
    sim::Simulator* s = nullptr;
    void TearDown() override {
        BoxTest::TearDown();  // the port first, then the simulator behind it
        sim::SimDestroy(s);
    }
};
