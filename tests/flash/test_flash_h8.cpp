// The H8 programmer against the simulated controller on a pseudo-terminal: the RAM program
// through the firmware, then erase and the image in blocks; faults of the loader on the way.
#include <gtest/gtest.h>

#include <functional>

#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/flash.h"
#include "flash/flash_fixture.h"
#include "rollerbox/box_fixture.h"
#include "sim/sim.h"

namespace {

using flashtest::Pattern;
using flashtest::ProgramFile;

class H8Test : public BoxTest {
protected:
    sim::Simulator* s = nullptr;
    std::string dir;
    std::vector<uint8_t> ram = Pattern(300, 1);

    void SetUp() override {
        BoxTest::SetUp();
        dir = flashtest::Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        sim::ControllerParams p;
        p.Preamble = Cfg.BOXPREAMBLE;
        s = sim::SimCreate(p);
        std::string path;
        ASSERT_TRUE(sim::SimOpenPty(s, path)) << path;
        ASSERT_TRUE(sim::SimStart(s));
        Cfg.COM[5] = path;
        Cfg.TRIVPORT = 5;
        Cfg.BOXTYPE = kBoxTypeVer30x;
        StartRollerBox();
        Cfg.FLASHRAM = dir + "/ram.bin";
        Cfg.FLASHVER30X = dir + "/ver30x.img";
        flashtest::WriteFile(Cfg.FLASHRAM, ProgramFile(ram));
    }
    void TearDown() override {
        BoxTest::TearDown();
        sim::SimDestroy(s);
    }
    std::vector<uint8_t> UseImage(size_t n) {
        std::vector<uint8_t> img = Pattern(n, static_cast<uint32_t>(n));
        flashtest::WriteFile(Cfg.FLASHVER30X, ProgramFile(img));
        flash::SetIdTag(img.data(), Cfg.BOXPREAMBLE);  // what the flash must hold afterwards
        return img;
    }
    static bool OnScreen(const std::string& text) {
        for (int r = 1; r <= Scr.TextRows; ++r)
            if (GridRow(r).find(text) != std::string::npos) return true;
        return false;
    }
    static std::string Said() { return MessageRow(0) + MessageRow(1); }
    static bool FlashHolds(const sim::H8Boot& h, const std::vector<uint8_t>& img) {
        return std::equal(img.begin(), img.end(), h.Flash.begin());
    }
};

TEST_F(H8Test, WholeImageWrittenByteForByteWithTheStatusPerFourKilobytes) {
    const std::vector<uint8_t> img = UseImage(4096 * 2 + 1);  // 'S' before bytes 0, 4096 and 8192
    ProgramBoxFlash(kImageVer30x);
    const sim::H8Boot h = sim::SimH8(s);
    EXPECT_EQ(h.Downloads, 1);
    EXPECT_EQ(h.Address, 0xFFE400u);
    EXPECT_EQ(h.RamProgram, ram);
    EXPECT_TRUE(h.Erased);
    EXPECT_TRUE(FlashHolds(h, img));
    EXPECT_TRUE(std::all_of(h.Flash.begin() + static_cast<long>(img.size()), h.Flash.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(h.StatusReads, 3);
    EXPECT_EQ(h.BlocksWritten, 9);  // eight of 1024 bytes and one of 1
    EXPECT_TRUE(h.Finished);        // the end frame restarted the firmware
    EXPECT_FALSE(sim::H8Active(h));
    EXPECT_TRUE(OnScreen("Transmitting length field 0x012C"));
    EXPECT_TRUE(OnScreen("UartErrors: None")) << "a clean line";
    EXPECT_TRUE(OnScreen("All download Data echoed OK."));
    EXPECT_TRUE(OnScreen("Hardware version:0x0805"));
    EXPECT_TRUE(OnScreen("0xAA received, Flash Erased OK."));
    EXPECT_TRUE(OnScreen("Programming 0x002001 bytes"));
    EXPECT_TRUE(OnScreen("Status = FLMCR1,FLMCR2,EBR2 Err,EBR1 Err,Addr,len,sector"));
    EXPECT_TRUE(OnScreen("Base 0x002000 Length 0x0001 Status:0102,0304,050607,0809,0A"));
    EXPECT_TRUE(OnScreen("H8 tells Nbr Flash Errors:OK"));
    EXPECT_EQ(Said().find("Retry"), std::string::npos) << Said();
}

TEST_F(H8Test, BadCheckAnswersAreRetriedAndFlashErrorsShown) {
    sim::H8Faults f;
    f.FailBlock = 0;
    f.FailTimes = 2;  // the third attempt is taken
    f.FlashErrorBlock = 1;
    sim::SimSetH8Faults(s, f);
    const std::vector<uint8_t> img = UseImage(1024 + 1);
    ProgramBoxFlash(kImageVer30x);
    const sim::H8Boot h = sim::SimH8(s);
    EXPECT_TRUE(FlashHolds(h, img));
    EXPECT_EQ(h.Blocks, 4);
    EXPECT_NE(Said().find("Checksum error:1 Retry 1 Checksum error:1 Retry 2 "), std::string::npos) << Said();
    EXPECT_TRUE(OnScreen("Base 0x000400 Length 0x0001"));
    EXPECT_TRUE(OnScreen("H8 tells Nbr Flash Errors:0005"));
}

TEST_F(H8Test, ByteLostOnTheLineTimesOutIsFilledAndRetried) {
    sim::H8Faults f;
    f.DropByteInBlock = 0;
    sim::SimSetH8Faults(s, f);
    const std::vector<uint8_t> img = UseImage(1024);  // exactly one block: one frame
    ProgramBoxFlash(kImageVer30x);
    const sim::H8Boot h = sim::SimH8(s);
    EXPECT_TRUE(FlashHolds(h, img));
    EXPECT_EQ(h.BlocksWritten, 1);
    EXPECT_NE(Said().find("Timeout Checksum error:1 Retry 1 "), std::string::npos) << Said();
}

TEST_F(H8Test, StalledLoaderStopsTheProgrammingAndTheNextRunCompletesTheImage) {
    sim::H8Faults f;
    f.StallAtBlock = 1;
    sim::SimSetH8Faults(s, f);
    const std::vector<uint8_t> img = UseImage(3000);
    Type("x");  // the key that the operator presses at "Press key..."
    ProgramBoxFlash(kImageVer30x);
    sim::H8Boot h = sim::SimH8(s);
    EXPECT_EQ(h.BlocksWritten, 1);
    EXPECT_FALSE(FlashHolds(h, img));
    EXPECT_NE(Said().find("3 fatal errors, stopping.. Press key..."), std::string::npos) << Said();
    EXPECT_TRUE(OnScreen("Error, Length: 0"));
    ASSERT_TRUE(KeyWaiting());  // the key stays for the caller
    ReadKeyCode();
    EXPECT_EQ(KeyIn.LastChar, 'x');

    // The program goes on; the box is switched off and on and programmed again.
    ASSERT_TRUE(BoxStartSampling(0.5));
    sim::SimH8PowerCycle(s);
    ClearMessageArea();
    ProgramBoxFlash(kImageVer30x);
    h = sim::SimH8(s);
    EXPECT_TRUE(FlashHolds(h, img));
    EXPECT_TRUE(h.Finished);
    EXPECT_EQ(h.Downloads, 2);
    EXPECT_EQ(Said().find("fatal"), std::string::npos) << Said();
}

TEST_F(H8Test, MissingOrWrongFilesAreRefusedBeforeAnyByteGoesOut) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string said;
    };
    const Case cases[] = {
        {"no image key", [] { Cfg.FLASHVER30X.clear(); }, "FLASHVER30X er ikke sat i konfigurationen"},
        {"no RAM program key", [] { Cfg.FLASHRAM.clear(); }, "FLASHRAM er ikke sat i konfigurationen"},
        {"missing file", [this] { Cfg.FLASHVER30X = dir + "/none.img"; }, std::string("Kan ikke læse "_w) + dir + "/none.img"},
        {"damaged image",
         [] {
             std::vector<uint8_t> f = ProgramFile(Pattern(5000, 2));
             f[100] ^= 1;
             flashtest::WriteFile(Cfg.FLASHVER30X, f);
         },
         "forkert kontrolbyte"},
        {"RAM program too large", [] { flashtest::WriteFile(Cfg.FLASHRAM, ProgramFile(Pattern(9000, 2))); },
         "skal have 2..8192"},
    };
    for (const Case& c : cases) {
        Cfg.FLASHRAM = dir + "/ram.bin";
        Cfg.FLASHVER30X = dir + "/ver30x.img";
        flashtest::WriteFile(Cfg.FLASHRAM, ProgramFile(ram));
        UseImage(2048);
        ClearMessageArea();
        c.arrange();
        ProgramBoxFlash(kImageVer30x);
        const sim::H8Boot h = sim::SimH8(s);
        EXPECT_EQ(h.Phase, sim::H8Phase::Firmware) << c.what;
        EXPECT_EQ(h.Address, 0u) << c.what;
        EXPECT_FALSE(h.Erased) << c.what;
        EXPECT_NE(Said().find(c.said), std::string::npos) << c.what << ": " << Said();
        EXPECT_FALSE(OnScreen("User FlashProgrammer..")) << c.what;
    }
}

}  // namespace
