// A text log that cannot fill a disk: appended to until the next write would take it past its
// bound, then renamed to its older name (NAME.old.txt for NAME.txt, replacing the one before)
// and begun anew. So the log and its older file together keep at least the last `limit` bytes
// and never more than twice that. A log that cannot be opened or written is left off; the
// program runs on without it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace blog {

struct Log {
    std::FILE* f = nullptr;
    std::string path;
    uint64_t size = 0, limit = 0;
};

// append: go on behind what the file holds; otherwise start it empty.
bool Open(Log& l, const std::string& path, uint64_t limit, bool append);
void Write(Log& l, std::string_view bytes);
void Flush(Log& l);
void Close(Log& l);
inline bool IsOpen(const Log& l) { return l.f != nullptr; }
std::string OlderName(const std::string& path);  // "dir/DXMLog.txt" -> "dir/DXMLog.old.txt"

}  // namespace blog
