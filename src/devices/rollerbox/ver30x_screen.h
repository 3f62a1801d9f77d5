// The lines of the KTR805 calibration screens for one frame, against the frame shown before it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/rollerbox/calibration.h"

// Without `can` the lines stop after the two frequency lines (the Ver20x frame has no CAN block).
std::vector<std::string> CalibrationLines(const uint8_t* frame, const uint8_t* previous, bool can = true);
// label, then n / t in Hz and the speed in km/t when t > 1000 ticks, else "Error".
std::string FrequencySpeedLine(std::string_view label, int32_t n, int32_t t, double tickRate, double travel);
// The calibration screens of the two KTR805 generations, as their service screens run them.
CalibrationScreen Ver30xCalibration();
CalibrationScreen Ver20xCalibration();
