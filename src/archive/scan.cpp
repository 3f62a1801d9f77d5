// The day-file scan: walks a day file unit by unit and finds its measurements by their ID
// headers alone, without trusting any length field. In its packing form it copies the file
// without the measurements marked "Slet" and replaces the day file by the copy.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "archive/dayfile.h"
#include "archive/fileio.h"
#include "archive/index.h"
#include "archive/journal.h"
#include "archive/lock.h"
#include "archive/pack.h"
#include "base/bytes.h"
#include "base/message.h"
#include "base/text.h"
#include "ui/screen.h"

bool WriteIndexFile(const std::vector<IndexRecord>& records);  // pack.cpp

namespace {

constexpr int64_t kChunk = 52428 * kUnit;  // about 1 MB, whole units

// One buffer for every walk: a scan runs after every save and on every file of a re-index, and
// a fresh megabyte each time would cost more than reading a small file.
std::vector<uint8_t>& ChunkBuffer() {
    static std::vector<uint8_t> buf(kChunk);
    return buf;
}

struct UnitSource {  // one at a time: they share ChunkBuffer
    int h = -1;
    std::vector<uint8_t>& buf = ChunkBuffer();
    int64_t fileAt = 0, len = 0, at = 0;
    // The next unit; n is how many of its bytes came (20 but at the end).
    const uint8_t* Next(int& n) {
        if (at >= len) {
            len = afile::ReadFull(h, fileAt, buf.data(), kChunk);
            fileAt += len;
            at = 0;
            if (len <= 0) {
                len = 0;
                n = 0;
                return nullptr;
            }
        }
        n = static_cast<int>(std::min<int64_t>(kUnit, len - at));
        const uint8_t* p = buf.data() + at;
        at += n;
        return p;
    }
    // Passes over at most `limit` whole units of the chunk in hand that cannot start a header
    // (their first two bytes are not the length 4 and 'S' or 'N'); how many. Nearly every unit
    // of a file is one of them, and this loop is all they need.
    int64_t SkipData(int64_t limit) {
        int64_t k = 0;
        while (k < limit && at + kUnit <= len) {
            const uint8_t* p = buf.data() + at;
            if (p[0] == 4 && (p[1] == 'S' || p[1] == 'N')) break;
            at += kUnit;
            ++k;
        }
        return k;
    }
};

// The packed copy: every byte of it is a byte of the day file, so it is made of spans of the
// day file copied across, a whole run of live measurements in one copy.
struct SpanSink {
    int from = -1, to = -1;
    int64_t spanAt = -1, spanLen = 0;  // in the day file
    int64_t written = 0;               // bytes of the copy, the pending span included
    bool ok = true;
    void Put(int64_t dayOffset, int64_t n) {
        if (spanAt < 0 || spanAt + spanLen != dayOffset) {
            Flush();
            spanAt = dayOffset;
        }
        spanLen += n;
        written += n;
    }
    void Flush() {
        if (spanLen > 0 && ok) ok = afile::CopyAll(from, spanAt, to, written - spanLen, spanLen);
        spanAt = -1;
        spanLen = 0;
    }
    int32_t Units() const { return static_cast<int32_t>(written / kUnit); }
};

// A header unit's tag: 'S' for "Slet", 'N' for "Next", 0 for any other unit. Nearly every unit
// is data; its first byte already tells (a tag starts with its length 4).
char TagOf(const uint8_t* u) {
    if (u[0] != 4 || (u[1] != 'S' && u[1] != 'N')) return 0;
    return HasTag(u, "Slet") ? 'S' : HasTag(u, "Next") ? 'N' : 0;
}

// What the walk has seen of the measurement in hand, enough to tell a whole one from one that a
// save never finished: the header that announces a scale block needs its second header, a
// Dbase block its units, and the samples fill whole records.
struct Shape {
    bool needSecond = false, sawSecond = false;
    int64_t dataAt = 0;  // unit after the header that carries the sample code
    uint8_t code = 0;
    bool haveWord = false;
    uint16_t dbaseWord = 0;

    void First(const uint8_t* hdr, int64_t headerUnit) {
        *this = Shape{};
        needSecond = hdr[39] == kId2OldScale || hdr[39] == kId2Scale;
        Second(hdr, headerUnit);
        sawSecond = false;
    }
    void Second(const uint8_t* hdr, int64_t headerUnit) {
        sawSecond = true;
        code = hdr[39];
        dataAt = headerUnit + kHeaderUnits;
    }
    // How many data units from `unit` on Data can be spared: all but the one with the Dbase word.
    int64_t Blind(int64_t unit) const { return !haveWord && dataAt >= unit ? dataAt - unit : INT64_MAX; }
    void Data(const uint8_t* u, int64_t unit) {
        if (unit == dataAt && !haveWord && (!needSecond || sawSecond)) {
            dbaseWord = le::GetU16(u);
            haveWord = true;
        }
    }
    bool Whole(int64_t endUnit) const {
        if (needSecond && !sawSecond) return false;
        int units = 0;
        bool dbase = false;
        if (!DecodeSampleCode(code, units, dbase)) return true;  // not a cut: the loader refuses it
        int64_t rest = endUnit - dataAt;
        if (dbase) {
            if (!haveWord) return false;
            const int64_t count = dbaseWord > 0x8000 ? (dbaseWord & 0x7FFF) : dbaseWord;
            if (rest < count) return false;
            rest -= count;
        }
        return rest % units == 0;
    }
};

bool IsZeroRecord(const IndexRecord& r) {
    return std::all_of(r.b, r.b + kIndexRecordSize, [](uint8_t c) { return c == 0; });
}

}  // namespace

int64_t WholeEnd(int h) {
    const int64_t size = afile::Ops.Size(h);
    if (size <= 0) return size;
    UnitSource in;
    in.h = h;
    Shape shape;
    int64_t unit = 0, lastFirst = -1, endUnit = size / kUnit;
    bool expectSecond = false;
    for (;;) {
        unit += in.SkipData(shape.Blind(unit));
        int n = 0;
        const uint8_t* u = in.Next(n);
        if (n < kUnit) break;
        if (!TagOf(u)) {
            shape.Data(u, unit++);
            continue;
        }
        uint8_t hdr[kHeaderSize];
        std::memcpy(hdr, u, kUnit);
        const uint8_t* v = in.Next(n);
        if (n < kUnit) {  // a header cut short: a save cut there left nothing else behind
            endUnit = unit;
            break;
        }
        std::memcpy(hdr + kUnit, v, kUnit);
        if (expectSecond) {
            shape.Second(hdr, unit);
            expectSecond = false;
        } else {
            shape.First(hdr, unit);
            lastFirst = unit;
            expectSecond = shape.needSecond;
        }
        unit += kHeaderUnits;
    }
    if (in.fileAt < size) return -1;  // a failing disk: nothing is decided on what was seen
    if (lastFirst < 0) return 0;      // no measurement at all, only bytes of one that was cut
    // A unit cut short at the very end belongs to no measurement (the scan never sees it).
    if (shape.Whole(endUnit)) return endUnit * kUnit;
    return lastFirst * kUnit;
}

bool ScanDayFile(const std::string& fileName, bool pack) {
    const ArchiveLock lock;
    if (!lock.Ok()) return false;
    const std::string inx = IndexFileName();
    const bool freshIndex = !afile::Ops.Exists(inx);
    afile::Handle ix(afile::Ops.Open(inx, afile::Mode::Create));
    if (!ix.Ok()) {
        afile::TellOpenTrouble("Kan ikke oprette "_w, inx, true);
        return false;
    }
    const int64_t inxSize = afile::Ops.Size(ix.h);
    if (inxSize < 0) {
        msg::Tell("Kan ikke søge i "_w);
        msg::Tell(inx);
        return false;
    }
    afile::Handle day(afile::Ops.Open(fileName, afile::Mode::Read));
    if (!day.Ok()) {
        afile::TellOpenTrouble(" Kan ikke åbne "_w, fileName, false);
        return false;
    }
    const int64_t daySize = afile::Ops.Size(day.h);
    const std::string tmpName = afile::FolderOf(fileName) + "PACKFIL.TMP";
    afile::Handle tmp;
    SpanSink out;
    if (pack) {
        tmp.h = afile::Ops.Open(tmpName, afile::Mode::Replace);
        if (!tmp.Ok()) {
            afile::TellOpenTrouble("Kan ikke oprette "_w, tmpName, true);
            return false;
        }
        out.from = day.h;
        out.to = tmp.h;
    }

    // The entries this file has in the index, by position, in index order.
    Arc.CopySeen.resize(Arc.IndexCopy.size(), 0);
    std::unordered_map<int32_t, std::vector<size_t>> known;
    for (size_t i = 0; i < Arc.IndexCopy.size(); ++i) {
        if (!SameName(EntryFileName(Arc.IndexCopy[i]), fileName)) continue;
        known[EntryPosition(Arc.IndexCopy[i])].push_back(i);
        Arc.CopySeen[i] = 0;
    }
    // The entry of a measurement found at `position`: the same place and the same vehicle and
    // block code. After a pack whose index was not rewritten another measurement may stand at
    // an entry's place; that entry is not this measurement's.
    auto entryOf = [&](int32_t position, const IndexRecord& found) -> long {
        auto k = known.find(position);
        if (k == known.end()) return -1;
        for (size_t i : k->second)
            if (std::memcmp(Arc.IndexCopy[i].b + 5, found.b + 5, kHeaderSize - 5) == 0) return static_cast<long>(i);
        return -1;
    };
    std::vector<IndexRecord> added;
    bool rewrite = false;  // an entry kept its place but not its end

    bool pending = false, live = false, expectSecond = false;
    Shape shape;
    IndexRecord entry;
    int32_t oldPosition = 0;
    int64_t unitsRead = 0;

    auto flush = [&](int32_t endUnit) {
        if (!pending) return;
        SetEntryPositions(entry, EntryPosition(entry), pack ? out.Units() : endUnit);
        const long k = entryOf(oldPosition, entry);
        if (k >= 0) {
            IndexRecord& old = Arc.IndexCopy[static_cast<size_t>(k)];
            if (pack) {
                old = entry;  // the new position
            } else if (EntryEnd(old) != endUnit) {
                SetEntryPositions(old, EntryPosition(old), endUnit);
                rewrite = true;
            }
            Arc.CopySeen[static_cast<size_t>(k)] = 1;
        } else if (pack) {
            Arc.IndexCopy.push_back(entry);  // the index is written from the copy right after
            Arc.CopySeen.push_back(1);
        } else if (!shape.Whole(endUnit)) {
            // A save that never finished (its bytes cut off by a crash or a full disk): loading
            // it would read the next measurement's blocks as samples.
            msg::Tell("Ufuldstændig måling ikke indekseret: "_w);
            msg::Tell(fileName);
            msg::Tell(" Pos:" + std::to_string(oldPosition) + " ");
        } else {
            added.push_back(entry);
        }
        pending = false;
    };
    auto start = [&](const uint8_t* hdr, int32_t position) {
        std::memset(entry.b, 0, sizeof entry.b);
        std::memcpy(entry.b, hdr, kHeaderSize);
        SetEntryFileName(entry, fileName);
        SetEntryPositions(entry, position, 0);
        oldPosition = static_cast<int32_t>(unitsRead - kHeaderUnits);
        pending = true;
    };

    UnitSource in;
    in.h = day.h;
    uint8_t hdr[kHeaderSize];
    for (;;) {
        if (const int64_t k = in.SkipData(shape.Blind(unitsRead)); k > 0) {
            if (pack && live) out.Put(unitsRead * kUnit, k * kUnit);
            unitsRead += k;
        }
        int n = 0;
        const uint8_t* u = in.Next(n);
        if (n < kUnit) break;
        ++unitsRead;
        const char tag = TagOf(u);
        const bool slet = tag == 'S', next = tag == 'N';
        if (!slet && !next) {
            if (pack && live) out.Put((unitsRead - 1) * kUnit, kUnit);
            shape.Data(u, unitsRead - 1);
            continue;
        }
        std::memcpy(hdr, u, kUnit);
        const uint8_t* v = in.Next(n);
        if (n < kUnit) {  // a header cut short by the end of the file belongs to no measurement
            --unitsRead;
            break;
        }
        ++unitsRead;
        std::memcpy(hdr + kUnit, v, kUnit);
        const int32_t headerUnit = static_cast<int32_t>(unitsRead - kHeaderUnits);
        if (expectSecond) {
            if (pending) std::memcpy(entry.b, hdr, kHeaderSize);
            shape.Second(hdr, headerUnit);
            expectSecond = false;
            if (pack && live) out.Put(static_cast<int64_t>(headerUnit) * kUnit, kHeaderSize);  // kept whole
            continue;
        }
        if (hdr[39] == kId2OldScale || hdr[39] == kId2Scale) expectSecond = true;
        flush(headerUnit);
        shape.First(hdr, headerUnit);
        if (slet) {
            live = false;
            if (!pack) start(hdr, headerUnit);
        } else {
            live = true;
            start(hdr, pack ? out.Units() : headerUnit);
            if (pack) out.Put(static_cast<int64_t>(headerUnit) * kUnit, kHeaderSize);
        }
    }
    // A read that stopped before the end is a failing disk, not the end of the file: nothing
    // may then be replaced or left out on the strength of what was seen.
    if (daySize < 0 || in.fileAt < daySize) {
        if (pack) {
            tmp.Close();
            afile::Ops.Remove(tmpName);
        }
        msg::Tell(" Kan ikke åbne "_w);
        msg::Tell(fileName);
        return false;
    }
    flush(static_cast<int32_t>(unitsRead));

    if (pack) {
        out.Flush();
        day.Close();
        ix.Close();
        const int64_t packed = out.written;
        bool ok = out.ok && afile::Ops.Sync(tmp.h);
        ok = tmp.Close() && ok;
        // The journal's recovery tells by PACKFIL.TMP's presence whether the rename happened:
        // its name must be on the disk before the journal is.
        if (ok) ok = afile::Ops.SyncDir(afile::FolderOf(tmpName));
        // The index that fits the packed copy goes into the journal before the copy replaces the
        // day file in one step: a crash leaves the old day file with the old index, or the packed
        // one with a journal from which the next start writes its index. An empty copy replaces
        // the day file too and the day file goes once the index no longer names it.
        const std::vector<IndexRecord> after = ok ? IndexAfterPack(fileName) : std::vector<IndexRecord>{};
        if (ok) ok = JournalPack(fileName, tmpName, packed, after);
        if (ok && !afile::Ops.Rename(tmpName, fileName)) {
            ok = false;
            JournalClear();
        }
        if (!ok) {
            afile::TellWriteTrouble(tmpName);
            afile::Ops.Remove(tmpName);
            return false;
        }
        afile::Ops.SyncDir(afile::FolderOf(fileName));
        if (!FinishPack()) {
            afile::TellWriteTrouble(IndexFileName());  // the journal stays: the next archive operation finishes it
            return false;
        }
        return true;
    }

    // An entry of this file that the scan did not find points at nothing (a pack that did not
    // get as far as the index): the index is rewritten without it, and with the right ends.
    bool stale = rewrite;
    for (const auto& [pos, slots] : known)
        for (size_t i : slots) stale |= Arc.CopySeen[i] == 0;
    if (stale) {
        std::vector<IndexRecord> keep;
        std::vector<uint8_t> seen;
        for (size_t i = 0; i < Arc.IndexCopy.size(); ++i) {
            if (Arc.CopySeen[i] == 0 && SameName(EntryFileName(Arc.IndexCopy[i]), fileName)) continue;
            keep.push_back(Arc.IndexCopy[i]);
            seen.push_back(Arc.CopySeen[i]);
        }
        for (const IndexRecord& r : added) {
            keep.push_back(r);
            seen.push_back(1);
        }
        ix.Close();
        if (!WriteIndexFile(keep)) {
            afile::TellWriteTrouble(IndexFileName());
            return false;
        }
        Arc.IndexCopy = std::move(keep);
        Arc.CopySeen = std::move(seen);
        return true;
    }
    if (added.empty()) return true;
    // Appended after the last whole record: a record torn by a crash is written over, and so are
    // records of zeros at the end (a power cut that kept the index's length but not its last
    // bytes; no record the archive writes is zeros).
    int64_t at = inxSize / kIndexRecordSize * kIndexRecordSize;
    size_t zeros = 0;
    for (IndexRecord r; at >= kIndexRecordSize && afile::ReadFull(ix.h, at - kIndexRecordSize, r.b, kIndexRecordSize) == kIndexRecordSize &&
                        IsZeroRecord(r);
         at -= kIndexRecordSize)
        ++zeros;
    std::vector<uint8_t> bytes(added.size() * kIndexRecordSize);
    for (size_t i = 0; i < added.size(); ++i) std::memcpy(&bytes[i * kIndexRecordSize], added[i].b, kIndexRecordSize);
    const int64_t end = at + static_cast<int64_t>(bytes.size());
    // A new BILER.INX's name on the disk too, before the save's journal goes.
    if (!afile::WriteAll(ix.h, at, bytes.data(), static_cast<int64_t>(bytes.size())) ||
        (end < inxSize && !afile::Ops.Truncate(ix.h, end)) || !afile::Ops.Sync(ix.h) ||
        (freshIndex && !afile::SyncNewName(inx))) {
        afile::TellWriteTrouble(inx);
        afile::Ops.Truncate(ix.h, inxSize);
        return false;
    }
    if (!Arc.IndexCopy.empty() || inxSize < kIndexRecordSize) {
        for (; zeros > 0 && !Arc.IndexCopy.empty() && IsZeroRecord(Arc.IndexCopy.back()); --zeros) {
            Arc.IndexCopy.pop_back();
            Arc.CopySeen.pop_back();
        }
        for (const IndexRecord& r : added) {
            Arc.IndexCopy.push_back(r);
            Arc.CopySeen.push_back(1);
        }
    }
    return true;
}

void IndexDayFile(const std::string& fileName) {
    const ArchiveLock lock;
    if (!lock.Ok()) return;
    RecoverArchive();
    ReadIndexCopy();
    ScanDayFile(fileName, false);
}
