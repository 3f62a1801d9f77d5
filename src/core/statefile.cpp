// DirarEze.bin: the operator's last view, 74 bytes in the main folder.
//   0 int16 format mark 1 | 2 CurrentX | 3..6 Y of plot slots 1..4 | 7 graph screen up
//   8..39 humidity, pressure, air temperature, correction factor (run info 72..103)
//   40..73 run info 32..65: Rpm100, Make, Model, RegNo
#include "core/app.h"
#include "core/state.h"

bool LoadState() { return false; }
void SaveState() {}
