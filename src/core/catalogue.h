// The channel catalogue: every quantity that can be plotted, shown live, printed or exported.
// X quantities 1..7, Y quantities 1..62, OBD mode-01 PIDs 0..160 (entry 0 is the empty-slot
// template). The *Def arrays hold the configured definitions, XScale/YScale the working copies
// that the scale keys edit and that travel inside every saved measurement.
#pragma once
#include <cstdint>
#include <string>

struct ChannelDef {
    std::string Name;      // Windows-1252, at most 19 characters
    uint8_t Disp = 0;      // live-readout position 1..8, 0 = not shown
    uint8_t ScaleIdx = 0;  // selected scale 1..17
    double Gain = 0;
    double Offset = 0;
    double ScaleMin[18] = {};    // [1..17]
    double ScaleMax[18] = {};
    double ScaleDelta[18] = {};  // 0 = the axis chooses its own division
    int16_t DiagnosePid = 0;     // -1 = none

    bool ScaleExists(int k) const { return k >= 1 && k <= 17 && ScaleMin[k] != ScaleMax[k]; }
};

constexpr int kChannelRecordSize = 448;  // bytes of one ChannelDef in measurement files
constexpr int kMaxX = 7, kMaxY = 62, kMaxPid = 160;

struct Catalogue {
    ChannelDef ObdScale[kMaxPid + 1];
    ChannelDef XScaleDef[kMaxX + 1], XScale[kMaxX + 1];  // [1..7]
    ChannelDef YScaleDef[kMaxY + 1], YScale[kMaxY + 1];  // [1..62]
};
extern Catalogue Cat;

void InitCatalogue();
void LoadWorkingScales();
void ResetWorkingScales();
int FindObdSlot(int pid);  // Ctrl digit 0..9 of the first OBD slot with that PID, -1 when none

// Scale stepping and shifting of the working copies; they call RedrawPlots when they change
// something (XShift only when asked to).
void XScalePrev();
void XScaleNext();
void YScalePrev();
void YScaleNext();
void XShift(int direction, bool redraw);  // +1 right, -1 left
void YShift(int direction);               // +1 up, -1 down

// The 448-byte little-endian file record.
void EncodeChannel(const ChannelDef& c, uint8_t out[kChannelRecordSize]);
void DecodeChannel(const uint8_t in[kChannelRecordSize], ChannelDef& c);
