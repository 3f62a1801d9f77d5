// The air-mass meter end to end: the simulated meter on a pseudo-terminal with its fault cycle
// (two lines in one burst, a split line, a line without a number, a line longer than the
// buffer, a second of silence),
// read through the port table while a timed measurement paced by the roller box stores samples. The meter's own record of what it sent is the reference.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "devices/airmass/airmass.h"
#include "measure/fixture.h"
#include "measure/physics.h"
#include "serial/ports.h"
#include "sim/airmass.h"

namespace {

constexpr int kMeterPort = 8;

class AirMassEndToEnd : public MeasureTest {
protected:
    void SetUp() override {
        MeasureTest::SetUp();
        ResetPorts();
        ResetAirMass();
        sim::MeterParams mp;
        mp.PeriodS = 0.1;  // the fault cycle in 1.6 s
        meter = sim::MeterCreate(mp);
        std::string path;
        ASSERT_TRUE(sim::MeterOpenPty(meter, path)) << path;
        Cfg.EXTRAPORT = kMeterPort;
        Cfg.COM[kMeterPort] = path;
        ASSERT_TRUE(AirMassStart());
    }
    void TearDown() override {
        ResetPorts();
        sim::MeterDestroy(meter);
        MeasureTest::TearDown();
    }

    sim::Meter* meter = nullptr;
};

TEST_F(AirMassEndToEnd, EveryReadingArrivesAndTheTimedMeasurementStoresThem) {
    EXPECT_EQ(PortRecordOf(kMeterPort).Baud, 9600);
    EXPECT_EQ(PortRecordOf(kMeterPort).Owner, "VP FlowMate Port");
    ASSERT_TRUE(StartTimedMeasurement());
    sim::MeterStart(meter);
    std::vector<double> received;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2600);
    auto nextFrame = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        if (AirMassPoll()) received.push_back(Live.LiveAirMass);
        if (std::chrono::steady_clock::now() >= nextFrame) {  // the box paces a sample every 0.1 s
            Frame(5000, 300, 100000);
            nextFrame += std::chrono::milliseconds(100);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    StopMeasurement();
    sim::MeterStop(meter);

    // Over a cycle and a half every line came, in order, and was read as the meter means it:
    // the split reading whole, the first of two readings in one burst, 0 for the line without
    // a number, nothing for the over-long line. The last one may still have been on its way.
    std::vector<double> expected;
    std::set<int32_t> storable;
    int bursts = 0, garbage = 0;
    for (const sim::MeterLine& l : sim::MeterHistory(meter)) {
        double v = l.Kgh;
        switch (l.Kind) {
            case sim::MeterLineKind::Reading: case sim::MeterLineKind::Split: break;
            case sim::MeterLineKind::DoubleBurst: ++bursts; break;
            case sim::MeterLineKind::Garbage: ++garbage; v = 0; break;
            case sim::MeterLineKind::Overlong: case sim::MeterLineKind::Silent: continue;
        }
        expected.push_back(v);
        storable.insert(static_cast<int32_t>(std::nearbyint(v * 277.8)));
    }
    ASSERT_GE(bursts, 1);
    ASSERT_GE(garbage, 1);
    ASSERT_GE(expected.size(), 15u);
    ASSERT_GE(received.size() + 1, expected.size());
    ASSERT_LE(received.size(), expected.size());
    for (size_t i = 0; i < received.size(); ++i) EXPECT_DOUBLE_EQ(received[i], expected[i]) << "reading " << i;

    // The samples carry the meter's flow as mg/s, and the air-mass channel shows it in g/s. The
    // 0 of the line without a number stands for two slots (the over-long line follows it), so
    // the samples taken every 0.1 s hold it.
    std::set<int32_t> stored;
    bool zeroAfterReading = false;
    for (int i = 0; i < RunBuf.RunCount; ++i) {
        const SampleRecord& r = RunBuf.RunSamples[i];
        if (IsMarker(r)) continue;
        if (stored.empty() && r.AirMass == 0) continue;  // before the first reading
        EXPECT_EQ(storable.count(r.AirMass), 1u) << "sample " << i << ": " << r.AirMass;
        zeroAfterReading |= r.AirMass == 0;
        stored.insert(r.AirMass);
        double g = 0, unused = 0;
        ASSERT_TRUE(ChannelValue(62, r, RunBuf.RunDerived[i], ValueContext{}, g, unused));
        EXPECT_DOUBLE_EQ(g, r.AirMass / 1000.0);
    }
    EXPECT_TRUE(zeroAfterReading);
    EXPECT_GE(stored.size(), 5u);  // a flow that changes, sampled every 0.1 s
}

}  // namespace
