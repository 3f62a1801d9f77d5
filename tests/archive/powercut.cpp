#include "archive/powercut.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "archive/fileio.h"

namespace powercut {

namespace {

namespace fs = std::filesystem;
constexpr int64_t kPage = 4096;

struct Inode {
    bool dir = false;
    std::vector<uint8_t> cur, dur;           // as the program sees it; as last synced
    std::set<int64_t> dirty;                 // pages written since the last sync
};
struct NameOp {
    enum Kind { Add, Remove, Rename } kind;
    std::string name, to;
    int inode = -1;
};
struct Dir {
    std::map<std::string, int> cur, dur;  // name -> inode
    std::vector<NameOp> pending;          // since the last sync, in order
};
struct Model {
    std::vector<Inode> inodes;
    std::map<std::string, Dir> dirs;  // by path relative to the root ("" for the root)
};

afile::FileOps Sys;
std::string Root;
Model M;
std::map<int, int> Handles;  // handle -> inode
std::vector<Model> Taken;    // the model at each boundary

// A path of the archive as (folder, name) relative to the root.
std::pair<std::string, std::string> Split(const std::string& path) {
    std::string p = fs::path(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::string r = Root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    std::string rel = p.size() > r.size() ? p.substr(r.size() + 1) : "";
    const size_t s = rel.rfind('/');
    if (s == std::string::npos) return {"", rel};
    return {rel.substr(0, s), rel.substr(s + 1)};
}
std::string Join(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

void Boundary() { Taken.push_back(M); }

int Lookup(const std::string& path) {
    auto [d, n] = Split(path);
    auto it = M.dirs.find(d);
    if (it == M.dirs.end()) return -1;
    auto f = it->second.cur.find(n);
    return f == it->second.cur.end() ? -1 : f->second;
}

void Refresh(int h) {  // the file's bytes as the program now sees them
    auto it = Handles.find(h);
    if (it == Handles.end()) return;
    Inode& in = M.inodes[static_cast<size_t>(it->second)];
    const int64_t size = Sys.Size(h);
    in.cur.assign(static_cast<size_t>(std::max<int64_t>(size, 0)), 0);
    if (size > 0) Sys.Read(h, 0, in.cur.data(), size);
}

void Dirty(int h, int64_t off, int64_t n) {
    auto it = Handles.find(h);
    if (it == Handles.end() || n <= 0) return;
    for (int64_t p = off / kPage; p <= (off + n - 1) / kPage; ++p) M.inodes[static_cast<size_t>(it->second)].dirty.insert(p);
}

int AddName(const std::string& path, bool dir) {
    auto [d, n] = Split(path);
    M.inodes.push_back(Inode{});
    const int ino = static_cast<int>(M.inodes.size() - 1);
    M.inodes.back().dir = dir;
    Dir& parent = M.dirs[d];
    parent.cur[n] = ino;
    parent.pending.push_back({NameOp::Add, n, "", ino});
    if (dir) M.dirs[Join(d, n)];
    return ino;
}

int Open(const std::string& path, afile::Mode mode) {
    const int existing = Lookup(path);
    const int h = Sys.Open(path, mode);
    if (h < 0) return h;
    int ino = existing;
    if (ino < 0) {
        ino = AddName(path, false);
    }
    Handles[h] = ino;
    if (mode == afile::Mode::Replace || existing < 0) {
        Refresh(h);
        Boundary();
    }
    return h;
}

int64_t Write(int h, int64_t off, const void* buf, int64_t n) {
    const int64_t w = Sys.Write(h, off, buf, n);
    if (w > 0) {
        Dirty(h, off, w);
        Refresh(h);
        Boundary();
    }
    return w;
}

int64_t CopyRange(int from, int64_t fromOff, int to, int64_t toOff, int64_t n) {
    const int64_t c = Sys.CopyRange(from, fromOff, to, toOff, n);
    if (c > 0) {
        Dirty(to, toOff, c);
        Refresh(to);
        Boundary();
    }
    return c;
}

bool Truncate(int h, int64_t len) {
    const bool ok = Sys.Truncate(h, len);
    if (ok) {
        Refresh(h);
        Boundary();
    }
    return ok;
}

bool Sync(int h) {
    const bool ok = Sys.Sync(h);
    auto it = Handles.find(h);
    if (ok && it != Handles.end()) {
        Inode& in = M.inodes[static_cast<size_t>(it->second)];
        in.dur = in.cur;
        in.dirty.clear();
        Boundary();
    }
    return ok;
}

bool Close(int h) {
    Handles.erase(h);
    return Sys.Close(h);
}

bool Rename(const std::string& from, const std::string& to) {
    const int ino = Lookup(from);
    const bool ok = Sys.Rename(from, to);
    if (!ok || ino < 0) return ok;
    auto [fd, fn] = Split(from);
    auto [td, tn] = Split(to);
    M.dirs[fd].cur.erase(fn);
    M.dirs[td].cur[tn] = ino;
    if (fd == td) {
        M.dirs[fd].pending.push_back({NameOp::Rename, fn, tn, ino});
    } else {
        M.dirs[fd].pending.push_back({NameOp::Remove, fn, "", ino});
        M.dirs[td].pending.push_back({NameOp::Add, tn, "", ino});
    }
    Boundary();
    return ok;
}

bool Remove(const std::string& path) {
    const int ino = Lookup(path);
    const bool ok = Sys.Remove(path);
    if (!ok || ino < 0) return ok;
    auto [d, n] = Split(path);
    M.dirs[d].cur.erase(n);
    M.dirs[d].pending.push_back({NameOp::Remove, n, "", ino});
    Boundary();
    return ok;
}

bool MakeDir(const std::string& path) {
    const bool ok = Sys.MakeDir(path);
    if (ok) {
        AddName(path, true);
        Boundary();
    }
    return ok;
}

bool SyncDir(const std::string& path) {
    const bool ok = Sys.SyncDir(path);
    if (ok) {
        std::string p = fs::path(path).lexically_normal().string();
        auto [d, n] = Split(p + "/x");  // the folder itself
        Dir& dir = M.dirs[d];
        dir.dur = dir.cur;
        dir.pending.clear();
        Boundary();
    }
    return ok;
}

// The names a folder may show after a cut: its synced names with a subset of the later changes.
std::vector<std::map<std::string, int>> NameStates(const Dir& d) {
    const size_t n = d.pending.size();
    std::vector<std::vector<bool>> picks;
    if (n <= 4) {
        for (uint32_t m = 0; m < (1u << n); ++m) {
            std::vector<bool> p(n);
            for (size_t i = 0; i < n; ++i) p[i] = (m >> i) & 1;
            picks.push_back(p);
        }
    } else {  // none, all, all but one, only one
        picks.push_back(std::vector<bool>(n, false));
        picks.push_back(std::vector<bool>(n, true));
        for (size_t i = 0; i < n; ++i) {
            std::vector<bool> a(n, true), b(n, false);
            a[i] = false;
            b[i] = true;
            picks.push_back(a);
            picks.push_back(b);
        }
    }
    std::vector<std::map<std::string, int>> out;
    for (const auto& p : picks) {
        std::map<std::string, int> names = d.dur;
        for (size_t i = 0; i < n; ++i) {
            if (!p[i]) continue;
            const NameOp& op = d.pending[i];
            if (op.kind == NameOp::Add) names[op.name] = op.inode;
            if (op.kind == NameOp::Remove) {
                auto it = names.find(op.name);
                if (it != names.end() && it->second == op.inode) names.erase(it);
            }
            if (op.kind == NameOp::Rename) {
                auto it = names.find(op.name);
                if (it != names.end() && it->second == op.inode) {
                    names.erase(it);
                    names[op.to] = op.inode;
                }
            }
        }
        out.push_back(names);
    }
    return out;
}

enum class Bytes { Current, Synced, ZeroedPages };

std::vector<uint8_t> Content(const Inode& in, Bytes b) {
    if (b == Bytes::Current) return in.cur;
    if (b == Bytes::Synced) return in.dur;
    std::vector<uint8_t> z = in.cur;
    for (int64_t p : in.dirty) {
        const int64_t from = std::max<int64_t>(p * kPage, static_cast<int64_t>(in.dur.size()));
        const int64_t to = std::min<int64_t>((p + 1) * kPage, static_cast<int64_t>(z.size()));
        for (int64_t i = from; i < to; ++i) z[static_cast<size_t>(i)] = 0;
    }
    return z;
}

void Build(const Model& m, const std::map<std::string, std::map<std::string, int>>& names, Bytes b,
           const std::string& dir, Files& out) {
    auto it = names.find(dir);
    if (it == names.end()) return;
    for (const auto& [n, ino] : it->second) {
        const Inode& in = m.inodes[static_cast<size_t>(ino)];
        if (in.dir)
            Build(m, names, b, Join(dir, n), out);
        else
            out[Join(dir, n)] = Content(in, b);
    }
}

}  // namespace

void Install(const std::string& root) {
    Sys = afile::SystemFiles();
    Root = root;
    M = Model{};
    Handles.clear();
    Taken.clear();
    M.dirs[""];
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().string().substr(root.size());
        const size_t s = rel.rfind('/');
        const std::string d = s == std::string::npos ? "" : rel.substr(0, s), n = rel.substr(s == std::string::npos ? 0 : s + 1);
        Inode in;
        in.dir = it->is_directory();
        if (!in.dir) {
            std::vector<uint8_t> b(static_cast<size_t>(it->file_size()));
            int h = Sys.Open(it->path().string(), afile::Mode::Read);
            if (h >= 0) {
                afile::ReadFull(h, 0, b.data(), static_cast<int64_t>(b.size()));
                Sys.Close(h);
            }
            in.cur = in.dur = b;
        }
        M.inodes.push_back(in);
        const int ino = static_cast<int>(M.inodes.size() - 1);
        M.dirs[d].cur[n] = ino;
        M.dirs[d].dur[n] = ino;
        if (in.dir) M.dirs[rel];
    }
    Boundary();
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

void Uninstall() { afile::UseSystemFiles(); }

int Boundaries() { return static_cast<int>(Taken.size()); }

std::vector<Files> StatesAt(int b) {
    const Model& m = Taken[static_cast<size_t>(b)];
    // Every folder's choices, crossed; bytes as the program left them, and (with every folder's
    // names all kept or all lost) as last synced and with their unsynced new pages zeroed.
    std::vector<std::map<std::string, std::map<std::string, int>>> combos(1);
    for (const auto& [path, d] : m.dirs) {
        std::vector<std::map<std::string, int>> choices = NameStates(d);
        std::vector<std::map<std::string, std::map<std::string, int>>> next;
        for (const auto& c : combos)
            for (const auto& ch : choices) {
                auto n = c;
                n[path] = ch;
                next.push_back(std::move(n));
            }
        combos = std::move(next);
    }
    std::vector<Files> out;
    std::set<Files> seen;
    auto add = [&](const std::map<std::string, std::map<std::string, int>>& names, Bytes bytes) {
        Files f;
        Build(m, names, bytes, "", f);
        if (seen.insert(f).second) out.push_back(std::move(f));
    };
    for (const auto& c : combos) add(c, Bytes::Current);
    std::map<std::string, std::map<std::string, int>> durable, current;
    for (const auto& [path, d] : m.dirs) {
        durable[path] = d.dur;
        current[path] = d.cur;
    }
    for (Bytes bytes : {Bytes::Synced, Bytes::ZeroedPages}) {
        add(durable, bytes);
        add(current, bytes);
    }
    return out;
}

}  // namespace powercut
