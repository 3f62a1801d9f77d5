/*
 * Opens files first and judges them afterwards: Open gets a descriptor without waiting, asks fstat
 * what it really holds, and only then gives it out. The stream opener and the whole-file readers
 * are built on it, so the same refusals reach them all. Failures travel as one int, an errno value
 * or one of the two codes of this namespace; ErrorText first asks IoCode for a file-layer code and
 * falls back to its own texts when that is 0.
 */
#include "base/rfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>


namespace rfile {

namespace {

// After a refused open: a name that exists as something else than a regular file says so
// (a FIFO opened for writing without a reader fails with ENXIO before it can be looked at).
int WhyNot(const std::string& path, int err) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return err;
    return S_ISDIR(st.st_mode) ? EISDIR : kNotRegular;
}

template <typename Bytes>
int ReadInto(const std::string& path, int64_t maxBytes, Bytes& out) {
    out.clear();
    int err = 0;
    const int fd = Open(path, O_RDONLY, maxBytes, err);
    if (fd < 0) return err;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) break;
        // Checked before the append, so out never holds more than maxBytes: with a limit of 100,
        // 90 bytes held and 20 just read, the 20 are not added.
        if (static_cast<int64_t>(out.size()) + n > maxBytes) {  // it grew while it was read
            err = kTooBig;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    if (err != 0) out.clear();
    return err;
}

}  // namespace

int Open(const std::string& path, int flags, int64_t maxBytes, int& err, unsigned perm) {
    err = 0;
    int fd;
    // A signal can interrupt open; that is no refusal, so the call is repeated.
    do fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(perm));
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // errno is passed by value before WhyNot calls stat, which may overwrite it.
        err = WhyNot(path, errno);
        return -1;
    }
    struct stat st {};
    // Asks the handle and not the path, so the answer holds for the object that was opened even if
    // the name is replaced meanwhile. With O_TRUNC the file has already been emptied, so the size
    // compared with the limit is then 0.
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        err = kNotRegular;
    } else if (st.st_size > maxBytes) {
        err = kTooBig;
    } else if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        err = errno;
    }
    // The refusals after a successful open meet here, so the descriptor is closed in one place;
    // err was saved before close can change errno.
    if (err != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::FILE* OpenStream(const std::string& path, const char* mode, int64_t maxBytes, int& err) {
    const std::string m = mode;
    int flags = O_RDONLY;
    // Only the first letter of mode chooses the flags. New files get Open's default permission
    // 0644, less the umask.
    if (m.starts_with("a")) flags = O_WRONLY | O_CREAT | O_APPEND;
    if (m.starts_with("w")) flags = O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = Open(path, flags, maxBytes, err);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor and fclose closes it; on failure it still belongs
    // to this function, which closes it below.
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) {
        err = errno;
        ::close(fd);
    }
    return f;
}

int ReadAll(const std::string& path, int64_t maxBytes, std::string& out) { return ReadInto(path, maxBytes, out); }
int ReadAll(const std::string& path, int64_t maxBytes, std::vector<uint8_t>& out) {
    return ReadInto(path, maxBytes, out);
}

bool GetLine(std::FILE* f, std::string& line) {
    line.clear();
    char buf[4096];
    // A line longer than the buffer comes in pieces: 5000 characters arrive as 4095 and then 905
    // with the newline. An empty line gives true with line empty, so callers must go by the result
    // and not by the text.
    while (std::fgets(buf, sizeof buf, f)) {
        const size_t n = std::strlen(buf);
        if (n > 0 && buf[n - 1] == '\n') {
            line.append(buf, n - 1);
            return true;
        }
        line.append(buf, n);
    }
    // A last line without a newline is still delivered; the next call then finds nothing and gives
    // false.
    return !line.empty();
}

int IoCode(int err, bool writing) {
    switch (err) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM: return 5;
        case EBADF: return 6;
        // A used-up quota and a file past its size limit are also told as a full disk.
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return 101;
        case EROFS: return 150;
        case EIO: return writing ? 160 : 161;
        default: return 0;
    }
}

std::string ErrorText(int err, bool writing) {
    if (const int code = IoCode(err, writing); code != 0) return IoErrorText(code);
    switch (err) {
        case kNotRegular: return "ingen almindelig fil";
        case kTooBig: return "for stor";
        case EISDIR: return "en mappe, ingen fil";
        case ELOOP: return "symbolske links i ring";
        case ENAMETOOLONG: return "navnet er for langt";
        default: return "Unknown error :" + std::to_string(err);
    }
}

}  // namespace rfile

std::string IoErrorText(int code) {
    switch (code) {
        case 1: return "Invalid function number: Nonexisting DOS function (1)";
        case 2: return "File not found: (2)";
        case 3: return "Path not found: (3)";
        case 4: return "Too many open files (4)";
        case 5: return "File acces denied. (5)";
        case 6: return "Invalid file handle: File variable somehow trashed (6)";
        case 9: return "Filen ikke fundet. (9)";
        case 12: return "Invalid file acces code: Value of FileMode is invalid (12)";
        case 15: return "Drive number invalid (15)";
        case 16: return "Cannot remove current directory (16)";
        case 17: return "Cannot rename across drives (17)";
        case 100: return "IO-err: Disk read error: You cannot read past EOF (100)";
        case 101: return "IO-err: Disk write errr: Disk may be full (101)";
        case 102: return "IO-err: File not assigned (102)";
        case 103: return "IO-err: File not open (103)";
        case 104: return "IO-err: Flie not open for input (104)";
        case 105: return "IO-err: File not open for output (105)";
        case 106: return "IO-err: Invalid numeric format (106)";
        case 150: return "CRITICAL: Disk write-protected (150)";
        case 151: return "CRITICAL: Unknown unit (151)";
        case 152: return "CRITICAL: Drive not ready (152)";
        case 153: return "CRITICAL: Unknown command (153)";
        case 154: return "CRITICAL: CRC error in data (154)";
        case 155: return "CRITICAL: Bad drive request structure length (155)";
        case 156: return "CRITICAL: Disk seek error (156)";
        case 157: return "CRITICAL: Unknown media type (157)";
        case 158: return "CRITICAL: Sector not found (158)";
        case 159: return "CRITICAL: Printer out of paper (159)";
        case 160: return "CRITICAL: Device write fault (160)";
        case 161: return "CRITICAL: Device read fault (161)";
        case 162: return "CRITICAL: Hardware failure (162)";
        case 200: return "FATAL: Division by zero (200)";
        case 201: return "FATAL: Range check error (201)";
        case 202: return "FATAL: Stack overflow error (202)";
        case 203: return "FATAL: Heap overflow error: (203)";
        case 204: return "FATAL: Invalid pointer operation (204)";
        case 205: return "FATAL: Floating point overflow (205)";
        case 206: return "FATAL: Floating point underflow (?\?!) (206)";
        // The backslash breaks up the sequence of two question marks and "!", which is the
        // trigraph for "|" where a compiler honours trigraphs.
        case 207: return "FATAL: Invalid floating point operation (207)";
        case 208: return "FATAL: Overlay manager not installed (208)";
        case 209: return "FATAL: Overlay file read error (209)";
        default: return "Unknown error :" + std::to_string(code);
    }
}
