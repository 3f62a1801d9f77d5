// Reading and writing on the port table. Every operation goes through PortIsOpen, so a port
// that is not open reads as silent and drops what is sent; device errors land in the object's
// LastError for the next service pass to report and restart. Received bytes come from the
// device in one read() per call that finds the receive buffer empty (BytesWaiting also tops it
// up; none where the idle wait has just found the device empty), and the reads hand them out
// from there.
#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "platform/window.h"
#include "serial/ports.h"
#include "serial/ports_internal.h"
#include "serial/recorder.h"

using portsin::Buffered;
using portsin::OpenObject;

namespace {

constexpr size_t kMaxText = 255;

void Keep(PortObject& o, int e) {
    if (e != 0 && o.LastError == 0) o.LastError = e;
}

// The idle timer of the timed reads: runs from the call and from the last byte; a clock set
// back restarts it rather than stretching the wait by the size of the jump. The clock is read
// only once the read finds nothing, the same moment as far as a millisecond clock can tell, so
// a read that its bytes serve at once never looks at it.
struct IdleTimer {
    bool started = false;
    int64_t last = 0;
    void Restart() { started = false; }
    bool Expired(int64_t timeoutMs) {
        int64_t now = clk::NowMs();
        if (!started || now < last) last = now;
        started = true;
        return now - last > timeoutMs;
    }
};

void Send(int port, const uint8_t* p, size_t n) {
    if (n == 0) return;
    if (PortObject* o = OpenObject(port)) {
        Keep(*o, serdev::Write(o->Fd, p, n, kSendDeadlockMs));
        RecordData(port, true, p, n);
    }
}

// The pending mark follows the buffer, so that bytes fetched but not yet taken keep the idle
// wait from sleeping. It lives in memory: a driver that takes an answer a byte at a time used
// to raise and lower a descriptor for it twice for every piece the line delivered.
void SetReady(PortObject& o, bool want) { o.Rx.Pending = want; }
void ShowReady(PortObject& o) { SetReady(o, Buffered(o) > 0); }

// The idle wait's poll() has just found the device without input: a read() now would find
// nothing either, so the pass after a wait spares the read of every port that did not wake it
// (most reads, since several devices are polled every pass). Good for as long as a look at the
// device is (kFreshUs), later bytes are read as before; never for a port whose wake count is
// above one, as poll() leaves fewer bytes than that unreported while read() hands them out.
bool FoundEmpty(const PortObject& o) {
    if (o.WakeCount > 1) return false;
    const int64_t at = win::QuietSinceUs(o.Fd);
    if (at < 0) return false;
    const int64_t since = portsin::PassUs() - at;
    return since >= 0 && since < portsin::kFreshUs;
}

// One read() of what the device holds into the room behind the buffered bytes (moved to the
// front first); when that fills the buffer, the device's own count tells what is left there.
// A device error is kept for the service pass; the line is gone, and the bytes fetched from it
// go as the device's own queue went.
bool Fill(PortObject& o) {
    RxBuffer& rx = o.Rx;
    const size_t have = Buffered(o);
    if (rx.Head > 0) {
        std::memmove(rx.Data, rx.Data + rx.Head, have);
        rx.Head = 0;
        rx.Tail = static_cast<uint16_t>(have);
    }
    size_t got = 0;
    int e = FoundEmpty(o) ? 0 : serdev::Read(o.Fd, rx.Data + rx.Tail, kRxBufferSize - rx.Tail, got);
    rx.FilledUs = portsin::PassUs();
    if (got > 0) RecordData(portsin::PortOfObject(o), false, rx.Data + rx.Tail, got);
    rx.Tail = static_cast<uint16_t>(rx.Tail + got);
    rx.Beyond = 0;
    if (e == 0 && rx.Tail == kRxBufferSize) {
        int more = 0;
        e = serdev::InQueue(o.Fd, more);
        if (e == 0 && more > 0) rx.Beyond = static_cast<uint32_t>(more);
    }
    if (e != 0) {
        Keep(o, e);
        portsin::DropInput(o);
        return false;
    }
    ShowReady(o);
    return true;
}

// The open port with bytes to hand out, fetching with one read() when the buffer is empty;
// null when the port is not open or nothing has arrived.
PortObject* Input(int port) {
    PortObject* o = OpenObject(port);
    if (!o) return nullptr;
    o->Looked = true;
    if (Buffered(*o) == 0 && !Fill(*o)) return nullptr;
    return Buffered(*o) > 0 ? o : nullptr;
}

// A take that empties the buffer fetches the next bytes at once: while bytes keep coming, the
// buffer is then seldom empty when the next operation's service pass looks, and so spares that
// pass its health query and the ready flag its lowering and raising.
void Consume(PortObject& o, size_t n) {
    o.Rx.Head = static_cast<uint16_t>(o.Rx.Head + n);
    o.Rx.Taken = true;
    if (Buffered(o) > 0 || !Fill(o)) ShowReady(o);
}

}  // namespace

void portsin::DropInput(PortObject& o) {
    o.Rx.Head = o.Rx.Tail = 0;
    o.Rx.Beyond = 0;
    o.Rx.Taken = false;
    ShowReady(o);
}

uint16_t BytesWaiting(int port) {
    PortObject* o = OpenObject(port);
    if (!o) return 0;
    o->Looked = true;
    // A caller that takes bytes between its counts is working through what was fetched; one
    // that only counts is waiting for more, and looks at the device every time.
    RxBuffer& rx = o->Rx;
    const bool working = rx.Taken && Buffered(*o) > 0 && portsin::PassUs() - rx.FilledUs < portsin::kFreshUs;
    rx.Taken = false;
    if (!working && !Fill(*o)) return 0;
    // The caller has seen what is there and waits for more (a frame or an answer not yet whole):
    // only new bytes wake the idle wait again, or it would spin on bytes left waiting.
    SetReady(*o, false);
    return static_cast<uint16_t>(std::min<size_t>(Buffered(*o) + rx.Beyond, 65535));
}

bool HasInput(int port) { return BytesWaiting(port) > 0; }

void WakeAfter(int port, int count) {
    PortObject* o = OpenObject(port);
    count = std::clamp(count, 1, 255);
    if (!o || count == o->WakeCount) return;
    Keep(*o, serdev::SetWakeCount(o->Fd, count));
    o->WakeCount = count;
}

bool ReadByte(int port, uint8_t& b) {
    PortObject* o = Input(port);
    if (!o) return false;
    b = o->Rx.Data[o->Rx.Head];
    Consume(*o, 1);
    return true;
}

void Drain(int port) {
    while (PortObject* o = Input(port)) Consume(*o, Buffered(*o));
}

void ReadUntilEtx(int port, int16_t idleTimeoutMs, std::string& out) {
    out.clear();
    IdleTimer idle;
    for (;;) {
        if (PortObject* o = Input(port)) {
            const uint8_t* p = o->Rx.Data + o->Rx.Head;
            const size_t n = Buffered(*o);
            const auto* etx = static_cast<const uint8_t*>(std::memchr(p, 3, n));
            const size_t take = etx ? static_cast<size_t>(etx - p) + 1 : n;
            out.append(reinterpret_cast<const char*>(p), std::min(take, kMaxText - out.size()));
            Consume(*o, take);
            if (etx) return;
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
        if (PortObject* o = Input(port)) {
            const size_t take = std::min(Buffered(*o), count - out.size());
            out.append(reinterpret_cast<const char*>(o->Rx.Data + o->Rx.Head), take);
            Consume(*o, take);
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
        if (PortObject* o = Input(port)) {
            const size_t take = std::min<size_t>(Buffered(*o), limit - n);
            std::memcpy(buffer + n, o->Rx.Data + o->Rx.Head, take);
            Consume(*o, take);
            n = static_cast<uint16_t>(n + take);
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
