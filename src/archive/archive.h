// The measurement archive's state: the search and its result list, the index entry in hand, the
// in-memory copy of BILER.INX, the menus' last choices and the import's time base. All of it
// lives for the whole program run, on the program thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/catalogue.h"

constexpr int kVehicleTextSize = 3600;
// The vehicle data page (the form edits it; it travels in the Dbase block of every measurement).
// Windows-1252, NUL for an empty position.
extern char VehicleText[kVehicleTextSize];

constexpr int kIndexRecordSize = 148;
// One BILER.INX record kept as its bytes, so that rewriting the index reproduces every byte of
// the records it keeps.
struct IndexRecord {
    uint8_t b[kIndexRecordSize] = {};
};

constexpr uint16_t kEmptySlot = 0xFFFF;
// Record numbers are 16-bit in the result list and 0xFFFF means empty.
constexpr int kMaxIndexRecords = 65535;

enum SearchModeValue : uint8_t { kSearchAll = 0, kSearchRegNo, kSearchDate, kSearchMake, kSearchModel };

struct ArchiveState {
    uint8_t SearchMode = kSearchDate;
    std::string SearchRegNo = "pl";  // Windows-1252
    std::string SearchDate;          // today's day file name at start
    std::string SearchMake = "vw";
    std::string SearchModel = "2.0";
    bool HaveList = false;             // a search has run
    std::vector<uint16_t> ResultList;  // index record numbers of the hits, in index order
    std::vector<IndexRecord> ListRecords;  // per filled slot: the record as the search found it
    int32_t ListLast = 0;              // last filled slot, -1 when the last search found nothing
    int32_t ListPos = -1;              // the selected slot
    IndexRecord IndexEntry;            // the entry read last: file name and position to load
    std::vector<IndexRecord> IndexCopy;  // BILER.INX in memory
    // Per IndexCopy entry: the last scan found its measurement (a pack keeps only those).
    std::vector<uint8_t> CopySeen;
    uint8_t FindChoice = 1;
    uint8_t PackMenuChoice = 1;
    double CycleLastTime = 1.0;  // time of the previous imported drive-cycle line
    // The channel records of the last scale block a load read, as the file had them and decoded.
    std::vector<uint8_t> ScaleRecords;
    std::vector<ChannelDef> ScaleChannels;
};
extern ArchiveState Arc;

void ResetArchive();  // start values (tests); the search date stays empty
// Start-up: the search date becomes today's day file name (creates the year folder); under the
// archive's lock, what a killed program left half done is finished or undone and the archive's
// temporary files it left are removed.
void ArchiveStart();
// Removes a temporary file if it is there (call under the archive's lock).
void RemoveLeftover(const std::string& path);
// An export being written: "mmdd-hhmmss.CSV.tmp", renamed to its name when whole.
bool IsExportTemp(const std::string& name);

// The number field of the archive's menus, edited at the cursor after "Valg:": Enter with a
// value outside min..max beeps and stays; Esc answers false.
bool AskMenuChoice(uint8_t& value, int min, int max);

// File names in the measurement folder.
std::string IndexFileName();  // HomeDir + "BILER.INX"
std::string IndexTempName();  // HomeDir + "BILER.TMP", the index being rewritten
