// The real program headless beside a simulated device joined through a faulty cable (a
// process of its own, so that its processor time can be read from /proc while it runs).
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "run_trivex.h"
#include "sim/faultline.h"

extern char** environ;

struct TrivexProcess {
    pid_t Pid = -1;
    std::chrono::steady_clock::time_point Started;

    bool Start(const TrivexRun& t, const std::string& script) {
        t.Write("keys.txt", script);
        const std::string cmd = "cd '" + t.dir.string() + "' && HOME='" + t.dir.string() +
                                "' SDL_AUDIODRIVER=dummy exec '" + std::string(TRIVEX_BINARY) +
                                "' --headless --keys keys.txt t.cfg >stdout.txt 2>stderr.txt";
        const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
        Started = std::chrono::steady_clock::now();
        return posix_spawn(&Pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
    }
    double SinceStartS() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    }
    void SleepUntil(double s) const {
        std::this_thread::sleep_until(Started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                    std::chrono::duration<double>(s)));
    }
    // User and system time of the process so far, in seconds; negative when it has ended.
    double CpuS() const {
        std::ifstream f("/proc/" + std::to_string(Pid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const size_t close = all.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream in(all.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && in >> field; ++i) {  // fields 14 and 15, counted from 1
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // The share of one core the program used between two moments after its start.
    double CoreShare(double fromS, double toS) const {
        SleepUntil(fromS);
        const double a = CpuS();
        SleepUntil(toS);
        const double b = CpuS();
        return a < 0 || b < 0 ? -1 : (b - a) / (toS - fromS);
    }
    // The exit code once the program has ended, at most `limitS` from now; -1 when it had to be
    // stopped.
    int Wait(double limitS) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitS);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(Pid, &status, WNOHANG) == Pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(Pid, SIGKILL);
        waitpid(Pid, &status, 0);
        return -1;
    }
};
