#include "app/demo.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/message.h"
#include "core/settings.h"
#include "core/catalogue.h"
#include "base/paths.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "base/text.h"
#include "devices/rollerbox/boxdriver.h"
#include "measure/run.h"
#include "platform/clock.h"
#include "sim/gas_sim.h"
#include "sim/elm.h"
#include "sim/sim.h"
#include "ui/screen.h"

namespace {

// The port numbers the demo's lines get: the controller COM1, the EOBD adapter COM2 (both
// pseudo-terminals).
constexpr uint8_t kDemoPort = 1;
// The demo's gas analyser: the Bosch ETT 8.71 5-gas bench on COM2; its EOBD adapter on COM3.
constexpr uint8_t kDemoGasPort = 2;
constexpr uint8_t kDemoDiagPort = 3;
constexpr uint8_t kDiagRpm = 25;

struct DemoState {
    sim::Simulator* Sim = nullptr;
    sim::GasServe* Gas = nullptr;
    sim::ElmLine* Adapter = nullptr;  // follows the simulated car's engine and vehicle speed
    DemoOptions Options;
    int64_t StartMs = 0;
    void (*ChainedPoll)() = nullptr;
    bool Outside = false;  // the simulators run in a process of their own
};
DemoState Demo;

// A main folder of the demo's own: its runs, index and state file never mix with the
// operator's. In the home folder or nowhere: a folder in /tmp would be shared by every user.
bool DemoHomeDir(std::string& dir, std::string& err) {
    const char* home = std::getenv("HOME");
    std::string programHome;
    if (!home || !*home || !paths::ProgramName(home, programHome)) {
        err = "demo: HOME er ikke sat, eller dens navn kan ikke skrives i Windows-1252";
        return false;
    }
    if (!paths::HomeDirFromValue(programHome + "/TRIVEX-DEMO", dir)) {
        err = "demo: ~/TRIVEX-DEMO/ er over " + std::to_string(paths::kHomeDirMax) + " tegn";
        return false;
    }
    return true;
}

void PollWithDemo() {
    DemoPump();
    if (Demo.ChainedPoll) Demo.ChainedPoll();
}

}  // namespace

void MatchSimulatorCalibration(const sim::ControllerParams& p) {
    const sim::RigParams& rig = p.Model.Rig;
    const sim::InputParams& in = p.Inputs;
    Cfg.TRIGAFSTAND1 = rig.Travel1;
    Cfg.TRIGAFSTAND2 = rig.Travel2;
    Cfg.INERTIMASSE1 = rig.Mass1;
    Cfg.INERTIMASSE2 = rig.Mass2;
    Cfg.MOMENTOFFS = rig.FrictionN;
    Cfg.VEJECELLEGAIN1 = in.LoadGain1;
    Cfg.VEJECELLEOFFSET1 = in.LoadOffset1;
    Cfg.VEJECELLEGAIN2 = in.LoadGain2;
    Cfg.VEJECELLEOFFSET2 = in.LoadOffset2;
    Cfg.VACGAIN = in.VacGain;
    Cfg.VACOFFS = in.VacOffset;
    Cfg.VOLTGAIN1 = in.VoltGain;
    Cfg.VOLTOFFSET1 = in.VoltOffset;
    Cfg.TEMPGAIN = in.TempGain;
    Cfg.TEMPOFFSET = in.TempOffset;
    Cfg.IPGAIN = in.IpGain;
    Cfg.REFBREMSRPM = in.RefBrakeRpm;
    if (p.BoxType <= 5) {  // the KTR600 boxes read lambda from an external controller on AD1
        Cfg.EXTAFRGAIN = in.ExtLambdaGain;
        Cfg.EXTAFROFFSET = in.ExtLambdaOffset;
    }
}

bool DemoConfigure(std::string& err, const DemoOptions& o) {
    DemoStop();
    Demo.Options = o;
    sim::ControllerParams p;
    p.Preamble = Cfg.BOXPREAMBLE;
    p.BoxType = o.BoxType;
    const bool outside = !o.BoxDevice.empty();
    std::string path = o.BoxDevice, diagPath = o.DiagDevice;
    if (!outside) {
        Demo.Sim = sim::SimCreate(p);
        if (!sim::SimOpenPty(Demo.Sim, path)) {
            err = "demo: no pseudo-terminal for the simulated rolling road: " + path;
            sim::SimDestroy(Demo.Sim);
            Demo.Sim = nullptr;
            return false;
        }
        Demo.Adapter = sim::ElmCreate(sim::ElmParams{}, sim::ElmVehicle{sim::SimVehicle, Demo.Sim});
        if (!sim::ElmOpen(Demo.Adapter, diagPath) || !sim::ElmStart(Demo.Adapter)) {
            err = "demo: no pseudo-terminal for the simulated EOBD adapter: " + diagPath;
            DemoStop();
            return false;
        }
    }
    Demo.Outside = outside;
    std::string home;
    if (!DemoHomeDir(home, err)) {
        DemoStop();
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(paths::SystemName(home), ec);
    if (ec) {
        err = "demo: cannot create " + home + ": " + ec.message();
        DemoStop();
        return false;
    }
    View.HomeDir = home;

    // The chosen controller on the simulator's line, calibrated as the simulator is.
    Cfg.BOXTYPE = o.BoxType;
    Cfg.TRIVPORT = kDemoPort;
    Cfg.COM[kDemoPort] = path;
    MatchSimulatorCalibration(p);
    Cfg.VCUTOFF = 40;
    Cfg.MIDTID = 0.5;
    Cfg.MIDFREM = 0.25;
    Cfg.MIDTILBAGE = 0.5;
    if (o.AveragingS > 0) Cfg.MIDTID = Cfg.MIDFREM = Cfg.MIDTILBAGE = o.AveragingS;
    Cfg.GASPORT = Cfg.EXTRAPORT = 0;
    Cfg.GASTYPE = 0;
    if (o.GasType != 0) {
        // The analyser's values follow the simulated engine's load.
        std::string gasPath = o.GasDevice;
        if (!outside) {
            Demo.Gas = sim::GasServeOpen(o.GasType, gasPath);
            if (!Demo.Gas) {
                err = "demo: no simulated gas analyser: " + gasPath;
                DemoStop();
                return false;
            }
            sim::GasServeLoadSource(Demo.Gas, sim::SimEngineLoad, Demo.Sim);
        }
        Cfg.GASTYPE = o.GasType;
        Cfg.GASPORT = kDemoGasPort;
        Cfg.COM[kDemoGasPort] = gasPath;
    }
    // The EOBD adapter on the same car: its engine speed can be plotted over the roller speed.
    Cfg.DIAGTYPE = outside && diagPath.empty() ? 0 : 1;
    Cfg.DIAGNOSEPORT = kDemoDiagPort;
    Cfg.DIAGNOSEBAUD = 0;
    Cfg.COM[kDemoDiagPort] = diagPath;
    View.BrakeLoad = 0;  // an inertia run: the brake stays off
    View.BrakeMode = 0;
    CurrentRunInfo.Rpm100 = ShownRunInfo.Rpm100 = static_cast<uint16_t>(p.Model.Engine.Rpm100);

    // Hk and Nm over Km/t, with Hk, Nm and the speed in the live readout.
    for (ChannelDef* c : {Cat.YScaleDef, Cat.YScale}) {
        c[3].Disp = 1;
        c[1].Disp = 2;
    }
    Cat.XScaleDef[2].Disp = Cat.XScale[2].Disp = 3;
    for (int i = 1; i <= 4; ++i) View.PlotSlot[i] = PlotSlotRec{};
    View.PlotSlot[1].Y = 3;
    View.PlotSlot[2].Y = 1;
    View.PlotSlot[3].Y = kDiagRpm;
    if (o.FourPlots) View.PlotSlot[4].Y = 28;  // kW beside Hk, Nm and the engine speed
    View.SelectedPlot = 1;
    View.CurrentX = 2;
    // A CSV export the user can chart: time, speed, engine speed, torque and power.
    for (int x : {1, 2, 3}) View.ExportFlag[x] = 1;
    for (int y : {1, 3}) View.ExportFlag[kMaxX + y] = 1;
    return true;
}

void DemoStart() {
    if (!Demo.Sim && !Demo.Outside) return;
    Demo.StartMs = clk::NowMs();
    if (Demo.Sim && Demo.Options.TimeScale == 1.0) {
        // The simulated controller runs on by itself, as the real one does, also while the
        // program waits inside a blocking read of its own.
        sim::SimStart(Demo.Sim);
    } else if (Demo.Sim && Hooks.PollDevices != &PollWithDemo) {
        Demo.ChainedPoll = Hooks.PollDevices;
        Hooks.PollDevices = &PollWithDemo;
    }
    // The measurement starts as Alt+T starts it; the X axis stays on the speed, which is what a
    // power run is watched over.
    if (Meas.RunState == kNotMeasuring && StartTimedMeasurement()) msg::Tell("Tid TIL...."_w);
}

void DemoPump() {
    if (!Demo.Sim || Demo.Options.TimeScale == 1.0) return;
    const double s = static_cast<double>(clk::NowMs() - Demo.StartMs) / 1000.0 * Demo.Options.TimeScale;
    sim::SimPump(Demo.Sim, s);
}

void DemoStop() {
    if (Hooks.PollDevices == &PollWithDemo) Hooks.PollDevices = Demo.ChainedPoll;
    sim::GasServeClose(Demo.Gas);  // before the controller its load source reads
    sim::ElmDestroy(Demo.Adapter);  // before the car it reads
    if (Demo.Sim) sim::SimDestroy(Demo.Sim);
    Demo = DemoState{};
}

bool DemoActive() { return Demo.Sim != nullptr; }

double DemoTruthMaxHk(size_t from) {
    if (!Demo.Sim) return 0;
    double best = 0;
    for (const sim::Truth& t : sim::SimTruth(Demo.Sim, from))
        if (t.Sent) best = std::max(best, t.WheelPowerKw * 1000.0 / 736.2);
    return best;
}

size_t DemoFrameCount() { return Demo.Sim ? sim::SimTruth(Demo.Sim).size() : 0; }
