// Opening, watching and restarting ports. A port keeps its object (at most four) from its first
// StartCom to the end of the program; a failed or vanished device leaves the port Active so
// that ServicePorts retries it every kRestartIntervalMs.
#include "serial/ports.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "base/message.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "platform/window.h"
#include "serial/ports_internal.h"
#include "serial/recorder.h"
#include "ui/screen.h"

PortState Ports;

namespace portsin {

void Say(std::string_view s) { msg::Tell(s); }

std::string Number(int v) { return std::to_string(v); }

PortObject* ObjectOf(int port) {
    if (port < 1 || port > 255) return nullptr;
    uint8_t slot = Ports.PortSlot[port];
    return slot == 0 ? nullptr : &Ports.PortObjects[slot];
}

PortObject* OpenObject(int port) { return PortIsOpen(port) ? ObjectOf(port) : nullptr; }

int PortOfObject(const PortObject& o) {
    for (int i = 0; i < Ports.SlotCount; ++i)
        if (ObjectOf(Ports.SlotPorts[i]) == &o) return Ports.SlotPorts[i];
    return 0;
}

namespace {
int64_t passUs = 0;
bool passUsRead = false;
}  // namespace

void NewPass() { passUsRead = false; }

int64_t PassUs() {
    if (!passUsRead) {
        using namespace std::chrono;
        passUs = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        passUsRead = true;
    }
    return passUs;
}

}  // namespace portsin

using portsin::Number;
using portsin::ObjectOf;
using portsin::Say;

namespace {

bool exitHandlerRegistered = false;

void Disconnect(PortObject& o) {
    if (o.Fd < 0) return;
    RecordEvent(portsin::PortOfObject(o), "close");
    portsin::DropInput(o);
    win::UnwatchFd(o.Fd);
    serdev::Close(o.Fd);
    o.Fd = -1;
}

void CloseAllPorts() {
    for (int i = 1; i <= kMaxPortObjects; ++i) Disconnect(Ports.PortObjects[i]);
}

int Connect(int port, PortObject& o) {
    Disconnect(o);
    std::string path = ComDevicePath(port);
    int fd = -1;
    int e = serdev::Open(path, fd);
    const std::string& owner = Ports.PortTable[port].Owner;
    if (e != 0) {
        o.LastError = e;
        RecordEvent(port, "fail " + Number(e) + " " + path + " " + owner);
        return e;
    }
    RecordEvent(port, "open " + path + " " + owner);
    o.Fd = fd;
    o.Path = path;
    o.LastError = 0;
    win::WatchFd(fd);
    win::SetBeforeWait(PortsBeforeWait);
    return 0;
}

void KeepFirst(PortObject& o, int e) {
    if (e != 0 && o.LastError == 0) o.LastError = e;
}

// Line settings from the record, then an empty start. A failure here stays in LastError for the
// next service pass to report as a fault of the device.
void ConfigureAndPurge(int port, const PortRecord& r, PortObject& o) {
    serdev::LineSettings s;
    s.baud = r.Baud;
    s.dataBits = r.DataBits;
    s.parity = r.Parity;
    s.twoStopBits = r.StopBits == 2;
    s.rtsCts = r.HardwareFlow;
    KeepFirst(o, serdev::Configure(o.Fd, s));
    o.WakeCount = 1;
    RecordEvent(port, "config " + Number(r.Baud) + " " + Number(r.DataBits) + " " + std::string(1, r.Parity) +
                          (r.StopBits == 2 ? " 2 " : " 1 ") + (r.HardwareFlow ? "rtscts" : "-"));
    if (r.RtsSet) {
        KeepFirst(o, serdev::SetRts(o.Fd, r.Rts));
        RecordEvent(port, r.Rts ? "rts 1" : "rts 0");
    }
    KeepFirst(o, serdev::Purge(o.Fd));
    RecordEvent(port, "purge");
    portsin::DropInput(o);
}

// The health query, where a hung-up line shows: one poll, made at most every
// kHangUpCheckMs per port. The service pass runs several times in every pass of the main loop
// (each operation's PortIsOpen runs it), a thousand times a second and more while the box
// streams; a device unplugged and noticed 50 ms later is restarted on the same 10 s rule. An
// error a read or write met is in LastError already and is acted on at the next pass. A closed
// device answers an error, so a resumed port falls to the restart rule.
int RefreshError(PortObject& o) {
    if (o.Fd < 0) {
        if (o.LastError == 0) o.LastError = EBADF;
        return o.LastError;
    }
    if (o.LastError == 0 && portsin::PassUs() - o.Rx.CheckedUs < kHangUpCheckMs * 1000) return 0;
    KeepFirst(o, serdev::LineState(o.Fd));
    o.Rx.CheckedUs = portsin::PassUs();
    return o.LastError;
}

// Time since the last open attempt. The clock is local wall time; when it is set back (also at
// the end of summer time) the interval is counted from the new time instead of waiting for the
// clock to catch up with the old one.
bool RestartDue(PortRecord& r) {
    int64_t now = clk::NowMs();
    if (now < r.LastStartMs) r.LastStartMs = now;
    return now - r.LastStartMs > kRestartIntervalMs;
}

// The remedy for missing access is told once per device: a retry every 10 s that repeated it
// would fill the message area and StatusScr.txt with the same advice.
std::string FailureText(int port, PortRecord& r, int e) {
    const std::string path = ComDevicePath(port);
    if (e != EACCES) return OpenErrorText(path, e, false);
    const bool remedy = r.AccessTold != path;
    r.AccessTold = path;
    return OpenErrorText(path, e, remedy);
}

void Restart(int port, PortRecord& r, PortObject& o) {
    Say("Genstarter " + r.Owner + " COM" + Number(port) + ":");
    int e = Connect(port, o);
    r.LastStartMs = clk::NowMs();
    if (e == 0) {
        r.AccessTold.clear();
        Say(r.Owner + " OK. ");
        ConfigureAndPurge(port, r, o);
        ++r.Opens;
    } else {
        Say(FailureText(port, r, e));
    }
}

}  // namespace

std::string OpenErrorText(const std::string& path, int err, bool remedy) {
    if (err == EBUSY) return path + " er optaget af et andet program";
    if (err != EACCES) return serdev::ErrorText(err);
    std::string s = "ingen adgang til " + path;
    if (remedy) s += std::string(" - brugeren skal være i gruppen "_w) + serdev::AccessGroup(path);
    return s;
}

void ResetPorts() {
    CloseAllPorts();
    Ports = PortState{};
    SerialDirs = SerialPlaces{};
}

void StartCom(uint8_t port, int32_t baud, char parity, uint8_t dataBits, uint8_t stopBits,
              bool hardwareFlow, bool verbose, const std::string& owner) {
    if (port == 0) {
        if (verbose) Say("Invalid comnr:" + Number(port) + " ");
        return;
    }
    if (!exitHandlerRegistered) {
        exitHandlerRegistered = true;
        std::atexit(CloseAllPorts);
    }
    PortObject* o = ObjectOf(port);
    if (o) {
        Disconnect(*o);
        clk::SleepMs(10);
    } else {
        int free = 0;
        for (int i = 1; i <= kMaxPortObjects && free == 0; ++i)
            if (!Ports.PortObjects[i].Used) free = i;
        if (free == 0) {
            if (verbose) Say("Ikke plads til flere COM porte - Intern fejl ");
            return;
        }
        Ports.PortSlot[port] = static_cast<uint8_t>(free);
        int at = Ports.SlotCount++;
        for (; at > 0 && Ports.SlotPorts[at - 1] > port; --at) Ports.SlotPorts[at] = Ports.SlotPorts[at - 1];
        Ports.SlotPorts[at] = port;
        o = &Ports.PortObjects[free];
        *o = PortObject{};
        o->Used = true;
    }
    PortRecord& r = Ports.PortTable[port];
    r.Baud = baud;
    r.DataBits = dataBits;
    r.StopBits = stopBits == 2 ? 2 : 0;
    r.HardwareFlow = hardwareFlow;
    r.Parity = parity;
    r.Owner = owner.substr(0, 255);
    r.RtsSet = false;
    r.Active = true;
    Say("Start COM" + Number(port) + ":");
    int e = Connect(port, *o);
    if (e != 0) {
        Say(r.Owner + "fejl:" + FailureText(port, r, e) + " ");
    } else {
        r.AccessTold.clear();
        Say("OK.  ");
        ConfigureAndPurge(port, r, *o);
        ++r.Opens;
    }
    r.LastStartMs = clk::NowMs();
}

void StopCom(int port) {
    if (port >= 1 && port <= 255) Ports.PortTable[port].Active = false;
}

void SetComSuspended(int signedPort) {
    int port = signedPort < 0 ? -signedPort : signedPort;
    if (port < 1 || port > 255) return;
    Ports.PortTable[port].CloseRequested = signedPort < 0;
}

void ServicePorts() {
    portsin::NewPass();
    for (int i = 0; i < Ports.SlotCount; ++i) {
        const int port = Ports.SlotPorts[i];
        PortRecord& r = Ports.PortTable[port];
        if (!r.Active) continue;
        PortObject* o = ObjectOf(port);
        if (r.CloseRequested) {
            if (o->Fd >= 0) {
                Disconnect(*o);
                clk::SleepMs(10);
            }
            continue;
        }
        int e = RefreshError(*o);
        if (e == 0) continue;
        if (o->Fd >= 0) {
            RecordEvent(port, "hangup " + Number(e));
            Say(r.Owner + " COM" + Number(port) + " fejl:" + serdev::ErrorText(e) + " ");
            Disconnect(*o);
            clk::SleepMs(10);
        }
        if (RestartDue(r)) Restart(port, r, *o);
    }
}

bool PortInputPending() {
    for (int i = 1; i <= kMaxPortObjects; ++i) {
        const PortObject& o = Ports.PortObjects[i];
        if (o.Used && o.Fd >= 0 && o.Rx.Pending) return true;
    }
    return false;
}

bool PortsBeforeWait() {
    bool pending = false;
    for (int i = 1; i <= kMaxPortObjects; ++i) {
        PortObject& o = Ports.PortObjects[i];
        if (!o.Used || o.Fd < 0) continue;
        if (o.Looked) {
            win::WatchFd(o.Fd);
            pending = pending || o.Rx.Pending;
        } else {
            win::UnwatchFd(o.Fd);
        }
        o.Looked = false;
    }
    return pending;
}

uint32_t PortOpens(int port) { return port >= 1 && port <= 255 ? Ports.PortTable[port].Opens : 0; }

bool PortIsOpen(int port) {
    ServicePorts();
    if (port < 1 || port > 255 || !Ports.PortTable[port].Active) return false;
    const PortObject* o = ObjectOf(port);
    return o && o->Fd >= 0;
}

int16_t PortLastError(int port) {
    if (!PortIsOpen(port)) return -1;
    return static_cast<int16_t>(ObjectOf(port)->LastError);
}

void PortErrorText(int port, std::string& out) {
    // A port without an error says "OK", as the start message does (strerror would say "Success").
    if (PortIsOpen(port)) {
        const int e = ObjectOf(port)->LastError;
        out = e == 0 ? std::string("OK") : serdev::ErrorText(e);
    }
    else out = "COM" + Number(port) + " ikke startet ";
}

void PortDeviceName(int port, std::string& out) {
    out = PortIsOpen(port) ? "COM" + Number(port) : std::string("NA");
}

void PortDevicePath(int port, std::string& out) {
    out = PortIsOpen(port) ? ObjectOf(port)->Path : std::string("NA");
}

const PortRecord& PortRecordOf(int port) {
    static const PortRecord none{};
    return (port >= 1 && port <= 255) ? Ports.PortTable[port] : none;
}

void SetRts(int port, bool on) {
    if (port >= 1 && port <= 255) {
        Ports.PortTable[port].RtsSet = true;
        Ports.PortTable[port].Rts = on;
    }
    if (PortObject* o = portsin::OpenObject(port)) {
        KeepFirst(*o, serdev::SetRts(o->Fd, on));
        RecordEvent(port, on ? "rts 1" : "rts 0");
    }
}
