/*
 * Carries bytes between a pseudo-terminal for the program and the device's own, spoiling the
 * device's direction as Fault says. CableOpen joins the two ends and starts Run on the Pump
 * thread; CableClose ends that thread before closing either end. Fault and the counters are
 * atomic, so other threads may use them while the pump runs.
 */
#include "sim/faultline.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/serial_posix.h"

namespace sim {

namespace {

constexpr double kAnswerGapS = 0.005;

uint8_t Random(FaultCable& c) {
    c.Noise ^= c.Noise << 13;
    c.Noise ^= c.Noise >> 17;
    c.Noise ^= c.Noise << 5;
    return static_cast<uint8_t>(c.Noise >> 7);
}

void Put(FaultCable& c, const uint8_t* p, size_t n, std::atomic<uint64_t>& count) {
    if (n == 0) return;
    count += PtyWrite(c.Program, p, n);  // a full line drops the rest, as a UART overrun would
}

void Run(FaultCable& c) {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto now = [&] { return std::chrono::duration<double>(clock::now() - t0).count(); };
    std::string answer;      // Half: the device's current answer, held until its pause
    double lastByteS = 0, floodS = 0;
    int32_t baud = 0;
    while (c.Running) {
        pollfd f[2] = {{c.Program.Master, POLLIN, 0}, {c.Device, POLLIN, 0}};
        // The 1 ms limit keeps the loop turning on a quiet line, which the end of a Half answer,
        // the flood and the check of Running depend on.
        poll(f, 2, 1);
        const double t = now();
        int32_t set = 0;
        if (serdev::ReadBaud(c.Program.SlaveHold, set) == 0 && set > 0 && set != baud) {
            baud = set;
            serdev::LineSettings s;
            s.baud = baud;
            serdev::Configure(c.Device, s);
        }
        uint8_t buf[512];
        for (size_t n; (n = PtyRead(c.Program, buf, sizeof buf)) > 0;) {
            c.FromProgram += n;
            serdev::Write(c.Device, buf, n, 100);
        }
        // Read once a round, so all bytes of a round meet the same fault.
        const CableFault fault = c.Fault.load();
        size_t got = 0;
        for (;;) {
            if (serdev::Read(c.Device, buf, sizeof buf, got) != 0 || got == 0) break;
            lastByteS = t;
            switch (fault) {
                case CableFault::None: Put(c, buf, got, c.Passed); break;
                case CableFault::Half: answer.append(reinterpret_cast<char*>(buf), got); break;
                case CableFault::Garbage:
                    for (size_t i = 0; i < got; ++i) buf[i] = Random(c);
                    Put(c, buf, got, c.Spoiled);
                    break;
                case CableFault::Flood:
                case CableFault::Silence: break;
            }
        }
        if (fault != CableFault::Half && !answer.empty()) answer.clear();
        // Only a pause shows that an answer has ended. Of 9 held bytes 4 go out; a single byte is
        // lost whole.
        if (fault == CableFault::Half && !answer.empty() && t - lastByteS > kAnswerGapS) {
            Put(c, reinterpret_cast<const uint8_t*>(answer.data()), answer.size() / 2, c.Spoiled);
            answer.clear();
        }
        if (fault == CableFault::Flood) {
            // As many bytes as the line carried since the last round, at 10 bits a byte.
            const double byteS = 10.0 / std::max(baud, 1200);
            // floodS is the time up to which the flood has been sent. Holding it within 50 ms of
            // now stops a burst when the fault is switched on late: at 9600 baud about 48 bytes at
            // most.
            if (floodS < t - 0.05) floodS = t - 0.05;
            const size_t n = std::min(sizeof buf, static_cast<size_t>((t - floodS) / byteS));
            for (size_t i = 0; i < n; ++i) buf[i] = Random(c);
            Put(c, buf, n, c.Spoiled);
            // Moves on by whole bytes only, so the unused fraction counts in the next round.
            floodS += static_cast<double>(n) * byteS;
        }
    }
}

}  // namespace

bool CableOpen(FaultCable& c, const std::string& devicePath, std::string& pathOrError) {
    if (!PtyOpenPath(c.Program, pathOrError)) return false;
    const int e = serdev::Open(devicePath, c.Device);
    if (e != 0 || serdev::Configure(c.Device, serdev::LineSettings{}) != 0) {
        pathOrError = devicePath + ": " + serdev::ErrorText(e);
        CableClose(c);
        return false;
    }
    c.DevicePath = devicePath;
    c.Running = true;
    // The thread keeps a reference to c, which must stay in place until CableClose.
    c.Pump = std::thread([&c] { Run(c); });
    return true;
}

void CableClose(FaultCable& c) {
    c.Running = false;
    // Run uses both descriptors, so the thread has to end before they are closed.
    if (c.Pump.joinable()) c.Pump.join();
    if (c.Device >= 0) serdev::Close(c.Device);
    c.Device = -1;
    PtyClose(c.Program);
}

void ClearCableCounts(FaultCable& c) {
    c.FromProgram = 0;
    c.Passed = 0;
    c.Spoiled = 0;
}

int CableUnread(FaultCable& c) {
    int n = 0;
    if (c.Program.SlaveHold < 0 || ioctl(c.Program.SlaveHold, FIONREAD, &n) != 0) return -1;
    return n;
}

}  // namespace sim
