// Opening the files the program reads and writes. Any of them may be something else than a file
// by the time it is opened: a FIFO, a device, a folder, a symbolic link that goes round in
// circles, or a file grown without end. A plain open() of a FIFO waits for a writer for ever and
// /dev/zero never ends, so every open goes through here: it never waits (O_NONBLOCK, cleared
// again once the handle is known to be a regular file), refuses what is not a regular file and
// what is larger than the caller's limit, and tells why in a code that ErrorText turns into the
// operator's text.
//
// Paths are the file system's names (UTF-8); the callers convert with paths::OnDisk.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rfile {

// Why an open failed: an errno value of the system, or one of these (beyond every errno).
constexpr int kNotRegular = 0x10000;  // a FIFO, a device, a socket
constexpr int kTooBig = 0x10001;      // larger than the caller's limit
// A folder is reported as EISDIR.

constexpr int64_t kAnySize = INT64_MAX;

// open(2) with `flags` (O_CLOEXEC and O_NOCTTY are added); the handle, or -1 with `err` set.
// Refuses anything but a regular file of at most maxBytes.
int Open(const std::string& path, int flags, int64_t maxBytes, int& err, unsigned perm = 0644);
// The same as a stdio stream; mode "rb", "ab" or "wb" (created when missing, emptied for "wb").
std::FILE* OpenStream(const std::string& path, const char* mode, int64_t maxBytes, int& err);
// The whole file, when it is a regular file of at most maxBytes (kTooBig also when it grew
// beyond them while it was read). 0, or the code of the failure (`out` then empty).
int ReadAll(const std::string& path, int64_t maxBytes, std::string& out);
int ReadAll(const std::string& path, int64_t maxBytes, std::vector<uint8_t>& out);

// The next line of a stream opened by OpenStream, without its "\n"; false at the end.
bool GetLine(std::FILE* f, std::string& line);
// Closes a stream when it goes out of scope.
struct Stream {
    std::FILE* f = nullptr;
    explicit Stream(std::FILE* file) : f(file) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() {
        if (f) std::fclose(f);
    }
};

// The file-error code of the file layer for a failure (the table of IoErrorText): 2 not found,
// 3 path not found, 4 too many open files, 5 access denied, 101 disk full, 150 write-protected,
// 160 / 161 device write / read fault; 0 for the failures that have no code of their own there
// (kNotRegular, kTooBig, a folder, a loop of links).
int IoCode(int err, bool writing);
// The operator's text for a failure (Windows-1252): the file-error text where the table has one,
// else a Danish sentence ("er ingen almindelig fil", "er en mappe", ...).
std::string ErrorText(int err, bool writing);

}  // namespace rfile

// The file-error texts, by the code of the file layer.
std::string IoErrorText(int code);
