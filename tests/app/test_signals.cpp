// A terminal's Ctrl+C, a logout or a shutdown while the brake holds the car and a timed
// measurement runs: the real program against the simulated controller on a pseudo-terminal must
// switch the brake off, stop the frames, write "Slut." and the state file, and be gone within
// five seconds, whether the signal finds it in the main loop, in a prompt or in a screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "run_trivex.h"
#include "sim/sim.h"

namespace {

using Clock = std::chrono::steady_clock;

pid_t StartTrivex(const TrivexRun& t, const std::string& script) {
    t.Write("keys.txt", script);
    const std::string home = "HOME=" + t.dir.string();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(t.dir.c_str()) != 0) _exit(127);
        char* envp[] = {const_cast<char*>(home.c_str()), const_cast<char*>("SDL_AUDIODRIVER=dummy"), nullptr};
        const char* argv[] = {TRIVEX_BINARY, "--headless", "--keys", "keys.txt", "t.cfg", nullptr};
        for (auto [name, fd] : {std::pair{"stdout.txt", 1}, std::pair{"stderr.txt", 2}}) {
            const int out = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, fd) < 0) _exit(127);
            close(out);
        }
        execve(TRIVEX_BINARY, const_cast<char**>(argv), envp);
        _exit(127);
    }
    return pid;
}

// Waits for the child for at most `ms`; -1 when it is still there.
int WaitFor(pid_t pid, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (Clock::now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

struct SignalCase {
    const char* name;
    int sig;
    const char* whereKeys;  // keys after Alt+T started the timed measurement
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndSignalTest : public testing::TestWithParam<SignalCase> {};

TEST_P(EndSignalTest, BrakeOffFramesStoppedSlutAndStateFileWithinFiveSeconds) {
    const SignalCase& c = GetParam();
    sim::Simulator* s = sim::SimCreate(sim::ControllerParams{});
    std::string path;
    ASSERT_TRUE(sim::SimOpenPty(s, path) && sim::SimStart(s)) << path;
    TrivexRun t(std::string("signal_") + c.name);
    // KBREMS: a fixed brake load from the start, so there is a brake to switch off.
    t.Write("t.cfg", "BOXTYPE=7\nTRIVPORT=5\nCOM[5]=" + path + "\nKBREMS=40\nMIDTID=0.5\n");
    const pid_t pid = StartTrivex(t, std::string("wait 1000\nkey Alt+T\nwait 300\n") + c.whereKeys + "wait 60000\n");
    ASSERT_GT(pid, 0);

    // The timed measurement runs (the controller was given a period) under the fixed load.
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until && (sim::SimPeriodWord(s) == 0 || sim::SimBrake(s).Demand.Kind != sim::BrakeKind::FixedLoad))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // into the prompt or the screen
    const bool running = sim::SimPeriodWord(s) != 0 && sim::SimBrake(s).Demand.Kind == sim::BrakeKind::FixedLoad;
    const int braked = sim::SimBrake(s).Commands;

    const auto t0 = Clock::now();
    kill(pid, c.sig);
    int status = WaitFor(pid, 5000);
    const double tookS = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%s: ended %.3f s after the signal\n", c.name, tookS);
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const sim::BrakeSetting brake = sim::SimBrake(s);
    const uint16_t period = sim::SimPeriodWord(s);
    sim::SimDestroy(s);

    ASSERT_TRUE(running) << t.Read("StatusScr.txt") << t.Read("stderr.txt");
    ASSERT_TRUE(WIFEXITED(status)) << "still running or killed after " << tookS << " s";
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.sig) << t.Read("stderr.txt");
    EXPECT_LT(tookS, 5.0);
    EXPECT_GT(brake.Commands, braked);
    EXPECT_EQ(brake.Demand.Kind, sim::BrakeKind::Off);
    EXPECT_EQ(brake.B1, 0);
    EXPECT_EQ(brake.B2, 0);
    EXPECT_EQ(period, 0) << "the controller still sends frames";
    EXPECT_NE(t.Read("StatusScr.txt").find("Slut."), std::string::npos) << t.Read("StatusScr.txt");
    EXPECT_EQ(fs::file_size(t.dir / "TRIVEX" / "DirarEze.bin"), 74u);
}

INSTANTIATE_TEST_SUITE_P(, EndSignalTest,
                         testing::Values(SignalCase{"TermInTheMainLoop", SIGTERM, ""},
                                         SignalCase{"IntInAPrompt", SIGINT, "key Alt+B\n"},
                                         SignalCase{"HupInTheSetupScreen", SIGHUP, "key O\n"}),
                         [](const testing::TestParamInfo<SignalCase>& i) { return std::string(i.param.name); });

}  // namespace
