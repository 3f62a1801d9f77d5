// The real window: trivex on the X display of the test run, keys typed with xdotool as a user
// would, and the screen read back through the key script's dump.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "run_trivex.h"

namespace {

bool HaveDisplay() { return std::getenv("DISPLAY") && std::system("command -v xdotool >/dev/null 2>&1") == 0; }

std::string WindowId() {
    for (int i = 0; i < 100; ++i) {
        FILE* p = popen("xdotool search --name '^Trivex2000$' 2>/dev/null | head -1", "r");
        char buf[64] = {};
        bool got = p && fgets(buf, sizeof buf, p);
        if (p) pclose(p);
        if (got && buf[0]) {
            std::string id(buf);
            while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
            return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

}  // namespace

TEST(WindowTest, KeysTypedIntoTheRealWindowReachTheProgram) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display or xdotool";
    TrivexRun t("window");
    t.Write("keys.txt", "wait 5000\ndump screen.txt\nkey Alt+X\n");
    t.Write("t.cfg", "");
    std::string cmd = "cd '" + t.dir.string() + "' && HOME='" + t.dir.string() +
                      "' SDL_AUDIODRIVER=dummy '" TRIVEX_BINARY "' --keys keys.txt t.cfg >stdout.txt 2>stderr.txt";
    std::thread program([&] { t.exitCode = std::system(cmd.c_str()); });
    std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));  // past the configuration's pause
    std::system(("xdotool key --window " + id + " alt+9").c_str());
    program.join();
    ASSERT_EQ(t.exitCode, 0) << t.Read("stderr.txt");
    std::string dump = t.Read("screen.txt");
    EXPECT_NE(TrivexRun::Line(dump, 1).find("[ Trivex2000 ]"), std::string::npos) << dump;
    EXPECT_EQ(TrivexRun::Line(dump, 43), "128");  // Alt+9 has no command: its code is shown
}
