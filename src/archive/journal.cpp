#include "archive/journal.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "archive/fileio.h"
#include "archive/dayfile.h"
#include "archive/index.h"
#include "archive/lock.h"
#include "archive/pack.h"
#include "base/bytes.h"
#include "base/paths.h"
#include "base/message.h"
#include "base/text.h"
#include "core/state.h"
#include "measure/runbuffer.h"

bool WriteIndexFile(const std::vector<IndexRecord>& records);  // pack.cpp

namespace {

constexpr int kNameField = 256;
constexpr int kKindAt = 4, kDayAt = 5, kPackedAt = kDayAt + kNameField, kAAt = kPackedAt + kNameField;
constexpr int kBAt = kAAt + 8, kCountAt = kBAt + 8, kCheckAt = kCountAt + 4, kRecordsAt = kCheckAt + 4;
constexpr int kOldRecordsAt = kCheckAt;  // "TXJ1", without the check value
// Positions are 32-bit unit numbers: no day file is longer.
constexpr int64_t kMaxDayBytes = (int64_t{1} << 31) * kUnit;
// A save writes one measurement: its blocks and at most a full run buffer of samples.
constexpr int64_t kMaxSaveBytes = (kMeasurementFixedUnits + int64_t{kRunCapacity} * kSampleUnits) * kUnit;
constexpr uint8_t kSave = 1, kPack = 2, kRebuild = 3;

std::string JournalTempName() { return View.HomeDir + "BILER.JTM"; }

bool Write(uint8_t kind, const std::string& day, const std::string& packed, int64_t a, int64_t b,
           uint32_t check, const std::vector<IndexRecord>& index) {
    std::vector<uint8_t> j(kRecordsAt + index.size() * kIndexRecordSize, 0);
    std::memcpy(j.data(), "TXJ2", 4);
    j[kKindAt] = kind;
    le::PutPStr(&j[kDayAt], kNameField, day);
    le::PutPStr(&j[kPackedAt], kNameField, packed);
    le::PutU64(&j[kAAt], static_cast<uint64_t>(a));
    le::PutU64(&j[kBAt], static_cast<uint64_t>(b));
    le::PutU32(&j[kCountAt], static_cast<uint32_t>(index.size()));
    le::PutU32(&j[kCheckAt], check);
    for (size_t i = 0; i < index.size(); ++i) std::memcpy(&j[kRecordsAt + i * kIndexRecordSize], index[i].b, kIndexRecordSize);
    return afile::ReplaceFile(JournalFileName(), JournalTempName(), j.data(), static_cast<int64_t>(j.size()));
}

struct Journal {
    uint8_t kind = 0;
    std::string day, packed;
    int64_t a = 0, b = 0;
    bool hasCheck = false;
    uint32_t check = 0;
    std::vector<IndexRecord> index;
};

// Larger than any journal the archive writes: an index of 65535 records.
constexpr int64_t kMaxJournal = kRecordsAt + int64_t{kMaxIndexRecords} * kIndexRecordSize;

// False for a journal that is not whole or not ours.
bool Read(Journal& j) {
    afile::Handle f(afile::Ops.Open(JournalFileName(), afile::Mode::Read));
    if (!f.Ok()) return false;
    const int64_t size = afile::Ops.Size(f.h);
    if (size < kOldRecordsAt || size > kMaxJournal) return false;
    std::vector<uint8_t> b(static_cast<size_t>(size));
    if (afile::ReadFull(f.h, 0, b.data(), size) != size) return false;
    j.hasCheck = std::memcmp(b.data(), "TXJ2", 4) == 0;
    if (!j.hasCheck && std::memcmp(b.data(), "TXJ1", 4) != 0) return false;
    const int64_t recordsAt = j.hasCheck ? kRecordsAt : kOldRecordsAt;
    if (size < recordsAt) return false;
    j.kind = b[kKindAt];
    j.day = le::GetPStr(&b[kDayAt], kNameField);
    j.packed = le::GetPStr(&b[kPackedAt], kNameField);
    j.a = static_cast<int64_t>(le::GetU64(&b[kAAt]));
    j.b = static_cast<int64_t>(le::GetU64(&b[kBAt]));
    if (j.hasCheck) j.check = le::GetU32(&b[kCheckAt]);
    const uint32_t n = le::GetU32(&b[kCountAt]);
    if (j.day.empty() || (j.kind != kSave && j.kind != kPack && j.kind != kRebuild)) return false;
    if (static_cast<uint64_t>(size - recordsAt) != static_cast<uint64_t>(n) * kIndexRecordSize) return false;
    if (j.kind == kPack && j.packed.empty()) return false;
    j.index.resize(n);
    for (uint32_t i = 0; i < n; ++i) std::memcpy(j.index[i].b, &b[recordsAt + i * kIndexRecordSize], kIndexRecordSize);
    return true;
}

// Where a name leads on the disk, links followed, relative to the main folder; empty when it
// leads outside it (or to the main folder itself).
std::filesystem::path InsideHome(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code e1, e2;
    const fs::path home = fs::weakly_canonical(fs::path(paths::OnDisk(View.HomeDir)), e1);
    const fs::path p = fs::weakly_canonical(fs::path(paths::OnDisk(name)), e2);
    if (e1 || e2 || home.empty()) return {};
    const fs::path rel = p.lexically_relative(home);
    if (rel.empty() || rel == "." || *rel.begin() == "..") return {};
    return rel;
}

bool IsDayFileName(const std::filesystem::path& rel) {
    std::string ext = rel.extension().string();
    return AsciiUpper(ext) == ".DAT" && rel.filename() != ".DAT";
}

bool Sane(int64_t v) { return v >= 0 && v <= kMaxDayBytes && v % kUnit == 0; }

// Why a journal that was read whole may not be acted on; empty when it may.
std::string Refusal(const Journal& j) {
    namespace fs = std::filesystem;
    const fs::path day = InsideHome(j.day);
    if (day.empty()) return "peger uden for hovedmappen";
    std::error_code ec;
    const fs::path real = paths::OnDisk(j.day);
    if (j.kind == kRebuild) {
        if (fs::exists(real, ec) && !fs::is_directory(real, ec)) return "ingen mappe";
        return "";
    }
    if (!IsDayFileName(day) || (fs::exists(real, ec) && !fs::is_regular_file(real, ec))) return "ingen dagfil";
    if (j.kind == kSave) {
        if (!Sane(j.a) || !Sane(j.b) || j.b == 0 || j.b > kMaxSaveBytes || j.a > kMaxDayBytes - j.b)
            return std::string("ugyldig størrelse"_w);
        return "";
    }
    const fs::path packed = InsideHome(j.packed);
    if (packed.empty() || packed.parent_path() != day.parent_path() || AsciiUpper(packed.filename().string()) != "PACKFIL.TMP")
        return "peger uden for hovedmappen";
    // The index records are written back as they are: the index holds entries of any origin.
    if (!Sane(j.a)) return std::string("ugyldig størrelse"_w);
    return "";
}

// A journal that is not ours to act on stays for the operator to look at, out of the way.
void SetAside(const std::string& why) {
    const std::string aside = View.HomeDir + "BILER.AFV";
    msg::Tell("Journal afvist ("_w);
    msg::Tell(why);
    msg::Tell("): "_w);
    if (afile::Ops.Rename(JournalFileName(), aside)) {
        afile::Ops.SyncDir(View.HomeDir);
        msg::Tell(JournalFileName() + " flyttet til " + aside + " ");
    } else {
        msg::Tell(JournalFileName() + " ");
    }
}

const std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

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
        // All its bytes are there, but a power cut may have kept the length without them.
        std::vector<uint8_t> m(static_cast<size_t>(j.b));
        const bool whole = afile::ReadFull(f.h, j.a, m.data(), j.b) == j.b;
        if (!whole) return false;
        if (!j.hasCheck || Crc32(m.data(), m.size()) == j.check) {
            f.Close();
            ReadIndexCopy();
            return ScanDayFile(j.day, false);
        }
    }
    if (size <= j.a) return true;
    if (!MoveTornTail(f.h, j.day, j.a)) return false;
    TellName("Afbrudt gemning flyttet til "_w, TornFileName(j.day));
    return true;
}

bool Recovering = false;

}  // namespace

std::string JournalFileName() { return View.HomeDir + "BILER.JNL"; }

bool JournalSave(const std::string& dayFile, int64_t offset, int64_t length, uint32_t check) {
    return Write(kSave, dayFile, "", offset, length, check, {});
}

bool JournalPack(const std::string& dayFile, const std::string& packedFile, int64_t packedBytes,
                 const std::vector<IndexRecord>& index) {
    return Write(kPack, dayFile, packedFile, packedBytes, 0, 0, index);
}

bool JournalRebuild(const std::string& yearFolder) { return Write(kRebuild, yearFolder, "", 0, 0, 0, {}); }

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = kCrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void JournalClear() {
    if (afile::Ops.Remove(JournalFileName())) afile::Ops.SyncDir(View.HomeDir);
}

bool FinishPack() {
    Journal j;
    if (!Read(j) || j.kind != kPack || !Refusal(j).empty()) return false;
    if (!WriteIndexFile(j.index)) return false;
    if (j.a <= 2 && afile::Ops.Exists(j.day)) {  // nothing was left of the day
        afile::Ops.Remove(j.day);
        afile::Ops.SyncDir(afile::FolderOf(j.day));
    }
    JournalClear();
    return true;
}

void RecoverArchive() {
    if (Recovering) return;
    // Only under the lock: a journal seen without it may be a live program's save in progress.
    const ArchiveLock lock;
    if (!lock.Ok() || !afile::Ops.Exists(JournalFileName())) return;
    Recovering = true;
    Journal j;
    std::string refused;
    if (!Read(j)) {
        // Written whole or not at all, so only damage from outside gets here; the index is
        // then put right by re-indexing the day files ("[ Pak/Slet ]").
        TellName("Ulæselig journal fjernet: "_w, JournalFileName());
        JournalClear();
    } else if (refused = Refusal(j); !refused.empty()) {
        SetAside(refused);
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
        const bool fresh = !afile::Ops.Exists(TornFileName(dayFile));
        afile::Handle side(afile::Ops.Open(TornFileName(dayFile), afile::Mode::Create));
        const int64_t at = side.Ok() ? afile::Ops.Size(side.h) : -1;
        if (at < 0) return false;
        bool ok = afile::CopyAll(dayHandle, from, side.h, at, size - from) && afile::Ops.Sync(side.h);
        ok = side.Close() && ok;
        // The side file's name on the disk before the day file is cut: else a power cut could
        // keep the cut and lose the bytes moved.
        if (ok && fresh) ok = afile::SyncNewName(TornFileName(dayFile));
        if (!ok) return false;
    }
    return afile::Ops.Truncate(dayHandle, from) && afile::Ops.Sync(dayHandle);
}
