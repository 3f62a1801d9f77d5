/*
 * Keeps a running byte count beside the stream in the caller's Log, so Write can decide on
 * rotation without asking the file its size.
 */
#include "base/boundedlog.h"

#include <cstdio>

#include "base/rfile.h"

namespace blog {

std::string OlderName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot in a folder name is no extension: "logs.d/trace" becomes "logs.d/trace.old".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".old";
    return path.substr(0, dot) + ".old" + path.substr(dot);
}

bool Open(Log& l, const std::string& path, uint64_t limit, bool append) {
    Close(l);
    l.path = path;
    l.limit = limit;
    l.size = 0;
    int err = 0;  // a FIFO in its place would hold the program for ever
    l.f = rfile::OpenStream(path, append ? "ab" : "wb", rfile::kAnySize, err);
    if (!l.f) return false;
    // Until the first write an append stream's position need not be the end, so it is moved there
    // before ftell.
    if (append && std::fseek(l.f, 0, SEEK_END) == 0) {
        const long at = std::ftell(l.f);
        if (at > 0) l.size = static_cast<uint64_t>(at);
    }
    return true;
}

void Write(Log& l, std::string_view bytes) {
    if (!l.f || bytes.empty()) return;
    // With limit 100 and size 90, 10 bytes still fit and 11 rotate; an empty log takes even an
    // oversized write whole.
    if (l.size > 0 && l.size + bytes.size() > l.limit) {
        std::fclose(l.f);
        std::rename(l.path.c_str(), OlderName(l.path).c_str());
        int err = 0;
        l.f = rfile::OpenStream(l.path, "wb", rfile::kAnySize, err);
        l.size = 0;
        if (!l.f) return;
    }
    l.size += std::fwrite(bytes.data(), 1, bytes.size(), l.f);
}

void Flush(Log& l) {
    if (l.f) std::fflush(l.f);
}

void Close(Log& l) {
    if (l.f) std::fclose(l.f);
    // Null turns later Write, Flush and Close calls into no-ops.
    l.f = nullptr;
}

}  // namespace blog
