// F9 on the Ver30x calibration screen of the real program (headless, with a key script): the
// H8 programmer runs against the simulated controller to the end and the screen comes back.
#include <gtest/gtest.h>

#include "app/run_trivex.h"
#include "devices/rollerbox/flash_image.h"
#include "flash/flash_fixture.h"
#include "sim/sim.h"

namespace {

using flashtest::Pattern;
using flashtest::ProgramFile;

TEST(FlashApp, F9OnTheCalibrationScreenProgramsTheControllerBlockByBlock) {
    sim::ControllerParams p;
    sim::Simulator* s = sim::SimCreate(p);
    std::string path;
    ASSERT_TRUE(sim::SimOpenPty(s, path)) << path;
    ASSERT_TRUE(sim::SimStart(s));

    TrivexRun t("flash_f9");
    std::vector<uint8_t> image = Pattern(5 * 1024 + 17, 9);
    flashtest::WriteFile((t.dir / "ram.bin").string(), ProgramFile(Pattern(200, 4)));
    flashtest::WriteFile((t.dir / "v30.img").string(), ProgramFile(image));
    t.Write("t.cfg", "TRIVPORT=5\nCOM[5]=" + path + "\nBOXTYPE=7\nFLASHRAM=ram.bin\nFLASHVER30X=v30.img\n");
    // The dumps fall on the screen updates of the programmer, the first ones in its blocks or in
    // the pause after the last; the last dump is the calibration screen shown again.
    const int rc = t.Run(
        "wait 300\nkey Alt+C\nwait 1500\nkey F9\ntext j\nkey Enter\n"
        "wait 700\ndump a.txt\nwait 300\ndump b.txt\nwait 3000\ndump after.txt\nkey q\nkey Alt+X\n");
    const sim::H8Boot h = sim::SimH8(s);
    sim::SimDestroy(s);
    ASSERT_EQ(rc, 0) << t.Read("stderr.txt");

    flash::SetIdTag(image.data(), std::string("\x1B\x1BID", 4));
    EXPECT_TRUE(h.Finished);
    EXPECT_EQ(h.BlocksWritten, 6);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), h.Flash.begin()));

    const std::string during = t.Read("a.txt") + t.Read("b.txt");
    EXPECT_NE(during.find("Status = FLMCR1,FLMCR2,EBR2 Err,EBR1 Err,Addr,len,sector"), std::string::npos) << during;
    EXPECT_NE(during.find("Status:0102,0304,050607,0809,0A"), std::string::npos) << during;
    EXPECT_NE(during.find("H8 tells Nbr Flash Errors:OK"), std::string::npos) << during;
    const std::string last = t.Read("b.txt");
    EXPECT_NE(last.find("Base 0x00141"), std::string::npos) << last;  // the last block, 0x1410 = 5 KB + 16
    const std::string after = t.Read("after.txt");
    EXPECT_NE(after.find("[ Kalibrering ]"), std::string::npos) << after;
    EXPECT_NE(after.find("Software:TRIVEX SIM Ver3.07"), std::string::npos) << after;
}

}  // namespace
