// The USB analogue module as the box driver, against a stand-in libuldaq loaded at run time.
#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/usbdaq.h"
#include "devices/rollerbox/usbdaq_values.h"
#include "platform/dynlib.h"
#include "rollerbox/box_fixture.h"

namespace {

// The stand-in's steering functions, from the same loaded instance the driver uses.
struct Fake {
    // Open from Load to TearDown; the function pointers below are valid only in that time.
    void* lib = nullptr;
    void (*reset)() = nullptr;
    void (*setCount)(int, double) = nullptr;
    void (*setError)(int, int) = nullptr;
    void (*setPlugged)(int) = nullptr;
    int (*calls)(const char*) = nullptr;
    int (*lastRange)(int) = nullptr;
    int (*lastMode)(int) = nullptr;
    int (*lastFlags)(int) = nullptr;
    const char* (*lastProduct)() = nullptr;

    // F is deduced from the field passed in, so the cast takes the field's own signature; nothing
    // compares it with the function that the library exports under that name.
    template <typename F>
    void Get(F& f, const char* name) {
        f = reinterpret_cast<F>(dynlib::Symbol(lib, name));
        ASSERT_NE(f, nullptr) << name;
    }
    void Load() {
        std::string why;
        lib = dynlib::Open(FAKE_ULDAQ, why);
        ASSERT_NE(lib, nullptr) << why;
        Get(reset, "fake_reset");
        Get(setCount, "fake_set_count");
        Get(setError, "fake_set_error");
        Get(setPlugged, "fake_set_plugged");
        Get(calls, "fake_calls");
        Get(lastRange, "fake_last_range");
        Get(lastMode, "fake_last_mode");
        Get(lastFlags, "fake_last_flags");
        Get(lastProduct, "fake_last_product");
        reset();
    }
    void Counts(double c0, double c1, double c2, double c3) {
        setCount(0, c0);
        setCount(1, c1);
        setCount(2, c2);
        setCount(3, c3);
    }
};

class UsbDaqTest : public BoxTest {
protected:
    Fake fake;
    void SetUp() override {
        BoxTest::SetUp();
        ResetUsbDaq();
        // Time now moves only through clk::Advance, which makes the reopening pause and the pacer
        // exact to the millisecond.
        clk::SetManual(1000000);
        fake.Load();
        RollerBox.Driver = UsbDaqBoxDriver();
        RollerBox.Type = 1;
    }
    void TearDown() override {
        ResetUsbDaq();
        dynlib::Close(fake.lib);
        // The environment belongs to the whole process, so the library path would otherwise
        // outlast this test.
        unsetenv("TRIVEX_ULDAQ_LIB");
        BoxTest::TearDown();
    }
    bool OpenWith(const char* library) {
        setenv("TRIVEX_ULDAQ_LIB", library, 1);
        return BoxOpen();
    }
    // Joins both message rows without a separator, so that a long path broken across them can
    // still be found.
    static std::string Said() { return MessageRow(0) + MessageRow(1); }
    // Opens the driver on the stand-in and makes one good reading of these counts.
    void ReadCounts(double tempOffset, double tempGain, double c0, double c1, double c2, double c3) {
        ASSERT_TRUE(OpenWith(FAKE_ULDAQ));
        Cfg.TEMPOFFSET = tempOffset;
        Cfg.TEMPGAIN = tempGain;
        fake.Counts(c0, c1, c2, c3);
        ASSERT_EQ(UsbReadChannels(), "");
    }
};

TEST_F(UsbDaqTest, FourChannelsReadRawInTheirRangesAndConverted) {
    ReadCounts(30000, 0.5, 32767, 40000, 65535, 0);
    EXPECT_STREQ(fake.lastProduct(), "USB-1608FS");  // the descriptor reached the library whole
    // Indexed by channel from 0, while LiveAD counts from 1: channel 0 lands in LiveAD[1].
    const int ranges[4] = {9, 11, 6, 5};  // BIP2VOLTS, BIP1VOLTS, BIP5VOLTS, BIP10VOLTS
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(fake.lastRange(c), ranges[c]) << c;
        EXPECT_EQ(fake.lastMode(c), usbdaq::kSingleEnded) << c;
        EXPECT_EQ(fake.lastFlags(c), usbdaq::kNoScaleData) << c;
    }
    EXPECT_EQ(Live.LiveAD[1], 32767);
    EXPECT_EQ(Live.LiveAD[2], 40000);
    EXPECT_EQ(Live.LiveAD[3], 65535);
    EXPECT_EQ(Live.LiveAD[4], 0);
    // Count 32767 is the zero point of the bipolar ranges, so channel 0 gives 0 ppm here.
    EXPECT_EQ(Live.LiveNO2, 0);
    // Offset first, then gain: (40000 - 30000) * 0.5 = 5000, in tenths of a degree.
    EXPECT_DOUBLE_EQ(Live.LiveTemp1, 5000);
    // Channel 2 in millivolts: (65535 - 32767) / 32767 * 5000 = 5000.15.
    EXPECT_NEAR(Live.LiveVolt, 5000.15, 0.01);
    EXPECT_EQ(Live.LiveInterval, 0);

    fake.Counts(65535, 0, 32767, 70000.4);  // a count beyond the range is held to it
    ASSERT_EQ(UsbReadChannels(), "");
    // (65535 - 32767) / 32767 * 200 = 200.006; the upper half has one count more than the divisor,
    // hence slightly over 200.
    EXPECT_NEAR(Live.LiveNO2, 200.006, 0.001);
    EXPECT_EQ(Live.LiveVolt, 0);
    EXPECT_EQ(Live.LiveAD[4], 65535);
    EXPECT_EQ(fake.calls("connect"), 1);  // the device stays open between readings
}

TEST_F(UsbDaqTest, ErrorCodesGiveTheirTextsAndKeepTheConvertedValues) {
    ASSERT_TRUE(OpenWith(FAKE_ULDAQ));
    fake.Counts(40000, 32767, 40000, 32767);
    ASSERT_EQ(UsbReadChannels(), "");
    // Kept from a good reading, to compare with after each failed one.
    const double no2 = Live.LiveNO2, volt = Live.LiveVolt;
    struct Case {
        int code;
        std::string text;
    };
    const Case cases[] = {
        {8, "A/D is not responding - dead"},
        {14, "Invalid A/D channel Specified:2"},
        {20, "A/D is not responding - Status Hangs"},
        {7, "Invalid board number specified / USB Not connected ?"},
        {4, "Ingen adgang til USB-enheden - installer udev-reglerne til libuldaq"},
        {99, "ulAIn i libuldaq.so.1 melder fejlkode 99"},
    };
    // Channel 0 is read without error and would now give about 105 ppm instead of 44. That LiveNO2
    // still stays put shows that a failure on channel 2 holds back the conversion of the channels
    // read before it.
    fake.Counts(50000, 32767, 50000, 32767);
    for (const Case& c : cases) {
        fake.setError(2, c.code);
        clk::Advance(2000);  // past the reopening pause after a lost device
        EXPECT_EQ(UsbReadChannels(), c.text) << c.code;
        EXPECT_EQ(Live.LiveNO2, no2) << c.code;
        EXPECT_EQ(Live.LiveVolt, volt) << c.code;
    }
    fake.setError(2, 0);
    EXPECT_EQ(UsbReadChannels(), "");
    EXPECT_GT(Live.LiveNO2, no2);
}

TEST_F(UsbDaqTest, MissingLibraryOrFunctionIsReportedAtOpenAndNothingElseFails) {
    EXPECT_FALSE(OpenWith("/nonexistent/libuldaq.so.1"));
    EXPECT_NE(Said().find("/nonexistent/libuldaq.so.1 mangler "), std::string::npos) << Said();
    EXPECT_FALSE(BoxStartSampling(1.0));
    EXPECT_FALSE(BoxReadSample());
    EXPECT_EQ(UsbReadChannels(), "ulAIn ikke fundet i /nonexistent/libuldaq.so.1 ");

    // Removes the first failure's message, so that Said can only find the second one.
    ClearMessageArea();
    // This library loads but lacks ulAIn, so the open must fail on the missing function, not on
    // the file.
    EXPECT_FALSE(OpenWith(FAKE_ULDAQ_NOAIN));
    EXPECT_NE(Said().find(std::string("ulAIn ikke fundet i ") + FAKE_ULDAQ_NOAIN), std::string::npos) << Said();
    EXPECT_FALSE(BoxStartSampling(1.0));
    EXPECT_EQ(UsbReadChannels().substr(0, 20), "ulAIn ikke fundet i ");
}

TEST(UsbDaqPacer, DueOnMidtidRestartingAfterAGap) {
    struct Step {
        int64_t now;
        bool due;
        int64_t pace;
    };
    // Carried from step to step, so the order of the rows matters: each starts from the pace the
    // row above left.
    int64_t pace = 1000;
    const Step steps[] = {
        {1500, false, 1000},  // not beyond one period of 0.5 s
        {1501, true, 1500},   // the pace moves by one period, not to now
        {2010, true, 2000},
        {2300, false, 2000},
        {4600, true, 4600},   // beyond five periods: restarts from now
        {4000, false, 4000},  // the clock went back
    };
    for (const Step& s : steps) {
        EXPECT_EQ(usbdaq::PaceDue(s.now, pace, 0.5), s.due) << s.now;
        EXPECT_EQ(pace, s.pace) << s.now;
    }
}

TEST(UsbDaqPeriod, WholeMillisecondsUpTo65535) {
    struct Case {
        double in;
        uint16_t word;
        double out;
    };
    // The period is in seconds and is rewritten to what the word can hold: 100 s is capped at
    // 65535 ms, and 1.2344 s is cut to 1234 ms. A negative period gives word 0 but is itself left
    // as it was.
    const Case cases[] = {{100, 65535, 65.535}, {0.25, 250, 0.25}, {0.0004, 0, 0}, {0, 0, 0}, {-1, 0, -1}, {1.2344, 1234, 1.234}};
    for (const Case& c : cases) {
        double s = c.in;
        EXPECT_EQ(usbdaq::QuantisePeriod(s), c.word) << c.in;
        EXPECT_DOUBLE_EQ(s, c.out) << c.in;
    }
}

TEST_F(UsbDaqTest, SamplingStartsOnATestConversionAndFollowsThePacer) {
    ASSERT_TRUE(OpenWith(FAKE_ULDAQ));
    Cfg.MIDTID = 0.2;
    fake.Counts(32767, 32767, 40000, 32767);
    View.BrakeChanged = true;
    EXPECT_FALSE(BoxReadSample());  // not sampling yet
    // The flag is cleared even by a call that delivers no sample.
    EXPECT_FALSE(View.BrakeChanged);
    ASSERT_TRUE(BoxStartSampling(0.5004));
    EXPECT_EQ(UsbDaq.Sampling, 500);
    EXPECT_DOUBLE_EQ(RollerBox.BoxPeriod, 0.5);
    // Sets the pacer's start to this moment, so the count of samples below doesn't depend on what
    // starting did to it.
    UsbDaq.PaceMs = clk::NowMs();
    int samples = 0;
    for (int t = 0; t < 1000; t += 10) {
        clk::Advance(10);
        // A reading is due only when more than 200 ms have passed since the pace, which then moves
        // on by 200. In steps of 10 ms that happens at 210, 410, 610 and 810; the next would be at
        // 1010, after the loop.
        samples += BoxReadSample();
    }
    EXPECT_EQ(samples, 4);  // one per MIDTID, whatever period was started
    // (40000 - 32767) / 32767 * 5000 = 1103.7 mV.
    EXPECT_NEAR(Live.LiveVolt, 1103.7, 0.1);

    fake.setPlugged(0);  // unplugged: sampling cannot start, and readings say so
    EXPECT_FALSE(BoxStartSampling(0.5));
    EXPECT_FALSE(BoxReadSample());
    EXPECT_EQ(UsbReadChannels(), "Invalid board number specified / USB Not connected ?");
    fake.setPlugged(1);  // plugged again: found on the next attempt a second later
    clk::Advance(1001);
    // A period of 0 is accepted: the sampling word stays 0 and BoxPeriod becomes 1.0 s.
    EXPECT_TRUE(BoxStartSampling(0));
    EXPECT_EQ(UsbDaq.Sampling, 0);
    EXPECT_DOUBLE_EQ(RollerBox.BoxPeriod, 1.0);
    std::string d;
    BoxDescribe(d);
    EXPECT_EQ(d, "MCCDAQ USB1608FS");
}

TEST_F(UsbDaqTest, CalibrationScreenShowsRawAndConvertedUntilAKey) {
    ReadCounts(32767, 0.1, 65535, 33767, 16384, 49151);
    // The temperature line shows (33767 - 32767) * 0.1 = 100 tenths as 10.0 degrees, and channel 2
    // lies below the zero point: (16384 - 32767) / 32767 * 5 = -2.5 V.
    EXPECT_EQ(UsbCalibrationLines(""), (std::vector<std::string>{
                                           "Channel 0 : 65535 =      200ppm NO2",
                                           "Channel 1 : 33767 =     10.0gr C",
                                           "Channel 2 : 16384 =   -2.500Volt",
                                           "Channel 3 : 49151 =    5.000Volt",
                                       }));
    // An error text replaces all four channel lines, so old values aren't shown as if just read.
    EXPECT_EQ(UsbCalibrationLines("A/D is not responding - dead"),
              std::vector<std::string>{"Fejl:A/D is not responding - dead"});

    // The key is queued before the screen opens because BoxServiceScreen returns only once it gets
    // one.
    Type("x");  // the screen reads once more, then the key leaves it
    const int reads = fake.calls("reads");
    BoxServiceScreen();
    EXPECT_FALSE(KeyWaiting());  // the key was taken
    // One pass over the four channels makes four ulAIn calls.
    EXPECT_EQ(fake.calls("reads"), reads + 4);
}

}  // namespace
