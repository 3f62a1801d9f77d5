// A pseudo-terminal pair: the port under test opens the slave through a COM line of the
// configuration, the test plays the device on the master.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "serial/ports.h"

struct Pty {
    int master = -1;
    std::string slave;

    bool Open() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        const char* name = ptsname(master);
        if (!name) return false;
        slave = name;
        return true;
    }
    void Close() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    ~Pty() { Close(); }
    // The device goes away, and long enough ago that the port table's next look at its line
    // (one every kHangUpCheckMs of real time) is due.
    void Unplug() {
        Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(kHangUpCheckMs + 5));
    }

    void Send(std::string_view s) const {
        size_t done = 0;
        while (done < s.size()) {
            ssize_t n = ::write(master, s.data() + done, s.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
            else { pollfd p{master, POLLOUT, 0}; poll(&p, 1, 10); }
        }
    }
    // What the port has sent, once `want` bytes are in or `quietMs` of real time pass without one.
    std::string Receive(size_t want, int quietMs = 1000) const {
        std::string got;
        while (got.size() < want) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN)) break;
            char buf[256];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
};

// The kernel hands bytes written on the master to the slave a moment later; tests wait for them
// in real time (the port table may be on a manual clock), long enough for a loaded machine.
inline bool WaitForInput(int port, uint16_t n) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (BytesWaiting(port) < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
