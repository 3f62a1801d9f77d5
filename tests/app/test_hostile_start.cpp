// The program itself, headless, with a FIFO under the name of a file it reads at start or on a
// key: it must start, show the search (which reads BILER.INX) and end as usual, and say why the
// file was not read. A plain open() of a FIFO waits for a writer for ever.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "run_trivex.h"

namespace {

TEST(HostileStart, AFifoInPlaceOfAFileOfTheMainFolderNeitherHoldsTheStartNorTheEnd) {
    struct Case {
        const char* file;
        const char* said;  // in StatusScr.txt; "" where the FIFO is the log itself
    } cases[] = {
        {"TRIVEX/BILER.INX", "BILER.INX: ingen almindelig fil"},
        {"TRIVEX/DirarEze.bin", "DirarEze.bin: ingen almindelig fil"},
        {"TRIVEX/BILER.JNL", "Slut."},
        {"StatusScr.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TrivexRun t("fifo");
        fs::create_directories(t.dir / "TRIVEX");
        ASSERT_EQ(::mkfifo((t.dir / c.file).c_str(), 0600), 0);
        t.Write("t.cfg", "");
        t.Write("keys.txt", "wait 200\nkey f\ntext 5\nkey Enter\nwait 300\ndump d.txt\nkey Esc\nkey Esc\nkey Alt+X\n");
        const auto start = std::chrono::steady_clock::now();
        const std::string cmd = "cd '" + t.dir.string() + "' && HOME='" + t.dir.string() +
                                "' SDL_AUDIODRIVER=dummy timeout 20 '" TRIVEX_BINARY
                                "' --headless --keys keys.txt t.cfg >stdout.txt 2>stderr.txt";
        const int rc = std::system(cmd.c_str());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 0) << "124: still running after 20 s; " << t.Read("stderr.txt");
        EXPECT_LT(s, 20.0);
        EXPECT_NE(t.Read("d.txt").find("[ Find Biler ]"), std::string::npos) << "the search did not come up";
        if (*c.said) EXPECT_NE(t.Read("StatusScr.txt").find(c.said), std::string::npos) << t.Read("StatusScr.txt");
    }
}

}  // namespace
