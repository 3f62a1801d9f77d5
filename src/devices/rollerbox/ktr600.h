// The drivers of the KTR600 controllers on TRIVPORT, all with the 39-byte frame of
// ktr600_frame.h:
//   BoxDos1  "KTR600-1 rullefelt DOS protokol": no brake, no setup, 2 stop bits; a refused frame
//            is asked for again with 'R'.
//   BoxDos2  "KTR600-2 rullefelt DOS protokol" (also "KTR805-2 rullefelt DOS protokol"): DOS 1
//            with the brake and the setup frame.
//   BoxWin1  "KTR600-2 rullefelt Windows protokol": running totals like the newer controllers,
//            no repeat request.
#pragma once
#include <cstdint>

#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/boxlink.h"
#include "devices/rollerbox/ktr600_frame.h"

struct Ktr600State {
    ver30x::FrameMemory Memory;  // previous frame, speeds and intervals
    uint8_t CurrentFrame[ktr600::kFrameSize] = {};
    int64_t LastCommandMs = 0;   // clock at the last brake-command check
    uint8_t PeriodByte = 0;      // the period last sent; 0 while the box sends no frames
    FrameSession Session;        // refused frames, the last frame's time, the port's opens
};
// One per driver: only one is ever installed, but none inherits another's memory.
extern Ktr600State Dos1, Dos2, Win1;
void ResetKtr600();

const BoxDriver& BoxDos1();
const BoxDriver& BoxDos2();
const BoxDriver& BoxWin1();

// "[ Kalibrering ]" of each (ktr600_screen.cpp).
void Dos1ServiceScreen();
void Dos2ServiceScreen();
void Win1ServiceScreen();
