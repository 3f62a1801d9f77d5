// The program's configuration matched to a simulated rolling road, and a decoder run over the
// simulator's frames.
#pragma once
#include "core/settings.h"
#include "app/demo.h"
#include "rollerbox/box_fixture.h"
#include "serial/ports.h"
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
    static constexpr int kPort = 5;
    sim::Simulator* s = nullptr;
    // A simulator `aheadS` seconds into its run, served on a pseudo-terminal that the program's
    // box port opens.
    void StartBox(double aheadS) {
        s = sim::SimCreate(MatchedSimulator());
        std::string path;
        ASSERT_TRUE(sim::SimOpenPty(s, path)) << path;
        sim::SimPump(s, aheadS);
        ASSERT_TRUE(sim::SimStart(s));
        Cfg.COM[kPort] = path;
        Cfg.TRIVPORT = kPort;
        Cfg.BOXTYPE = 7;
        StartRollerBox();
        ASSERT_TRUE(PortIsOpen(kPort));
    }
    void TearDown() override {
        BoxTest::TearDown();  // the port first, then the simulator behind it
        sim::SimDestroy(s);
    }
};
