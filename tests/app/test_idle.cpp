// The idle picture on a manual clock: drawn once PAUSETIME has passed, gone with the next key.
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <filesystem>

#include "app/idlepicture.h"
#include "base/message.h"
#include "ui/fixture.h"

namespace {

class IdlePictureTest : public ScreenTest {
protected:
    std::string dir;
    void SetUp() override {
        ScreenTest::SetUp();
        // ctest runs each case in a process of its own, side by side: a folder per case.
        dir = testing::TempDir() + "trivex_idle_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Cfg.PAUSETIME = 30000;
        clk::SetManual(1'000'000);
        gfx::SetColour(0xFFFF00);
        gfx::Line(0, 0, gfx::MaxX(), 0);  // something of the screen under the picture
    }
    // A picture of one colour, w x h, as BMP or PNG.
    std::string Picture(const std::string& name, gfx::Rgb colour, int w, int h) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, (colour >> 16) & 255, (colour >> 8) & 255, colour & 255));
        const std::string path = dir + name;
        if (name.ends_with(".bmp")) EXPECT_EQ(SDL_SaveBMP(s, path.c_str()), 0);
        else EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0);
        SDL_FreeSurface(s);
        return path;
    }
};

TEST_F(IdlePictureTest, DrawnAfterThePauseOverTheScreenAboveTheMessageAreaAndGoneWithTheKey) {
    for (const auto& [name, colour] : {std::pair{"idle.bmp", gfx::Rgb(0x3366CC)}, std::pair{"idle.png", gfx::Rgb(0xCC6633)}}) {
        SCOPED_TRACE(name);
        Cfg.BMPBILLEDE = Picture(name, colour, 40, 30);
        const int64_t timer = clk::NowMs();
        clk::Advance(30000);
        EXPECT_FALSE(IdlePictureCheck(clk::NowMs(), timer)) << "not before PAUSETIME has passed";
        EXPECT_FALSE(IdlePictureCheck(clk::NowMs() + 60000, 0)) << "not while the timer is stopped";
        EXPECT_EQ(gfx::GetPixel(5, 0), 0xFFFF00u);
        clk::Advance(1);
        ASSERT_TRUE(IdlePictureCheck(clk::NowMs(), timer));
        EXPECT_TRUE(IdlePictureShown());
        // Stretched from the top left over the full width, down to the message area.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{gfx::MaxX(), Scr.MessageTop - 1}, std::pair{500, 300}})
            EXPECT_EQ(gfx::GetPixel(x, y), colour) << x << "," << y;
        EXPECT_NE(gfx::GetPixel(5, Scr.MessageTop + 2), colour) << "the message area stays";
        IdlePictureGone();
        EXPECT_FALSE(IdlePictureShown());
        EXPECT_EQ(gfx::GetPixel(5, 0), 0xFFFF00u) << "the screen it covered is back";
        EXPECT_EQ(gfx::GetPixel(500, 300), 0u);
    }
}

TEST_F(IdlePictureTest, AMissingFileIsToldOnceAndNotTriedAgain) {
    std::vector<std::string> told;
    static std::vector<std::string>* sink = nullptr;
    sink = &told;
    msg::SetSink([](std::string_view t) { sink->emplace_back(t); });
    Cfg.BMPBILLEDE = dir + "borte.bmp";
    const std::string name = Cfg.BMPBILLEDE;
    EXPECT_TRUE(IdlePictureCheck(clk::NowMs() + 30001, clk::NowMs()));
    EXPECT_FALSE(IdlePictureShown());
    EXPECT_TRUE(IdlePictureCheck(clk::NowMs() + 60002, clk::NowMs()));
    msg::SetSink(nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Kan ikke finde " + name + " ");
    EXPECT_TRUE(Cfg.BMPBILLEDE.empty());
    EXPECT_EQ(gfx::GetPixel(5, 0), 0xFFFF00u);
}

}  // namespace
