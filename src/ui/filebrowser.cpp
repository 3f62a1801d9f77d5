#include "ui/filebrowser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/paths.h"
#include "core/state.h"
#include "base/text.h"
#include "ui/listmenu.h"

namespace fs = std::filesystem;

int BrowserLastPos = 1;

namespace {

std::string AsciiUpperCopy(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string TimeText(const fs::path& p) {
    std::error_code ec;
    auto t = fs::last_write_time(p, ec);
    if (ec) return "";
    auto sys = std::chrono::file_clock::to_sys(t);
    std::time_t tt = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return buf;
}

std::string EntryText(const std::string& shownName, const fs::path& p) {
    std::string s = text::Utf8ToCp1252(shownName);
    if (s.size() < 30) s.resize(30, ' ');
    return s + TimeText(p);
}

std::string Parent(const std::string& folder) {
    if (folder.size() <= 1) return "/";
    size_t slash = folder.rfind('/', folder.size() - 2);
    return slash == std::string::npos ? "/" : folder.substr(0, slash + 1);
}

std::string CurrentFolder() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string("/") : paths::WithTrailingSlash(p.string());
}

}  // namespace

std::vector<BrowserEntry> BrowserEntries(const std::string& folder, const std::string& pattern) {
    std::vector<BrowserEntry> out;
    if (pattern.empty()) out.push_back({BrowserEntry::ChooseFolder, "", std::string("Vælg denne folder"_w)});

    std::vector<std::string> folders, files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code ec2;
        if (it->is_directory(ec2)) folders.push_back(name);
        else if (!pattern.empty() && paths::MatchPattern(pattern, name)) files.push_back(name);
    }
    auto byName = [](const std::string& a, const std::string& b) {
        std::string ua = AsciiUpperCopy(a), ub = AsciiUpperCopy(b);
        return ua != ub ? ua < ub : a < b;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    if (folder != "/") folders.insert(folders.begin(), "..");

    for (const std::string& f : folders)
        out.push_back({BrowserEntry::Folder, f, EntryText(f + "/", fs::path(folder) / f)});
    for (const std::string& f : files)
        out.push_back({BrowserEntry::File, f, EntryText(f, fs::path(folder) / f)});
    if (out.size() > size_t(kMaxBrowserEntries)) out.resize(kMaxBrowserEntries);
    return out;
}

bool FileBrowser(const std::string& pattern, int x, int y, std::string& folder, std::string& fileName) {
    folder.clear();
    fileName.clear();
    bool graphMode = View.GraphMode;
    View.GraphMode = false;
    std::string dir = CurrentFolder();
    bool chosen = false;
    for (;;) {
        std::vector<BrowserEntry> entries = BrowserEntries(dir, pattern);
        std::vector<std::string> items;
        bool holdsFiles = false;
        for (const BrowserEntry& e : entries) {
            items.push_back(e.text);
            holdsFiles |= e.kind == BrowserEntry::File;
        }
        int sel = holdsFiles ? BrowserLastPos : 1;
        ListMenu(x, y, true, sel, false, false, items, text::Utf8ToCp1252(dir) + pattern);
        if (sel == 0) break;
        if (sel < 0) {
            dir = Parent(dir);
            continue;
        }
        BrowserLastPos = sel;
        const BrowserEntry& e = entries[sel - 1];
        if (e.kind == BrowserEntry::Folder) {
            dir = e.name == ".." ? Parent(dir) : dir + e.name + "/";
            continue;
        }
        folder = dir;
        if (e.kind == BrowserEntry::File) fileName = e.name;
        chosen = true;
        break;
    }
    View.GraphMode = graphMode;
    return chosen;
}
