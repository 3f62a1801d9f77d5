#include "archive/dayfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/archive.h"
#include "archive/fileio.h"
#include "archive/index.h"
#include "archive/journal.h"
#include "archive/lock.h"
#include "base/bytes.h"
#include "base/message.h"
#include "core/runinfo.h"
#include "base/text.h"
#include "graph/pickers.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "measure/sample.h"
#include "ui/screen.h"

namespace {

// At 160 bytes per sample one full chunk is a single write of 163840 bytes.
constexpr int kSaveChunkSamples = 1024;

// Sequential reading in units with a read-ahead buffer; the position may be set anywhere, also
// past the end (the next read then brings nothing).
std::vector<uint8_t>& ReadAhead() {  // kept between loads
    static std::vector<uint8_t> buf(262144);
    return buf;
}

struct UnitReader {
    int h = -1;
    int64_t pos = 0;
    int64_t end = INT64_MAX;  // nothing at or after this byte is read
    std::vector<uint8_t>& buf = ReadAhead();
    int64_t bufAt = 0, bufLen = 0;

    // Up to `units` units into dst (zero-filled first); the number of whole units that came.
    int Read(uint8_t* dst, int units) {
        std::memset(dst, 0, static_cast<size_t>(units) * kUnit);
        const int64_t want = std::min<int64_t>(static_cast<int64_t>(units) * kUnit, std::max<int64_t>(0, end - pos) / kUnit * kUnit);
        int64_t got = 0;
        while (got < want) {
            if (pos >= bufAt && pos < bufAt + bufLen) {
                int64_t n = std::min(want - got, bufAt + bufLen - pos);
                std::memcpy(dst + got, buf.data() + (pos - bufAt), static_cast<size_t>(n));
                got += n;
                pos += n;
                continue;
            }
            if (want - got >= 65536) {  // large blocks go straight to the destination
                int64_t n = afile::ReadFull(h, pos, dst + got, want - got);
                got += n;
                pos += n;
                break;
            }
            bufAt = pos;
            bufLen = afile::ReadFull(h, pos, buf.data(), static_cast<int64_t>(buf.size()));
            if (bufLen <= 0) {
                bufLen = 0;
                break;
            }
        }
        return static_cast<int>(got / kUnit);
    }
    void Skip(int64_t units) { pos += units * kUnit; }
    void Back(int64_t units) { pos -= units * kUnit; }
};

void Say(std::string_view s) { msg::Tell(s); }
void SayName(std::string_view s, const std::string& name) {
    msg::Tell(s);
    msg::Tell(name);
}

// The working copy takes what the file carries: names, display and scale choice, gain and
// offset always; a scale point only where the file has one. Values that would index past the
// tables of the program (a damaged file) are not taken.
void ApplyChannel(const ChannelDef& f, ChannelDef& c) {
    c.Name = f.Name;
    if (f.Disp <= 8) c.Disp = f.Disp;
    if (f.ScaleIdx >= 1 && f.ScaleIdx <= 17) c.ScaleIdx = f.ScaleIdx;
    c.Gain = f.Gain;
    c.Offset = f.Offset;
    if (f.DiagnosePid >= -1 && f.DiagnosePid <= kMaxPid) c.DiagnosePid = f.DiagnosePid;
    for (int k = 1; k <= 17; ++k) {
        if (f.ScaleMin[k] != 0 || f.ScaleMax[k] != 0) {
            c.ScaleMin[k] = f.ScaleMin[k];
            c.ScaleMax[k] = f.ScaleMax[k];
            c.ScaleDelta[k] = f.ScaleDelta[k];
        }
    }
}

// The channel records of a scale block, decoded. The measurements of a day carry the same
// scales unless the operator changed them between runs, and a load for comparison, the next
// measurement and the preview read them again: the 69 records are decoded when they differ
// from the last block's.
const ChannelDef* DecodeScaleRecords(const uint8_t* block) {
    constexpr size_t kChannelBytes = static_cast<size_t>(kMaxX + kMaxY) * kChannelRecordSize;
    const uint8_t* recs = block + kScaleXOffset;
    if (Arc.ScaleRecords.size() != kChannelBytes || std::memcmp(Arc.ScaleRecords.data(), recs, kChannelBytes) != 0) {
        Arc.ScaleRecords.assign(recs, recs + kChannelBytes);
        Arc.ScaleChannels.assign(kMaxX + kMaxY, ChannelDef{});
        for (int i = 0; i < kMaxX + kMaxY; ++i)
            DecodeChannel(recs + static_cast<size_t>(i) * kChannelRecordSize, Arc.ScaleChannels[static_cast<size_t>(i)]);
    }
    return Arc.ScaleChannels.data();
}

void ApplyScaleBlock(const uint8_t* block) {
    static_assert(kScaleYOffset == kScaleXOffset + kMaxX * kChannelRecordSize, "the Y records follow the X records");
    const ChannelDef* f = DecodeScaleRecords(block);
    for (int i = 1; i <= kMaxX; ++i) ApplyChannel(f[i - 1], Cat.XScale[i]);
    for (int i = 1; i <= kMaxY; ++i) ApplyChannel(f[kMaxX + i - 1], Cat.YScale[i]);
}

std::string Dec(int64_t v) { return std::to_string(v); }

}  // namespace

// Decides only which ID2 the second header gets; the Dbase block is written with the text either
// way.
bool TextIsBlank() {
    for (char c : VehicleText)
        if (c != ' ' && c != '\0') return false;
    return true;
}

// --- Saving ---

bool SaveMeasurement() {
    const ArchiveLock lock;
    if (!lock.Ok()) return false;
    RecoverArchive();
    const std::string name = DayFileName(".DAT");
    const bool fresh = !afile::Ops.Exists(name);
    afile::Handle f(afile::Ops.Open(name, afile::Mode::Create));
    int64_t oldLen = f.Ok() ? WholeEnd(f.h) : -1;
    if (oldLen < 0) {
        afile::TellOpenTrouble("Kan ikke åbne "_w, name, true);
        return false;
    }
    // A new day file's name must be on the disk before anything that refers to it is: after a
    // power cut an index entry or a journal would name a file that is not there, and the next
    // save of the day would start a new one under the old entries. (A new year folder's name
    // was made durable when it was made.)
    if (fresh) afile::SyncNewName(name);
    // Behind the last whole measurement: the bytes of one that a save never finished would
    // otherwise be read as the start of this one. They are kept for the operator beside the day.
    if (oldLen < afile::Ops.Size(f.h)) {
        if (!MoveTornTail(f.h, name, oldLen)) {
            afile::TellOpenTrouble("Kan ikke åbne "_w, TornFileName(name), true);
            return false;
        }
        SayName("Ufuldstændig måling flyttet til "_w, TornFileName(name));
        msg::Tell(" ");
    }
    // A sample whose unit starts like a header would end the measurement for every later reader
    // (and start a phantom one for the scan); only a run read from a damaged file holds one.
    std::vector<uint8_t> keep(static_cast<size_t>(RunBuf.RunCount), 1);
    int kept = 0;
    {
        uint8_t raw[kSampleRecordSize];
        for (int i = 0; i < RunBuf.RunCount; ++i) {
            EncodeSample(RunBuf.RunSamples[i], raw);
            for (int u = 0; u < kSampleUnits; ++u) keep[static_cast<size_t>(i)] &= !IsHeaderTag(raw + u * kUnit);
            kept += keep[static_cast<size_t>(i)];
        }
    }
    if (kept < RunBuf.RunCount) {
        msg::Tell(std::to_string(RunBuf.RunCount - kept));
        msg::Tell(" prøver ikke gemt (ligner et hoved) "_w);
    }
    const int64_t length = (static_cast<int64_t>(kMeasurementFixedUnits) + static_cast<int64_t>(kept) * kSampleUnits) * kUnit;

    // The whole measurement in memory first: its check value goes into the journal, so that a
    // power cut that kept the day file's length but not its bytes is told from a whole save.
    std::vector<uint8_t> m(static_cast<size_t>(length), 0);
    IdHeader h;
    h.Tag = "Next";
    h.Make = CurrentRunInfo.Make;
    h.Model = CurrentRunInfo.Model;
    h.RegNo = CurrentRunInfo.RegNo;
    h.Rpm100 = CurrentRunInfo.Rpm100;
    h.Id2 = kId2Scale;
    EncodeHeader(h, &m[0]);
    uint8_t* scale = &m[kHeaderSize];
    le::PutU16(&scale[0], kScaleUnits);
    le::PutU16(&scale[2], 2);
    le::PutU16(&scale[4], kMaxX + 1);
    le::PutU16(&scale[6], kMaxY + 1);
    for (int i = 1; i <= kMaxX; ++i) EncodeChannel(Cat.XScale[i], &scale[kScaleXOffset + (i - 1) * kChannelRecordSize]);
    for (int i = 1; i <= kMaxY; ++i) EncodeChannel(Cat.YScale[i], &scale[kScaleYOffset + (i - 1) * kChannelRecordSize]);
    h.Id2 = TextIsBlank() ? kId2NoText : kId2Text;
    EncodeHeader(h, &m[kHeaderSize + kScaleBlockSize]);
    uint8_t* db = &m[2 * kHeaderSize + kScaleBlockSize];
    le::PutU16(&db[0], kDbaseWord);
    EncodeRunAtmosphere(CurrentRunInfo, &db[8]);
    if (CurrentRunInfo.Method != kMethodUnknown && CurrentRunInfo.Method <= kMethodLast) {
        db[kDbaseMethodOffset] = CurrentRunInfo.Method;
        db[kDbaseMethodOffset + 1] = static_cast<uint8_t>(0xFF ^ CurrentRunInfo.Method);
    }
    std::memcpy(&db[kDbaseTextOffset], VehicleText, kVehicleTextSize);
    constexpr int64_t kSamplesAt = static_cast<int64_t>(kMeasurementFixedUnits) * kUnit;
    for (int i = 0, n = 0; i < RunBuf.RunCount; ++i)
        if (keep[static_cast<size_t>(i)]) EncodeSample(RunBuf.RunSamples[i], &m[static_cast<size_t>(kSamplesAt) + static_cast<size_t>(n++) * kSampleRecordSize]);

    if (!JournalSave(name, oldLen, length, Crc32(m.data(), m.size()))) {
        afile::TellWriteTrouble(JournalFileName());
        return false;
    }
    // Block by block and the samples in chunks, as the file is laid out.
    bool ok = true;
    auto put = [&](int64_t from, int64_t n) {
        if (ok && !afile::WriteAll(f.h, oldLen + from, &m[static_cast<size_t>(from)], n)) ok = false;
    };
    put(0, kHeaderSize);
    put(kHeaderSize, kScaleBlockSize);
    put(kHeaderSize + kScaleBlockSize, kHeaderSize);
    put(2 * kHeaderSize + kScaleBlockSize, kDbaseSize);
    for (int64_t at = kSamplesAt; at < length; at += static_cast<int64_t>(kSaveChunkSamples) * kSampleRecordSize)
        put(at, std::min<int64_t>(length - at, static_cast<int64_t>(kSaveChunkSamples) * kSampleRecordSize));

    // Only a measurement that is whole on the disk may be indexed; anything less is cut off
    // again so that the next save, load and scan find the file as it was.
    if (ok) ok = afile::Ops.Sync(f.h);
    if (!ok) {
        afile::TellWriteTrouble(name);
        if (afile::Ops.Truncate(f.h, oldLen) && afile::Ops.Sync(f.h)) JournalClear();
        return false;
    }
    f.Close();
    // When the index cannot take the entry the journal stays, and the next archive operation
    // indexes the measurement.
    ReadIndexCopy();
    if (ScanDayFile(name, false)) JournalClear();
    BuildResultList();
    return true;
}

// --- Loading ---

bool LoadMeasurement(bool compare) {
    const ArchiveLock lock;  // the entry and its day file as one program left them
    if (!lock.Ok()) return false;
    AllSections();
    if (!compare) ResetWorkingScales();
    ReadListEntry(Arc.ListPos, compare);  // on failure the entry read before stays in use
    if (!compare) ClearRun(false);

    const IndexRecord& e = Arc.IndexEntry;
    const std::string name = EntryFileName(e);
    const int32_t position = EntryPosition(e);
    if (name.empty()) {
        Say("Benyt (F)ind måling først. "_w);
        return false;
    }
    afile::Handle f(afile::Ops.Open(name, afile::Mode::Read));
    if (!f.Ok()) {
        afile::TellOpenTrouble("Kan ikke finde filen"_w, name, false);
        return false;
    }
    bool reached = false;
    const int64_t size = afile::Ops.Size(f.h);
    if (position < 0 || size < 0 || static_cast<int64_t>(position) * kUnit > size) {
        Say("Der er ikke flere målinger "_w);  // the seek failed: only the engine speed is taken over
    } else {
        UnitReader rd;
        rd.h = f.h;
        rd.pos = static_cast<int64_t>(position) * kUnit;
        // The measurement ends where its entry says (an end not behind the start is no end).
        if (EntryEnd(e) > position) rd.end = static_cast<int64_t>(EntryEnd(e)) * kUnit;
        reached = [&] {
            uint8_t hdr[kHeaderSize];
            int got = rd.Read(hdr, kHeaderUnits);
            if (!HasTag(hdr, "Next")) Say("Advarsel målingen måske slettet"_w);
            if (got < kHeaderUnits) {
                Say("Pos:" + Dec(position));
                SayName("For kort fil", name);
                return false;
            }
            // An entry that does not name the vehicle of the header it points at belongs to
            // another measurement (an index older than its day file): loading would show that
            // one's samples under this one's name. The day file is indexed again instead.
            if (std::memcmp(hdr + 5, e.b + 5, 34) != 0) {
                SayName("Indekset passer ikke til filen "_w, name);
                Say(" Pos:" + Dec(position) + " ");
                IndexDayFile(name);
                BuildResultList();
                return false;
            }
            const uint8_t firstId2 = hdr[39];
            uint8_t id2 = firstId2;
            bool second = false;  // a block was read and a further header after it
            if (id2 == kId2OldScale) {
                std::vector<uint8_t> old(kOldScaleUnits * kUnit);
                if (rd.Read(old.data(), kOldScaleUnits) == kOldScaleUnits) {
                    OldScales converted;  // converted, but not applied: the old ranges do not fit
                    ConvertOldScales(old.data(), converted);
                }
                got = rd.Read(hdr, kHeaderUnits);
                second = true;
                id2 = hdr[39];
            }
            if (id2 == kId2Scale && (!second || got == kHeaderUnits)) {
                uint8_t first[kUnit];
                rd.Read(first, 1);
                rd.Back(1);
                const uint16_t count = le::GetU16(first);
                if (count > kScaleUnits) {
                    rd.Skip(count);
                    Say("Fejl:Skala format i fil for nyt. ");
                } else if (count < kScaleUnits) {
                    rd.Skip(count);
                    Say("Konverterer skalaer. ");
                } else {
                    std::vector<uint8_t> block(kScaleBlockSize);
                    bool whole = rd.Read(block.data(), kScaleUnits) == kScaleUnits;
                    if (le::GetU16(&block[2]) != 2)
                        Say("Fejl i skalaformat ");
                    else if (whole)
                        ApplyScaleBlock(block.data());
                }
                got = rd.Read(hdr, kHeaderUnits);
                second = true;
                id2 = hdr[39];
            }
            if (second && got < kHeaderUnits) {
                Say("Pos:" + Dec(position) + " ID:" + Dec(firstId2) + " ");
                SayName(" For kort fil", name);
                return false;
            }
            ShownRunInfo.Rpm100 = le::GetU16(hdr + 37);
            if (ShownRunInfo.Rpm100 < 1000) {
                SayName("RPM100 fejl i filen ", name);
                ShownRunInfo.Rpm100 = 3000;
            }
            int units = 0;
            bool dbase = false;
            if (!DecodeSampleCode(id2, units, dbase)) {
                SayName("Fejl i ID2 feltet i filen ", name);
                Say(" Pos:" + Dec(position) + " ID:" + Dec(id2) + " ");
                return false;
            }

            std::memset(VehicleText, 0, sizeof VehicleText);
            ShownRunInfo.CorrectionFactor = 1.0;
            ShownRunInfo.Method = kMethodUnknown;
            if (dbase) {
                uint8_t first[kUnit];
                int came = rd.Read(first, 1);
                rd.Back(came);
                const uint16_t word = le::GetU16(first);
                if (came == 0) {
                    Say("Database mangler...");
                } else if (word > 0x8000) {
                    const int count = word & 0x7FFF;
                    if (count > kDbaseUnits) {
                        rd.Skip(count);
                        SayName("Fejl i Dbase feltet i filen: ", name);
                    } else {
                        // A block shorter than the whole leaves the rest of the text blank.
                        uint8_t db[kDbaseSize] = {};
                        int n = rd.Read(db, count);
                        if (n < count) SayName("Uventet slutning på filen: "_w, name);
                        // Only what the file really holds: a cut block keeps the factor 1.0.
                        if (n * kUnit >= 8 + kRunInfoAtmosSize) DecodeRunAtmosphere(db + 8, ShownRunInfo);
                        const uint8_t code = db[kDbaseMethodOffset];
                        if (n > 0 && code <= kMethodLast && (code ^ db[kDbaseMethodOffset + 1]) == 0xFF)
                            ShownRunInfo.Method = code;
                        std::memcpy(VehicleText, db + kDbaseTextOffset, kVehicleTextSize);
                    }
                } else {
                    const int count = word;
                    if (count > kOldDbaseUnits) {
                        rd.Skip(count);
                        SayName("Fejl i Dbase feltet i filen: ", name);
                    } else {
                        uint8_t old[kOldDbaseUnits * kUnit];
                        int n = rd.Read(old, count);
                        if (n < count) SayName("Uventet slutning på filen: "_w, name);
                        ConvertOldDbase(old, n * kUnit, VehicleText);
                    }
                }
            }

            // Samples, up to the next header or the end of the file.
            const int32_t firstNew = RunBuf.RunCount;
            uint8_t raw[kSampleRecordSize];
            SampleRecord s;
            bool marker = false;
            for (;;) {
                std::memset(raw, 0, sizeof raw);
                if (rd.Read(raw, units) < units) break;
                // The next measurement starts on any unit: a Dbase count that is wrong by a few
                // units must not carry its header into this run.
                bool header = false;
                for (int u = 0; u < units; ++u) header |= IsHeaderTag(raw + u * kUnit);
                if (header) break;
                DecodeSample(raw, s);
                if (!StoreSample(s)) {
                    Say("Ikke nok hukommelse");
                    break;
                }
                marker |= IsMarker(s);
            }
            // Each run this load brought names its vehicle and its air beside the others.
            for (int32_t i = firstNew; i < RunBuf.RunCount; ++i)
                if (IsMarker(RunBuf.RunSamples[i])) NoteSectionRun(MarkerHeader(RunBuf.RunSamples[i]), i, ShownRunInfo);
            if (marker) {
                ShownRunInfo.SectionDate = RunBuf.Header.Date;
                ShownRunInfo.SectionTime = RunBuf.Header.Time;
            }
            return true;
        }();
        if (!reached) return false;
    }
    if (!compare) CurrentRunInfo.Rpm100 = ShownRunInfo.Rpm100;
    return reached;
}

// --- Marking ---

bool MarkDeleted(const std::string& fileName, int32_t position) {
    if (position < 0) return false;
    afile::Handle f(afile::Ops.Open(fileName, afile::Mode::ReadWrite));
    if (!f.Ok()) return false;
    uint8_t hdr[kHeaderSize];
    const int64_t at = static_cast<int64_t>(position) * kUnit;
    // A header cut off by the end of the file is left as it is.
    if (afile::ReadFull(f.h, at, hdr, kHeaderSize) != kHeaderSize) return false;
    // An index entry that no longer points at a header must not overwrite a sample.
    if (!IsHeaderTag(hdr)) return false;
    // Only the tag changes; the other bytes go back as they were read. A header already marked
    // passes the test above and answers true again.
    PutTag(hdr, "Slet");
    return afile::WriteAll(f.h, at, hdr, kHeaderSize) && afile::Ops.Sync(f.h);
}
