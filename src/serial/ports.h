// The serial port table: the one place where ports are opened, configured, watched and used.
// Drivers name a port by its COM number (1..255) and never hold a device themselves. A port
// that fails is closed and reopened by ServicePorts at most every 10 000 ms. All operations are
// non-blocking polls or short idle-time-out reads on the program thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PortRecord {
    bool CloseRequested = false;
    bool Active = false;
    int64_t LastStartMs = 0;
    int32_t Baud = 0;
    int32_t DataBits = 8;
    int32_t StopBits = 0;  // 0 one, 2 two
    bool HardwareFlow = false;
    char Parity = 'N';
    std::string Owner;
    // The RTS level last asked for with SetRts since StartCom (kept also where the device has no
    // modem lines); a restart puts it back on the line.
    bool RtsSet = false;
    bool Rts = false;
    // The device whose missing access has been explained to the operator; the retries every
    // 10 s then name it without the remedy again. Cleared when the port opens.
    std::string AccessTold;
    // Successful opens since start-up: a driver that sees it change knows that the device was
    // gone and everything it had told it (setup, sampling) must be told again.
    uint32_t Opens = 0;
};

constexpr int kMaxPortObjects = 4;
constexpr int64_t kRestartIntervalMs = 10000;
constexpr int kSendDeadlockMs = 1000;
// How often the service pass asks an open device whether its line hung up (real time).
constexpr int kHangUpCheckMs = 50;

constexpr int kRxBufferSize = 4096;

// Received bytes fetched from the device ahead of the callers, so that one read() serves a
// whole frame or more: Data[Head, Tail) is still to be handed out. The buffer is part of the
// port's receive queue: a purge, a close and a hang-up empty it as they empty the device's.
struct RxBuffer {
    uint8_t Data[kRxBufferSize] = {};
    uint16_t Head = 0;
    uint16_t Tail = 0;
    uint32_t Beyond = 0;     // bytes the device still held when the buffer was last filled full
    int64_t FilledUs = 0;    // monotonic time the device's queue was last read
    int64_t CheckedUs = 0;   // monotonic time of the service pass's last health query
    bool Taken = false;      // bytes handed out since BytesWaiting last answered
    bool Pending = false;    // bytes a read left for the next pass: the idle wait does not sleep
};

// One device object: the open descriptor (-1 = not connected) and its last error (errno, 0 =
// none). The error stays until the next successful connect, so the service pass sees a failed
// write or read even when later queries succeed.
struct PortObject {
    bool Used = false;
    int Fd = -1;
    int WakeCount = 1;  // the device's VMIN: the idle wait wakes once it holds this many bytes
    int LastError = 0;
    std::string Path;
    RxBuffer Rx;
    // A caller has asked for the port's input since the last idle wait began. Only such ports
    // are watched by the next wait: input that no owner reads (a port switched off or stopped, a
    // driver that no longer polls) would otherwise make every wait return at once for good.
    bool Looked = false;
};

struct PortState {
    PortRecord PortTable[256];   // by COM number; [0] unused
    uint8_t PortSlot[256] = {};  // 0 = no object yet, else index into PortObjects
    PortObject PortObjects[kMaxPortObjects + 1];  // [1..4]
    // The port numbers that have an object, ascending: the only ones the service pass can act
    // on, so it visits these instead of all 255 records.
    uint8_t SlotPorts[kMaxPortObjects] = {};
    int SlotCount = 0;
};
extern PortState Ports;

void ResetPorts();  // closes every device, clears the table and SerialDirs (start-up and tests)

void StartCom(uint8_t port, int32_t baud, char parity, uint8_t dataBits, uint8_t stopBits,
              bool hardwareFlow, bool verbose, const std::string& owner);
void StopCom(int port);
void SetComSuspended(int signedPort);
void ServicePorts();
bool PortIsOpen(int port);
uint32_t PortOpens(int port);  // PortRecord::Opens of the port, 0 for a port out of range
int16_t PortLastError(int port);
void PortErrorText(int port, std::string& out);
void PortDeviceName(int port, std::string& out);
const PortRecord& PortRecordOf(int port);
void SetRts(int port, bool on);
uint16_t BytesWaiting(int port);
bool HasInput(int port);
// A driver that waits for a known number of bytes more (an answer of fixed length) lets the
// idle wait sleep until the device holds them (1..255), instead of waking for every piece the
// line delivers; the passes of the main loop go on reading what is there. Every open is back
// at 1.
void WakeAfter(int port, int count);
// Some port holds bytes that a read left behind (not those a count has seen): the idle wait
// looks and goes on instead of sleeping, as the device's descriptor no longer shows them.
bool PortInputPending();
// Before every idle wait: the descriptors of the ports read since the last wait are watched,
// the others are not; true when one of the read ones holds bytes a read left behind.
bool PortsBeforeWait();
bool ReadByte(int port, uint8_t& b);
void Drain(int port);
void ReadUntilEtx(int port, int16_t idleTimeoutMs, std::string& out);
void ReadCount(int port, uint16_t idleTimeoutMs, uint8_t count, std::string& out);
int16_t ReadBlock(int port, uint8_t* buffer, uint16_t count, int64_t idleTimeoutMs);
void SendByte(int port, uint8_t b);
void SendText(int port, const std::string& s);
void SendBuffer(int port, const uint8_t* buffer, uint16_t count);
bool AllSent(int port);
std::string BinStr(uint16_t value, uint8_t bits);
std::string HexStr(uint32_t value, uint8_t bits);
void PortTerminal(int port, int lastRow);
// One received byte in the terminal's text window: format 0 the character itself (CR also
// starts a new line), 1 decimal, 2 hexadecimal.
void ShowTerminalByte(uint8_t b, int format);

// The device behind COMn: the COM[n] line of the configuration, else the fixed default
// /dev/ttyS(n-1) for 1..100, /dev/ttyUSB(n-101) for 101..200, /dev/ttyACM(n-201) for 201..255.
std::string ComDevicePath(int port);
void PortDevicePath(int port, std::string& out);  // open: the device opened; not open: "NA"
// Why the device could not be opened, in the operator's words (Windows-1252). Missing access
// names the device and, with remedy, the group the user must be in; any other error is the
// system's description.
std::string OpenErrorText(const std::string& path, int err, bool remedy);

// The COM numbers whose device exists, ascending; a device named by a COM line is listed only
// under that number. SerialPortNames gives "COM1,COM3,COM101", SerialPortListText "COM1,3,101".
std::vector<int> SerialPortNumbers();
std::string SerialPortNames();
std::string SerialPortListText();

// Where the devices are looked for (tests point these at a folder of their own).
struct SerialPlaces {
    std::string DevDir = "/dev";
    std::string SysTtyDir = "/sys/class/tty";
};
extern SerialPlaces SerialDirs;

