// The measurement run on a headless screen, with a scripted roller box: each queued frame is
// one positive answer of the box's read operation, putting its values into the live values.
#pragma once
#include <deque>
#include <vector>

#include "core/catalogue.h"
#include "core/runinfo.h"
#include "devices/diag/diagdriver.h"
#include "devices/gas/gasdriver.h"
#include "devices/rollerbox/boxdriver.h"
#include "core/live.h"
#include "measure/reset.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "ui/fixture.h"

struct BoxFrame {
    double speed = 0, force = 0, interval = 0;
    double co = 0;
};

struct ScriptedBox {
    std::deque<BoxFrame> frames;
    std::vector<double> started;  // seconds of every start/continue request
    int stops = 0;
    int setups = 0;
    bool accepts = true;
};
inline ScriptedBox Box;

inline bool ScriptedRead() {
    if (Box.frames.empty()) return false;
    BoxFrame f = Box.frames.front();
    Box.frames.pop_front();
    Live.LiveSpeed = f.speed;
    Live.LiveForce = f.force;
    Live.LiveInterval = f.interval;
    Live.LiveCO = f.co;
    return true;
}
inline bool ScriptedStart(double s) {
    Box.started.push_back(s);
    RollerBox.BoxPeriod = s > 0 ? s : 1.0;
    return Box.accepts;
}
inline bool ScriptedSetup() {
    ++Box.setups;
    return true;
}
inline bool ScriptedStop() {
    ++Box.stops;
    return true;
}

class MeasureTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        InitCatalogue();
        LoadWorkingScales();
        ResetMeasurement();
        ActivityFlag = false;
        Box = ScriptedBox{};
        BoxDriver d = NullBoxDriver();
        d.ReadSample = ScriptedRead;
        d.StartSampling = ScriptedStart;
        d.StopSampling = ScriptedStop;
        d.SendSetup = ScriptedSetup;
        RollerBox.Driver = d;
        Cfg.MIDTID = 0.5;
        Cfg.MIDFREM = 0.5;
        Cfg.MIDTILBAGE = 1.0;
        clk::SetManual(1'700'000'000'000);
        Meas.LastBoxSampleMs = Meas.LastWakeMs = clk::NowMs();  // a box that is delivering
    }
    // One box frame through the box method step.
    static void Frame(double speed, double force, double interval = 500000, double co = 0) {
        Box.frames.push_back({speed, force, interval, co});
        BoxPoll();
    }
    static const SampleRecord& At(int i) { return RunBuf.RunSamples[i]; }
};
