// The pixels of whole redraws, held by their hash: ten scenes that between them take every path
// of the axes, the curves, the pens, the markers and the maximum labels. A change that is meant
// to make drawing faster must leave all ten hashes as they are.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/settings.h"
#include "core/state.h"
#include "graph/redraw.h"
#include "graph_fixture.h"

namespace {

uint64_t FramebufferHash() {  // FNV-1a over the pixels
    uint64_t h = 1469598103934665603ull;
    const gfx::Rgb* px = gfx::Pixels();
    for (int i = 0; i < gfx::Width() * gfx::Height(); ++i) {
        h ^= px[i];
        h *= 1099511628211ull;
    }
    return h;
}

class Scenes : public GraphTest {
protected:
    // Three power runs (pull, run-down) of 400 records, with gas and distance on every record.
    void FillRuns() {
        int32_t metres = 0;
        for (int run = 0; run < 3; ++run) {
            Marker(static_cast<uint16_t>(2800 + 200 * run));
            for (int i = 0; i < 400; ++i) {
                const bool pull = i < 260;
                const double kmh = pull ? 30 + 150.0 * i / 260 : 180 - 150.0 * (i - 260) / 140;
                const double force = pull ? 2400 + 800 * std::sin(kmh / 35) - 5 * kmh + 30 * run
                                          : -280 - 2 * kmh;
                metres += static_cast<int32_t>(kmh / 3.6 * 0.2);
                SampleRecord r = Rec(kmh, force, 0.2, metres);
                r.HC = static_cast<int16_t>(100 + i % 50);
                r.CO = static_cast<int16_t>(800 + 3 * i);
                r.Lambda = static_cast<int16_t>(950 + i % 100);
                Store(r);
            }
        }
    }
    // The graph screen drawn anew and every record drawn as the main loop draws it.
    static uint64_t Redraw() {
        GraphRedrawPlots();
        for (int guard = 0; guard < 100000 && Curves.DrawIndex < RunBuf.RunCount; ++guard) DrawStep();
        return FramebufferHash();
    }
public:
    static void Slots(int y1, int y2, int y3, int y4) {
        const int ys[] = {y1, y2, y3, y4};
        for (int p = 1; p <= 4; ++p) View.PlotSlot[p].Y = ys[p - 1];
        ClosePlotGaps();
    }
};

struct Scene {
    const char* name;
    void (*set)();
    uint64_t want;
};
const Scene kScenes[] = {
    {"four plots over Km/t", [] { Scenes::Slots(3, 1, 28, 12); View.CurrentX = 2; }, 0x01c28bd56e92a093ull},
    {"Hk-Nm alone", [] { Scenes::Slots(27, 0, 0, 0); View.CurrentX = 2; }, 0xff9d0e9f77d6801bull},
    {"two plots over time", [] { Scenes::Slots(3, 5, 0, 0); View.CurrentX = 1; }, 0x81fc5ce140bb1b7dull},
    {"over Rpm, Nm and Kgm", [] { Scenes::Slots(1, 2, 0, 0); View.CurrentX = 3; }, 0xe6ffb9409a164c8bull},
    {"the second section alone", [] { Scenes::Slots(3, 1, 28, 0); View.CurrentX = 2; Curves.ShownSection = 2; }, 0xe5a7756737df3e62ull},
    {"time restarting per section", [] { Scenes::Slots(6, 10, 0, 0); View.CurrentX = 1; Cfg.TIMERESET = true; }, 0x1d4e2353c586b04eull},
    {"engine power", [] { Scenes::Slots(3, 1, 0, 0); View.CurrentX = 2; View.MaxEngineView = true; }, 0xfa3abf0d26ffb5b0ull},
    {"print correction", [] { Scenes::Slots(3, 28, 0, 0); View.CurrentX = 2; View.PrintCorrection = 1.05; }, 0xbaebb48d94ce7bfaull},
    {"over distance", [] { Scenes::Slots(3, 13, 29, 0); View.CurrentX = 6; }, 0xc15be004cfb87df4ull},
    {"live markers in a running measurement", [] { Scenes::Slots(3, 1, 28, 12); View.CurrentX = 2; Meas.RunState = kPowerRun; }, 0x2135ce71da78c253ull},
};

void SetScene(const Scene& s) {
    View.CurrentX = 2;
    Curves.ShownSection = -1;
    Cfg.TIMERESET = false;
    View.MaxEngineView = false;
    View.PrintCorrection = 1;
    Meas.RunState = kNotMeasuring;
    s.set();
}

// Right after a clear the curves go onto the screen as they are worked out; once a window has
// taken the changed rectangles, every segment names its own. Both ways give the same pixels.
uint64_t RedrawBetweenPresents() {
    std::vector<gfx::Rect> taken;
    GraphRedrawPlots();
    while (Curves.DrawIndex < RunBuf.RunCount - 1) {
        gfx::TakeChanged(taken);
        DrawPendingRecords(std::min(64, RunBuf.RunCount - 1 - Curves.DrawIndex));
    }
    gfx::TakeChanged(taken);
    DrawMarkers();
    return FramebufferHash();
}

TEST_F(Scenes, TenRedrawsKeepTheirPixels) {
    View.GraphMode = true;
    FillRuns();
    for (const Scene& s : kScenes) {
        SetScene(s);
        EXPECT_EQ(Redraw(), s.want) << s.name;
        EXPECT_EQ(RedrawBetweenPresents(), s.want) << s.name << ", drawn between presents";
    }
}

// The line runs on from one section into the next, in the next one's colour; a last section
// that stays on the pixel where the one before ended draws nothing new, and leaves that pixel in
// the colour before.
TEST_F(Scenes, ASectionStayingWhereTheLastEndedKeepsItsPixel) {
    View.GraphMode = true;
    Slots(3, 0, 0, 0);
    Marker();
    for (int i = 0; i <= 100; ++i) Store(Rec(160 - i, 2000, 0.2));  // the maximum and its label far away
    Marker();
    for (int i = 0; i < 20; ++i) Store(Rec(60, 2000, 0.2));
    const uint64_t direct = Redraw();
    const PlotRectRec& r = Plots.PlotRect[1];
    const int x = r.x1 + Plots.PenX[1], y = r.y1 + Plots.PenY[1];
    EXPECT_EQ(gfx::Pixels()[y * gfx::Width() + x], CurveColour(1));
    EXPECT_EQ(RedrawBetweenPresents(), direct);
}

// A redraw draws the records from what the drawing before worked out for them; whatever that
// depended on must reach the screen as it would have on a first drawing.
TEST_F(Scenes, ARedrawShowsEveryChangeAsAFirstDrawingWould) {
    View.GraphMode = true;
    struct Change {
        const char* name;
        void (*set)();    // the scene
        void (*apply)();  // the change
    };
    const Change changes[] = {
        {"a record stored", [] { Slots(3, 1, 28, 12); }, [] { Store(Rec(90, 2000, 0.2)); }},
        {"the gas delay", [] { Slots(3, 5, 0, 0); }, [] { Meas.GasDelay[kGasHC] = 25; }},
        {"the time axis gain", [] { Slots(3, 6, 0, 0); View.CurrentX = 1; }, [] { Cat.XScale[1].Gain = 0.5; }},
        {"a section kept alone", [] { Slots(3, 1, 0, 0); }, [] { KeepSection(401, 802); }},
        {"another screen size", [] { Slots(3, 1, 28, 12); }, [] { InitPlotWindow(1, 1, false); gfx::InitFramebuffer(800, 600); }},
        {"the X channel", [] { Slots(3, 1, 28, 12); }, [] { View.CurrentX = 6; }},
    };
    for (const Change& c : changes) {
        ResetRunBuffer();
        ResetCurves();
        ResetMeasureState();
        LoadWorkingScales();
        gfx::InitFramebuffer(1024, 768);
        View.CurrentX = 2;
        FillRuns();
        c.set();
        const uint64_t before = Redraw();
        c.apply();
        const uint64_t kept = Redraw();
        ResetCurves();  // nothing kept: every record worked out afresh
        const uint64_t fresh = Redraw();
        EXPECT_NE(kept, before) << c.name << " changes nothing on the screen";
        EXPECT_EQ(kept, fresh) << c.name;
    }
}

}  // namespace
