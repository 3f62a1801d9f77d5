// The lines of the KTR600 calibration screens for one frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "devices/rollerbox/calibration.h"

// DOS: " A/D kanal n :" volts, hexadecimal and decimal of each input, then the two frequencies.
std::vector<std::string> DosCalibrationLines(const uint8_t* frame);
// Windows: the inputs raw and converted, then frequency and speed of both rollers against the
// frame shown before.
std::vector<std::string> WinCalibrationLines(const uint8_t* frame, const uint8_t* previous);
// The calibration screens of the three KTR600 generations, as their service screens run them.
CalibrationScreen Dos1Calibration();
CalibrationScreen Dos2Calibration();
CalibrationScreen Win1Calibration();
