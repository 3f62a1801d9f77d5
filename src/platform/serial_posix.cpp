// Terminal devices in raw mode. VMIN = 1 with O_NONBLOCK makes an empty queue answer EAGAIN, so
// that a read of 0 bytes can only mean a hung-up line; the port table closes such a port and
// its restart rule reopens it when the device is back.
#include "platform/serial_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace serdev {
namespace {

struct SpeedCode {
    int32_t baud;
    speed_t code;
};
constexpr SpeedCode kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Leaves `code` untouched when the rate is not in the table.
bool StandardSpeed(int32_t baud, speed_t& code) {
    for (const SpeedCode& s : kSpeeds)
        if (s.baud == baud) { code = s.code; return true; }
    return false;
}

// An empty string is refused, so a bare "ttyS" without a number does not count as a port.
bool AllDigits(const char* s) {
    if (*s == 0) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

}  // namespace

int Open(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;  // EBUSY: a program holds it with TIOCEXCL
    // Two programs on one controller line would each take the other's frames, and each send its
    // own brake. The lock keeps out every program that locks as this one does (also when run as
    // root, which TIOCEXCL lets through); TIOCEXCL keeps out the others that do not lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        fd = -1;
        return e;
    }
    ioctl(fd, TIOCEXCL);
    return 0;
}

void Close(int fd) {
    if (fd < 0) return;
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}

// Changes a copy of the current settings and applies it in one go, so an unsupported value answers
// EINVAL with the device unchanged.
int Configure(int fd, const LineSettings& s) {
    if (s.baud <= 0) return EINVAL;  // B0 would hang the line up instead of setting a rate
    struct termios t {};
    if (tcgetattr(fd, &t) != 0) return errno;
    cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // The character size is a bit field: without clearing it first, OR-ing CS7 onto an old CS8
    // would leave 8 bits.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    t.c_cflag &= ~CMSPAR;
#endif
    // CLOCAL ignores the modem status lines, so a missing carrier does not block or end the
    // connection; CREAD enables the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    switch (s.dataBits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        case 8: t.c_cflag |= CS8; break;
        default: return EINVAL;
    }
    switch (s.parity) {
        case 'N': case 'n': break;
        case 'O': case 'o': t.c_cflag |= PARENB | PARODD; break;
        case 'E': case 'e': t.c_cflag |= PARENB; break;
#ifdef CMSPAR
        // With CMSPAR the parity bit is constant: PARODD makes it 1 (mark), its absence 0 (space).
        case 'M': case 'm': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case 'S': case 's': t.c_cflag |= PARENB | CMSPAR; break;
#endif
        default: return EINVAL;
    }
    if (s.twoStopBits) t.c_cflag |= CSTOPB;
    if (s.rtsCts) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    speed_t code = B9600;
    bool standard = StandardSpeed(s.baud, code);
    if (!standard) {
        code = cfgetospeed(&t);  // keep a valid rate until termios2 sets the real one
        if (code == B0) code = B9600;
    }
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    if (tcsetattr(fd, TCSANOW, &t) != 0) return errno;
    // Has to follow tcsetattr, which would overwrite the special rate with the one in `code`. If
    // it fails, the other settings are already in force.
    return standard ? 0 : SetBaudAny(fd, s.baud);
}

int Purge(int fd) { return tcflush(fd, TCIOFLUSH) != 0 ? errno : 0; }

int InQueue(int fd, int& n) {
    n = 0;
    return ioctl(fd, FIONREAD, &n) != 0 ? errno : 0;
}

int LineState(int fd) {
    struct pollfd p {fd, 0, 0};
    if (poll(&p, 1, 0) > 0) {
        if (p.revents & POLLNVAL) return EBADF;
        if (p.revents & (POLLHUP | POLLERR)) return EIO;
    }
    return 0;
}

int OutQueue(int fd, int& n) {
    n = 0;
    if (ioctl(fd, TIOCOUTQ, &n) != 0) return errno;
    return LineState(fd);
}

int SetRts(int fd, bool on) {
    int bits = TIOCM_RTS;
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return 0;
    // errno is saved at once, before another call can change it.
    int e = errno;
    return (e == ENOTTY || e == EINVAL) ? 0 : e;  // a line without modem control (pseudo-terminal)
}

int Read(int fd, uint8_t* p, size_t max, size_t& got) {
    got = 0;
    // A read of 0 bytes would return 0 and be taken for a hang-up below.
    if (max == 0) return 0;
    ssize_t r = ::read(fd, p, max);
    if (r > 0) { got = static_cast<size_t>(r); return 0; }
    if (r == 0) return EIO;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return errno;
}

// The time limit covers the whole call, not each piece. With deadlockMs 500 and 300 ms spent, the
// next poll waits at most 200. On an error, part of the data may already have been sent, and the
// count is not reported.
int Write(int fd, const uint8_t* p, size_t n, int deadlockMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // Also keeps the poll timeout above 0; a negative one would wait without end.
        if (spent >= deadlockMs) return ETIMEDOUT;
        struct pollfd q {fd, POLLOUT, 0};
        // Whether poll saw room or timed out does not matter here: the loop tries the write again,
        // and the time check ends it if that fails.
        if (poll(&q, 1, static_cast<int>(deadlockMs - spent)) < 0 && errno != EINTR) return errno;
    }
    return 0;
}

std::string ErrorText(int code) { return std::strerror(code); }

std::string AccessGroup(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP))
        if (const struct group* g = getgrgid(st.st_gid)) return g->gr_name;
    return "dialout";
}

// A directory that cannot be opened gives the same empty list as one without ports.
std::vector<std::string> ListSerialNames(const std::string& devDir) {
    std::vector<std::string> names;
    DIR* d = opendir(devDir.c_str());
    if (!d) return names;
    while (struct dirent* e = readdir(d)) {
        const char* n = e->d_name;
        for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
            size_t len = std::strlen(prefix);
            // "ttyUSB0" is not matched by a shorter prefix by mistake, since what follows the
            // prefix must be digits only.
            if (std::strncmp(n, prefix, len) == 0 && AllDigits(n + len)) {
                names.emplace_back(n);
                break;
            }
        }
    }
    closedir(d);
    // Sorted by character, not by number: "ttyS10" comes before "ttyS2".
    std::sort(names.begin(), names.end());
    return names;
}

bool UartPresent(const std::string& sysTtyDir, const std::string& name) {
    std::ifstream f(sysTtyDir + "/" + name + "/type");
    int type = -1;
    if (!(f >> type)) return true;
    return type != 0;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone counts as absent.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string CanonicalPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

}  // namespace serdev
