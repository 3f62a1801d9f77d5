/*
 * Opens a pseudo-terminal pair, keeps both ends in one Pty and moves bytes over the master without
 * blocking. A successful PtyOpen comes first; before it and after PtyClose, reads and writes
 * return 0 and the wait returns at once. The line's rate is read through the held slave end, so
 * the pacing follows what the program sets there.
 */
#include "sim/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>

#include "platform/serial_posix.h"

namespace sim {

bool PtyOpen(Pty& p, std::string& error) {
    // Lets an open Pty be opened again without leaking its two descriptors.
    PtyClose(p);
    p.Master = posix_openpt(O_RDWR | O_NOCTTY);
    char name[128] = {};
    if (p.Master < 0 || grantpt(p.Master) != 0 || unlockpt(p.Master) != 0 ||
        ptsname_r(p.Master, name, sizeof name) != 0) {
        error = std::string("posix_openpt: ") + std::strerror(errno);
        PtyClose(p);
        return false;
    }
    p.Path = name;
    // PtyRead has to return 0 when nothing waits: the replay's Take loops until it does.
    fcntl(p.Master, F_SETFL, fcntl(p.Master, F_GETFL) | O_NONBLOCK);
    // A controller line carries bytes, not text: no echo, no line editing, no CR/LF mapping.
    // Held with a plain open: the port table's open takes the device for one program, and the
    // program is that one.
    p.SlaveHold = ::open(p.Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int e = p.SlaveHold < 0 ? errno : serdev::Configure(p.SlaveHold, serdev::LineSettings{});
    if (e != 0) {
        // Built before PtyClose, which clears the path.
        error = p.Path + ": " + serdev::ErrorText(e);
        PtyClose(p);
        return false;
    }
    return true;
}

bool PtyOpenPath(Pty& p, std::string& pathOrError) {
    if (!PtyOpen(p, pathOrError)) return false;
    pathOrError = p.Path;
    return true;
}

void PtyClose(Pty& p) {
    if (p.SlaveHold >= 0) close(p.SlaveHold);
    if (p.Master >= 0) close(p.Master);
    // With both at -1 a second close does nothing.
    p.SlaveHold = p.Master = -1;
    p.Path.clear();
}

size_t PtyRead(Pty& p, uint8_t* buffer, size_t max) {
    if (p.Master < 0) return 0;
    const ssize_t n = read(p.Master, buffer, max);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t PtyWrite(Pty& p, const uint8_t* bytes, size_t count) {
    if (p.Master < 0 || count == 0) return 0;
    const ssize_t n = write(p.Master, bytes, count);
    // Can be less than count when the line's buffer is full; the caller keeps the rest and
    // retries, as the replay's Serve does.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void PtyWait(Pty& p, int timeoutMs) {
    if (p.Master < 0) return;
    pollfd f{p.Master, POLLIN, 0};
    poll(&f, 1, timeoutMs);
}

double PtyByteSeconds(Pty& p) {
    int32_t baud = 0;
    // At 9600 baud this is 10.0 / 9600, about 1.04 ms; a result of 0 makes PtyLineTime return
    // without a pause.
    return serdev::ReadBaud(p.SlaveHold, baud) == 0 && baud > 0 ? 10.0 / baud : 0.0;
}

void PtyLineTime(Pty& p, size_t bytes) {
    if (bytes > 0) std::this_thread::sleep_for(std::chrono::duration<double>(PtyByteSeconds(p) * static_cast<double>(bytes)));
}

}  // namespace sim
