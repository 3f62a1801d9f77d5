// The file chooser: walks the folder tree in a list menu and picks a file matching a pattern,
// or (with an empty pattern) a folder.
#pragma once
#include <string>
#include <vector>

struct BrowserEntry {
    enum Kind { ChooseFolder, Folder, File } kind = File;
    std::string name;  // file-system name ("" for ChooseFolder, ".." for the parent)
    std::string text;  // the menu line, Windows-1252
};

constexpr int kMaxBrowserEntries = 200;

// The entries of `folder` (ending in "/") in menu order: in folder mode (empty pattern)
// "Vælg denne folder" first; then the subfolders with ".." first (none at the root, hidden ones
// left out), then the files matching the pattern ignoring case, each group in name order; at
// most kMaxBrowserEntries in all. A folder or file line is its name (a folder's followed by "/")
// padded to 30 characters, then its time as "dd/mm/yyyy hh:nn".
std::vector<BrowserEntry> BrowserEntries(const std::string& folder, const std::string& pattern);

// Starts in the current folder and shows it with ListMenu at pixel (x, y), titled with the
// folder and the pattern. Choosing a folder enters it, Tab or B goes to the parent. Choosing a
// file answers true with its name and its folder (ending in "/"); in folder mode
// "Vælg denne folder" answers true with the folder and an empty name; Esc answers false with
// both empty. The current directory of the process is never changed; GraphMode is cleared while
// the list is open. The position chosen last is proposed again when the list holds files.
bool FileBrowser(const std::string& pattern, int x, int y, std::string& folder, std::string& fileName);

extern int BrowserLastPos;
