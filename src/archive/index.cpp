/*
 * Searches the archive's index and serves the result list that the Find menu and the next/previous
 * commands walk through. BuildResultList filters the index file by the search settings in Arc and
 * keeps, for each hit, its record number and a copy of the record; the other list functions take a
 * slot in that list. Another program may rewrite the index in the meantime, so ListedRecord finds
 * a hit again by its contents before anything is changed. Marking a measurement goes to the day
 * file first and the index second, under the archive lock.
 */
#include "archive/index.h"

#include <algorithm>
#include <cstring>

#include "archive/dayfile.h"
#include "archive/fileio.h"
#include "archive/journal.h"
#include "archive/lock.h"
#include "base/bytes.h"
#include "base/message.h"
#include "core/runinfo.h"
#include "base/text.h"
#include "ui/screen.h"

// --- Entry fields ---

std::string EntryFileName(const IndexRecord& r) { return le::GetPStr(r.b + kIndexNameOffset, kIndexNameField); }
// The tag takes bytes 0-4, make 5-16, model 17-28 and registration number 29-36, each text behind
// a length byte. CurrentMatcher repeats these offsets and sizes, so a change here must be made
// there too.
std::string EntryTag(const IndexRecord& r) { return le::GetPStr(r.b, 5); }
std::string EntryMake(const IndexRecord& r) { return le::GetPStr(r.b + 5, 12); }
std::string EntryModel(const IndexRecord& r) { return le::GetPStr(r.b + 17, 12); }
std::string EntryRegNo(const IndexRecord& r) { return le::GetPStr(r.b + 29, 8); }
uint8_t EntryId2(const IndexRecord& r) { return r.b[39]; }
int32_t EntryPosition(const IndexRecord& r) { return le::GetI32(r.b + kIndexPosOffset); }
int32_t EntryEnd(const IndexRecord& r) { return le::GetI32(r.b + kIndexEndOffset); }
bool EntryDeleted(const IndexRecord& r) { return HasTag(r.b, "Slet"); }

void SetEntryFileName(IndexRecord& r, const std::string& name) {
    le::PutPStr(r.b + kIndexNameOffset, kIndexNameField, name);
}

void SetEntryPositions(IndexRecord& r, int32_t position, int32_t end) {
    le::PutI32(r.b + kIndexPosOffset, position);
    le::PutI32(r.b + kIndexEndOffset, end);
}

int EntrySizeKb(const IndexRecord& r) {
    // Positions count 20-byte units, and 1024 / 20 = 51.2 of them make a kB: 100 to 612 is 512
    // units, or 10 kB. Subtracting as double avoids int32 overflow, and the half is added away
    // from zero because the cast cuts towards it.
    const double kb = (static_cast<double>(EntryEnd(r)) - EntryPosition(r)) / 51.2;
    return static_cast<int>(kb < 0 ? kb - 0.5 : kb + 0.5);
}

// --- Matching ---

std::string AsciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Only a-z are folded; Danish letters must agree byte for byte.
bool SameName(const std::string& a, const std::string& b) { return a.size() == b.size() && AsciiUpper(a) == AsciiUpper(b); }

namespace {

// The search settings in the form Match needs: offset points at the length byte of the field in
// the raw record, and field is its size with that byte included.
struct Matcher {
    int mode = 0;
    std::string text;  // upper case
    int offset = 0, field = 0;
};

Matcher CurrentMatcher() {
    Matcher m;
    m.mode = Arc.SearchMode;
    switch (Arc.SearchMode) {
        case kSearchRegNo: m.text = Arc.SearchRegNo; m.offset = 29; m.field = 8; break;
        case kSearchDate: m.text = Arc.SearchDate; m.offset = kIndexNameOffset; m.field = kIndexNameField; break;
        case kSearchMake: m.text = Arc.SearchMake; m.offset = 5; m.field = 12; break;
        case kSearchModel: m.text = Arc.SearchModel; m.offset = 17; m.field = 12; break;
        // An unknown mode lists everything, as kSearchAll does.
        default: m.mode = kSearchAll; break;
    }
    m.text = AsciiUpper(m.text);
    return m;
}

bool Match(const Matcher& m, const uint8_t* rec) {
    if (m.mode == kSearchAll) return true;
    // Without a search text nothing is a hit; to see every record there is kSearchAll.
    if (m.text.empty()) return false;
    const uint8_t* f = rec + m.offset;
    // The length byte comes from the file, so it is held to the field's own room: a 12-byte field
    // claiming 200 characters is read as 11, and the loop stays inside both the field and up.
    const size_t n = std::min<size_t>(f[0], static_cast<size_t>(m.field - 1));
    if (n < m.text.size()) return false;
    char up[kIndexNameField];
    for (size_t i = 0; i < n; ++i) {
        char c = static_cast<char>(f[1 + i]);
        up[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // A hit anywhere in the field counts: "ORD" finds "Ford".
    return std::search(up, up + n, m.text.begin(), m.text.end()) != up + n;
}

std::vector<uint8_t> IndexBytes;  // reused between searches

bool ReadIndexBytes(int h) {
    const int64_t size = afile::Ops.Size(h);
    if (size < 0) return false;
    // Rounded down to whole records, so a half-written record at the end is ignored. The same is
    // done with the count actually read, in case the file was shorter by then.
    const int64_t whole = size / kIndexRecordSize * kIndexRecordSize;
    IndexBytes.resize(static_cast<size_t>(whole));
    const int64_t got = afile::ReadFull(h, 0, IndexBytes.data(), whole);
    IndexBytes.resize(static_cast<size_t>(got / kIndexRecordSize * kIndexRecordSize));
    return true;
}

}  // namespace

bool MatchesSearch(const IndexRecord& r) { return Match(CurrentMatcher(), r.b); }

// --- The index in memory ---

bool ReadIndexCopy() {
    ReleaseIndexCopy();
    afile::Handle f(afile::Ops.Open(IndexFileName(), afile::Mode::Read));
    if (!f.Ok() || !ReadIndexBytes(f.h)) return false;
    const size_t n = IndexBytes.size() / kIndexRecordSize;
    Arc.IndexCopy.resize(n);
    for (size_t i = 0; i < n; ++i) std::memcpy(Arc.IndexCopy[i].b, &IndexBytes[i * kIndexRecordSize], kIndexRecordSize);
    // CopySeen runs parallel to IndexCopy, one mark for each record, and must be resized along
    // with it.
    Arc.CopySeen.assign(n, 0);
    return true;
}

void ReleaseIndexCopy() {
    Arc.IndexCopy.clear();
    Arc.CopySeen.clear();
}

// Searches the copy in memory, so ReadIndexCopy must have run first. File name and position
// together identify a measurement; -1 when there is none.
int FindIndexEntry(const std::string& fileName, int32_t position) {
    for (size_t i = 0; i < Arc.IndexCopy.size(); ++i)
        if (EntryPosition(Arc.IndexCopy[i]) == position && SameName(EntryFileName(Arc.IndexCopy[i]), fileName))
            return static_cast<int>(i);
    return -1;
}

// --- The result list ---

void BuildResultList() {
    // Held to the end of the function, so that recovery and reading see one state of the index.
    // The returns before the list is assigned leave an earlier list as it was.
    const ArchiveLock lock;
    if (!lock.Ok()) return;
    RecoverArchive();
    afile::Handle f(afile::Ops.Open(IndexFileName(), afile::Mode::Read));
    if (!f.Ok() || !ReadIndexBytes(f.h)) {
        std::string t = afile::OpenTroubleText("Kan ikke finde filen "_w, IndexFileName(), false);
        if (t.ends_with(' ')) t.pop_back();  // a reason ends in a blank, as does the line's end
        msg::Tell(t);
        msg::Tell(" Pak filer først...."_w);
        return;
    }
    // Record numbers beyond what a slot can hold are not listed rather than listed wrongly.
    const size_t n = std::min<size_t>(IndexBytes.size() / kIndexRecordSize, kMaxIndexRecords);
    // Sized for the case that every record is a hit. Hits in records 4 and 9 give slots 0 and 1
    // the values 4 and 9, the rest stay kEmptySlot, and ListLast becomes 1; without a hit it stays
    // -1.
    Arc.ResultList.assign(n, kEmptySlot);
    Arc.ListRecords.clear();
    Arc.HaveList = true;
    Arc.ListLast = -1;
    const Matcher m = CurrentMatcher();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* rec = &IndexBytes[i * kIndexRecordSize];
        if (!Match(m, rec)) continue;
        Arc.ResultList[static_cast<size_t>(++Arc.ListLast)] = static_cast<uint16_t>(i);
        Arc.ListRecords.emplace_back();
        std::memcpy(Arc.ListRecords.back().b, rec, kIndexRecordSize);
    }
}

// Gives the number a listed record has in the index now, or -1. It loads Arc.IndexCopy anew, and
// the number holds only as long as nobody rewrites the index, so a caller that goes on to change
// the record keeps the archive lock around both steps.
int ListedRecord(int slot) {
    if (!Arc.HaveList || slot < 0 || slot > Arc.ListLast || static_cast<size_t>(slot) >= Arc.ListRecords.size() ||
        Arc.ResultList[static_cast<size_t>(slot)] == kEmptySlot)
        return -1;
    const IndexRecord& want = Arc.ListRecords[static_cast<size_t>(slot)];
    if (!ReadIndexCopy()) return -1;
    // The same vehicle and block code, day file and position; the tag and the end may differ.
    auto same = [&](const IndexRecord& r) {
        return std::memcmp(r.b + 5, want.b + 5, kIndexNameOffset - 5) == 0 &&
               std::memcmp(r.b + kIndexNameOffset, want.b + kIndexNameOffset, kIndexEndOffset - kIndexNameOffset) == 0;
    };
    const size_t listed = Arc.ResultList[static_cast<size_t>(slot)];
    // Usually the record is still where it was. If a record before it has been removed, say number
    // 2 while this was 7, the loop below finds it at 6.
    if (listed < Arc.IndexCopy.size() && same(Arc.IndexCopy[listed])) return static_cast<int>(listed);
    for (size_t i = 0; i < Arc.IndexCopy.size(); ++i)
        if (same(Arc.IndexCopy[i])) return static_cast<int>(i);
    msg::Tell("Målingen er flyttet af et andet program - søg igen "_w);
    return -1;
}

bool ReadListEntry(int slot, bool compare) {
    if (!Arc.HaveList || slot < 0 || slot > Arc.ListLast || static_cast<size_t>(slot) >= Arc.ResultList.size() ||
        Arc.ResultList[static_cast<size_t>(slot)] == kEmptySlot) {
        msg::Tell("Der er ikke flere målinger "_w);
        return false;
    }
    // Widened to 64 bits before multiplying, as the result is a byte offset in the file.
    const int64_t at = static_cast<int64_t>(Arc.ResultList[static_cast<size_t>(slot)]) * kIndexRecordSize;
    afile::Handle f(afile::Ops.Open(IndexFileName(), afile::Mode::Read));
    IndexRecord r;
    if (!f.Ok() || afile::ReadFull(f.h, at, r.b, kIndexRecordSize) != kIndexRecordSize) {
        msg::Tell(" Pak filerne først"_w);
        return false;
    }
    // Reached only after a complete read, so a failure leaves the former entry and run information
    // standing.
    Arc.IndexEntry = r;
    // When comparing, only the shown run takes the vehicle; the current run keeps its own.
    for (RunInfo* ri : {&ShownRunInfo, compare ? nullptr : &CurrentRunInfo}) {
        if (!ri) continue;
        ri->RegNo = EntryRegNo(r);
        ri->Model = EntryModel(r);
        ri->Make = EntryMake(r);
    }
    return true;
}

// Returns 100 characters of the vehicle text, or "" when the entry has none or anything on the way
// to it cannot be read. It walks the day file block by block, past a scale in the old or the new
// form, because the text comes after them.
std::string EntryTextPreview(int slot) {
    if (!ReadListEntry(slot, true) || EntryId2(Arc.IndexEntry) != kId2Text) return "";
    const IndexRecord& e = Arc.IndexEntry;
    const int32_t position = EntryPosition(e);
    if (position < 0) return "";
    afile::Handle f(afile::Ops.Open(EntryFileName(e), afile::Mode::Read));
    if (!f.Ok()) return "";
    int64_t at = static_cast<int64_t>(position) * kUnit;
    uint8_t hdr[kHeaderSize];
    auto readHeader = [&] {
        bool ok = afile::ReadFull(f.h, at, hdr, kHeaderSize) == kHeaderSize;
        // at then stands just behind the header, where the block's data begins.
        at += kHeaderSize;
        return ok;
    };
    if (!readHeader()) return "";
    if (hdr[39] == kId2OldScale) {
        at += static_cast<int64_t>(kOldScaleUnits) * kUnit;
        if (!readHeader()) return "";
    }
    if (hdr[39] == kId2Scale) {
        uint8_t first[2];
        if (afile::ReadFull(f.h, at, first, 2) != 2) return "";
        // The first word of the scale is its length in units. at has not moved past that word, so
        // the length includes it.
        at += static_cast<int64_t>(le::GetU16(first)) * kUnit;
        if (!readHeader()) return "";
    }
    uint8_t db[kDbaseSize];
    if (afile::ReadFull(f.h, at, db, 2) != 2) return "";
    const uint16_t word = le::GetU16(db);
    const int count = word & 0x7FFF;
    // The top bit must be set and the count in the lower 15 bits must not be 0: 0x8005 means 5
    // units, while 0x8000 and 0x0005 are refused. The upper limit keeps the read below within db.
    if (word <= 0x8000 || count > kDbaseUnits) return "";
    // Read again from the word itself, so kDbaseTextOffset counts from the start of the block.
    const int64_t got = afile::ReadFull(f.h, at, db, static_cast<int64_t>(count) * kUnit);
    if (got < kDbaseTextOffset + 100) return "";
    return std::string(reinterpret_cast<const char*>(db + kDbaseTextOffset), 100);
}

// --- Marking ---

bool WriteIndexFile(const std::vector<IndexRecord>& records);  // pack.cpp

bool MarkListEntryDeleted(int recordNumber) {
    const ArchiveLock lock;
    if (!lock.Ok()) return false;
    RecoverArchive();
    // Read after the recovery, which may have changed the index. The number is checked against
    // this fresh copy; -1 from ListedRecord ends here as well.
    if (!ReadIndexCopy() || recordNumber < 0 || static_cast<size_t>(recordNumber) >= Arc.IndexCopy.size()) return false;
    IndexRecord& r = Arc.IndexCopy[static_cast<size_t>(recordNumber)];
    // The day file's tag decides what a pack removes: an index marked alone would lose the
    // entry of a measurement that the pack keeps.
    if (!MarkDeleted(EntryFileName(r), EntryPosition(r))) return false;
    // Changes the record inside Arc.IndexCopy, which is then written out as the whole new index.
    PutTag(r.b, "Slet");
    return WriteIndexFile(Arc.IndexCopy);
}

// --- N and T ---

void FindMenu();

// Before the first search there is no list to step through, and the Find menu makes one. A list
// of a single hit is a list: N and T then say that there are no more, instead of asking again.
std::string NextMeasurement(bool compare) {
    if (!Arc.HaveList) FindMenu();
    std::string msg(std::string("Der er ikke flere målinger "_w));
    if (Arc.ListPos < Arc.ListLast) {
        // An empty message means that the position moved, whatever LoadMeasurement returned; the
        // text is kept only at the end of the list.
        msg.clear();
        ++Arc.ListPos;
        LoadMeasurement(compare);
    }
    return msg;
}

std::string PreviousMeasurement(bool compare) {
    if (!Arc.HaveList) FindMenu();
    std::string msg(std::string("Der er ikke flere målinger "_w));
    // Not below the first slot: before the first search the position is -1.
    if (Arc.ListPos > 0) {
        msg.clear();
        --Arc.ListPos;
        LoadMeasurement(compare);
    }
    return msg;
}
