// The logger-card programmer against the card's simulated resident loader on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "devices/rollerbox/flash.h"
#include "flash/flash_fixture.h"
#include "rollerbox/box_fixture.h"
#include "sim/loggercard.h"

namespace {

using flashtest::Pattern;

class CardTest : public BoxTest {
protected:
    sim::CardLine* line = nullptr;
    std::string dir;

    void Start(const sim::CardFaults& faults = {}) {
        dir = flashtest::Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        sim::LoggerCard card;
        card.Faults = faults;
        std::string path;
        line = sim::CardLineOpen(card, path);
        ASSERT_NE(line, nullptr) << path;
        Cfg.COM[5] = path;
        Cfg.TRIVPORT = 5;
        Cfg.FLASHCARDDIR = dir;
        StartCom(5, 9600, 'N', 8, 1, false, true, "KTR600-2 Trivexport");
    }
    void TearDown() override {
        BoxTest::TearDown();
        sim::CardLineClose(line);
    }
    // A parameter file of `records` records, each with the card's identification.
    std::vector<std::vector<uint8_t>> WriteCardFile(const std::string& name, int records) {
        std::vector<std::vector<uint8_t>> recs;
        std::vector<uint8_t> file;
        for (int r = 0; r < records; ++r) {
            std::vector<uint8_t> rec = Pattern(flash::kCardImageSize, static_cast<uint32_t>(r + 5));
            for (int i = 1; i <= 6; ++i) rec[static_cast<size_t>(i)] = static_cast<uint8_t>("KTR600"[i - 1]);
            file.insert(file.end(), rec.begin(), rec.end());
            recs.push_back(rec);
        }
        flashtest::WriteFile(dir + "/" + name, file);
        return recs;
    }
    static std::vector<uint8_t> WithCheckByte(std::vector<uint8_t> rec) {
        uint8_t x = 0;
        for (size_t i = 1; i < rec.size(); ++i) x ^= rec[i];
        rec[0] = x;
        return rec;
    }
    static bool OnScreen(const std::string& text) {
        for (int r = 1; r <= Scr.TextRows; ++r)
            if (GridRow(r).find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(CardTest, SecondRecordOfTheFileStreamedWholeWithEveryEchoCounted) {
    sim::CardFaults f;
    f.WrongSearchAnswers = 2;
    f.BadEchoAt = 1000;
    Start(f);
    const auto recs = WriteCardFile("KTR600_200.prm", 2);
    ProgramLoggerCard("KTR600_200.prm");
    const sim::LoggerCard c = sim::CardLineState(line);
    EXPECT_EQ(c.Searches, 3);
    ASSERT_TRUE(c.Complete);
    EXPECT_EQ(c.Image, WithCheckByte(recs[1]));
    EXPECT_TRUE(OnScreen("Logger Card Flash burner REV 2.00"));
    EXPECT_TRUE(OnScreen(std::string(69, '-')));
    EXPECT_TRUE(OnScreen("Searching for KTR600: Logger Card found. Starting to program."));
    EXPECT_TRUE(OnScreen("Erasing Flash prom 29F040/29F010...."));
    EXPECT_TRUE(OnScreen("Answer from Flash 29F010/29F040:164"));
    EXPECT_TRUE(OnScreen("Send:32768,  Received:   32768,  Errors:    1"));
}

TEST_F(CardTest, SilentLoaderShowsWhatCameBackAndNoEraseAnswerStops) {
    sim::CardFaults f;
    f.SilentFrom = 20000;
    Start(f);
    WriteCardFile("KTR600_105.prm", 1);
    ProgramLoggerCard("KTR600_105.prm");
    EXPECT_TRUE(OnScreen("Send:32768,  Received:   20000,  Errors:    0"));

    sim::CardLineClose(line);
    sim::CardFaults g;
    g.NoEraseAnswer = true;
    Start(g);
    WriteCardFile("KTR600_105.prm", 1);
    ProgramLoggerCard("KTR600_105.prm");  // 15 s for the erase answer
    EXPECT_TRUE(OnScreen("Error: No answer from Erase Flash 29F010"));
    EXPECT_TRUE(sim::CardLineState(line).Image.empty());
}

TEST_F(CardTest, WrongOrMissingFileIsRefusedBeforeTheCardHearsAnything) {
    Start();
    OpenStatusLog(dir + "/StatusScr.txt");  // the message area keeps only its last two lines
    flashtest::WriteFile(dir + "/short.prm", Pattern(1000, 1));
    ProgramLoggerCard("short.prm");
    ProgramLoggerCard("KTR600_105.prm");
    CloseStatusLog();
    std::ifstream log(dir + "/StatusScr.txt", std::ios::binary);
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("short.prm er ikke en parameterfil"), std::string::npos) << said;
    EXPECT_NE(said.find("File not found: (2) KTR600_105.prm in: " + dir), std::string::npos) << said;
    const sim::LoggerCard c = sim::CardLineState(line);
    EXPECT_FALSE(c.Woken);  // not even the 'B'
    EXPECT_EQ(c.Searches, 0);
}

}  // namespace
