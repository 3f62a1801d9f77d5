// The live readout: one large line above the first plot with up to eight chosen quantities of
// the newest sample. Its characters shrink to fit the longest line seen since the slots were
// last rebuilt.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "measure/sample.h"
#include "platform/gfx.h"

struct ReadoutSlotRec {
    uint8_t Code = 0;   // 1..7 X channel, 128 + n Y channel n, 0 empty
    std::string Label;  // channel name and a blank, at most 20 characters
};

// What a cell of the text channel was drawn with last and the pixels that left in it.
struct ReadoutCellRec {
    char Ch = 0;
    int Size = 0, X = 0, Y = 0, W = 0, H = 0;
    gfx::Rgb Bk = 0, Fg = 0;
    std::vector<gfx::Rgb> Px;  // W*H, row-major; empty = nothing kept
};

struct ReadoutState {
    ReadoutSlotRec Slot[9];  // [1..8]
    int64_t LastLineMs = 0;  // 0 = no line shown since the last blanking
    // The text channel.
    int CharSize = 0;  // pixels, 0 = not fitted yet
    int Column = 0, Widest = 0;
    std::string Line;  // characters of the current line as drawn (for tests and the dump)
    std::vector<ReadoutCellRec> Cells;  // [column]
};
extern ReadoutState Readout;

void ResetReadout();
// Makes BigReadout draw here and lets the measurement run write its lines.
void InstallReadout();

void RebuildReadout();
// `channel` is a Y channel number, as the quantity picker returns it.
void AddToReadout(int channel);
void RemoveFromReadout(int channel);
void WriteReadoutLine(const SampleRecord& r);
void BlankReadout();
// The idle check: a readout that has had no new line for 5000 ms is blanked.
void ReadoutIdleCheck();

// The value text of one slot for a record (without the label); exposed for tests.
std::string ReadoutValue(int code, const SampleRecord& r);
// The readout text channel itself (what BigReadout calls).
void ReadoutChannel(std::string_view s);
