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

#include "core/settings.h"
#include "platform/serial_posix.h"

namespace {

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

TEST(SimProgram, ServesTheDeviceItPrints) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(TRIVEX_SIM_EXE, TRIVEX_SIM_EXE, "--ident", "SIM under test", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line = ReadFor(out[0], 1, 5000);
    while (!line.empty() && line.find('\n') == std::string::npos) line += ReadFor(out[0], line.size() + 1, 2000);
    const std::string path = line.substr(0, line.find('\n'));
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << line;

    int fd = -1;
    ASSERT_EQ(serdev::Open(path, fd), 0);
    ASSERT_EQ(serdev::Configure(fd, serdev::LineSettings{}), 0);
    const std::string ask = Settings{}.BOXPREAMBLE + "\x32";
    ASSERT_EQ(serdev::Write(fd, reinterpret_cast<const uint8_t*>(ask.data()), ask.size(), 1000), 0);
    EXPECT_EQ(ReadFor(fd, 14, 2000), "SIM under test");
    const uint8_t start[] = {0x02, 'A', 0xF4, 0x01, 0x03};  // 500 x 51.2 us
    ASSERT_EQ(serdev::Write(fd, start, sizeof start, 1000), 0);
    const std::string frames = ReadFor(fd, 140, 2000);
    ASSERT_EQ(frames.size(), 140u);
    EXPECT_EQ(frames[0], '\x45');
    EXPECT_EQ(frames[70], '\x45');
    serdev::Close(fd);

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(out[0]);
}

// With --gas the analyser's line is the second path printed, and it answers as the analyser.
TEST(SimProgram, ServesAGasAnalyserBesideTheController) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(TRIVEX_SIM_EXE, TRIVEX_SIM_EXE, "--gas", "13", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string lines;
    for (int i = 0; i < 10 && std::count(lines.begin(), lines.end(), '\n') < 2; ++i)
        lines += ReadFor(out[0], lines.size() + 1, 2000);
    const size_t first = lines.find('\n');
    ASSERT_NE(first, std::string::npos) << lines;
    const std::string gasPath = lines.substr(first + 1, lines.find('\n', first + 1) - first - 1);
    ASSERT_EQ(gasPath.rfind("/dev/pts/", 0), 0u) << lines;

    int fd = -1;
    ASSERT_EQ(serdev::Open(gasPath, fd), 0);
    ASSERT_EQ(serdev::Configure(fd, serdev::LineSettings{}), 0);
    const std::string ask = "\x02oMlGas\x03";
    ASSERT_EQ(serdev::Write(fd, reinterpret_cast<const uint8_t*>(ask.data()), ask.size(), 1000), 0);
    const std::string answer = ReadFor(fd, 60, 2000);
    EXPECT_EQ(answer.rfind("\x02OMlGas \"CO\" ", 0), 0u) << answer;
    serdev::Close(fd);

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(out[0]);
}

TEST(SimProgram, WithAirmassAMeterTalksOnTheSecondDevice) {
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        execl(TRIVEX_SIM_EXE, TRIVEX_SIM_EXE, "--airmass-com", "12", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    std::string lines;
    for (int i = 0; i < 50 && std::count(lines.begin(), lines.end(), '\n') < 2; ++i) lines += ReadFor(out[0], 1, 200);
    const size_t nl = lines.find('\n');
    const std::string path = lines.substr(nl + 1, lines.find('\n', nl + 1) - nl - 1);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << lines;

    int fd = -1;
    ASSERT_EQ(serdev::Open(path, fd), 0);
    ASSERT_EQ(serdev::Configure(fd, serdev::LineSettings{}), 0);
    const std::string got = ReadFor(fd, 40, 1000);
    serdev::Close(fd);
    EXPECT_TRUE(std::regex_search(got, std::regex("\\r\\n-?[0-9]+\\.[0-9],21\\.5\\r\\n"))) << got;
    const std::string config = ReadFor(err[0], 4096, 300);
    EXPECT_NE(config.find("EXTRAPORT=12\nCOM[12]=" + path + "\n"), std::string::npos) << config;

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(out[0]);
    close(err[0]);
}

}  // namespace
