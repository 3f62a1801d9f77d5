#include "archive/faultfs.h"

#include <cerrno>
#include <map>
#include <set>

#include "archive/fileio.h"

namespace faultfs {

namespace {

// The real operations, taken at Install. Going through afile::Ops instead would call these
// wrappers again.
afile::FileOps Sys;
Kind PlanKind = Kind::None;
// Compared after counting, so 1 is the first. It numbers writes for DiskFull and changes of every
// sort for the other kinds.
int PlanAt = 0;
Stats St;
std::map<int, std::string> Names;  // handle -> path
std::set<std::string> Dirty;       // written since their last sync
void (*After)() = nullptr;

template <typename T>
T Noted(T result) {
    if (After && result) After();
    return result;
}

std::string Base(const std::string& p) {
    size_t s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// A made-up failure, told like one of the disk.
bool Refuse(int err) {
    afile::NoteError(err);
    return false;
}

// Whether the next change may reach the disk.
bool Allow() {
    ++St.changes;
    if (PlanKind == Kind::None) return true;
    if (PlanKind == Kind::Crash && St.tripped) return Refuse(EIO);
    if (St.changes == PlanAt && PlanKind != Kind::DiskFull) {
        St.tripped = true;
        return Refuse(EIO);
    }
    return true;
}

int Open(const std::string& path, afile::Mode mode) {
    if (mode == afile::Mode::Create || mode == afile::Mode::Replace) {
        if (!Allow()) return -1;
        St.log.push_back("open " + Base(path));
    }
    int h = Sys.Open(path, mode);
    if (h >= 0) Names[h] = path;
    if (h >= 0 && mode != afile::Mode::Read && mode != afile::Mode::ReadWrite && After) After();
    if (h >= 0 && mode == afile::Mode::Replace) Dirty.insert(path);
    return h;
}

// Whether a write of n bytes to file h may go ahead, and how many of them the disk takes: a
// full disk takes half of the planned write and nothing after it. False when it takes none.
bool WriteGate(int h, int64_t& n) {
    if (PlanKind == Kind::DiskFull) {
        ++St.changes;
        ++St.writes;
        if (St.tripped) return Refuse(ENOSPC);
        if (St.writes == PlanAt) {
            St.tripped = true;
            n /= 2;
            if (n == 0) return Refuse(ENOSPC);
        }
    } else if (!Allow()) {
        return false;
    }
    St.log.push_back("write " + Base(Names[h]));
    Dirty.insert(Names[h]);
    return true;
}

int64_t Written(int64_t w) {
    if (After && w > 0) After();
    return w;
}

int64_t Write(int h, int64_t off, const void* buf, int64_t n) {
    if (!WriteGate(h, n)) return -1;
    return Written(Sys.Write(h, off, buf, n));
}

// A copy inside the kernel writes its target like a write does.
int64_t CopyRange(int from, int64_t fromOff, int to, int64_t toOff, int64_t n) {
    if (!WriteGate(to, n)) return -1;
    return Written(Sys.CopyRange(from, fromOff, to, toOff, n));
}

bool Truncate(int h, int64_t len) {
    if (!Allow()) return false;
    St.log.push_back("truncate " + Base(Names[h]));
    Dirty.insert(Names[h]);
    return Noted(Sys.Truncate(h, len));
}

bool Sync(int h) {
    if (!Allow()) return false;
    St.log.push_back("sync " + Base(Names[h]));
    bool ok = Sys.Sync(h);
    // A refused or failed sync leaves the file dirty, so renaming it afterwards still counts as
    // unsynced.
    if (ok) Dirty.erase(Names[h]);
    return ok;
}

bool Close(int h) {
    // The system may hand the same number to the next file opened, so the old path must go.
    // Closing is not a change and works even after a crash.
    Names.erase(h);
    return Sys.Close(h);
}

bool Rename(const std::string& from, const std::string& to) {
    if (!Allow()) return false;
    St.log.push_back("rename " + Base(from) + " " + Base(to));
    if (Dirty.count(from)) ++St.unsyncedRenames;
    return Noted(Sys.Rename(from, to));
}

bool Remove(const std::string& p) {
    if (!Allow()) return false;
    St.log.push_back("remove " + Base(p));
    return Noted(Sys.Remove(p));
}

bool MakeDir(const std::string& p) {
    if (!Allow()) return false;
    return Sys.MakeDir(p);
}

bool SyncDir(const std::string& p) {
    if (!Allow()) return false;
    return Sys.SyncDir(p);
}

}  // namespace

void Install(Kind kind, int n) {
    Sys = afile::SystemFiles();
    PlanKind = kind;
    PlanAt = n;
    St = Stats{};
    Names.clear();
    Dirty.clear();
    // Starts from the system set, so operations not replaced below keep working as they are.
    afile::FileOps ops = Sys;
    ops.Open = Open;
    ops.Write = Write;
    ops.CopyRange = CopyRange;
    ops.Truncate = Truncate;
    ops.Sync = Sync;
    ops.Close = Close;
    ops.Rename = Rename;
    ops.Remove = Remove;
    ops.MakeDir = MakeDir;
    ops.SyncDir = SyncDir;
    afile::Ops = ops;
}

void Uninstall() {
    afile::UseSystemFiles();
    PlanKind = Kind::None;
    // Install leaves the callback alone, so it may be set before or after it; only here is it
    // dropped.
    After = nullptr;
}

void OnChange(void (*f)()) { After = f; }

// The figures stay readable after Uninstall, until the next Install clears them.
Stats& Get() { return St; }

}  // namespace faultfs
