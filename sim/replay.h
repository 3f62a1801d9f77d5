// Replay of a port recording: the far side of each recorded port on a pseudo-terminal of its
// own, sending what the program once received, in the recorded timing.
#pragma once
#include <csignal>
#include <string>
#include <vector>

namespace sim {

struct ReplayOptions {
    std::string Log;
    int Port = 0;          // 0: every port of the log
    bool Quit = false;     // end once everything is sent and the program has been quiet 2 s
};

// Prints "COMn PATH" for each served port, then a line of trivex options that use them, and
// serves until everything is sent (and Quit) or stop becomes true. The exit code.
int ReplayRun(const ReplayOptions& o, volatile std::sig_atomic_t& stop);

}  // namespace sim
