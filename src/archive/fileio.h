// The one door through which the archive touches the disk: day files, BILER.INX, PACKFIL.TMP,
// CSV files. It is a table of operations so that a test can put a layer in front of the real
// file system that fails the n-th write, or stops all writing as a killed process would, and then
// check that nothing saved before was lost.
//
// Reads and writes are positional (pread/pwrite): the archive keeps its own file positions, so a
// failed seek cannot leave a handle somewhere unexpected. Paths are looked up ignoring the case
// of their letters (paths::ResolveCase), as the Windows folders brought over are spelt in any case.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace afile {

enum class Mode : uint8_t {
    Read,       // existing file, read only
    ReadWrite,  // existing file
    Create,     // read and write, created when missing, kept when present
    Replace,    // read and write, created or emptied
};

struct FileOps {
    int (*Open)(const std::string& path, Mode mode);                       // handle >= 0, or -1
    int64_t (*Read)(int h, int64_t offset, void* buf, int64_t n);          // bytes read, -1 error
    int64_t (*Write)(int h, int64_t offset, const void* buf, int64_t n);   // bytes written, -1 error
    // Copies n bytes from one file to another inside the kernel where it can; bytes copied, -1.
    int64_t (*CopyRange)(int from, int64_t fromOffset, int to, int64_t toOffset, int64_t n);
    int64_t (*Size)(int h);                                                 // -1 error
    bool (*Truncate)(int h, int64_t length);
    bool (*Sync)(int h);  // data on the disk, not only in the cache
    bool (*Close)(int h);
    bool (*Rename)(const std::string& from, const std::string& to);  // replaces `to` in one step
    bool (*Remove)(const std::string& path);
    bool (*MakeDir)(const std::string& path);
    bool (*IsDir)(const std::string& path);
    bool (*Exists)(const std::string& path);
    // Plain files of a folder (names only), sorted by name.
    bool (*ListFiles)(const std::string& folder, std::vector<std::string>& names);
    bool (*SyncDir)(const std::string& folder);  // makes a rename or a new file durable
    // An exclusive lock on `path` (created when missing) that lasts until the handle is closed
    // or the process ends: a handle, -1 while another holder has it, -2 when it cannot be taken.
    int (*TryLock)(const std::string& path);
};

extern FileOps Ops;   // what the archive uses
// Why the last operation of Ops failed: an errno value or an rfile code (rfile::ErrorText).
// A layer in front of the file system notes the failures it makes up.
int LastError();
void NoteError(int err);
// The operator's text for LastError() (rfile::ErrorText).
std::string Why(bool writing);
// After an open that failed: `text` and the name, as the program has always said it, and, when
// the file is there but could not be opened (no access, a FIFO, a folder, ...), ": " and why.
std::string OpenTroubleText(std::string_view text, const std::string& name, bool writing);
void TellOpenTrouble(std::string_view text, const std::string& name, bool writing);
// After a write that failed: "Disk Full" when the disk is full, else "Kan ikke skrive ", the
// name, ": " and why (a folder without write access is not a full disk).
std::string WriteTroubleText(const std::string& name);
void TellWriteTrouble(const std::string& name);

// The largest file the archive opens: a position counts 20-byte units in 32 bits, so nothing
// beyond this can be a day file, and reading anything larger into memory would end the program.
constexpr int64_t kMaxFileBytes = (int64_t{1} << 31) * 20;
FileOps SystemFiles();  // the real file system
FileOps NullFiles();    // every operation fails
void UseSystemFiles();

// Helpers over Ops.
// Writes all n bytes (repeating short writes); false when the disk refused part of them.
bool WriteAll(int h, int64_t offset, const void* buf, int64_t n);
// Copies all n bytes (repeating short copies); false when the disk refused part of them.
bool CopyAll(int from, int64_t fromOffset, int to, int64_t toOffset, int64_t n);
// Reads up to n bytes, repeating short reads; the count read, 0 at the end or on an error.
int64_t ReadFull(int h, int64_t offset, void* buf, int64_t n);
// The folder part of a path, up to and including its last "/" ("" when there is none).
std::string FolderOf(const std::string& path);
// Creates the folder and any missing parents, each made durable in its parent before the next
// is made inside it; true when it exists afterwards.
bool MakeDirs(const std::string& folder);
// After a file was created: its name made durable (its folder synced). False when it failed.
bool SyncNewName(const std::string& path);
// Writes `bytes` to tmp, syncs it and renames it over `target`, then syncs the folder. On any
// failure tmp is removed and target is left as it was.
bool ReplaceFile(const std::string& target, const std::string& tmp, const void* bytes, int64_t n);

// Closes a handle when it goes out of scope.
struct Handle {
    int h = -1;
    Handle() = default;
    explicit Handle(int fd) : h(fd) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    bool Ok() const { return h >= 0; }
    bool Close() {
        if (h < 0) return true;
        bool ok = Ops.Close(h);
        h = -1;
        return ok;
    }
};

}  // namespace afile
