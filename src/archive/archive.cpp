/*
 * Holds the archive's state and the vehicle page, tidies the archive's folders at start-up, and
 * defines the file names and the byte layout of a measurement's ID header. The order at start-up
 * matters: recovery runs first, and temporary files are removed only afterwards and only under the
 * lock. The encoding and tag functions work on the caller's bytes and touch no shared state.
 */
#include "archive/archive.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>
#include <cstring>

#include "archive/dayfile.h"
#include "archive/fileio.h"
#include "archive/index.h"
#include "archive/journal.h"
#include "archive/lock.h"
#include "base/paths.h"
#include "base/bytes.h"
#include "base/message.h"
#include "core/state.h"
#include "base/text.h"
#include "platform/clock.h"
#include "ui/screen.h"

char VehicleText[kVehicleTextSize];
ArchiveState Arc;

void ResetArchive() {
    Arc = ArchiveState{};
    std::memset(VehicleText, 0, sizeof VehicleText);
}

namespace {

bool IsYearName(const std::string& n) {
    return n.size() == 4 && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// More than eight characters are asked for, so the bare suffix does not count as an export; case
// is ignored.
bool IsExportTemp(const std::string& name) {
    return name.size() > 8 && AsciiUpper(name.substr(name.size() - 8)) == ".CSV.TMP";
}

void RemoveLeftover(const std::string& path) {
    if (afile::Ops.Exists(path)) afile::Ops.Remove(path);
}

void ArchiveStart() {
    // Set before the lock is tried, so that the search has its date even when another program
    // holds the archive.
    Arc.SearchDate = DayFileName(".DAT");
    const ArchiveLock lock;
    if (!lock.Ok()) return;  // the next operation recovers
    RecoverArchive();  // what a killed run left half done
    // The archive's temporary files exist only while a program holds the lock: any found under
    // it is a killed program's. PACKFIL.TMP belongs to a journal that could not be finished.
    RemoveLeftover(View.HomeDir + "BILER.JTM");
    RemoveLeftover(IndexTempName());
    // A journal still there after the recovery may need its PACKFIL.TMP, so the year folders are
    // left alone this time.
    if (afile::Ops.Exists(JournalFileName())) return;
    std::error_code ec;
    for (const auto& d : std::filesystem::directory_iterator(paths::OnDisk(View.HomeDir), ec)) {
        std::error_code dec;
        const std::string year = paths::ProgramName(d.path().filename().string());
        if (!d.is_directory(dec) || !IsYearName(year)) continue;
        std::vector<std::string> names;
        if (!afile::Ops.ListFiles(View.HomeDir + year + "/", names)) continue;
        for (const std::string& n : names)
            if (AsciiUpper(n) == "PACKFIL.TMP" || IsExportTemp(n)) RemoveLeftover(View.HomeDir + year + "/" + n);
    }
}

std::string IndexFileName() { return View.HomeDir + "BILER.INX"; }
std::string IndexTempName() { return View.HomeDir + "BILER.TMP"; }

// --- ID header ---

void EncodeHeader(const IdHeader& h, uint8_t out[kHeaderSize]) {
    le::PutPStr(out, 5, h.Tag);
    le::PutPStr(out + 5, 12, h.Make);
    le::PutPStr(out + 17, 12, h.Model);
    le::PutPStr(out + 29, 8, h.RegNo);
    le::PutU16(out + 37, h.Rpm100);
    le::PutU8(out + 39, h.Id2);
}

void DecodeHeader(const uint8_t in[kHeaderSize], IdHeader& h) {
    h.Tag = le::GetPStr(in, 5);
    h.Make = le::GetPStr(in + 5, 12);
    h.Model = le::GetPStr(in + 17, 12);
    h.RegNo = le::GetPStr(in + 29, 8);
    h.Rpm100 = le::GetU16(in + 37);
    h.Id2 = le::GetU8(in + 39);
}

// A tag is a length byte of 4 and four letters: "Next" is 04 4E 65 78 74. Case matters.
bool HasTag(const uint8_t* p, const char* tag) { return p[0] == 4 && std::memcmp(p + 1, tag, 4) == 0; }
bool IsHeaderTag(const uint8_t* p) { return HasTag(p, "Next") || HasTag(p, "Slet"); }
// Overwrites five bytes and leaves the rest of the header as it is; the tag must have at least
// four characters.
void PutTag(uint8_t* p, const char* tag) {
    p[0] = 4;
    std::memcpy(p + 1, tag, 4);
}

// Bit 0x10 is set before comparing, so codes with and without it read alike: 0x0A and 0x1A both
// give one unit without dbase. For an unknown code the answer is false and both outputs keep their
// old values.
bool DecodeSampleCode(uint8_t id2, int& units, bool& dbase) {
    switch (static_cast<uint8_t>(id2 | 0x10)) {
        case 0x1A: units = 1; dbase = false; return true;
        case 0x32: units = 1; dbase = true; return true;
        case 0x5A: units = 2; dbase = false; return true;
        case 0x72: units = 2; dbase = true; return true;
        case 0x9A: units = 4; dbase = false; return true;
        case 0xB2: units = 4; dbase = true; return true;
        case 0xDA: units = 8; dbase = false; return true;
        case 0xDB: case 0xF2: case 0xF3: units = 8; dbase = true; return true;
        default: return false;
    }
}

// --- Names ---

std::string YearFolder() {
    clk::LocalTime t = clk::Now();
    char y[8];
    std::snprintf(y, sizeof y, "%04d", t.year);
    return View.HomeDir + y + "/";
}

// The argument is whatever follows month and day, so ".DAT" on 7 March gives 0307.DAT and the CSV
// export passes a longer suffix. The name is returned even when the folder could not be made;
// opening the file then fails.
std::string DayFileName(const char* extension) {
    clk::LocalTime t = clk::Now();
    char y[8], md[8];
    std::snprintf(y, sizeof y, "%04d", t.year);
    std::snprintf(md, sizeof md, "%02d%02d", t.month, t.day);
    std::string folder = View.HomeDir + y + "/";
    // The measurement folder itself is made too: a fresh installation has none yet.
    if (!afile::MakeDirs(folder)) {
        msg::Tell("Kan ikke oprette "_w);
        msg::Tell(folder);
    }
    return folder + md + extension;
}
