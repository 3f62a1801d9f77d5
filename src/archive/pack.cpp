/*
 * Takes measurements marked "Slet" out of the day files and keeps BILER.INX in step with them, or
 * builds it anew from a year folder. The removals load the index into Arc.IndexCopy under the
 * archive's lock and hand each day file to ScanDayFile, which does the reading and rewriting;
 * IndexAfterPack then picks the records that remain. That copy is shared state and goes stale once
 * the index file is rewritten, so it is released or read again before further use. A pending
 * journal is recovered before the removals read the index, since recovery can rewrite it.
 */
#include "archive/pack.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "archive/archive.h"
#include "archive/dayfile.h"
#include "base/message.h"
#include "ui/filebrowser.h"
#include "archive/fileio.h"
#include "archive/index.h"
#include "archive/journal.h"
#include "archive/lock.h"
#include "base/paths.h"
#include "core/state.h"
#include "base/text.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

// The names come back without their folder; callers put it in front, so the folder they pass must
// end in a slash.
std::vector<std::string> DayFilesIn(const std::string& folder, bool& listed) {
    std::vector<std::string> names, out;
    listed = afile::Ops.ListFiles(folder, names);
    for (const std::string& n : names)
        if (paths::MatchPattern("*.DAT", n)) out.push_back(n);
    return out;
}

// The file browser starts in the current folder, which is the measurement folder while it is
// open; every other path of the program keeps the folder it had.
bool BrowseInHome(const std::string& pattern, std::string& folder, std::string& file) {
    std::error_code ec;
    const fs::path before = fs::current_path(ec);
    fs::current_path(paths::OnDisk(View.HomeDir), ec);
    bool chosen = FileBrowser(pattern, 50, 50, folder, file);
    // An empty path means the current folder could not be read, so there is none to return to.
    if (!before.empty()) fs::current_path(before, ec);
    return chosen;
}

}  // namespace

// Record i lands at byte i * 148, so the order of the vector becomes the record numbers: three
// records make 444 bytes, the last at 296. FinishPack also calls this with the records kept in the
// journal.
bool WriteIndexFile(const std::vector<IndexRecord>& records) {
    std::vector<uint8_t> bytes(records.size() * kIndexRecordSize);
    for (size_t i = 0; i < records.size(); ++i) std::memcpy(&bytes[i * kIndexRecordSize], records[i].b, kIndexRecordSize);
    return afile::ReplaceFile(IndexFileName(), IndexTempName(), bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Valid only after the packing scan of packedFile, which corrects the positions in IndexCopy and
// notes in CopySeen what it found. With a live and a marked record of the packed file and a marked
// one of another, the first and the third stay.
std::vector<IndexRecord> IndexAfterPack(const std::string& packedFile) {
    std::vector<IndexRecord> keep;
    keep.reserve(Arc.IndexCopy.size());
    // Flags already set are kept; a slot without one gets 0 and counts as not found, which drops
    // it if it belongs to the packed file.
    Arc.CopySeen.resize(Arc.IndexCopy.size(), 0);
    for (size_t i = 0; i < Arc.IndexCopy.size(); ++i) {
        const IndexRecord& r = Arc.IndexCopy[i];
        // Marked entries of other day files stay until their own file is packed; of the packed
        // file only the measurements the packing found live are left to point at.
        if (SameName(EntryFileName(r), packedFile) && (EntryDeleted(r) || !Arc.CopySeen[i])) continue;
        keep.push_back(r);
    }
    return keep;
}

bool WriteIndexBack(const std::string& packedFile) {
    bool ok = WriteIndexFile(IndexAfterPack(packedFile));
    // The dropped records shift those after them, so slots of the old copy no longer match record
    // numbers in the file.
    ReleaseIndexCopy();
    return ok;
}

// Packs the whole day file that the record belongs to, so its other marked measurements go too.
// The number is checked against the index as just read; one out of range or without the mark
// changes nothing.
void RemoveMarkedInFile(int recordNumber) {
    const ArchiveLock lock;
    if (!lock.Ok()) return;
    RecoverArchive();
    if (!ReadIndexCopy()) {
        msg::Tell(" DeleteMarkedSingleFile ");
        return;
    }
    if (recordNumber < 0 || static_cast<size_t>(recordNumber) >= Arc.IndexCopy.size() ||
        !EntryDeleted(Arc.IndexCopy[static_cast<size_t>(recordNumber)]))
        return;
    const std::string name = EntryFileName(Arc.IndexCopy[static_cast<size_t>(recordNumber)]);
    msg::Tell(name);
    msg::Tell("\r\n");
    // The pack writes the index that fits the packed file itself (IndexAfterPack), in the same
    // journalled step as the day file.
    ScanDayFile(name, true);
    ReleaseIndexCopy();
}

// The file names are gathered before any packing because a pack changes IndexCopy. Names differing
// only in the case of a..z count as one file, which is thus packed once.
void RemoveAllMarked() {
    const ArchiveLock lock;
    if (!lock.Ok()) return;
    RecoverArchive();
    if (!ReadIndexCopy()) {
        msg::Tell(" DeleteMarkedFiles");
        msg::Tell("\r\n");
        return;
    }
    std::vector<std::string> files;
    for (const IndexRecord& r : Arc.IndexCopy) {
        if (!EntryDeleted(r)) continue;
        std::string name = EntryFileName(r);
        bool seen = false;
        for (const std::string& f : files) seen |= SameName(f, name);
        if (!seen) files.push_back(name);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        ScreenLine(files[i]);
        if (!ScanDayFile(files[i], true)) break;
        // The next pack needs the index as the last one left it; after the final file there is
        // nothing more to read for. Stopping early leaves the remaining marks for a later run.
        if (i + 1 < files.size() && !ReadIndexCopy()) break;
    }
    ReleaseIndexCopy();
}

// Marks the listed measurement, packs its day file and searches again. RemoveMarkedInFile returns
// no result, so true means that the mark was set, not that the pack went through.
bool DeleteSelected() {
    const ArchiveLock lock;  // the mark and the pack as one step: no other program between them
    if (!lock.Ok()) return false;
    const int pos = Arc.ListPos;
    if (!Arc.HaveList || pos < 0 || pos > Arc.ListLast || static_cast<size_t>(pos) >= Arc.ResultList.size() ||
        Arc.ResultList[static_cast<size_t>(pos)] == kEmptySlot) {
        msg::Tell("Der er ikke flere målinger "_w);
        return false;
    }
    const int record = ListedRecord(pos);
    if (record < 0) return false;
    if (!MarkListEntryDeleted(record)) {
        msg::Tell("Kan ikke markere for sletning ");
        return false;
    }
    RemoveMarkedInFile(record);
    BuildResultList();
    // The order matters: with ListLast at -1 the position first becomes -1 and then 0.
    if (Arc.ListPos > Arc.ListLast) Arc.ListPos = Arc.ListLast;
    if (Arc.ListPos < 0) Arc.ListPos = 0;
    return true;
}

// Only indexes, although the operator reads "pakkes": pack is false, so marked measurements stay
// in the day files. The first file that fails ends the run.
void IndexFolder(const std::string& folderIn) {
    const ArchiveLock lock;
    if (!lock.Ok()) return;
    const std::string folder = ArchivePath(folderIn);
    ReadIndexCopy();
    msg::Tell(folder + "*.DAT");
    bool listed = false;
    std::vector<std::string> files = DayFilesIn(folder, listed);
    if (files.empty()) {
        msg::Tell(" Kan ikke pakkes - Ingen filer fundet ");
        return;
    }
    msg::Tell(" pakkes");
    for (const std::string& f : files) {
        ScreenLine(folder + f);
        if (!ScanDayFile(folder + f, false)) break;
        msg::Tell(".");
    }
}

// There is one journal file, so an unfinished save or pack must be recovered before the rebuild
// writes its own journal over it.
void RebuildYearIndex() {
    const ArchiveLock lock;
    if (!lock.Ok()) return;
    RecoverArchive();
    RebuildIndexFrom(YearFolder());
}

// Also called by RecoverArchive to repeat a rebuild that was cut off. The old index is removed and
// only this folder is scanned, so records of day files elsewhere are not carried over.
void RebuildIndexFrom(const std::string& year) {
    const ArchiveLock lock;
    if (!lock.Ok()) return;
    ReleaseIndexCopy();
    // Between the removal and the last scan the index lacks entries: a kill there would leave
    // measurements that no search finds, so the start after it runs the rebuild again.
    if (!JournalRebuild(year)) {
        // The old index is still in place here, so giving up loses nothing.
        afile::TellWriteTrouble(JournalFileName());
        return;
    }
    if (afile::Ops.Exists(IndexFileName()) && afile::Ops.Remove(IndexFileName())) afile::Ops.SyncDir(View.HomeDir);
    ScreenLine(year + "*.DAT");
    bool listed = false;
    std::vector<std::string> files = DayFilesIn(year, listed);
    bool failed = false;
    for (const std::string& f : files) {
        ScreenLine(year + f);
        if (!ScanDayFile(year + f, false)) {
            failed = true;
            break;
        }
    }
    if (files.empty()) {
        msg::Tell(" Mappe ");
        msg::Tell(year);
        msg::Tell(" Ikke fundet ");
    } else if (!failed) {
        msg::Tell("Der er ikke flere målinger "_w);
    }
    // The new index's name on the disk before the journal goes: they share the main folder, and
    // a power cut could otherwise keep the journal's removal and lose the index.
    JournalClear();  // a scan that failed has said so; only a kill leaves the rebuild to redo
}

// Gives a chosen path the form HomeDir + relative path, with links resolved, so that one day file
// is not indexed under two names. The main folder itself gives HomeDir; a path outside it, or one
// that cannot be resolved, is only put in the program's notation.
std::string ArchivePath(const std::string& path) {
    std::error_code ec1, ec2;
    const std::string asProgram = paths::ProgramName(path);
    const fs::path home = fs::weakly_canonical(fs::path(paths::OnDisk(View.HomeDir)), ec1);
    const fs::path p = fs::weakly_canonical(fs::path(paths::ResolveCase(path)), ec2);
    if (ec1 || ec2) return asProgram;
    const fs::path rel = p.lexically_relative(home);
    if (rel.empty() || *rel.begin() == "..") return asProgram;
    std::string out = rel == "." ? View.HomeDir : View.HomeDir + paths::ProgramName(rel.generic_string());
    // Callers append file names to a folder, so its closing slash is put back, but not doubled
    // where HomeDir already ends in one.
    if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

void PackMenu() {
    RecoverArchive();
    {
        std::error_code ec;
        // Drops the closing slash but keeps a one-character HomeDir whole. A missing folder is
        // only reported; the menu still opens.
        std::string home = View.HomeDir.size() > 1 ? View.HomeDir.substr(0, View.HomeDir.size() - 1) : View.HomeDir;
        if (!fs::is_directory(paths::OnDisk(home), ec)) {
            msg::Tell("Kan ikke finde filen : ");
            msg::Tell(home);
            msg::Tell(" Mappe ");
        }
    }
    for (;;) {
        OpenBox(20, 10, 60, "[ Pak/Slet ]", "", "", 21);
        ScreenLine("1: Pak en fil/dato");
        ScreenLine("2: Pak en mappe");
        ScreenLine("3: Slet indeksfil");
        ScreenLine("4: Fjern slettede målinger"_w);
        ScreenLine("5: Pak " + YearFolder());
        ScreenLine("   Esc = Afbryd");
        ScreenLine("");
        ScreenText("Valg: ");
        uint8_t choice = Arc.PackMenuChoice;
        if (!AskMenuChoice(choice, 1, 5)) {
            CloseBox();
            return;
        }
        Arc.PackMenuChoice = choice;
        std::string folder, file;
        switch (choice) {
            case 1:
                if (BrowseInHome("*.DAT", folder, file) && !file.empty()) {
                    ClearTextWindow();
                    IndexDayFile(ArchivePath(folder + file));
                    ScreenText(paths::ProgramName(folder + file));
                }
                break;
            case 2:
                if (BrowseInHome("", folder, file)) {
                    ClearTextWindow();
                    IndexFolder(folder);
                }
                break;
            case 3:
                if (AskYesNo(" Er du sikker J/N: ")) {
                    // Taken after the answer, so other programs are not kept waiting while the
                    // question stands. If it is not had, the break leaves the switch and the box
                    // is still closed below.
                    const ArchiveLock lock;
                    if (!lock.Ok()) break;
                    ReleaseIndexCopy();
                    if (afile::Ops.Exists(IndexFileName())) afile::Ops.Remove(IndexFileName());
                }
                break;
            case 4: RemoveAllMarked(); break;
            case 5: RebuildYearIndex(); break;
            default: break;
        }
        CloseBox();
    }
}
