#include "config/reader.h"

#include <cstdio>

#include "ui/filebrowser.h"
#include "config/keys.h"
#include "config/values.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/clock.h"
#include "ui/screen.h"

namespace {

void ScreenWaitKey() { WaitKey(); }

constexpr ConfigIo kScreenIo = {
    .Text = ScreenText,            // the text window of the start-up screen
    .WaitKey = ScreenWaitKey,      // "Tryk en tast" pauses
    .ClearText = ClearTextWindow,
    .Pause = clk::SleepMs,
    .Browse = FileBrowser,         // the choice of file when none was named
};

void NotFound(const std::string& name) {
    CfgIo.Text("\r\n" + name + " ikke fundet. Tryk taste" + "\r\n");
    CfgIo.WaitKey();
}

std::FILE* OpenText(const std::string& name) {
    std::string path = paths::ResolveCase(name);
    if (path.empty() || paths::IsDirectory(path)) return nullptr;
    return std::fopen(path.c_str(), "rb");
}

// Reads one line (CR LF or a lone LF ends it, anything beyond 255 characters is dropped);
// false once the end of the file has been reached after this line.
bool ReadLine(std::FILE* f, std::string& line) {
    line.clear();
    bool cut = false;
    int c;
    while ((c = std::getc(f)) != EOF && c != '\n') {
        if (line.size() <= kMaxConfigLine) line += static_cast<char>(c);
        else cut = true;
    }
    if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxConfigLine) line.resize(kMaxConfigLine);
    if (c == EOF) return false;
    c = std::getc(f);
    if (c == EOF) return false;
    std::ungetc(c, f);
    return true;
}

// The first line is always read, so an empty file counts as one empty line.
void ReadLines(std::FILE* f, int32_t& counter) {
    std::string line;
    bool more = true;
    while (more) {
        more = ReadLine(f, line);
        ++counter;
        ParseConfigLine(line);
    }
}

}  // namespace

ConfigIo CfgIo = kScreenIo;
ConfigReaderState CfgReader;

void ResetConfigIo() { CfgIo = kScreenIo; }
void ResetConfigReader() { CfgReader = ConfigReaderState{}; }

void ReadConfiguration(const std::string& firstParam) {
    std::string name = firstParam;
    if (name.empty()) {
        std::string folder, file;
        if (!CfgIo.Browse("*.cfg", 50, 50, folder, file) || file.empty()) return;
        name = folder + file;
    } else if (paths::BaseName(name).find('.') == std::string_view::npos) {
        name += ".CFG";
    }
    ReadConfigFile(name);
}

void ReadConfigFile(const std::string& name) {
    CfgReader.ConfigName = name;
    CfgReader.MainLine = 0;
    // A name from the command line or the browser is a file-system name (UTF-8).
    std::string shown = text::Utf8ToCp1252(name);
    std::FILE* f = OpenText(name);
    if (!f) {
        NotFound(shown);
        return;
    }
    CfgIo.ClearText();
    CfgIo.Text(std::string("Læser konfigurationsfilen: "_w) + shown + " ");
    ReadLines(f, CfgReader.MainLine);
    std::fclose(f);
    CfgReader.MainLine = 0;
    CfgIo.Text("Ok");
    CfgIo.Pause(1000);
}

void ReadIncludeFile() {
    const std::string& name = CfgReader.IncludeName;
    CfgReader.IncludeLine = 0;
    std::FILE* f = OpenText(name);
    if (!f) {
        NotFound(name);
        return;
    }
    CfgIo.Text("\r\n");
    CfgIo.Text(std::string("Læser konfigurationsfilen: "_w) + name + " ");
    CfgReader.InInclude = true;
    ReadLines(f, CfgReader.IncludeLine);
    CfgReader.InInclude = false;
    std::fclose(f);
    CfgReader.IncludeLine = 0;
}

void ParseConfigLine(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (static_cast<uint8_t>(c) < 176) kept += c;
    ConfigLine l(kept);
    if (l.up.substr(0, 3).find_first_of("*;") != std::string::npos) return;  // comment

    if (const ConfigKey* key = MatchConfigKey(l.up)) key->apply(l);

    if (l.Empty()) return;
    if (l.up.find('*') != std::string::npos && l.up.find(';') != std::string::npos) return;
    std::string s = "\r\nLinie " + std::to_string(CfgReader.MainLine) + "," +
                    std::to_string(CfgReader.IncludeLine) + ": Kender ikke parameteren: " + l.up + "\r\n";
    CfgIo.Text(s);
    CfgIo.WaitKey();
}
