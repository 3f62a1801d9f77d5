// Any integer baud rate through the kernel's termios2 (BOTHER), for the rates outside the Bxxx
// table: 10400 for K-line diagnosis, odd analyser rates; and VMIN, changed through termios2 so
// that such a rate stays. Kept apart from serial_posix.cpp
// because <asm/termbits.h> and <termios.h> define the same names and cannot share a file.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/serial_posix.h"

namespace serdev {

int SetBaudAny(int fd, int32_t baud) {
#if defined(TCGETS2) && defined(BOTHER)
    if (baud <= 0) return EINVAL;
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(baud);
    t.c_ospeed = static_cast<speed_t>(baud);
    if (ioctl(fd, TCSETS2, &t) != 0) return errno;
    return 0;
#else
    (void)fd;
    (void)baud;
    return EINVAL;
#endif
}

int SetWakeCount(int fd, int bytes) {
#if defined(TCGETS2)
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    t.c_cc[VMIN] = static_cast<cc_t>(bytes < 1 ? 1 : bytes > 255 ? 255 : bytes);
    t.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &t) != 0) return errno;
    return 0;
#else
    (void)fd;
    (void)bytes;
    return 0;  // every byte wakes the wait, as before
#endif
}

int ReadBaud(int fd, int32_t& baud) {
    baud = 0;
#if defined(TCGETS2)
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    baud = static_cast<int32_t>(t.c_ospeed);
    return 0;
#else
    (void)fd;
    return EINVAL;
#endif
}

}  // namespace serdev
