// Runs the real program headless with a key script in a folder of its own (HOME points there,
// so the main folder and the state file stay inside it) and reads back what it dumped.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

struct TrivexRun {
    fs::path dir;
    fs::path home, cwd;  // HOME and the folder the program starts in: `dir` unless set
    int exitCode = -1;

    explicit TrivexRun(const std::string& name) {
        // The process id keeps two test runs on one machine (or a test run beside the tests of
        // another checkout) out of each other's folders.
        dir = fs::path(testing::TempDir()) / ("trivex_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void Write(const std::string& file, const std::string& content) const {
        std::ofstream(dir / file, std::ios::binary) << content;
    }
    std::string Read(const std::string& file) const {
        std::ifstream f(dir / file, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // A program that does not end within a minute is stopped (exit code 124). args: everything
    // after the options; without them an empty configuration file is named,
    // so the program does not open the file browser. The script is written to keys.txt first.
    int Run(const std::string& script, const std::string& args = "t.cfg") {
        if (!fs::exists(dir / "t.cfg")) Write("t.cfg", "");
        Write("keys.txt", script);
        const fs::path in = cwd.empty() ? dir : cwd;
        std::string cmd = "cd '" + in.string() + "' && HOME='" + (home.empty() ? dir : home).string() +
                          "' SDL_AUDIODRIVER=dummy '" + std::string(TRIVEX_BINARY) + "' --headless --keys '" +
                          (dir / "keys.txt").string() + "' " + args + " >'" + (dir / "stdout.txt").string() + "' 2>'" +
                          (dir / "stderr.txt").string() + "'";
        int rc = std::system(cmd.c_str());
        exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        return exitCode;
    }
    static std::string Line(const std::string& dump, int n) {  // 1-based
        std::istringstream in(dump);
        std::string l;
        for (int i = 1; std::getline(in, l); ++i)
            if (i == n) return l;
        return {};
    }
};
