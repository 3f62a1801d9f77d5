#include "measure/fixture.h"
#include "measure/keys.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

std::string Messages() { return MessageRow(0) + MessageRow(1); }

void OnlyCoDelay(double seconds) {
    Cfg.CODELAY = seconds;
    Cfg.HCDELAY = Cfg.CO2DELAY = Cfg.O2DELAY = Cfg.NODELAY = Cfg.LADELAY = 0;
}

}  // namespace

class RunStateTest : public MeasureTest {};

TEST_F(RunStateTest, BelowTenKmhThePowerRunNeverStartsButTheTimingRuns) {
    Cfg.VCUTOFF = 5;
    for (double v : {600.0, 2000.0, 10000.0}) Frame(v, 100);
    EXPECT_EQ(Meas.RunState, kNotMeasuring);
    EXPECT_EQ(RunBuf.RunCount, 0);
    EXPECT_EQ(Box.started.size(), 3u);
}

TEST_F(RunStateTest, ThresholdStartsOnceAndTheHysteresisEndsIt) {
    Cfg.VCUTOFF = 40;
    struct { double v; uint8_t state; } steps[] = {
        {3900, 0}, {4100, 2}, {4500, 2}, {4100, 2}, {3840, 2} /* 96 % */, {3760, 0} /* 94 % */,
    };
    for (auto& s : steps) {
        Frame(s.v, 500);
        EXPECT_EQ(Meas.RunState, s.state) << s.v;
    }
    EXPECT_EQ(RunBuf.MarkerCount, 1);
    ASSERT_EQ(RunBuf.RunCount, 5);  // marker and the four samples of the run
    EXPECT_TRUE(IsMarker(At(0)));
    EXPECT_EQ(At(1).Speed, 4100);
    EXPECT_EQ(At(4).Speed, 3840);
    EXPECT_TRUE(ActivityFlag);
}

TEST_F(RunStateTest, AveragingTimeFollowsTheForceAndHoldsForTheGas) {
    OnlyCoDelay(1.0);  // 2 samples at MIDTID 0.5
    Cfg.VCUTOFF = 40;
    for (double f : {5000.0, 10000.0, 2000.0, -100.0, -100.0, -100.0}) Frame(1000, f);
    ASSERT_EQ(Box.started.size(), 6u);
    EXPECT_NEAR(Box.started[0], 0.25, 1e-12);              // half of MIDFREM at 5000 N
    EXPECT_NEAR(Box.started[1], 0.2, 1e-12);               // at least 0.4 of it
    EXPECT_NEAR(Box.started[2], 5000.0 / 7000 * 0.5, 1e-12);
    EXPECT_EQ(Box.started[3], 0.5);                        // two held at MIDFREM
    EXPECT_EQ(Box.started[4], 0.5);
    EXPECT_EQ(Box.started[5], 1.0);                        // then MIDTILBAGE
}

TEST_F(RunStateTest, TimedMeasurementAfterAPowerRunAddsOneMarker) {
    Cfg.VCUTOFF = 40;
    Frame(4100, 800);
    Frame(4500, 800);
    Frame(3000, -100);  // ends the run
    ASSERT_EQ(RunBuf.RunCount, 3);
    View.CurrentX = 2;

    ClearMessageArea();
    TimeMeasurementKey();
    EXPECT_EQ(Meas.RunState, kBoxTimed);
    EXPECT_EQ(Box.started.back(), Cfg.MIDTID);
    ASSERT_EQ(RunBuf.RunCount, 4);
    EXPECT_TRUE(IsMarker(At(3)));
    EXPECT_EQ(RunBuf.MarkerCount, 2);
    EXPECT_EQ(MarkerHeader(At(3)).AccelMs, 500);  // MIDTID in a timed section
    EXPECT_EQ(View.CurrentX, 1);
    EXPECT_NE(Messages().find("Info: 3000RPM/100kmt  990mBar 25grC  K=1.00 Ukendt metode "), std::string::npos);
    EXPECT_NE(Messages().find("Tid TIL...."), std::string::npos);

    ClearMessageArea();
    TimeMeasurementKey();  // stop
    EXPECT_EQ(Meas.RunState, kNotMeasuring);
    EXPECT_EQ(Box.stops, 1);
    EXPECT_NE(Messages().find("Tid FRA..."), std::string::npos);
    TimeMeasurementKey();  // again without a sample between: the marker is shared
    EXPECT_EQ(RunBuf.RunCount, 4);
    EXPECT_EQ(RunBuf.MarkerCount, 2);
}

TEST_F(RunStateTest, TimeKeyWithoutABoxAndDuringAPowerRun) {
    Box.accepts = false;
    TimeMeasurementKey();
    EXPECT_EQ(Meas.RunState, kDiagTimed);  // no gas port either
    TimeMeasurementKey();
    EXPECT_EQ(Meas.RunState, kNotMeasuring);
    Cfg.GASPORT = 3;
    TimeMeasurementKey();
    EXPECT_EQ(Meas.RunState, kGasTimed);
    EXPECT_NE(Messages().find("Gastester til "), std::string::npos);
    TimeMeasurementKey();

    Cfg.VCUTOFF = 40;
    Frame(4100, 800);
    ASSERT_EQ(Meas.RunState, kPowerRun);
    ClearMessageArea();
    TimeMeasurementKey();
    EXPECT_EQ(Meas.RunState, kPowerRun);
    EXPECT_EQ(Messages(), std::string("Fejl: Ruller kører "_w));
}

TEST_F(RunStateTest, SilentBoxEndsThePowerRunAfterFivePeriods) {
    Cfg.VCUTOFF = 40;
    Frame(4100, 0);  // run-down timing: the box is asked for 1.0 s periods
    ASSERT_EQ(Meas.RunState, kPowerRun);
    ASSERT_EQ(RollerBox.BoxPeriod, 1.0);
    clk::Advance(5000);
    BoxPoll();
    EXPECT_EQ(Meas.RunState, kPowerRun);
    clk::Advance(1);
    BoxPoll();
    EXPECT_EQ(Meas.RunState, kNotMeasuring);
    EXPECT_EQ(Live.LiveSpeed, 0);
}

TEST_F(RunStateTest, ASilentBoxIsAskedAgainOnlyByATimedMeasurement) {
    Cfg.VCUTOFF = 40;
    RollerBox.BoxPeriod = 1.0;
    // Before its first frame the box is asked for frames: a power run starts only from them.
    clk::Advance(20000);
    BoxPoll();
    EXPECT_EQ(Box.started.size(), 1u);
    // Once frames came and nothing is measured, a silent box stays silent (after Alt+T stopped
    // it, a wake-up would start sampling and take the next pull for a power run).
    Frame(1000, 100);
    const size_t heard = Box.started.size();
    clk::Advance(20000);
    BoxPoll();
    BoxPoll();
    EXPECT_EQ(Box.started.size(), heard);
    EXPECT_EQ(Box.setups, 0);

    // A timed measurement (0.5 s) that gets no frames: told after three periods, the box set up
    // and started again after five, and again every five periods while it stays silent.
    ASSERT_TRUE(StartTimedMeasurement());
    const size_t started = Box.started.size();
    clk::Advance(1501);
    BoxPoll();
    EXPECT_NE(Messages().find("Trivex Timeout:"), std::string::npos) << Messages();
    EXPECT_EQ(Box.started.size(), started);
    clk::Advance(1000);
    BoxPoll();
    ASSERT_EQ(Box.started.size(), started + 1);
    EXPECT_EQ(Box.started.back(), Cfg.MIDTID);
    EXPECT_EQ(Box.setups, 1);
    clk::Advance(500);
    BoxPoll();
    EXPECT_EQ(Box.started.size(), started + 1);
    clk::Advance(2001);
    BoxPoll();
    EXPECT_EQ(Box.started.size(), started + 2);
}

// The message area clears itself 5 s after its last write; a silence of the box that lasts
// longer must stay in sight, with the seconds it has lasted, yet reach StatusScr.txt only once.
TEST_F(RunStateTest, ASilenceStaysShownWhileItLastsAndIsLoggedOnce) {
    const std::string log = testing::TempDir() + "/silence_status_" + std::to_string(::getpid()) + ".txt";
    std::remove(log.c_str());
    OpenStatusLog(log);
    Cfg.VCUTOFF = 40;
    RollerBox.BoxPeriod = 0.5;
    ASSERT_TRUE(StartTimedMeasurement());
    for (int ms = 0; ms <= 30000; ms += 250) {
        clk::Advance(250);
        BoxPoll();
        KeyWaiting();  // the idle step that clears the area
        if (ms < 1500) continue;
        ASSERT_NE(Messages().find("Trivex Timeout:"), std::string::npos) << "after " << ms + 250 << " ms: " << Messages();
    }
    // The seconds are those of the last rewrite, at most 5 s old.
    const size_t at = Messages().find("Trivex Timeout:") + 15;
    EXPECT_GE(std::stoi(Messages().substr(at)), 25) << Messages();
    for (int ms = 0; ms <= 5250; ms += 250) {  // the box speaks again: the text goes with the next clearing
        clk::Advance(250);
        Frame(1000, 100);
        KeyWaiting();
    }
    EXPECT_EQ(Messages().find("Trivex Timeout:"), std::string::npos) << Messages();
    CloseStatusLog();
    std::ifstream f(log, std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged.find("Trivex Timeout:"), logged.rfind("Trivex Timeout:")) << logged;
    EXPECT_NE(logged.find("Trivex Timeout:1 s"), std::string::npos) << logged;
    std::remove(log.c_str());
}

TEST_F(RunStateTest, OnceTheEndSequenceBeganNoAveragingTimeGoesOut) {
    Cfg.VCUTOFF = 40;
    ASSERT_TRUE(StartTimedMeasurement());
    const size_t started = Box.started.size();
    Meas.Ending = true;  // Alt+X: brake off, waiting for it to be sent
    Frame(3000, 100);
    clk::Advance(10000);
    BoxPoll();  // silent, too
    EXPECT_EQ(Box.started.size(), started);
}

class PipelineTest : public MeasureTest {};

TEST_F(PipelineTest, GasDelaysInSamples) {
    Cfg.MIDTID = 0.5;  // defaults CO 5, HC 5, CO2 5, O2 6, NO 0, lambda 0.5 s
    ComputeGasDelays();
    const int want[kGasCount] = {10, 10, 10, 12, 0, 1};
    for (int g = 0; g < kGasCount; ++g) EXPECT_EQ(Meas.GasDelay[g], want[g]) << g;
    EXPECT_EQ(Meas.MaxGasDelay, 12);

    Cfg.MIDTID = 0;  // no averaging time: the delays stay
    ComputeGasDelays();
    EXPECT_EQ(Meas.MaxGasDelay, 12);

    Cfg.MIDTID = 1;
    Cfg.CODELAY = Cfg.HCDELAY = Cfg.CO2DELAY = Cfg.O2DELAY = Cfg.NODELAY = Cfg.LADELAY = -2;
    ComputeGasDelays();
    EXPECT_EQ(Meas.GasDelay[kGasCO], -2);
    EXPECT_EQ(Meas.MaxGasDelay, 0);
}

TEST_F(PipelineTest, CoReadingGoesFourRecordsBack) {
    OnlyCoDelay(2.0);  // MIDTID 0.5: 4 samples
    ASSERT_TRUE(StartTimedMeasurement());
    for (int i = 1; i <= 8; ++i) Frame(3000, 100, 500000, i);  // CO i % with sample i
    ASSERT_EQ(RunBuf.RunCount, 9);
    EXPECT_TRUE(IsMarker(At(0)));
    EXPECT_EQ(At(0).CO, 0);  // the marker is never rewritten
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(At(k).CO, 1000 * (k + 4)) << k;
    for (int k = 5; k <= 8; ++k) EXPECT_EQ(At(k).CO, 1000 * k) << k;  // not aligned yet
}

TEST_F(PipelineTest, RunDownSamplesGetNoGas) {
    Cfg.VCUTOFF = 40;
    OnlyCoDelay(0.5);  // 1 sample at MIDFREM 0.5
    Live.LiveHC = 100;  // HC without delay
    Frame(4100, 2000, 500000, 1);
    Frame(4500, 1500, 500000, 2);
    Frame(4400, -200, 500000, 3);
    Frame(4300, -150, 500000, 4);
    ASSERT_EQ(RunBuf.RunCount, 5);
    EXPECT_EQ(At(1).CO, 2000);
    EXPECT_EQ(At(2).CO, 3000);
    EXPECT_EQ(At(3).CO, 0);
    EXPECT_EQ(At(4).CO, 4000);  // its reading has not arrived yet
    EXPECT_EQ(At(1).HC, 100);
    EXPECT_EQ(At(3).HC, 0);
    EXPECT_EQ(At(4).HC, 0);
}

TEST_F(PipelineTest, FullBufferRefusesWithoutRewritingTheLastRecords) {
    OnlyCoDelay(2.0);
    StoreSample(SampleRecord{});
    while (RunBuf.RunCount < kRunCapacity - 2) StoreSample(RunBuf.RunSamples[0]);
    ASSERT_TRUE(StartTimedMeasurement());  // the marker is record 29998
    Frame(3000, 100, 500000, 7);           // record 29999 brings the CO of record 29995
    ASSERT_EQ(RunBuf.RunCount, kRunCapacity);
    ASSERT_EQ(At(kRunCapacity - 5).CO, 7000);
    ClearMessageArea();
    Frame(3000, 100, 500000, 9);
    EXPECT_EQ(RunBuf.RunCount, kRunCapacity);
    EXPECT_EQ(Messages(), "Ikke nok hukommelse");
    EXPECT_EQ(At(kRunCapacity - 5).CO, 7000);
}

TEST_F(PipelineTest, IntervalFromTheDriverTheClockOrTheSection) {
    ASSERT_TRUE(StartTimedMeasurement());
    Frame(3000, 100, 50);       // implausible: the section's averaging time
    clk::Advance(250);
    Frame(3000, 100, 0);        // none: the wall clock since the previous sample
    Frame(3000, 100, 123456);   // the driver's own
    EXPECT_EQ(At(1).Interval, 500000);
    EXPECT_EQ(At(2).Interval, 250000);
    EXPECT_EQ(At(3).Interval, 123456);
}

TEST_F(PipelineTest, FieldsFromTheLiveValues) {
    ASSERT_TRUE(StartTimedMeasurement());
    Live.LivePressure = -12.7;
    Live.LiveVolt = 13800.9;
    Live.LiveTemp1 = 251;
    Live.LiveTemp2 = 871.5;
    Live.LiveAD[1] = 65535;
    Live.LiveAD[8] = 12;
    Live.LiveDistance = 402.9;
    Live.LiveFrq1 = 1234.5;
    Live.BoxLambdaImpedance = 0xBEEF;
    Frame(12345.6, -250.9);
    const SampleRecord& a = At(1);
    EXPECT_EQ(a.Speed, 12345);
    EXPECT_EQ(a.Force, -250);
    EXPECT_EQ(a.Pressure, -12);
    EXPECT_EQ(a.Volt, 13800);
    EXPECT_EQ(a.Temp, 251);
    EXPECT_EQ(a.Temp2, 871);
    EXPECT_EQ(a.AD[0], 65535);
    EXPECT_EQ(a.AD[7], 12);
    EXPECT_EQ(a.Distance, 402);
    EXPECT_EQ(a.Frq1, 1234);
    EXPECT_EQ(a.ProbeImpedance, 0xBEEF);

    // Out of range: the field keeps what the working record had.
    Live.LiveVolt = 40000;
    Live.LiveFrq1 = -1;
    Live.LiveGasTemp = 90.5;  // the analyser's oil temperature wins over the box
    Cfg.VOLTOFF = true;
    Frame(32767, -40000);
    const SampleRecord& b = At(2);
    EXPECT_EQ(b.Speed, 12345);
    EXPECT_EQ(b.Force, -250);
    EXPECT_EQ(b.Volt, 0);  // VOLTOFF and negative live force
    EXPECT_EQ(b.Frq1, 1234);
    EXPECT_EQ(b.Temp, 905);
}

TEST_F(PipelineTest, AirMassFromTheFirstSourceThatHasOne) {
    ASSERT_TRUE(StartTimedMeasurement());
    Frame(10000, 1000);  // no source: 1.8 mg/s per W of wheel power plus 4000
    EXPECT_EQ(At(1).AirMass, 50000 + 4000);
    Frame(10000, -1000);  // never below the idle flow
    EXPECT_EQ(At(2).AirMass, 4000);
    Live.BoxAirMass = 1234;
    Frame(10000, 1000);
    EXPECT_EQ(At(3).AirMass, 1234);
    Live.ObdAirMass = 777;
    DiagMgr.Eobd = true;
    Frame(10000, 1000);
    EXPECT_EQ(At(4).AirMass, 777);
    Cfg.EXTRAPORT = 4;
    Live.LiveAirMass = 100;  // kg/h
    Frame(10000, 1000);
    EXPECT_EQ(At(5).AirMass, 27780);
}

TEST_F(PipelineTest, LambdaAndO2Sources) {
    OnlyCoDelay(0);
    ASSERT_TRUE(StartTimedMeasurement());
    Cfg.GASPORT = 0;  // no analyser: the box's probe
    Live.LiveBoxLambda = 1.05;
    Live.LiveBoxO2 = 1.2;
    Frame(3000, 100);
    EXPECT_EQ(At(1).Lambda, 1050);
    EXPECT_EQ(At(1).O2, 1200);

    RollerBox.Can.LambdaValid = true;  // the CAN sensor wins when IPGAIN is 0
    RollerBox.Can.CanLambda = 0.95;
    RollerBox.Can.CanO2 = 0;
    RollerBox.Can.NoxValid = true;
    RollerBox.Can.CanNox = 321;
    Cfg.IPGAIN = 0;
    Frame(3000, 100);
    EXPECT_EQ(At(2).Lambda, 950);
    EXPECT_EQ(At(2).NO, 321);

    // An analyser without lambda: computed from the gas, on every sample.
    RollerBox.Can = BoxCanBlock{};
    Cfg.GASPORT = 3;
    Live.LiveLambda = 0;
    Live.LiveCO = 1; Live.LiveCO2 = 14; Live.LiveHC = 100; Live.LiveO2 = 0.5;
    Frame(3000, 100, 500000, 1);
    EXPECT_EQ(At(3).Lambda, 988);
    Live.LiveCO2 = 0; Live.LiveHC = 0; Live.LiveO2 = 20;
    Frame(3000, 100, 500000, 0);
    EXPECT_EQ(At(4).Lambda, 6550);
    Live.LiveLambda = 40;  // an analyser value beyond the field is not stored
    Frame(3000, 100);
    EXPECT_EQ(At(5).Lambda, 6550);
}

TEST(Pacer, DueTimes) {
    int64_t next = 1000;
    struct { int64_t now; bool due; int64_t next; } steps[] = {
        {1400, false, 1000}, {1500, false, 1000}, {1501, true, 1500}, {1600, false, 1500},
        {4001, true, 4001} /* more than five periods late */, {3000, false, 3000} /* clock back */,
    };
    for (auto& s : steps) {
        EXPECT_EQ(PacerDue(next, 0.5, s.now), s.due) << s.now;
        EXPECT_EQ(next, s.next) << s.now;
    }
}

namespace {
int gasReads = 0;
bool GasAlwaysNew(bool) { ++gasReads; return true; }
int diagPolls = 0, diagRestarts = 0;
bool DiagSilent(bool restart) {
    ++diagPolls;
    diagRestarts += restart;
    return false;
}
}  // namespace

TEST_F(PipelineTest, GasPacedSamplesEveryAveragingTime) {
    Cfg.GASPORT = 3;
    GasDriver g = NullGasDriver();
    g.ReadValues = GasAlwaysNew;
    GasMgr.Driver = g;
    SetRunState(kGasTimed);
    for (int i = 0; i < 20; ++i) {
        GasPoll();
        clk::Advance(100);
    }
    ASSERT_EQ(RunBuf.RunCount, 5);  // marker and samples at 0, 600, 1100, 1600 ms
    EXPECT_EQ(At(1).Interval, 500000);  // at the section start: the averaging time
    EXPECT_EQ(At(2).Interval, 600000);
    EXPECT_EQ(At(3).Interval, 500000);
    EXPECT_EQ(At(4).Interval, 500000);
}

TEST_F(PipelineTest, SilentTesterIsRestartedFourTimesThenSwitchedOff) {
    DiagDriver d = NullDiagDriver();
    d.Poll = DiagSilent;
    DiagMgr.Driver = d;
    DiagMgr.Port = 2;
    DiagMgr.LastDataTime = clk::NowMs();
    diagRestarts = 0;
    for (int i = 0; i < 4; ++i) {
        clk::Advance(5000);
        DiagnosisPoll();
        EXPECT_EQ(diagRestarts, i) << "not before 5 s of silence";
        clk::Advance(1);
        DiagnosisPoll();
        EXPECT_EQ(diagRestarts, i + 1);
        EXPECT_EQ(DiagMgr.Port, i < 3 ? 2 : -2);
    }
    diagPolls = 0;
    clk::Advance(60000);
    DiagnosisPoll();
    EXPECT_EQ(diagPolls, 0);
}

TEST_F(PipelineTest, RKeyInAPowerRunMeasuresRpm100AndEndsTheRun) {
    Cfg.VCUTOFF = 40;
    Frame(5000, 800);
    ASSERT_EQ(Meas.RunState, kPowerRun);
    ClearMessageArea();
    Rpm100Key(false, 1);  // record 1 drawn last, 50.00 km/h at 3000 rpm
    EXPECT_EQ(CurrentRunInfo.Rpm100, 6000);
    EXPECT_EQ(Meas.RunState, kNotMeasuring);
    EXPECT_EQ(Messages(), " Omdrejninger ved 100km/t 6000 ");

    Type("2500\r");
    Rpm100Key(true, 1);
    EXPECT_EQ(CurrentRunInfo.Rpm100, 2500);
}

// A measurement loaded while a run goes on empties the buffer under it; the live samples that
// follow begin a section of their own, so that no curve joins the two runs.
TEST_F(RunStateTest, SamplesAfterALoadDuringARunStartTheirOwnSection) {
    Cfg.VCUTOFF = 40;
    Frame(4100, 800);
    Frame(4500, 800);
    ASSERT_EQ(Meas.RunState, kPowerRun);
    ClearRun(false);  // what loading a stored measurement does
    for (int16_t v : {6000, 7000}) {  // the loaded run's records
        SampleRecord r;
        r.Speed = v;
        r.Force = 900;
        ASSERT_TRUE(StoreSample(r));
    }
    Frame(4800, 800);
    ASSERT_EQ(RunBuf.RunCount, 4);
    EXPECT_TRUE(IsMarker(At(2))) << "the live sample is behind a marker of its own";
    EXPECT_EQ(At(3).Speed, 4800);
    Frame(4900, 800);
    EXPECT_EQ(RunBuf.RunCount, 5) << "one marker only";
}
