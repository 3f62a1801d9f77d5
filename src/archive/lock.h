// BILER.LCK: several programs (on one PC or on every dynamometer that shares the main folder)
// take turns at the archive. Every operation that reads the index or a day file and then writes
// (save, mark, delete, pack, index, rebuild, the journal's recovery) runs while holding it, so
// that none of them takes its offsets from a file another is changing, and a journal found
// under it is never a live program's.
#pragma once
#include <string>

std::string LockFileName();  // HomeDir + "BILER.LCK"

// How long an operation waits for another program's turn to end before giving up.
extern int ArchiveLockWaitMs;

// What the operator is told when another program kept the archive for the whole wait.
std::string ArchiveBusyText();

// Held from construction until the scope ends; nested holders share the outer one. Ok() is false
// when another program kept the archive for the whole wait: the operator has been told that it
// is busy (unless the caller says it itself), and the operation must change nothing.
struct ArchiveLock {
    explicit ArchiveLock(bool sayBusy = true);
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;
    bool Ok() const { return ok; }

private:
    bool ok = false;
};
