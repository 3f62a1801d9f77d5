// trivex-sim in a process of its own, so that what it costs is not counted with the program:
// its pseudo-terminal paths come on standard output, one a line, the controller's first, then the
// gas analyser's and the diagnosis source's as its arguments ask for them. It runs until it is
// stopped (its standard input is held open).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

struct SimProcess {
    pid_t pid = -1;
    std::vector<std::string> paths;
    int stdinFd = -1;

    SimProcess(const std::vector<std::string>& args, int lines) {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(in[0], STDIN_FILENO);
            close(out[0]);
            close(in[1]);
            if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>("trivex-sim")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(TRIVEX_SIM_BINARY, argv.data());
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        stdinFd = in[1];
        std::FILE* f = fdopen(out[0], "r");
        char line[256];
        for (int i = 0; i < lines && f && std::fgets(line, sizeof line, f); ++i) {
            std::string path = line;
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
            paths.push_back(path);
        }
        if (f) std::fclose(f);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(stdinFd);
    }
    bool Up(size_t lines) const { return pid > 0 && paths.size() == lines; }
};
