// The command keys of the measurement run, called by the key dispatcher.
#pragma once

void TimeMeasurementKey();     // Alt+T: start or stop a timed measurement
void AveragingTimeKey();       // Alt+M: the averaging time of the running method
// R / Shift+R: engine rpm at 100 km/h; ends a power run. drawnIndex is the run-buffer index of
// the record drawn last (Loop.DrawIndex - 1), whose speed R measures.
void Rpm100Key(bool shift, int drawnIndex);
// K is CorrectionDialog (measure/correction.h).
