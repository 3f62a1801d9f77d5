// Removing measurements for good and the "[ Pak/Slet ]" maintenance menu.
#pragma once
#include <string>
#include <vector>

#include "archive/archive.h"

// Rewrites BILER.INX from IndexCopy, without the entries of `packedFile` that the packing scan
// did not find live (those marked "Slet" among them). Written beside the index, synced and
// renamed over it. IndexCopy is released in any case.
bool WriteIndexBack(const std::string& packedFile);
// What WriteIndexBack writes; the pack itself commits it together with the packed day file.
std::vector<IndexRecord> IndexAfterPack(const std::string& packedFile);
void RemoveMarkedInFile(int recordNumber);
void RemoveAllMarked();
// Marks and removes the measurement at the selected slot, then searches again (Del in the list,
// Ctrl+S on the main screen). False when no measurement is selected.
bool DeleteSelected();
// Indexes every *.DAT of a folder (ending in "/"), choice 2 of the menu.
void IndexFolder(const std::string& folder);
// Choice 5: a new index from the day files of this year.
void RebuildYearIndex();
// The same for a given year folder; journalled, so a rebuild that is killed is run again.
void RebuildIndexFrom(const std::string& yearFolder);
void PackMenu();
// A path the file browser chose (the system's name) as the program writes it, and inside the
// measurement folder the way the day file names are formed.
std::string ArchivePath(const std::string& path);
