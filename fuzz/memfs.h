// A file system in memory behind the archive's table of file operations, for the archive fuzz
// targets. On the disk an input cost more in open, create, rename and unlink calls than in the
// code under test; here it costs a few map look-ups, and an index entry that names any path
// ("../../x", "/etc/...") reaches nothing outside this process.
//
// Files are shared buffers: a handle keeps the file it opened, so a rename over it or a removal
// while it is open leaves the handle reading the old bytes, as an inode does. Paths are taken as
// written apart from repeated "/" and "./" components (the archive builds them by concatenation).
// A file needs its folder; folders are made one level at a time, as mkdir does.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/fileio.h"

namespace memfs {

using Bytes = std::vector<uint8_t>;

struct Store {
    std::map<std::string, std::shared_ptr<Bytes>> files;
    std::set<std::string> dirs;  // without the final "/"; "" is the current folder
    std::map<int, std::shared_ptr<Bytes>> open;
    int next = 3;
};

inline Store& S() {
    static Store s;
    return s;
}

inline std::string Norm(const std::string& path) {
    const bool plain = path.find("//") == std::string::npos && path.find("/./") == std::string::npos &&
                       !path.starts_with("./") && path != "." && !path.ends_with("/.") &&
                       (path.size() < 2 || path.back() != '/');
    if (plain) return path;
    std::string out;
    size_t at = 0;
    if (!path.empty() && path[0] == '/') out = "/", at = 1;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") {
            if (!out.empty() && out.back() != '/') out += '/';
            out += part;
        }
        at = slash + 1;
    }
    return out;
}

inline std::string Parent(const std::string& norm) {
    const size_t slash = norm.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : norm.substr(0, slash);
}

inline bool IsDir(const std::string& path) { return S().dirs.count(Norm(path)) > 0; }

inline int Open(const std::string& path, afile::Mode mode) {
    const std::string p = Norm(path);
    auto it = S().files.find(p);
    if (it == S().files.end()) {
        if (mode == afile::Mode::Read || mode == afile::Mode::ReadWrite) return -1;
        if (p.empty() || S().dirs.count(p) || !S().dirs.count(Parent(p))) return -1;
        it = S().files.emplace(p, std::make_shared<Bytes>()).first;
    } else if (mode == afile::Mode::Replace) {
        it->second->clear();
    }
    S().open[S().next] = it->second;
    return S().next++;
}

inline Bytes* Of(int h) {
    auto it = S().open.find(h);
    return it == S().open.end() ? nullptr : it->second.get();
}

inline int64_t Read(int h, int64_t offset, void* buf, int64_t n) {
    Bytes* f = Of(h);
    if (!f || offset < 0 || n < 0) return -1;
    if (offset >= static_cast<int64_t>(f->size())) return 0;
    const int64_t got = std::min<int64_t>(n, static_cast<int64_t>(f->size()) - offset);
    std::memcpy(buf, f->data() + offset, static_cast<size_t>(got));
    return got;
}

inline int64_t Write(int h, int64_t offset, const void* buf, int64_t n) {
    Bytes* f = Of(h);
    if (!f || offset < 0 || n < 0) return -1;
    if (n == 0) return 0;
    if (static_cast<int64_t>(f->size()) < offset + n) f->resize(static_cast<size_t>(offset + n));
    std::memcpy(f->data() + offset, buf, static_cast<size_t>(n));
    return n;
}

inline int64_t CopyRange(int from, int64_t fromOffset, int to, int64_t toOffset, int64_t n) {
    Bytes* src = Of(from);
    if (!src || !Of(to) || fromOffset < 0 || n < 0) return -1;
    if (fromOffset >= static_cast<int64_t>(src->size())) return 0;
    const int64_t got = std::min<int64_t>(n, static_cast<int64_t>(src->size()) - fromOffset);
    const Bytes part(src->begin() + fromOffset, src->begin() + fromOffset + got);  // from and to may be one file
    return Write(to, toOffset, part.data(), got);
}

inline int64_t Size(int h) {
    Bytes* f = Of(h);
    return f ? static_cast<int64_t>(f->size()) : -1;
}

inline bool Truncate(int h, int64_t length) {
    Bytes* f = Of(h);
    if (!f || length < 0) return false;
    f->resize(static_cast<size_t>(length));
    return true;
}

inline bool Close(int h) { return S().open.erase(h) > 0; }

inline bool Rename(const std::string& from, const std::string& to) {
    const std::string a = Norm(from), b = Norm(to);
    auto it = S().files.find(a);
    if (it == S().files.end() || S().dirs.count(b) || !S().dirs.count(Parent(b))) return false;
    auto f = it->second;
    S().files.erase(it);
    S().files[b] = f;
    return true;
}

inline bool Remove(const std::string& path) { return S().files.erase(Norm(path)) > 0; }

inline bool MakeDir(const std::string& path) {
    const std::string p = Norm(path);
    if (p.empty() || S().dirs.count(p) || S().files.count(p) || !S().dirs.count(Parent(p))) return false;
    S().dirs.insert(p);
    return true;
}

inline bool Exists(const std::string& path) {
    const std::string p = Norm(path);
    return S().dirs.count(p) || S().files.count(p);
}

inline bool ListFiles(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    const std::string d = Norm(folder);
    if (!S().dirs.count(d)) return false;
    for (const auto& [p, f] : S().files)
        if (Parent(p) == d) names.push_back(d.empty() ? p : p.substr(d.size() + (d == "/" ? 0 : 1)));
    return true;  // the map keeps them in name order
}

inline afile::FileOps Ops() {
    return afile::FileOps{Open,   Read,    Write,   CopyRange, Size,   Truncate,  [](int) { return true; }, Close,
                          Rename, Remove,  MakeDir, IsDir,     Exists, ListFiles, [](const std::string&) { return true; },
                          // One program: the lock is never held by another.
                          [](const std::string& p) { return Open(p, afile::Mode::Create); }};
}

// Empty, with the current folder and the root; the table installed as the archive's.
inline void Reset() {
    S().files.clear();
    S().open.clear();
    S().dirs = {"", "/"};
    afile::Ops = Ops();
}

inline void Put(const std::string& path, const uint8_t* data, size_t size) {
    S().files[Norm(path)] = std::make_shared<Bytes>(data, data + size);
}

inline Bytes Get(const std::string& path) {
    auto it = S().files.find(Norm(path));
    return it == S().files.end() ? Bytes{} : *it->second;
}

}  // namespace memfs
