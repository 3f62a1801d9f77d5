#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/app.h"
#include "base/bytes.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "base/text.h"

namespace {

class StateFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        ResetViewState();
        ResetRunInfo();
        // ctest runs the cases in parallel processes: each gets a folder of its own.
        dir = std::filesystem::path(testing::TempDir()) /
              (std::string("trivex_state_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        View.HomeDir = dir.string() + "/";
    }
    std::vector<uint8_t> Bytes() {
        std::ifstream f(dir / "DirarEze.bin", std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    void WriteBytes(const std::vector<uint8_t>& b) {
        std::ofstream(dir / "DirarEze.bin", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
};

TEST_F(StateFileTest, WrittenAsTheSeventyFourByteLayout) {
    View.CurrentX = 3;
    View.PlotSlot[1].Y = 4;
    View.PlotSlot[2].Y = 27;
    View.SelectedPlot = 2;  // the selected slot does not move the first slot's quantity
    View.GraphMode = true;
    CurrentRunInfo.Rpm100 = 3125;
    CurrentRunInfo.Make = "VW";
    CurrentRunInfo.RegNo = "AB12345";
    CurrentRunInfo.AirPressure = 1013.5;
    SaveState();
    auto b = Bytes();
    ASSERT_EQ(b.size(), 74u);
    EXPECT_EQ(le::GetI16(b.data()), 1);
    EXPECT_EQ(b[2], 3);
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(b[4], 27);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[7], 1);
    EXPECT_DOUBLE_EQ(le::GetF64(&b[8]), 30.0);      // humidity
    EXPECT_DOUBLE_EQ(le::GetF64(&b[16]), 1013.5);   // air pressure
    EXPECT_DOUBLE_EQ(le::GetF64(&b[24]), 25.0);     // air temperature
    EXPECT_DOUBLE_EQ(le::GetF64(&b[32]), 1.0);      // correction factor
    EXPECT_EQ(le::GetU16(&b[40]), 3125);
    EXPECT_EQ(b[42], 2);
    EXPECT_EQ(b[43], 'V');
    EXPECT_EQ(b[66], 7);  // RegNo length byte: 40 + 2 + 12 + 12
    EXPECT_EQ(b[67], 'A');
}

TEST_F(StateFileTest, RoundTripRestoresViewAndVehicle) {
    View.CurrentX = 1;
    View.PlotSlot[1].Y = 10;
    View.PlotSlot[3].Y = 12;
    View.GraphMode = false;
    CurrentRunInfo.Model = "Golf"_w;
    CurrentRunInfo.Humidity = 55;
    SaveState();
    ResetViewState();
    ResetRunInfo();
    View.HomeDir = dir.string() + "/";
    EXPECT_FALSE(LoadState());
    EXPECT_EQ(View.CurrentX, 1);
    EXPECT_EQ(View.PlotSlot[1].Y, 10);
    EXPECT_EQ(View.PlotSlot[3].Y, 12);
    EXPECT_EQ(CurrentRunInfo.Model, "Golf");
    EXPECT_DOUBLE_EQ(CurrentRunInfo.Humidity, 55);
    EXPECT_DOUBLE_EQ(ShownRunInfo.Humidity, 55);  // the atmosphere goes into both records
}

TEST_F(StateFileTest, ShortLongOrForeignFilesAreIgnored) {
    View.CurrentX = 6;
    SaveState();
    auto good = Bytes();
    std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(good.begin(), good.end() - 1),  // short
        [&] { auto b = good; b.push_back(0); return b; }(),  // long
        [&] { auto b = good; b[0] = 2; return b; }(),        // foreign format mark
        {},                                                  // empty
    };
    for (const auto& b : bad) {
        WriteBytes(b);
        ResetViewState();
        View.HomeDir = dir.string() + "/";
        EXPECT_FALSE(LoadState());
        EXPECT_EQ(View.CurrentX, 2);
        EXPECT_EQ(View.PlotSlot[1].Y, 3);
    }
    std::filesystem::remove(dir / "DirarEze.bin");
    EXPECT_FALSE(LoadState());
}

}  // namespace
