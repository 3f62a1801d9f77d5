/*
 * Carries out the archive's disk work: thin wrappers over POSIX calls, gathered in the table Ops,
 * and helpers that build complete reads, writes, copies and file replacements on them. The helpers
 * call through Ops and not the wrappers themselves, so a table put in its place sees their calls
 * too. Wrappers that pass their result through Failed leave errno in the shared LastErr, which the
 * text functions turn into a message. Ask for that text straight after the failure, as a later
 * failing call overwrites the value.
 */
#include "archive/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/message.h"
#include "base/paths.h"
#include "base/rfile.h"

namespace afile {

namespace {

// Success does not clear it, so it means something only right after an operation has reported
// failure.
int LastErr = 0;

// Must get the result directly from the system call: any call in between could change errno. A
// template, so that int and ssize_t results keep their type.
template <typename T>
T Failed(T r) {
    if (r < 0) LastErr = errno;
    return r;
}

std::string Real(const std::string& path) { return paths::OnDisk(path); }

int SysOpen(const std::string& path, Mode mode) {
    int flags = 0;
    switch (mode) {
        case Mode::Read: flags |= O_RDONLY; break;
        case Mode::ReadWrite: flags |= O_RDWR; break;
        case Mode::Create: flags |= O_RDWR | O_CREAT; break;
        case Mode::Replace: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    int err = 0;
    // rfile::Open gives its reason through err, which may be an rfile code and not an errno value,
    // so it is stored here without Failed.
    const int fd = rfile::Open(Real(path), flags, kMaxFileBytes, err);
    if (fd < 0) LastErr = err;
    return fd;
}

int64_t SysRead(int h, int64_t offset, void* buf, int64_t n) {
    // A negative n would turn into a huge count in the cast to size_t.
    if (offset < 0 || n < 0) return -1;
    ssize_t r;
    // Only an interrupted call is repeated here; a short read is handed back as it is, and
    // ReadFull asks for the rest.
    do r = ::pread(h, buf, static_cast<size_t>(n), offset);
    while (r < 0 && errno == EINTR);
    return Failed(r);
}

int64_t SysWrite(int h, int64_t offset, const void* buf, int64_t n) {
    if (offset < 0 || n < 0) return -1;
    ssize_t r;
    do r = ::pwrite(h, buf, static_cast<size_t>(n), offset);
    while (r < 0 && errno == EINTR);
    return Failed(r);
}

int64_t SysCopyRange(int from, int64_t fromOffset, int to, int64_t toOffset, int64_t n) {
    if (fromOffset < 0 || toOffset < 0 || n < 0) return -1;
    // The kernel advances these copies of the offsets; the positions of the two files themselves
    // are neither used nor moved.
    loff_t in = fromOffset, out = toOffset;
    ssize_t r;
    do r = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(n), 0);
    while (r < 0 && errno == EINTR);
    // These four codes mean that the kernel cannot copy between this pair of files, so the buffer
    // takes over. Others, such as ENOSPC, are real failures and are reported.
    if (r >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) return Failed(r);
    // A file system that cannot copy by itself: through a buffer.
    static std::vector<uint8_t> buf(1 << 20);
    // One call moves at most 1 MiB this way: for n = 3 MiB it returns 1 MiB, and CopyAll calls
    // again with the offsets moved on.
    const int64_t chunk = std::min<int64_t>(n, static_cast<int64_t>(buf.size()));
    int64_t got = SysRead(from, fromOffset, buf.data(), chunk);
    if (got <= 0) return got;
    return SysWrite(to, toOffset, buf.data(), got);
}

int64_t SysSize(int h) {
    struct stat st {};
    if (::fstat(h, &st) != 0) return -1;
    return st.st_size;
}

bool Ok(int r) { return Failed(r) == 0; }
bool SysTruncate(int h, int64_t length) { return length >= 0 && Ok(::ftruncate(h, length)); }
bool SysSync(int h) { return Ok(::fsync(h)); }
// Not repeated on EINTR: Linux has already released the descriptor, and a second close could hit
// one opened since.
bool SysClose(int h) { return Ok(::close(h)); }

bool SysRename(const std::string& from, const std::string& to) {
    return Ok(::rename(Real(from).c_str(), Real(to).c_str()));
}

bool SysRemove(const std::string& path) { return Ok(::unlink(Real(path).c_str())); }

bool SysMakeDir(const std::string& path) {
    std::string p = Real(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // A folder that already exists gives false here as well; MakeDirs tells the cases apart by
    // asking IsDir afterwards.
    return Ok(::mkdir(p.c_str(), 0755));
}

bool SysIsDir(const std::string& path) { return paths::IsDirectory(paths::SystemName(path)); }
bool SysExists(const std::string& path) { return paths::Exists(paths::SystemName(path)); }

bool SysListFiles(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(Real(folder.empty() ? "./" : folder), ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        std::error_code fec;
        // With its own error code, an entry that cannot be examined is skipped and does not end
        // the listing.
        if (it->is_regular_file(fec)) names.push_back(paths::ProgramName(it->path().filename().string()));
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool SysSyncDir(const std::string& folder) {
    std::string p = Real(folder.empty() ? "." : folder);
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// An open-file-description lock: held by this handle, not by the process, so that two opens in
// one process exclude each other as two programs do; local file systems, NFSv4 and SMB3 mounts
// (with POSIX locks kept) carry it to every computer that shares the folder.
int SysTryLock(const std::string& path) {
    std::string p = Real(path);
    int fd;
    do fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -2;
    // The zeroed fields matter: l_pid must be 0 for this kind of lock, and start 0 with length 0
    // covers the whole file however long it grows.
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    int r;
    do r = ::fcntl(fd, F_OFD_SETLK, &l);
    while (r < 0 && errno == EINTR);
    if (r == 0) return fd;
    // Decided before the close below, which may change errno.
    const bool busy = errno == EAGAIN || errno == EACCES;
    ::close(fd);
    return busy ? -1 : -2;
}

}  // namespace

int LastError() { return LastErr; }
void NoteError(int err) { LastErr = err; }

std::string Why(bool writing) { return rfile::ErrorText(LastErr, writing); }

std::string OpenTroubleText(std::string_view text, const std::string& name, bool writing) {
    std::string t = std::string(text) + name;
    // For a missing file the text and name already say it all: "Kan ikke finde filen BILER.INX"
    // gets no reason added.
    if (LastErr != ENOENT) t += ": " + Why(writing) + " ";
    return t;
}

std::string WriteTroubleText(const std::string& name) {
    if (LastErr == ENOSPC || LastErr == EDQUOT) return "Disk Full";
    return "Kan ikke skrive " + name + ": " + Why(true) + " ";
}

void TellOpenTrouble(std::string_view text, const std::string& name, bool writing) {
    msg::Tell(OpenTroubleText(text, name, writing));
}
void TellWriteTrouble(const std::string& name) { msg::Tell(WriteTroubleText(name)); }

FileOps SystemFiles() {
    // The order must be that of the members of FileOps. Sync and Close, for example, have the same
    // signature, so the compiler would accept them swapped.
    return FileOps{SysOpen,   SysRead,   SysWrite,   SysCopyRange, SysSize,   SysTruncate,  SysSync,    SysClose,
                   SysRename, SysRemove, SysMakeDir, SysIsDir,     SysExists, SysListFiles, SysSyncDir, SysTryLock};
}

FileOps NullFiles() {
    return FileOps{
        [](const std::string&, Mode) { return -1; },
        [](int, int64_t, void*, int64_t) -> int64_t { return -1; },
        [](int, int64_t, const void*, int64_t) -> int64_t { return -1; },
        [](int, int64_t, int, int64_t, int64_t) -> int64_t { return -1; },
        [](int) -> int64_t { return -1; },
        [](int, int64_t) { return false; },
        [](int) { return false; },
        [](int) { return false; },
        [](const std::string&, const std::string&) { return false; },
        [](const std::string&) { return false; },
        [](const std::string&) { return false; },
        [](const std::string&) { return false; },
        [](const std::string&) { return false; },
        [](const std::string&, std::vector<std::string>&) { return false; },
        [](const std::string&) { return false; },
        [](const std::string&) { return -2; },
    };
}

FileOps Ops = SystemFiles();

void UseSystemFiles() { Ops = SystemFiles(); }

bool WriteAll(int h, int64_t offset, const void* buf, int64_t n) {
    const auto* p = static_cast<const uint8_t*>(buf);
    while (n > 0) {
        int64_t w = Ops.Write(h, offset, p, n);
        // Zero counts as refusal too; otherwise a disk that takes nothing would keep this loop
        // running for ever.
        if (w <= 0) return false;
        p += w;
        offset += w;
        n -= w;
    }
    return true;
}

bool CopyAll(int from, int64_t fromOffset, int to, int64_t toOffset, int64_t n) {
    while (n > 0) {
        int64_t c = Ops.CopyRange(from, fromOffset, to, toOffset, n);
        // Zero means that the source ended before n bytes were copied.
        if (c <= 0) return false;
        fromOffset += c;
        toOffset += c;
        n -= c;
    }
    return true;
}

int64_t ReadFull(int h, int64_t offset, void* buf, int64_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    int64_t got = 0;
    while (got < n) {
        // With n = 100 and a first read of 60, the next asks for 40 bytes at offset + 60.
        int64_t r = Ops.Read(h, offset + got, p + got, n - got);
        if (r <= 0) break;
        got += r;
    }
    return got;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // Keeps the slash: "a/b.dat" gives "a/". A path that ends in a slash comes back whole, which
    // is why MakeDirs strips it first.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool MakeDirs(const std::string& folder) {
    if (folder.empty() || Ops.IsDir(folder)) return true;
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    std::string parent = FolderOf(f);
    // For "a/b/c" this first makes "a/b/", and that call "a/". The comparison with f ends the
    // recursion at "/", which is its own parent.
    if (!parent.empty() && parent != f && !MakeDirs(parent)) return false;
    if (Ops.MakeDir(f)) {
        // A folder the program may not read (above a share's mount) is no reason to fail.
        Ops.SyncDir(parent);
        return true;
    }
    // Another program may have made the folder since the first check, and that is as good.
    return Ops.IsDir(f);
}

bool SyncNewName(const std::string& path) { return Ops.SyncDir(FolderOf(path)); }

bool ReplaceFile(const std::string& target, const std::string& tmp, const void* bytes, int64_t n) {
    bool ok;
    {
        Handle t(Ops.Open(tmp, Mode::Replace));
        if (!t.Ok()) return false;
        // Synced before the rename, so that after a power cut the target's name cannot stand for
        // data that never reached the disk.
        ok = WriteAll(t.h, 0, bytes, n) && Ops.Sync(t.h);
        // Close comes first in the expression so that it runs after a failed write as well, and
        // its own failure also stops the rename.
        ok = t.Close() && ok;
    }
    if (ok) ok = Ops.Rename(tmp, target);
    if (!ok) {
        const int why = LastErr;  // the failure, not the cleaning up after it
        Ops.Remove(tmp);
        LastErr = why;
        return false;
    }
    Ops.SyncDir(FolderOf(target));
    return true;
}

}  // namespace afile
