// BILER.JNL: the archive operation in progress, so that a process killed in the middle of it
// leaves nothing that the next start (or the next archive operation) cannot finish or undo.
//
// It is written whole beside itself (BILER.JTM), synced and renamed into place, so it is either
// there complete or not at all; it is removed when the operation is over. Little-endian:
//   +0   4    "TXJ2" ("TXJ1": the same without the check value)
//   +4   1    kind: 1 a save appending to a day file, 2 a pack replacing a day file, 3 the index
//             being built anew from a year folder
//   +5   256  the day file's name (the year folder for 3), length byte + 255
//   +261 256  pack: the packed copy's name (PACKFIL.TMP in the day file's folder)
//   +517 8    save: byte offset at which the measurement starts; pack: bytes of the packed copy
//   +525 8    save: bytes the whole measurement takes
//   +533 4    pack: number of index records that follow
//   +537 4    save: CRC-32 of the measurement's bytes (Crc32)
//   +541 148 each: BILER.INX as it must be once the packed copy is the day file
// A save killed before its last byte leaves the day file longer than the offset but shorter than
// offset + length: the torn bytes are moved into the side file (TornFileName) and the day file is
// cut back to the offset; so are bytes that are all there but do not match the check value (a
// power cut that kept the file's length and lost its last pages). A pack killed before its rename still has its PACKFIL.TMP: it is
// removed and the day file and index stay as they were; killed after it, the index is written
// from the journal. An index rebuild that did not finish is run again from the start.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"

std::string JournalFileName();  // HomeDir + "BILER.JNL"

bool JournalSave(const std::string& dayFile, int64_t offset, int64_t length, uint32_t check);
// CRC-32 (the polynomial of zip and PNG) of n bytes.
uint32_t Crc32(const uint8_t* p, size_t n);
bool JournalPack(const std::string& dayFile, const std::string& packedFile, int64_t packedBytes,
                 const std::vector<IndexRecord>& index);
bool JournalRebuild(const std::string& yearFolder);
void JournalClear();

// Finishes or undoes what a journal left behind; a no-op without one. Every archive operation
// that changes the disk calls it first, and so does the start-up, under the archive's lock. A
// journal is acted on only when its names are the day file, PACKFIL.TMP beside it or a year
// folder inside the main folder (links followed) and its sizes fit a day file; any other is
// set aside as BILER.AFV with a message and changes nothing.
void RecoverArchive();
// The pack's commit after its rename (also its replay): the index from the journal, an emptied
// day file removed, the journal cleared. False when the index could not be written.
bool FinishPack();

// Beside a day file "mmdd.DAT": "mmdd.TRN", which collects the bytes of saves that never
// finished, for the operator; no scan or search looks at it.
std::string TornFileName(const std::string& dayFile);
// Moves the bytes of the day file from `from` to its end into the side file (appended) and cuts
// the day file back to `from`. False when the side file could not take them (nothing is cut).
bool MoveTornTail(int dayHandle, const std::string& dayFile, int64_t from);
