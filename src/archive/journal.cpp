#include "archive/journal.h"

#include <cstring>

#include "archive/fileio.h"
#include "archive/index.h"
#include "archive/pack.h"
#include "base/bytes.h"
#include "base/message.h"
#include "base/text.h"
#include "core/state.h"

bool WriteIndexFile(const std::vector<IndexRecord>& records);  // pack.cpp

namespace {

constexpr int kNameField = 256;
constexpr int kKindAt = 4, kDayAt = 5, kPackedAt = kDayAt + kNameField, kAAt = kPackedAt + kNameField;
constexpr int kBAt = kAAt + 8, kCountAt = kBAt + 8, kRecordsAt = kCountAt + 4;
constexpr uint8_t kSave = 1, kPack = 2, kRebuild = 3;

std::string JournalTempName() { return View.HomeDir + "BILER.JTM"; }

bool Write(uint8_t kind, const std::string& day, const std::string& packed, int64_t a, int64_t b,
           const std::vector<IndexRecord>& index) {
    std::vector<uint8_t> j(kRecordsAt + index.size() * kIndexRecordSize, 0);
    std::memcpy(j.data(), "TXJ1", 4);
    j[kKindAt] = kind;
    le::PutPStr(&j[kDayAt], kNameField, day);
    le::PutPStr(&j[kPackedAt], kNameField, packed);
    le::PutU64(&j[kAAt], static_cast<uint64_t>(a));
    le::PutU64(&j[kBAt], static_cast<uint64_t>(b));
    le::PutU32(&j[kCountAt], static_cast<uint32_t>(index.size()));
    for (size_t i = 0; i < index.size(); ++i) std::memcpy(&j[kRecordsAt + i * kIndexRecordSize], index[i].b, kIndexRecordSize);
    return afile::ReplaceFile(JournalFileName(), JournalTempName(), j.data(), static_cast<int64_t>(j.size()));
}

struct Journal {
    uint8_t kind = 0;
    std::string day, packed;
    int64_t a = 0, b = 0;
    std::vector<IndexRecord> index;
};

// False for a journal that is not whole or not ours.
bool Read(Journal& j) {
    afile::Handle f(afile::Ops.Open(JournalFileName(), afile::Mode::Read));
    if (!f.Ok()) return false;
    const int64_t size = afile::Ops.Size(f.h);
    if (size < kRecordsAt) return false;
    std::vector<uint8_t> b(static_cast<size_t>(size));
    if (afile::ReadFull(f.h, 0, b.data(), size) != size || std::memcmp(b.data(), "TXJ1", 4) != 0) return false;
    j.kind = b[kKindAt];
    j.day = le::GetPStr(&b[kDayAt], kNameField);
    j.packed = le::GetPStr(&b[kPackedAt], kNameField);
    j.a = static_cast<int64_t>(le::GetU64(&b[kAAt]));
    j.b = static_cast<int64_t>(le::GetU64(&b[kBAt]));
    const uint32_t n = le::GetU32(&b[kCountAt]);
    if (j.day.empty() || (j.kind != kSave && j.kind != kPack && j.kind != kRebuild) || j.a < 0 || j.b < 0) return false;
    if (static_cast<uint64_t>(size - kRecordsAt) != static_cast<uint64_t>(n) * kIndexRecordSize) return false;
    if (j.kind == kPack && j.packed.empty()) return false;
    j.index.resize(n);
    for (uint32_t i = 0; i < n; ++i) std::memcpy(j.index[i].b, &b[kRecordsAt + i * kIndexRecordSize], kIndexRecordSize);
    return true;
}

void TellName(std::string_view s, const std::string& name) {
    msg::Tell(s);
    msg::Tell(name);
    msg::Tell(" ");
}

// A save that did not finish: whole on the disk, it only lacks its index entry; torn, its bytes
// go to the side file.
bool RecoverSave(const Journal& j) {
    afile::Handle f(afile::Ops.Open(j.day, afile::Mode::ReadWrite));
    if (!f.Ok()) return true;  // nothing was written, or the file went away: nothing to finish
    const int64_t size = afile::Ops.Size(f.h);
    if (size < 0) return false;
    if (size >= j.a + j.b) {
        f.Close();
        ReadIndexCopy();
        return ScanDayFile(j.day, false);
    }
    if (size <= j.a) return true;
    if (!MoveTornTail(f.h, j.day, j.a)) return false;
    TellName("Afbrudt gemning flyttet til "_w, TornFileName(j.day));
    return true;
}

bool Recovering = false;

}  // namespace

std::string JournalFileName() { return View.HomeDir + "BILER.JNL"; }

bool JournalSave(const std::string& dayFile, int64_t offset, int64_t length) {
    return Write(kSave, dayFile, "", offset, length, {});
}

bool JournalPack(const std::string& dayFile, const std::string& packedFile, int64_t packedBytes,
                 const std::vector<IndexRecord>& index) {
    return Write(kPack, dayFile, packedFile, packedBytes, 0, index);
}

bool JournalRebuild(const std::string& yearFolder) { return Write(kRebuild, yearFolder, "", 0, 0, {}); }

void JournalClear() {
    if (afile::Ops.Remove(JournalFileName())) afile::Ops.SyncDir(View.HomeDir);
}

bool FinishPack() {
    Journal j;
    if (!Read(j) || j.kind != kPack) return false;
    if (!WriteIndexFile(j.index)) return false;
    if (j.a <= 2 && afile::Ops.Exists(j.day)) {  // nothing was left of the day
        afile::Ops.Remove(j.day);
        afile::Ops.SyncDir(afile::FolderOf(j.day));
    }
    JournalClear();
    return true;
}

void RecoverArchive() {
    if (Recovering || !afile::Ops.Exists(JournalFileName())) return;
    Recovering = true;
    Journal j;
    if (!Read(j)) {
        // Written whole or not at all, so only damage from outside gets here; the index is
        // then put right by re-indexing the day files ("[ Pak/Slet ]").
        TellName("Ulæselig journal fjernet: "_w, JournalFileName());
        JournalClear();
    } else if (j.kind == kSave) {
        if (RecoverSave(j)) JournalClear();
    } else if (j.kind == kRebuild) {
        RebuildIndexFrom(j.day);
    } else if (afile::Ops.Exists(j.packed)) {
        // The packed copy never replaced the day file: day file and index are as before.
        afile::Ops.Remove(j.packed);
        JournalClear();
    } else if (FinishPack()) {
        TellName("Afbrudt pakning fuldført: "_w, j.day);
    }
    ReleaseIndexCopy();
    Recovering = false;
}

std::string TornFileName(const std::string& dayFile) {
    const size_t dot = dayFile.rfind('.');
    const size_t slash = dayFile.rfind('/');
    const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (ext ? dayFile.substr(0, dot) : dayFile) + ".TRN";
}

bool MoveTornTail(int dayHandle, const std::string& dayFile, int64_t from) {
    const int64_t size = afile::Ops.Size(dayHandle);
    if (size < 0) return false;
    if (size <= from) return true;
    {
        afile::Handle side(afile::Ops.Open(TornFileName(dayFile), afile::Mode::Create));
        const int64_t at = side.Ok() ? afile::Ops.Size(side.h) : -1;
        if (at < 0) return false;
        bool ok = afile::CopyAll(dayHandle, from, side.h, at, size - from) && afile::Ops.Sync(side.h);
        ok = side.Close() && ok;
        if (!ok) return false;
    }
    return afile::Ops.Truncate(dayHandle, from) && afile::Ops.Sync(dayHandle);
}
