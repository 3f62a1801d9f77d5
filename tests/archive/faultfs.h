// A file layer in front of the real file system for the crash tests: it counts the operations
// that change the disk and, at the n-th of them, fails that one only, runs the disk full, or
// stops every further change as a killed process would. It also notes renames of files whose
// last writes were never synced.
#pragma once
#include <string>
#include <vector>

namespace faultfs {

enum class Kind {
    None,      // count only
    FailOne,   // the n-th change fails, the ones after it succeed
    DiskFull,  // the n-th write (writes only counted) transfers half its bytes, every later one fails
    Crash,     // the n-th change and every one after it do nothing
};

struct Stats {
    int changes = 0;       // operations that change the disk, attempted
    int writes = 0;        // of them writes (what DiskFull counts)
    bool tripped = false;  // the planned fault happened
    int unsyncedRenames = 0;
    std::vector<std::string> log;  // "write NAME", "sync NAME", "rename FROM TO", ... (base names)
};

void Install(Kind kind, int n);  // n counts from 1
// Called after every change that reached the disk (to note the states the files pass through).
void OnChange(void (*f)());
void Uninstall();                 // back to the real file system
Stats& Get();

}  // namespace faultfs
