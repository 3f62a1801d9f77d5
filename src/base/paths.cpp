/*
 * Turns path names as the configuration writes them into names the Linux file system can open, and
 * back again. OnDisk converts a name to UTF-8 and hands it to ResolveCase, which walks it
 * component by component and lists a folder only where the exact name is missing. Nothing is
 * remembered between calls, so each lookup sees the disk as it is at that moment.
 */
#include "base/paths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/text.h"

namespace fs = std::filesystem;

namespace paths {

namespace {

// Only a to z change, so the bytes of a letter such as å stay as they are and "Å" does not equal
// "å" here.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

bool ExistsExactly(const std::string& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The entry of `folder` whose name equals `name` ignoring case; "" when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    std::error_code ec;
    std::vector<std::string> hits;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (SameIgnoringCase(entry, name)) hits.push_back(entry);
    }
    if (hits.empty()) return "";
    // A folder listing has no fixed order; sorting makes the choice between "Biler.inx" and
    // "biler.inx" repeatable, capitals first.
    std::sort(hits.begin(), hits.end());
    return hits.front();
}

}  // namespace

std::string ToSlashes(std::string_view path) {
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string WithTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

bool HomeDirFromValue(std::string_view written, std::string& out) {
    std::string dir = WithTrailingSlash(ToSlashes(written));
    // "yyyy/mmdd.DAT" has 13 characters, so the limit is 86: 86 + 13 fills the 99 of the field.
    if (dir.empty() || dir.size() > kHomeDirMax) return false;
    out = dir;
    return true;
}

std::string DefaultHomeDir(std::string* why) {
    if (why) why->clear();
    const char* home = std::getenv("HOME");
    std::string programHome;
    std::string reason;
    // The chain stops at the first obstacle. dir is declared in the last condition and is still in
    // scope in the final else. A HOME of 78 characters without a final slash just fits: 78 + 1 + 7
    // = 86.
    if (!home || !*home) reason = "HOME er ikke sat";
    else if (!ProgramName(home, programHome)) reason = "hjemmemappens navn kan ikke skrives i Windows-1252";
    else if (std::string dir = WithTrailingSlash(programHome) + "TRIVEX/"; dir.size() > kHomeDirMax)
        reason = "~/TRIVEX/ er over " + std::to_string(kHomeDirMax) + " tegn";
    else
        return dir;
    if (why) *why = "Hovedmappen er ./TRIVEX/ i den aktuelle mappe: " + reason + std::string(" - sæt HOVEDDIR "_w);
    return "./TRIVEX/";
}

std::string SystemName(std::string_view path) { return text::Cp1252ToUtf8(path); }

bool ProgramName(std::string_view systemName, std::string& out) {
    out = text::Utf8ToCp1252(systemName);
    // A character without a Windows-1252 byte has become '?', which does not convert back to it,
    // so the round trip shows the loss, while a real '?' passes. out is filled in either case.
    return text::Cp1252ToUtf8(out) == systemName;
}

std::string ProgramName(std::string_view systemName) { return text::Utf8ToCp1252(systemName); }

std::string OnDisk(std::string_view path) { return ResolveCase(SystemName(path)); }

std::string ResolveCase(const std::string& path) {
    if (path.empty() || ExistsExactly(path)) return path;
    std::string out = path[0] == '/' ? "/" : "";
    size_t pos = out.size();
    while (pos < path.size()) {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        size_t next = slash == std::string::npos ? path.size() : slash + 1;
        // "." and ".." do not appear in a folder listing and an empty part comes from a doubled
        // slash, so these go through as written.
        if (!part.empty() && part != "." && part != ".." && !ExistsExactly(out + part)) {
            std::string found = FindInFolder(out, part);
            if (found.empty()) return out + path.substr(pos);  // the rest as written
            part = found;
        }
        out += part;
        if (slash != std::string::npos) out += '/';
        pos = next;
    }
    return out;
}

bool Exists(const std::string& path) { return ExistsExactly(ResolveCase(path)); }

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(ResolveCase(path), ec);
}

std::string_view BaseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool MatchPattern(std::string_view pattern, std::string_view name) {
    // Iterative wildcard match with one backtrack point for the last "*".
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // Lets the last star take one more character and tries again: "*.DAT" against
            // "0312.dat" moves starN from 0 to 4 before the rest fits.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace paths
