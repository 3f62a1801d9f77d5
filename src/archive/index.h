// BILER.INX: one 148-byte record per measurement, in the order added, no header.
//   +0   40  copy of the ID header (the second one when a scale block precedes it)
//   +40  100 day file name, length byte + 99
//   +140 4   Position: int32 unit of the measurement's first header
//   +144 4   EndPosition: int32 unit just after its last unit
// and the search over it.
#pragma once
#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "base/paths.h"

constexpr int kIndexNameOffset = 40, kIndexNameField = 100;
static_assert(kIndexNameField == paths::kDayFileNameField + 1, "the main folder's limit is counted from this field");
constexpr int kIndexPosOffset = 140, kIndexEndOffset = 144;

std::string EntryFileName(const IndexRecord& r);
std::string EntryTag(const IndexRecord& r);
std::string EntryMake(const IndexRecord& r);
std::string EntryModel(const IndexRecord& r);
std::string EntryRegNo(const IndexRecord& r);
uint8_t EntryId2(const IndexRecord& r);
int32_t EntryPosition(const IndexRecord& r);
int32_t EntryEnd(const IndexRecord& r);
bool EntryDeleted(const IndexRecord& r);  // tag "Slet"
void SetEntryFileName(IndexRecord& r, const std::string& name);
void SetEntryPositions(IndexRecord& r, int32_t position, int32_t end);
int EntrySizeKb(const IndexRecord& r);  // (End - Position) / 51.2, nearest

// Upper case of a..z only, so "æ" and "Æ" stay different.
std::string AsciiUpper(std::string s);
bool SameName(const std::string& a, const std::string& b);  // ignoring the case of a..z
// Whether a record matches the current search (mode and text of Arc).
bool MatchesSearch(const IndexRecord& r);

// Reads the whole of BILER.INX into Arc.IndexCopy (a torn last record is left out).
bool ReadIndexCopy();
void ReleaseIndexCopy();
int FindIndexEntry(const std::string& fileName, int32_t position);  // slot in IndexCopy or -1

void BuildResultList();
bool ReadListEntry(int slot, bool compare);
// The first 100 characters of the vehicle text of a listed measurement ("" without text).
std::string EntryTextPreview(int slot);
// The index record that now holds the measurement listed at `slot`, looked up again (call it
// under the archive's lock): another program's pack may have moved the records since the search.
// -1, and the operator told, when it is no longer where the search found it.
int ListedRecord(int slot);
// False when the mark did not reach both the day file and the index (a read-only folder).
bool MarkListEntryDeleted(int recordNumber);

// Keys N and T: "" when a measurement was loaded, else the text for the message line.
std::string NextMeasurement(bool compare);
std::string PreviousMeasurement(bool compare);

// Indexes one day file (pack = false), or rewrites it without its measurements marked "Slet"
// and corrects the positions in IndexCopy (pack = true).
bool ScanDayFile(const std::string& fileName, bool pack);
void IndexDayFile(const std::string& fileName);
// Where the last whole measurement of an open day file ends: its length, or the start of a last
// measurement that a save never finished (cut in a block or in a sample). -1 on a read error.
int64_t WholeEnd(int dayHandle);

// The search menu and the result list (findmenu.cpp).
void FindMenu();
bool ResultListScreen(bool fromTop);
std::string ResultLine(int slot, const IndexRecord& r);
