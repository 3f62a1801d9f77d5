/*
 * Checks how SaveState and LoadState carry the view and the vehicle data through DirarEze.bin, and
 * when the main loop paints the activity block. The StateFileTest cases work on the globals View,
 * CurrentRunInfo and ShownRunInfo: they fill them, save, then read the raw bytes or reset the
 * globals and load again. That reset matters, as a load that did nothing would otherwise leave the
 * expected values in memory. Damaged files are made by saving a good one and altering its bytes.
 * The last test replaces real time with a manual clock and reads the framebuffer back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/app.h"
#include "archive/fileio.h"
#include "base/bytes.h"
#include "base/message.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "base/text.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "ui/screen.h"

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
        // The folder is removed and not made again, so the first SaveState of a case also has to
        // create it.
        std::filesystem::remove_all(dir);
        // HomeDir lives in View, so a case that calls ResetViewState must set it again before
        // loading. The path is used as a prefix, hence the slash.
        View.HomeDir = dir.string() + "/";
    }
    // A missing file gives an empty vector, so check the size before indexing.
    std::vector<uint8_t> Bytes() {
        std::ifstream f(dir / "DirarEze.bin", std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // Needs an earlier SaveState in the same case: an ofstream creates no folder, and a failed
    // open would go unnoticed here.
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
    // An ASSERT, because the indexing below would run past the end of a shorter vector.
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
    // Text is stored as a length byte followed by its characters. RegNo starts at 66, and its
    // length byte plus seven characters end exactly at 74.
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
    // The result is false although the values come back, and it is false for refused files too, so
    // the fields below are what prove the load.
    EXPECT_FALSE(LoadState());
    EXPECT_EQ(View.CurrentX, 1);
    EXPECT_EQ(View.PlotSlot[1].Y, 10);
    EXPECT_EQ(View.PlotSlot[3].Y, 12);
    EXPECT_EQ(CurrentRunInfo.Model, "Golf");
    EXPECT_DOUBLE_EQ(CurrentRunInfo.Humidity, 55);
    EXPECT_DOUBLE_EQ(ShownRunInfo.Humidity, 55);  // the atmosphere goes into both records
}

TEST_F(StateFileTest, ShortLongOrForeignFilesAreIgnored) {
    // Differs from the start value 2, so a bad file that was accepted after all would show up as
    // 6.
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

TEST_F(StateFileTest, ValuesWithoutSenseKeepTheStartValuesAndAreReported) {
    SaveState();
    const auto good = Bytes();
    const double nan = std::nan("");
    struct Case {
        int offset;
        double value;
        const char* label;
    } cases[] = {
        {32, 5.0, "Korrektion"}, {32, 0.0, "Korrektion"}, {32, nan, "Korrektion"}, {32, 0.3, "Korrektion"},
        {16, 3.0, "Lufttryk"},   {16, 1e9, "Lufttryk"},   {24, 900, "Temperatur"}, {24, -1.0 / 0.0, "Temperatur"},
        {8, 250, "Rel. fugt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.value));
        auto b = good;
        le::PutF64(&b[static_cast<size_t>(c.offset)], c.value);
        // Written second on purpose: for offset 32 it repeats the case's value, for the others it
        // puts a valid factor beside the bad field.
        le::PutF64(&b[32], c.offset == 32 ? c.value : 1.05);  // a sound factor is taken
        WriteBytes(b);
        ResetRunInfo();
        // Emptied per case, so that a label found below was reported by this load and not by an
        // earlier one.
        msg::ClearKept();
        LoadState();
        const double* field[] = {&CurrentRunInfo.Humidity, &CurrentRunInfo.AirPressure, &CurrentRunInfo.AirTemp,
                                 &CurrentRunInfo.CorrectionFactor};
        const double start[] = {30, 990, 25, c.offset == 32 ? 1.0 : 1.05};
        // The four doubles lie side by side from byte 8, so the offset gives the index: 24 becomes
        // (24 - 8) / 8 = 2, the air temperature, which must stay 25.
        EXPECT_DOUBLE_EQ(*field[(c.offset - 8) / 8], start[(c.offset - 8) / 8]);
        EXPECT_DOUBLE_EQ(ShownRunInfo.CorrectionFactor, CurrentRunInfo.CorrectionFactor);
        std::string said;
        for (const std::string& k : msg::Kept()) said += k;
        EXPECT_NE(said.find(c.label), std::string::npos) << said;
    }
}

TEST_F(StateFileTest, WrittenBesideItselfAndRenamedOver) {
    SaveState();
    struct stat a {}, b {};
    ASSERT_EQ(stat((dir / "DirarEze.bin").c_str(), &a), 0);
    View.CurrentX = 5;
    SaveState();
    ASSERT_EQ(stat((dir / "DirarEze.bin").c_str(), &b), 0);
    // The old file still exists while its replacement is written, so the two cannot share an inode
    // number; writing in place would keep the number.
    EXPECT_NE(a.st_ino, b.st_ino) << "written in place: a crash mid-write would leave a torn file";
    EXPECT_FALSE(std::filesystem::exists(dir / "DirarEze.tmp"));
    EXPECT_EQ(Bytes()[2], 5);
}

TEST_F(StateFileTest, AFolderThatTakesNoWritesIsNamedWithTheSystemsAnswer) {
    afile::Ops.Write = [](int, int64_t, const void*, int64_t) -> int64_t {
        afile::NoteError(EROFS);
        return -1;
    };
    afile::Ops.Remove = [](const std::string&) {
        afile::NoteError(EIO);  // the cleaning up fails as well, and must not be what is told
        return false;
    };
    msg::ClearKept();
    SaveState();
    // The operations table is global, so the real one is put back before the check and later cases
    // can write again.
    afile::UseSystemFiles();
    std::string said;
    for (const std::string& k : msg::Kept()) said += k;
    EXPECT_EQ(said, "Kan ikke gemme DirarEze.bin: CRITICAL: Disk write-protected (150) ");
}

}  // namespace

// The activity block shows samples of the last period only: without new samples it is not painted
// again after the message area was cleared.
TEST(ActivityBlock, IsPaintedAgainOnlyWhileSamplesArrive) {
    ResetSettings();
    ResetViewState();
    ResetScreen();
    ResetMainLoop();
    gfx::InitFramebuffer(1024, 768);
    ASSERT_TRUE(OpenScreen());
    int64_t now = 1'700'000'000'000;
    clk::SetManual(now);
    // Moves the manual clock on by 5001 ms without waiting, then runs one pass of the main loop.
    auto period = [&] {
        now += 5001;
        clk::SetManual(now);
        KeyWaiting();
        MainLoopPass();
    };
    // Probes one pixel in the bottom row near the right edge. The viewport is set to the whole
    // screen first and stays so, which the wiping loop below relies on.
    auto blockShown = [] {
        gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
        return gfx::GetPixel(gfx::MaxX() - 2, gfx::MaxY()) != 0;
    };
    period();
    ActivityFlag = true;  // a sample arrived
    period();
    EXPECT_TRUE(blockShown());
    gfx::SetWriteMode(gfx::WriteMode::Copy);
    // Wipes the corner that holds the probed pixel: with MaxX 1023 the columns start at 1023 * 19
    // / 20 = 971, and the probe is at 1021.
    for (int y = gfx::MaxY() - 40; y <= gfx::MaxY(); ++y)
        for (int x = gfx::MaxX() * 19 / 20; x <= gfx::MaxX(); ++x) gfx::PutPixel(x, y, 0);
    // ActivityFlag is not set again here, so the pass before must have used it up for the corner
    // to stay black.
    period();
    EXPECT_FALSE(blockShown());
    clk::Release();
}
