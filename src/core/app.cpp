// Start-up in its fixed order, the main loop with its idle timers, and the end sequence.
#include "core/app.h"

#include "config/reader.h"
#include "config/settings.h"
#include "core/catalogue.h"
#include "core/runinfo.h"
#include "devices/rollerbox/boxdriver.h"
#include "measure/live.h"
#include "measure/run.h"
#include "serial/ports.h"
#include "core/state.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "ui/screen.h"

MainLoopState Loop;

void ResetMainLoop() { Loop = MainLoopState{}; }

namespace {

constexpr int64_t kPrintIdleMs = 10000;
constexpr int64_t kSectionViewMs = 5000;
constexpr int64_t kTimeAxisIdleMs = 2000;

void IdleChecks() {
    int64_t now = clk::NowMs();
    (void)kPrintIdleMs;  // the pending print job is finished here once printing exists
    if (Loop.PictureTimer != 0 && now > Loop.PictureTimer + Cfg.PAUSETIME) {
        Loop.PictureTimer = 0;  // the idle picture is drawn here once picture files can be read
    }
    (void)kTimeAxisIdleMs;
    if (Loop.SectionTimer != 0 && now > Loop.SectionTimer + kSectionViewMs) {
        Loop.SectionTimer = 0;
        RedrawPlots();
    }
}

// Every pass of KeyWaitingPolling: the method steps poll gas, box and diagnosis; the port pass
// also notices a device that hung up while no driver touched it.
void PollDevices() {
    PollMeasurementDevices();
    ServicePorts();
}

}  // namespace

void RedrawPlots() {
    Loop.PictureTimer = 0;
    // The plot windows are drawn by the graph layer; until it exists the graph screen is an
    // empty area above the message lines.
    SetTextWindow(1, 1, Scr.TextCols, Scr.TextRows);
    ClearTextWindow();
    View.GraphMode = true;
}

void MainLoopPass() {
    if (Scr.FullScreen != Loop.DisplayModeSeen) {
        if (View.GraphMode) RedrawPlots();
        else ShowHelp();
        Loop.DisplayModeSeen = Scr.FullScreen;
    }
}

int Main(const StartOptions& o) {
    Loop.LastKeyTime = clk::NowMs();
    Loop.PictureTimer = Loop.SectionTimer = 0;
    Loop.DrawIndex = 0;
    Hooks.RedrawPlots = &RedrawPlots;
    if (!OpenScreen()) return 0;
    OpenStatusLog("StatusScr.txt");
    ReadConfiguration(o.configName);
    LayoutGrid();  // FONTSIZE sizes the axis font
    Scr.TextColour = Cfg.TEKSTFARVE;
    Scr.LineThickness = static_cast<int16_t>(Cfg.STREGTYKKELSE);
    LoadWorkingScales();
    Hooks.PollDevices = &PollDevices;
    StartRollerBox();
    QuantiseAveragingTimes();
    View.BrakeMode = View.BrakeLoad != 0 ? 1 : 0;
    View.BrakeChanged = true;
    ShowHelp();
    bool graph = LoadState();
    Live.AtmosphericK = CurrentRunInfo.CorrectionFactor;
    if (graph) RedrawPlots();
    Loop.DisplayModeSeen = Scr.FullScreen;
    Loop.PictureTimer = clk::NowMs();

    for (;;) {
        if (win::CloseRequested()) break;
        MainLoopPass();
        if (KeyWaitingPolling()) {
            if (DispatchKey()) break;
            Loop.LastKeyTime = Loop.PictureTimer = clk::NowMs();
        } else {
            IdleWait();
        }
        if (View.GraphMode) Loop.PictureTimer = 0;
        IdleChecks();
    }

    MessageLine("\x02Slut."_w);
    View.BrakeMode = 0;
    View.BrakeChanged = true;
    // The brake must be off before the program goes: wait until the box has sent it (a key
    // gives up the wait, as does a box that is not there).
    while (View.BrakeChanged && RollerBox.Type != 0 && PortIsOpen(Cfg.TRIVPORT) && !KeyWaitingPolling()) IdleWait();
    StopMeasurement();
    SaveState();
    CloseStatusLog();
    win::Present();
    win::Close();
    return 0;
}
