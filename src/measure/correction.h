// Atmospheric correction of the tractive force to standard conditions, and the dialogue behind
// key K that sets it for the current run.
#pragma once

// DIN: K = sqrt((T + 273) / 293) * 1013 / p.
double DinFactor(double pressureMbar, double tempC);
// EF: the dry-air pressure from the humidity, K = (990 / pd)^1.2 * ((T + 273) / 298)^0.6.
double EfFactor(double pressureMbar, double tempC, double humidityPercent);
// SAE J1349 (1990): K = 1.18 * (990 / pd) * sqrt((T + 273) / 298) - 0.18, pd as for EF.
double SaeFactor(double pressureMbar, double tempC, double humidityPercent);
// Vapour pressure in mbar at the humidity (the saturation pressure in Pa times RH / 10000).
double VapourPressure(double tempC, double humidityPercent);

// Key K: method (3 is SAE J1349 beside the three the prompt names), proposals from the box
// sensors, K with its range check, the method into the run info, the copy into the shown run
// info. The force of every following sample is scaled by the new K.
void CorrectionDialog();
