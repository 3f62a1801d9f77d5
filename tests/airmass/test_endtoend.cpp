// The air-mass meter end to end: the simulated meter on a pseudo-terminal with its fault cycle
// (a split line, a line without a number, a line longer than the buffer, a second of silence),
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

    // Over a cycle and a half every reading came, in order, the split one and the one right
    // after the over-long line included, and nothing else: neither the over-long line's digits
    // nor a 0 for the line without a number. The last one may still have been on its way.
    std::vector<double> sent;
    std::set<int32_t> storable;
    int faults = 0;
    for (const sim::MeterLine& l : sim::MeterHistory(meter)) {
        if (l.Kind == sim::MeterLineKind::Reading || l.Kind == sim::MeterLineKind::Split) {
            sent.push_back(l.Kgh);
            storable.insert(static_cast<int32_t>(std::nearbyint(l.Kgh * 277.8)));
        } else if (l.Kind != sim::MeterLineKind::Silent) {
            ++faults;
        }
    }
    ASSERT_GE(faults, 2);
    ASSERT_GE(sent.size(), 15u);
    ASSERT_GE(received.size() + 1, sent.size());
    ASSERT_LE(received.size(), sent.size());
    for (size_t i = 0; i < received.size(); ++i) EXPECT_DOUBLE_EQ(received[i], sent[i]) << "reading " << i;

    // The samples carry the meter's flow as mg/s, and the air-mass channel shows it in g/s.
    std::set<int32_t> stored;
    for (int i = 0; i < RunBuf.RunCount; ++i) {
        const SampleRecord& r = RunBuf.RunSamples[i];
        if (IsMarker(r)) continue;
        if (stored.empty() && r.AirMass == 0) continue;  // before the first reading
        EXPECT_EQ(storable.count(r.AirMass), 1u) << "sample " << i << ": " << r.AirMass;
        stored.insert(r.AirMass);
        double g = 0, unused = 0;
        ASSERT_TRUE(ChannelValue(62, r, RunBuf.RunDerived[i], ValueContext{}, g, unused));
        EXPECT_DOUBLE_EQ(g, r.AirMass / 1000.0);
    }
    EXPECT_GE(stored.size(), 5u);  // a flow that changes, sampled every 0.1 s
}

}  // namespace
