#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "measure/physics.h"
#include "measure/run.h"
#include "measure/runbuffer.h"

namespace {

// Speed is in hundredths of km/h and the interval in microseconds, so the default lasts half a
// second. A positive force marks an accelerating record, a negative one a run-down record.
SampleRecord S(int speed, int force, int interval = 500000) {
    SampleRecord r;
    r.Speed = static_cast<int16_t>(speed);
    r.Force = static_cast<int16_t>(force);
    r.Interval = interval;
    return r;
}

SampleRecord Marker(uint16_t accelMs = 500, uint16_t rundownMs = 1000) {
    SectionHeader h;
    h.Rpm100 = 3000;
    h.AccelMs = accelMs;
    h.RundownMs = rundownMs;
    return MakeMarker(h);
}

class RunBufferTest : public ::testing::Test {
protected:
    void SetUp() override { ResetMeasureState(); }
    static double Engine(int i) { return RunBuf.RunDerived[i][kEngineForce]; }
};

}  // namespace

TEST_F(RunBufferTest, MarkerSetsTheHeaderAndShortIntervalsGetTheAveragingTime) {
    ASSERT_TRUE(StoreSample(Marker(250, 800)));
    EXPECT_EQ(RunBuf.MarkerCount, 1);
    EXPECT_EQ(RunBuf.Header.AccelMs, 250);
    ASSERT_TRUE(StoreSample(S(5000, 300, 50)));    // accelerating, 50 us
    ASSERT_TRUE(StoreSample(S(5000, -20, 100)));   // run-down, 100 us
    ASSERT_TRUE(StoreSample(S(5000, 300, 101)));   // a real interval stays
    // Intervals up to and including 100 us are replaced by the header's time for that kind of
    // record: 250 ms becomes 250000 us, 800 ms becomes 800000 us.
    EXPECT_EQ(RunBuf.RunSamples[1].Interval, 250000);
    EXPECT_EQ(RunBuf.RunSamples[2].Interval, 800000);
    EXPECT_EQ(RunBuf.RunSamples[3].Interval, 101);

    SampleRecord r;
    EXPECT_TRUE(LoadSample(3, r));
    EXPECT_EQ(r.Interval, 101);
    EXPECT_FALSE(LoadSample(4, r));
    EXPECT_FALSE(LoadSample(-1, r));
}

TEST_F(RunBufferTest, FullBufferRefusesAndAFreshBufferRecountsMarkers) {
    StoreSample(Marker());
    for (int i = 1; i < kRunCapacity; ++i) ASSERT_TRUE(StoreSample(S(100, 10)));
    EXPECT_FALSE(StoreSample(S(200, 20)));
    EXPECT_EQ(RunBuf.RunCount, kRunCapacity);
    EXPECT_EQ(RunBuf.RunSamples[kRunCapacity - 1].Speed, 100);

    RunBuf.RunCount = 0;  // a loader starts over without resetting
    StoreSample(Marker());
    // The count restarts when a marker lands at index 0; otherwise it would now be 2.
    EXPECT_EQ(RunBuf.MarkerCount, 1);
}

TEST_F(RunBufferTest, EngineForceFromTheAcceleratingRecordsAtTheSameSpeed) {
    StoreSample(Marker());
    StoreSample(S(2000, 500));
    StoreSample(S(7900, 2000));
    StoreSample(S(8100, 2100));
    StoreSample(S(8000, -300));  // interpolated 2050 at 80 km/h, plus the 300 N of losses
    StoreSample(S(9000, -250));  // faster than every accelerating record: nothing to add to
    EXPECT_EQ(Engine(4), 2350);
    EXPECT_EQ(Engine(5), 0);
    EXPECT_EQ(Engine(2), 0);  // accelerating records have none
}

TEST_F(RunBufferTest, EngineForceNeverReachesAcrossTheMarkerOfAnotherRun) {
    StoreSample(Marker());
    StoreSample(S(2000, 500));
    StoreSample(S(3000, 1500));  // first run, accelerating at 30 km/h
    StoreSample(S(2500, -100));  // and its run-down
    StoreSample(Marker());
    StoreSample(S(6000, 1800));
    StoreSample(S(7000, 1900));
    StoreSample(S(2800, -200));  // slower than every record of its own run
    StoreSample(S(6500, -220));
    EXPECT_EQ(Engine(7), 0);
    EXPECT_EQ(Engine(8), 1850 + 220);
}

TEST_F(RunBufferTest, EngineForceSearchesOnIntoThePullBeforeASilence) {
    StoreSample(Marker());
    StoreSample(S(2000, 500));
    StoreSample(S(3000, 1500));
    StoreSample(S(4000, 1600));  // accelerating when the box fell silent
    StoreSample(Marker());       // the same pull goes on in a new section
    StoreSample(S(6000, 1800));
    StoreSample(S(7000, 1900));
    StoreSample(S(3500, -200));  // run-down below the speed of the marker's section start
    StoreSample(S(6500, -220));
    EXPECT_EQ(Engine(7), 1550 + 200) << "interpolated between 30 and 40 km/h of the first part";
    EXPECT_EQ(Engine(8), 1850 + 220);
}

// The engine force as a walk over every earlier record, without any shortcut.
double PlainEngineForce(int a) {
    const SampleRecord* s = RunBuf.RunSamples;
    const double fa = s[a].Force, va = s[a].Speed;
    if (fa >= 0 || IsMarker(s[a])) return 0;
    double f1 = fa, v1 = va;
    for (int i = a - 1; i >= 2; --i) {
        if (IsMarker(s[i])) {
            // A marker ends the walk unless it cut an accelerating pull in two.
            if (IsMarker(s[i - 1]) || s[i - 1].Force <= 0) return 0;
            continue;
        }
        if (s[i].Force <= 0) continue;
        double fi = s[i].Force, vi = s[i].Speed;
        if (vi > va) {
            f1 = fi;
            v1 = vi;
            continue;
        }
        return std::nearbyint(v1 == vi ? 0 : (va - vi) / (v1 - vi) * (f1 - fi) + fi) - fa;
    }
    return 0;
}

// Sections of pulls and run-downs whose speed mostly falls but sometimes rises or repeats,
// zero-force records, stray accelerating records inside a run-down, cuts of the buffer and
// sections kept alone: every record's engine force equals the plain walk's.
TEST_F(RunBufferTest, EngineForceEqualsThePlainSearchOnRandomBuffers) {
    std::mt19937 rng(20261218);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 40; ++round) {
        ResetMeasureState();
        int speed = 0;
        const int n = pick(50, 3000);
        for (int k = 0; k < n; ++k) {
            int what = pick(0, 99);
            if (what < 1 || k == 0) {
                StoreSample(Marker());
                speed = pick(0, 3000);
            } else if (what < 45) {
                speed += pick(-20, 120);
                StoreSample(S(speed, pick(1, 3000)));
            } else if (what < 50) {
                StoreSample(S(speed, 0));
            } else {
                speed -= pick(-15, 100);
                StoreSample(S(speed, pick(-3000, -1)));
            }
            if (pick(0, 999) == 0 && RunBuf.RunCount > 10) RunBuf.RunCount -= pick(1, 10);  // cut behind its back
        }
        auto check = [&](const char* when) {
            for (int i = 0; i < RunBuf.RunCount; ++i)
                ASSERT_EQ(Engine(i), PlainEngineForce(i)) << when << ", round " << round << ", record " << i;
        };
        check("stored");
        if (RunBuf.RunCount > 20) {
            KeepSection(pick(0, RunBuf.RunCount / 2), RunBuf.RunCount - pick(0, 5));
            check("kept");
        }
    }
}

TEST_F(RunBufferTest, MassTotalsRunPerSectionAndCo2IsInGrams) {
    SampleRecord g = S(5000, 500, 500000);
    g.CO = 1000;
    g.CO2 = 1400;
    g.HC = 100;
    g.NO = 50;
    g.AirMass = 20000;
    StoreSample(Marker());
    StoreSample(g);
    StoreSample(g);
    MassFlows m = MassFlowsOf(g);
    // Record 2 is the second sample, so its totals cover two half seconds.
    const double* d = RunBuf.RunDerived[2];
    EXPECT_NEAR(d[kCoFlow], m.CO, 1e-9);
    EXPECT_NEAR(d[kCoTotal], 2 * 0.5 * m.CO, 1e-9);            // mg
    EXPECT_NEAR(d[kCo2Total], 2 * 0.5 * m.CO2 / 1000, 1e-12);  // g
    EXPECT_NEAR(d[kHcTotal], 2 * 0.5 * m.HC, 1e-9);
    EXPECT_NEAR(d[kNoxTotal], 2 * 0.5 * m.NOx, 1e-9);

    StoreSample(Marker());
    StoreSample(g);
    // Record 3 is the new marker, so record 4 holds only its own half second.
    EXPECT_NEAR(RunBuf.RunDerived[4][kCoTotal], 0.5 * m.CO, 1e-9);
}

TEST_F(RunBufferTest, KeepSectionMovesTheSectionToTheStartAndRecomputes) {
    SampleRecord g = S(5000, 500, 1000000);
    g.CO = 1000;
    g.AirMass = 10000;
    StoreSample(Marker());
    StoreSample(g);
    StoreSample(g);
    StoreSample(Marker(300, 700));
    StoreSample(S(7900, 2000));
    StoreSample(S(8100, 2100));
    StoreSample(S(8000, -300));
    StoreSample(g);
    StoreSample(Marker());
    ASSERT_EQ(Engine(6), 2350);

    // The end index is exclusive: records 3 to 7 stay, and the closing marker at 8 is dropped.
    KeepSection(3, 8);
    ASSERT_EQ(RunBuf.RunCount, 5);
    EXPECT_TRUE(IsMarker(RunBuf.RunSamples[0]));
    EXPECT_EQ(RunBuf.MarkerCount, 1);
    EXPECT_EQ(RunBuf.Header.AccelMs, 300);
    EXPECT_EQ(RunBuf.RunSamples[3].Speed, 8000);
    // Record 1 is no interpolation point now, and record 2 is faster: no engine force.
    EXPECT_EQ(Engine(3), 0);
    // The totals start again at the kept marker: only the last record's own second counts.
    EXPECT_NEAR(RunBuf.RunDerived[4][kCoTotal], MassFlowsOf(g).CO, 1e-9);
}
