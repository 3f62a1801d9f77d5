// The archive's keys on the main screen, carried out through the key dispatch as the operator
// types them.
#include "archive/fixture.h"
#include "app/app.h"
#include "graph/curves.h"
#include "graph/plot.h"

namespace {

using keys::Key;

// Keys are only queued by Type, Press and CtrlS; nothing is carried out until Run dispatches them,
// so every check on messages, run buffer or index comes after a Run. The search tests call
// SearchAll first and set Arc.ListPos, the position the keys then work from. Plots are drawn in
// steps, which DrawAll repeats until the whole run is on screen.
class ArchiveKeys : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        ResetMainLoop();
        ResetCurves();
        View.PlotSlot[1].Y = 3;
        View.CurrentX = 2;
        View.GraphMode = true;
    }
    static void Run() {
        while (!keys::QueueEmpty()) DispatchKey();
    }
    // Ends only because each call moves DrawIndex on towards RunCount.
    static void DrawAll() {
        while (Curves.DrawIndex < RunBuf.RunCount) DrawPendingPoints();
    }
    static void CtrlS() {
        keys::Press p;
        p.key = Key::Letter;
        p.ch = 's';
        p.ctrl = true;
        keys::QueuePut(keys::Translate(p));
    }
    // Holds for a day file with a single measurement: kMeasurementFixedUnits + 6 * kSampleUnits
    // units give 6. A second measurement's fixed units would be counted as samples.
    int DaySamples() const {
        return static_cast<int>((Bytes(Day()).size() / kUnit - kMeasurementFixedUnits) / kSampleUnits);
    }
};

TEST_F(ArchiveKeys, GWhileOneSectionIsShownSavesThatSectionOnly) {
    MakeRun(10, 1);  // section 1: the marker and 9 samples
    SectionHeader h;
    h.Rpm100 = 3500;
    // The marker takes a place in the run like a sample, so the count becomes 10 + 1 + 5 = 16.
    StoreSample(MakeMarker(h));
    for (int i = 0; i < 5; ++i) {
        SampleRecord s;
        s.Speed = static_cast<int16_t>(5000 + i);
        s.Interval = 100000;
        StoreSample(s);
    }
    ASSERT_EQ(RunBuf.RunCount, 16);
    RedrawPlots();
    DrawAll();
    Press(Key::PgUp);
    Press(Key::PgUp);
    Press(Key::PgUp);  // the second section
    Run();
    DrawAll();
    ASSERT_EQ(Curves.ShownSection, 2);
    ASSERT_NE(Loop.SectionTimer, 0);

    Type("g");
    Run();
    EXPECT_TRUE(Said("Måling er Gemt"_w)) << Messages();
    // Section 2 is its marker and 5 samples. The marker stands at index 0, so the first sample,
    // with speed 5000, is at index 1.
    ASSERT_EQ(RunBuf.RunCount, 6);
    EXPECT_EQ(RunBuf.RunSamples[1].Speed, 5000);
    EXPECT_EQ(DaySamples(), 6);
    EXPECT_EQ(Curves.ShownSection, -1) << "what is left is one measurement, shown whole";

    // Without a section shown alone the whole run is saved.
    Loop.SectionTimer = 0;
    MakeRun(10, 2);
    Type("g");
    Run();
    EXPECT_EQ(RunBuf.RunCount, 10);
    ASSERT_EQ(Index().size(), 2u);
    // The day file now holds two measurements, so DaySamples no longer fits; the length in units
    // comes from the second entry's start and end.
    EXPECT_EQ(EntryEnd(Index()[1]) - EntryPosition(Index()[1]), kMeasurementFixedUnits + 10 * kSampleUnits);
}

TEST_F(ArchiveKeys, HNextAndPreviousLoadFromTheSearchAndSayWhenTheListEnds) {
    Save("VW", "Golf", "AB12345", 4, 1);
    Save("VW", "Polo", "CD67890", 7, 2);
    SearchAll();
    // The buffer still holds the Polo's run; emptied, the 4 samples below can only come from the
    // load.
    ResetRunBuffer();
    Arc.ListPos = 0;
    Type("h");
    Run();
    EXPECT_EQ(RunBuf.RunCount, 4);
    EXPECT_EQ(ShownRunInfo.Model, "Golf");
    EXPECT_TRUE(Said(" Dato 7-3-13  14:05 VW Golf AB12345   ")) << Messages();

    Type("n");
    Run();
    EXPECT_EQ(RunBuf.RunCount, 7);
    EXPECT_EQ(Arc.ListPos, 1);
    ClearMessages();
    Type("n");
    Run();
    EXPECT_TRUE(Said("Der er ikke flere målinger "_w));
    EXPECT_EQ(RunBuf.RunCount, 7) << "nothing loaded past the end";

    Type("t");
    Run();
    EXPECT_EQ(Arc.ListPos, 0);
    EXPECT_EQ(RunBuf.RunCount, 4);
}

TEST_F(ArchiveKeys, CtrlSDeletesTheMeasurementAtTheSearchPositionOnlyOnYes) {
    const std::vector<uint8_t> first = Save("VW", "Golf", "", 4, 1);
    Save("VW", "Polo", "", 7, 2);
    SearchAll();
    // The last of two entries: after the delete position 1 no longer exists, so it has to drop to
    // 0.
    Arc.ListPos = 1;

    CtrlS();
    // The answer is queued behind Ctrl-S before anything runs, so it is waiting when the question
    // comes. Here n means no, not the next measurement.
    Type("n\r");
    Run();
    EXPECT_EQ(Index().size(), 2u) << "no: nothing deleted";

    CtrlS();
    Type("j\r");
    Run();
    EXPECT_TRUE(Said("Sletter i "_w));
    ASSERT_EQ(Index().size(), 1u);
    EXPECT_EQ(EntryModel(Index()[0]), "Golf");
    EXPECT_EQ(DaySamples(), 4);
    // The position stays inside the list, and the measurement now there is on screen.
    EXPECT_EQ(Arc.ListPos, 0);
    EXPECT_EQ(RunBytes(), first);
}

TEST_F(ArchiveKeys, EscWritesTheInformationLineWithTheCorrectionWhenItIsNotOne) {
    Save("VW", "Golf", "AB12345", 4, 1);
    // The line tells what is on screen: the shown measurement's vehicle and air.
    ShownRunInfo.Make = "VW";
    ShownRunInfo.Model = "Golf";
    ShownRunInfo.RegNo = "AB12345";
    ShownRunInfo.AirPressure = 1013;
    ShownRunInfo.AirTemp = 21.5;
    ShownRunInfo.CorrectionFactor = 0.987;
    ShownRunInfo.Method = kMethodDin;
    Press(Key::Esc);
    Run();
    EXPECT_TRUE(Said(" Dato 7-3-13  14:05 VW Golf AB12345   1013mBar 21.5Gr  K=0.987 DIN 70020")) << Messages();
    Cfg.TIDOFF = true;
    // Air pressure and temperature keep their values, so their absence from the line comes from
    // the changed settings, not from missing data.
    ShownRunInfo.CorrectionFactor = 1.0;
    ClearMessages();
    Press(Key::Esc);
    Run();
    EXPECT_TRUE(Said(" Dato 7-3-13 VW Golf AB12345   ")) << Messages();
    EXPECT_FALSE(Said("mBar"));
}

}  // namespace
