// Start-up in its fixed order, the main loop with its idle timers, and the end sequence.
#include "app/app.h"
#include "app/idlepicture.h"
#include "app/print.h"
#include "app/speedo.h"

#include <cstdio>

#include "base/message.h"
#include "base/paths.h"
#include "config/reader.h"
#include "archive/archive.h"
#include "archive/lock.h"
#include "app/vehicleform.h"
#include "core/settings.h"
#include "core/catalogue.h"
#include "core/runinfo.h"
#include "app/demo.h"
#include "devices/gas/gasdriver.h"
#include "devices/diag/diagdriver.h"
#include "devices/airmass/airmass.h"
#include "devices/rollerbox/boxdriver.h"
#include "graph/curves.h"
#include "graph/pickers.h"
#include "graph/plot.h"
#include "graph/readout.h"
#include "graph/redraw.h"
#include "graph/results.h"
#include "measure/runbuffer.h"
#include "core/live.h"
#include "measure/reset.h"
#include "measure/run.h"
#include "serial/ports.h"
#include "serial/recorder.h"
#include "core/state.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "ui/screen.h"

MainLoopState Loop;

void ResetMainLoop() { Loop = MainLoopState{}; }

namespace {

// A folder that cannot take the log is said on the message line; the program runs without it.
void StartRecordingFor(const std::string& dir) {
    if (dir.empty()) return;
    std::string err;
    if (StartRecording(dir, err)) msg::Tell("Optager porte i " + RecordingPath() + " ");
    else msg::Tell("Ingen optagelse: " + err + " ");
}

constexpr int64_t kSectionViewMs = 5000;
constexpr int64_t kTimeAxisIdleMs = 2000;

void IdleChecks() {
    int64_t now = clk::NowMs();
    if (IdlePictureCheck(now, Loop.PictureTimer)) Loop.PictureTimer = 0;
    ReadoutIdleCheck();
    if (now > Loop.LastKeyTime + kTimeAxisIdleMs && AdvanceTimeAxis()) RedrawPlots();
    if (Loop.SectionTimer != 0 && now > Loop.SectionTimer + kSectionViewMs) {
        Loop.SectionTimer = 0;
        AllSections();
        RedrawPlots();
    }
}

bool NothingToDraw() { return Curves.DrawIndex >= RunBuf.RunCount - 1; }

// Every pass of KeyWaitingPolling: the method steps poll gas, box and diagnosis, then the
// air-mass meter; the port pass
// also notices a device that hung up while no driver touched it.
void PollDevices() {
    PollMeasurementDevices();
    AirMassPoll();
    ServicePorts();
}

}  // namespace

void RedrawPlots() {
    Loop.PictureTimer = 0;
    GraphRedrawPlots();
}

void MainLoopPass() {
    // The block in the corner tells that samples arrived within the last activity period: once
    // the idle step has looked at the flag, it starts again from clear.
    if (ActivityMarkMs() != Loop.ActivityMarkSeen) {
        Loop.ActivityMarkSeen = ActivityMarkMs();
        ActivityFlag = false;
    }
    if (Scr.FullScreen != Loop.DisplayModeSeen) {
        if (View.GraphMode) RedrawPlots();
        else ShowHelp();
        Loop.DisplayModeSeen = Scr.FullScreen;
    }
}

int Main(const StartOptions& o) {
    Loop.LastKeyTime = clk::NowMs();
    Loop.PictureTimer = Loop.SectionTimer = 0;
    Hooks.RedrawPlots = &RedrawPlots;
    if (!OpenScreen()) return kExitCannotStart;
    OpenStatusLog("StatusScr.txt");
    if (o.demo) {
        std::string err;
        if (!DemoConfigure(err, o.demoOptions)) {
            std::fprintf(stderr, "trivex --demo: %s\n", err.c_str());
            win::Close();
            return kExitCannotStart;
        }
        // A configuration named beside --demo goes over the demo's: a golden recording's own
        // analyser, diagnosis source, export columns or rig.
        if (!o.configName.empty()) ReadConfiguration(o.configName);
    } else {
        ReadConfiguration(o.configName);
        // Measurements that land in whatever folder the program was started from look lost at
        // the next start from another one: the operator is told.
        std::string why;
        if (View.HomeDir == paths::DefaultHomeDir(&why) && !why.empty()) msg::Tell(why);
    }
    for (const auto& [n, device] : o.comDevices) Cfg.COM[n] = device;
    StartRecordingFor(o.recordDir.empty() ? paths::SystemName(Cfg.RECORDDIR) : o.recordDir);  // the option is the system's name
    ClosePlotGaps();
    LayoutGrid();  // FONTSIZE sizes the axis font
    ResetPrint();  // PRINTER names the first printer
    ResetSpeedo();  // SPEEDOMETERKONTROL gives the points
    Scr.TextColour = Cfg.TEKSTFARVE;
    Scr.LineThickness = static_cast<int16_t>(Cfg.STREGTYKKELSE);
    LoadWorkingScales();
    Hooks.PollDevices = &PollDevices;
    StartRollerBox();
    GasStartup();
    StartDiagnosis();
    AirMassStart();
    ArchiveStart();
    {
        // Written only under the archive's lock: found under it, a killed program's.
        const ArchiveLock lock;
        if (lock.Ok())
            for (const std::string& tmp : {StateTempPath(), TemplateTempPath()}) RemoveLeftover(tmp);
    }
    QuantiseAveragingTimes();
    RebuildReadout();
    View.BrakeMode = View.BrakeLoad != 0 ? 1 : 0;
    View.BrakeChanged = true;
    ShowHelp();
    if (o.demo) {
        DemoStart();
        RedrawPlots();
    } else {
        bool graph = LoadState();
        ClosePlotGaps();
        Live.AtmosphericK = CurrentRunInfo.CorrectionFactor;
        if (graph) RedrawPlots();
    }
    Loop.DisplayModeSeen = Scr.FullScreen;
    Loop.PictureTimer = clk::NowMs();

    for (;;) {
        if (win::CloseRequested()) break;
        MainLoopPass();
        if (KeyWaitingPolling()) {
            IdlePictureGone();
            if (DispatchKey()) break;
            Loop.LastKeyTime = Loop.PictureTimer = clk::NowMs();
        } else if (NothingToDraw()) {
            IdleWait();
        }
        if (View.GraphMode) Loop.PictureTimer = 0;
        IdleChecks();
        DrawStep();
        ResultsStep();
    }

    msg::Tell("\x02Slut."_w);
    Meas.Ending = true;
    View.BrakeMode = 0;
    View.BrakeChanged = true;
    // The brake must be off before the program goes: wait until the box has sent it (a key
    // gives up the wait, as does a box that is not there).
    while (View.BrakeChanged && RollerBox.Type != 0 && PortIsOpen(Cfg.TRIVPORT) && !KeyWaitingPolling()) IdleWait();
    FinishPrintAtEnd();  // after the brake: a slow print system must not keep it on
    StopMeasurement();
    GasClose();
    StopDiagnosis();
    if (!o.demo) SaveState();  // the demo's folder is its own; the operator's view stays as it was
    DemoStop();
    CloseStatusLog();
    win::Present();
    win::Close();
    return 0;
}

void ResetAll() {
    InitCatalogue();
    ResetSettings();
    ResetViewState();
    ResetMeasurement();
    ResetAirMass();
    ResetPlots();
    ResetCurves();
    ResetReadout();
}
