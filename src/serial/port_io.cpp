// Reading and writing on the port table. Every operation goes through PortIsOpen, so a port
// that is not open reads as silent and drops what is sent; device errors land in the object's
// LastError for the next service pass to report and restart.
#include <algorithm>

#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "serial/ports.h"
#include "serial/ports_internal.h"

using portsin::OpenObject;

namespace {

constexpr size_t kMaxText = 255;

void Keep(PortObject& o, int e) {
    if (e != 0 && o.LastError == 0) o.LastError = e;
}

// The idle timer of the timed reads: runs from the last byte; a clock set back restarts it
// rather than stretching the wait by the size of the jump.
struct IdleTimer {
    int64_t last = clk::NowMs();
    void Restart() { last = clk::NowMs(); }
    bool Expired(int64_t timeoutMs) {
        int64_t now = clk::NowMs();
        if (now < last) last = now;
        return now - last > timeoutMs;
    }
};

void Send(int port, const uint8_t* p, size_t n) {
    if (n == 0) return;
    if (PortObject* o = OpenObject(port)) Keep(*o, serdev::Write(o->Fd, p, n, kSendDeadlockMs));
}

}  // namespace

uint16_t BytesWaiting(int port) {
    PortObject* o = OpenObject(port);
    if (!o) return 0;
    int n = 0;
    int e = serdev::InQueue(o->Fd, n);
    Keep(*o, e);
    if (e != 0 || n < 0) return 0;
    return static_cast<uint16_t>(std::min(n, 65535));
}

bool HasInput(int port) { return BytesWaiting(port) > 0; }

bool ReadByte(int port, uint8_t& b) {
    PortObject* o = OpenObject(port);
    if (!o) return false;
    bool got = false;
    Keep(*o, serdev::ReadByte(o->Fd, b, got));
    return got;
}

void Drain(int port) {
    uint8_t b;
    while (ReadByte(port, b)) {
    }
}

void ReadUntilEtx(int port, int16_t idleTimeoutMs, std::string& out) {
    out.clear();
    IdleTimer idle;
    for (;;) {
        uint8_t b;
        if (ReadByte(port, b)) {
            if (out.size() < kMaxText) out.push_back(static_cast<char>(b));
            if (b == 3) return;
            idle.Restart();
            continue;
        }
        if (idle.Expired(idleTimeoutMs)) return;
        clk::SleepMs(1);
    }
}

void ReadCount(int port, uint16_t idleTimeoutMs, uint8_t count, std::string& out) {
    out.clear();
    IdleTimer idle;
    while (out.size() < count) {
        uint8_t b;
        if (ReadByte(port, b)) {
            out.push_back(static_cast<char>(b));
            idle.Restart();
            continue;
        }
        if (idle.Expired(idleTimeoutMs)) return;
        clk::SleepMs(1);
    }
}

int16_t ReadBlock(int port, uint8_t* buffer, uint16_t count, int64_t idleTimeoutMs) {
    // The count comes back as int16; a larger request is served up to what that can report.
    const uint16_t limit = std::min<uint16_t>(count, 32767);
    uint16_t n = 0;
    IdleTimer idle;
    while (n < limit) {
        if (ReadByte(port, buffer[n])) {
            ++n;
            idle.Restart();
            continue;
        }
        if (idle.Expired(idleTimeoutMs)) break;
        clk::SleepMs(1);
    }
    return static_cast<int16_t>(n);
}

void SendByte(int port, uint8_t b) { Send(port, &b, 1); }

void SendText(int port, const std::string& s) {
    Send(port, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void SendBuffer(int port, const uint8_t* buffer, uint16_t count) { Send(port, buffer, count); }

bool AllSent(int port) {
    PortObject* o = OpenObject(port);
    if (!o) return true;
    int waiting = 0;
    Keep(*o, serdev::OutQueue(o->Fd, waiting));
    if (o->LastError != 0 || waiting <= 0) return true;
    clk::SleepMs(1);
    return false;
}

std::string BinStr(uint16_t value, uint8_t bits) {
    std::string s(bits, '0');
    for (int i = bits - 1; i >= 0; --i) {
        s[static_cast<size_t>(i)] = (value & 1) ? '1' : '0';
        value = static_cast<uint16_t>(value >> 1);
    }
    return s;
}

std::string HexStr(uint32_t value, uint8_t bits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const int n = bits / 4;
    std::string s(static_cast<size_t>(n), '0');
    for (int i = 0; i < n && i < 8; ++i)
        s[static_cast<size_t>(n - 1 - i)] = kDigits[(value >> (4 * i)) & 15];
    return s;
}
