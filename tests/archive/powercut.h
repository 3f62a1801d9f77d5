// A file layer that records what the archive asks of the disk — writes, syncs, creates, renames,
// removals, folder syncs — and models what a power cut may leave of it: a file's bytes since its
// last sync, and a folder's name changes since its last sync, may each be lost (name changes one
// by one, in any order), and the unsynced pages beyond a file's last synced length may read as
// zeros while the file keeps its length.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace powercut {

using Files = std::map<std::string, std::vector<uint8_t>>;  // path below the root -> bytes

// Starts recording over the real file system, with everything below `root` (ending in "/") as
// it stands taken as durable.
void Install(const std::string& root);
void Uninstall();

// How many boundaries (the start, and after each change) the operation passed.
int Boundaries();
// The states a power cut at boundary b may leave, as the files below the root.
std::vector<Files> StatesAt(int b);

}  // namespace powercut
