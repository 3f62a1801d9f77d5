// The configuration file reader: chooses the file, reads it line by line (with one level of
// include file), decides for every line which key it sets and reports what it cannot use.
// Texts are Windows-1252; lines are cut at 255 characters and lose every byte of code 176 and
// above (the Danish letters and the degree sign) before they are parsed.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Where the reader's screen output goes (its messages go to the message sink like everyone's). The
// defaults are the text screen, the clock's sleep and the file browser; tests put a recorder here.
struct ConfigIo {
    void (*Text)(std::string_view cp1252);
    void (*WaitKey)();
    void (*ClearText)();
    void (*Pause)(int ms);
    bool (*Browse)(const std::string& pattern, int x, int y, std::string& folder, std::string& name);
};
extern ConfigIo CfgIo;
void ResetConfigIo();

struct ConfigReaderState {
    std::string ConfigName;   // the main file
    std::string IncludeName;  // at most 70 characters
    int32_t MainLine = 0, IncludeLine = 0;  // 0 while no file of that kind is being read
    bool InInclude = false;                 // an included file may not include another
};
extern ConfigReaderState CfgReader;
void ResetConfigReader();

constexpr size_t kMaxConfigLine = 255;
constexpr size_t kMaxIncludeName = 70;

// Start-up: `firstParam` is the program's first command-line parameter ("" when none). A name
// without "." in its last component gets ".CFG"; without a name the file browser offers the
// "*.cfg" files of the current folder, and leaving it reads nothing.
void ReadConfiguration(const std::string& firstParam);
void ReadConfigFile(const std::string& name);
void ReadIncludeFile();
// Applies one line (as read from the file, before the removal of the high characters).
void ParseConfigLine(std::string_view line);
