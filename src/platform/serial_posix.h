// The serial device under the port table: a POSIX terminal device (UART, USB adapter or
// pseudo-terminal) in raw, non-blocking mode. Every operation answers 0 or an errno value, the
// "library error code" the port table shows; ErrorText gives its description. Pseudo-terminals
// take any line setting silently and have no modem lines; RTS on them is not an error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace serdev {

struct LineSettings {
    int32_t baud = 9600;
    int dataBits = 8;       // 5..8
    char parity = 'N';      // N, O, E, M (mark), S (space)
    bool twoStopBits = false;
    bool rtsCts = false;
};

// Read/write, no controlling terminal, non-blocking, and for this program alone: EBUSY when
// another program has the device open.
int Open(const std::string& path, int& fd);
void Close(int fd);
int Configure(int fd, const LineSettings& s);  // raw mode; non-standard rates through termios2
int Purge(int fd);                             // both queues
int InQueue(int fd, int& n);                   // bytes waiting to be read
// Bytes still to be sent. A line that has hung up (device unplugged, far side of a
// pseudo-terminal closed) answers EIO here, so this query doubles as the health check.
int OutQueue(int fd, int& n);
// The health check alone, one poll without the count: EIO for a line that has hung up (the
// kernel's hung-up terminal and a pseudo-terminal whose far side closed both poll as hung up),
// EBADF for a descriptor that is not open, else 0.
int LineState(int fd);
int SetRts(int fd, bool on);
// What is waiting, up to `max` bytes, in one read (got = 0 when nothing is waiting, which is not
// an error). A read of 0 bytes on a terminal in this mode means the line has hung up, answered
// as EIO; the kernel has then dropped whatever was still queued.
int Read(int fd, uint8_t* p, size_t max, size_t& got);
// Writes all bytes; waits for room in the transmit queue at most deadlockMs in all, then gives
// up with ETIMEDOUT (flow control stuck, device gone silent).
int Write(int fd, const uint8_t* p, size_t n, int deadlockMs);
std::string ErrorText(int code);
// The group that may open the device: the node's group when it grants that group read and write,
// else "dialout", which owns the serial devices on Debian.
std::string AccessGroup(const std::string& path);


// Termios2 (serial_posix_baud.cpp): any integer rate, where the kernel has it.
int SetBaudAny(int fd, int32_t baud);
int ReadBaud(int fd, int32_t& baud);
// VMIN: poll finds the device readable only once it holds this many bytes (1..255). Reads stay
// non-blocking and return what there is; Configure sets 1, every byte.
int SetWakeCount(int fd, int bytes);

// Discovery for the port list.
std::vector<std::string> ListSerialNames(const std::string& devDir);  // ttyS*, ttyUSB*, ttyACM*
// A ttyS node exists for every UART slot the kernel reserves; only those whose sysfs "type" is
// not 0 (unknown) have a UART behind them. Answers true when sysfs cannot tell.
bool UartPresent(const std::string& sysTtyDir, const std::string& name);
bool PathExists(const std::string& path);
std::string CanonicalPath(const std::string& path);  // symlinks resolved; the path itself if none

}  // namespace serdev
