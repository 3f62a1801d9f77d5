#include "config/reader.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "ui/filebrowser.h"
#include "config/keys.h"
#include "config/values.h"
#include "base/paths.h"
#include "base/rfile.h"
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

// A configuration file is a few kB; anything near this is not one (and the whole file is read
// into memory).
constexpr long kMaxConfigBytes = 4L << 20;

enum class Got { Text, Missing, NotAFile, TooBig };

// The whole file, if it is a regular file of a sensible size: a device, a pipe or an endless
// file (INCL=/dev/zero) would hang the start-up.
Got LoadText(const std::string& name, std::string& out) {
    std::string path = paths::ResolveCase(name);
    if (path.empty()) return Got::Missing;
    switch (rfile::ReadAll(path, kMaxConfigBytes, out)) {
        case 0: return Got::Text;
        case rfile::kNotRegular: return Got::NotAFile;
        case rfile::kTooBig: return Got::TooBig;
        default: return Got::Missing;  // a folder too: there is no such file
    }
}

// A file saved by a Linux editor is UTF-8 (a BOM says so, or multi-byte sequences that are all
// valid); the rest of the program reads Windows-1252, which is what a file without them is.
std::string AsCp1252(std::string_view t) {
    if (t.starts_with("\xEF\xBB\xBF")) return text::Utf8ToCp1252(t.substr(3));
    bool multi = false;
    for (size_t i = 0; i < t.size();) {
        if (static_cast<uint8_t>(t[i]) < 0x80) {
            ++i;
            continue;
        }
        if (text::DecodeUtf8(t.data(), t.size(), i) < 0) return std::string(t);
        multi = true;
    }
    return multi ? text::Utf8ToCp1252(t) : std::string(t);
}

// Tells why a file was not read; true when it was.
bool Refused(Got got, const std::string& name) {
    switch (got) {
        case Got::Text: return false;
        case Got::Missing: NotFound(name); return true;
        case Got::NotAFile:
            CfgIo.Text("\r\n" + name + " er ingen almindelig fil. Tryk taste\r\n");
            break;
        case Got::TooBig:
            CfgIo.Text("\r\n" + name + " er for stor til en konfigurationsfil. Tryk taste\r\n");
            break;
    }
    CfgIo.WaitKey();
    return true;
}

// Lines end at CR LF, LF or a lone CR; anything beyond 255 characters of a line is dropped. The
// first line is always read, so an empty file counts as one empty line; a line end at the very
// end starts no further line.
void ReadLines(std::string_view t, int32_t& counter) {
    for (size_t at = 0;;) {
        const size_t end = std::min(t.find_first_of("\r\n", at), t.size());
        ++counter;
        ParseConfigLine(t.substr(at, std::min(end - at, kMaxConfigLine)));
        if (end >= t.size()) break;
        at = end + (t[end] == '\r' && end + 1 < t.size() && t[end + 1] == '\n' ? 2 : 1);
        if (at >= t.size()) break;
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
    std::string content;
    if (Refused(LoadText(name, content), shown)) return;
    CfgIo.ClearText();
    CfgIo.Text(std::string("Læser konfigurationsfilen: "_w) + shown + " ");
    ReadLines(AsCp1252(content), CfgReader.MainLine);
    CfgReader.MainLine = 0;
    CfgIo.Text("Ok");
    CfgIo.Pause(1000);
}

void ReadIncludeFile() {
    const std::string& name = CfgReader.IncludeName;
    CfgReader.IncludeLine = 0;
    std::string content;
    if (Refused(LoadText(paths::SystemName(name), content), name)) return;
    CfgIo.Text("\r\n");
    CfgIo.Text(std::string("Læser konfigurationsfilen: "_w) + name + " ");
    CfgReader.InInclude = true;
    ReadLines(AsCp1252(content), CfgReader.IncludeLine);
    CfgReader.InInclude = false;
    CfgReader.IncludeLine = 0;
}

void ParseConfigLine(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (static_cast<uint8_t>(c) < 176) kept += c;
    ConfigLine l(kept);
    if (l.up.substr(0, 3).find_first_of("*;") != std::string::npos) return;  // comment

    const ConfigKey* key = MatchConfigKey(l.up);
    // The old rule would turn HOVEDDIR=/data/målinger/ into another folder without a word; a
    // path is taken whole, as long as its key stands as written.
    if (key && key->path && MatchConfigKey(AsciiUpper(text)) == key) l = ConfigLine(text);
    if (key) key->apply(l);

    if (l.Empty()) return;
    if (l.up.find('*') != std::string::npos && l.up.find(';') != std::string::npos) return;
    std::string s = "\r\nLinie " + std::to_string(CfgReader.MainLine) + "," +
                    std::to_string(CfgReader.IncludeLine) + ": Kender ikke parameteren: " + l.up + "\r\n";
    CfgIo.Text(s);
    CfgIo.WaitKey();
}
