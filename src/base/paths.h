// Path rules of the Linux installation. Configuration files and folders brought over from the
// Windows program name paths with "\" and in upper case, while the Linux file system separates
// with "/" and tells case apart. Paths keep the case in which they are written; opening goes
// through ResolveCase, which finds a file whose name differs only in case on disk.
//
// Inside the program a path is Windows-1252 like every other text: as the configuration gives
// it, as the screen shows it, as the index stores a day file's name (HOVEDDIR=/data/målinger/
// holds 0xE5). The file system names are UTF-8 ("m\xC3\xA5linger"). OnDisk converts at the
// call to the system; ProgramName brings a name from the system (HOME, a folder listing, the
// file browser's choice) into the program.
#pragma once
#include <string>
#include <string_view>

namespace paths {

// What the disk keeps of the main folder is the day file's full name in BILER.INX, a field of
// 99 characters: HomeDir with its final "/", then "yyyy/mmdd.DAT".
constexpr size_t kDayFileNameField = 99;
constexpr size_t kHomeDirMax = kDayFileNameField - sizeof("yyyy/mmdd.DAT") + 1;

// "\" read as "/".
std::string ToSlashes(std::string_view path);
// A "/" appended when the path does not end in one (an empty path stays empty).
std::string WithTrailingSlash(std::string path);

// The main folder from a configured value: slashes, final "/". False (and `out` untouched)
// when the result would exceed kHomeDirMax characters or the value is empty.
bool HomeDirFromValue(std::string_view written, std::string& out);
// "TRIVEX/" in the user's home directory, or "TRIVEX/" in the current folder when the home
// folder is not set, cannot be named in Windows-1252 or does not fit kHomeDirMax; then `why`
// (when given) gets the Danish reason for the operator, else it is emptied.
std::string DefaultHomeDir(std::string* why = nullptr);

// Windows-1252 -> UTF-8, the bytes the system is called with; ASCII stays as it is.
std::string SystemName(std::string_view path);
// UTF-8 -> Windows-1252. False when the name is not UTF-8 or a character of it has no
// Windows-1252 byte: the program could not open it again by the converted name.
bool ProgramName(std::string_view systemName, std::string& out);
std::string ProgramName(std::string_view systemName);  // "?" for what cannot be converted
// The program's path as the system names it, its case looked up (ResolveCase).
std::string OnDisk(std::string_view path);

// The path as it exists on disk. When the exact path exists it is returned unchanged; otherwise
// every component is looked up in its folder ignoring the case of ASCII letters (an exact match
// preferred, else the first in name order). Components that are not found, and everything after
// them, are kept as written, so the result also serves for creating a file or folder.
std::string ResolveCase(const std::string& path);

bool Exists(const std::string& path);       // after ResolveCase
bool IsDirectory(const std::string& path);  // after ResolveCase

// The last component (after the last "/").
std::string_view BaseName(std::string_view path);

// Case-insensitive (ASCII) match of a DOS-style pattern with "*" and "?" against a name.
bool MatchPattern(std::string_view pattern, std::string_view name);

}  // namespace paths
