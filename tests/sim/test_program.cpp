// trivex-sim as a program: it names the device it serves, answers on it, and ends cleanly on
// SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/serial_posix.h"

namespace {

// Collects until want bytes are there, the line stays quiet for quietMs, or the read ends or
// fails. The wait begins anew with each arrival, and the result may be shorter than want, or
// longer, since one read takes up to 128 bytes.
std::string ReadFor(int fd, size_t want, int quietMs) {
    std::string got;
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, quietMs) <= 0) break;
        char buf[128];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// trivex-sim started with its arguments, standard output (and error) on pipes; Stop sends
// SIGTERM and answers whether it ended by itself with exit code 0.
struct SimProcess {
    pid_t pid = -1;
    int out = -1, err = -1;
    std::string printed;  // standard output so far

    bool Start(std::vector<const char*> args) {
        int o[2], e[2];
        if (pipe(o) != 0 || pipe(e) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            dup2(o[1], STDOUT_FILENO);
            dup2(e[1], STDERR_FILENO);
            close(o[0]);
            close(e[0]);
            args.insert(args.begin(), TRIVEX_SIM_EXE);
            args.push_back(nullptr);
            execv(TRIVEX_SIM_EXE, const_cast<char* const*>(args.data()));
            _exit(127);
        }
        close(o[1]);
        close(e[1]);
        out = o[0];
        err = e[0];
        return true;
    }
    // Line n (from 0) of standard output, waiting for it a while; "" when it never came.
    std::string Line(size_t n) {
        for (int i = 0; i < 50 && static_cast<size_t>(std::count(printed.begin(), printed.end(), '\n')) <= n; ++i)
            printed += ReadFor(out, printed.size() + 1, 200);
        size_t at = 0;
        for (size_t k = 0; k < n && at != std::string::npos; ++k) at = printed.find('\n', at) + 1;
        const size_t end = printed.find('\n', at);
        return end == std::string::npos ? std::string() : printed.substr(at, end - at);
    }
    bool Stop() {
        kill(pid, SIGTERM);
        int status = 0;
        const bool ended = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        close(out);
        close(err);
        return ended;
    }
};

// An open, configured line to a device path the simulator printed.
int OpenLine(const std::string& path) {
    int fd = -1;
    if (serdev::Open(path, fd) != 0) return -1;
    serdev::Configure(fd, serdev::LineSettings{});
    return fd;
}

void Send(int fd, const std::string& bytes) {
    ASSERT_EQ(serdev::Write(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1000), 0);
}

TEST(SimProgram, ServesTheDeviceItPrints) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--ident", "SIM under test"}));
    const std::string path = sim.Line(0);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << sim.printed;

    const int fd = OpenLine(path);
    ASSERT_GE(fd, 0);
    Send(fd, Settings{}.BOXPREAMBLE + "\x32");
    EXPECT_EQ(ReadFor(fd, 14, 2000), "SIM under test");
    Send(fd, std::string("\x02\x41\xF4\x01\x03", 5));  // 'A', 500 x 51.2 us
    const std::string frames = ReadFor(fd, 140, 2000);
    ASSERT_EQ(frames.size(), 140u);
    EXPECT_EQ(frames[0], '\x45');
    EXPECT_EQ(frames[70], '\x45');
    serdev::Close(fd);
    EXPECT_TRUE(sim.Stop());
}

// With --gas the analyser's line is the second path printed, and it answers as the analyser.
TEST(SimProgram, ServesAGasAnalyserBesideTheController) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--gas", "13"}));
    const std::string gasPath = sim.Line(1);
    ASSERT_EQ(gasPath.rfind("/dev/pts/", 0), 0u) << sim.printed;

    const int fd = OpenLine(gasPath);
    ASSERT_GE(fd, 0);
    Send(fd, "\x02oMlGas\x03");
    const std::string answer = ReadFor(fd, 60, 2000);
    EXPECT_EQ(answer.rfind("\x02OMlGas \"CO\" ", 0), 0u) << answer;
    serdev::Close(fd);
    EXPECT_TRUE(sim.Stop());
}

TEST(SimProgram, WithAirmassAMeterTalksOnTheSecondDevice) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--airmass-com", "12"}));
    const std::string path = sim.Line(1);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << sim.printed;

    const int fd = OpenLine(path);
    ASSERT_GE(fd, 0);
    const std::string got = ReadFor(fd, 40, 1000);
    serdev::Close(fd);
    EXPECT_TRUE(std::regex_search(got, std::regex("\\r\\n-?[0-9]+\\.[0-9],21\\.5\\r\\n"))) << got;
    const std::string config = ReadFor(sim.err, 4096, 300);
    EXPECT_NE(config.find("EXTRAPORT=12\nCOM[12]=" + path + "\n"), std::string::npos) << config;
    EXPECT_TRUE(sim.Stop());
}

}  // namespace
