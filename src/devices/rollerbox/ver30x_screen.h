// The lines of the calibration screen for one frame, against the frame shown before it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<std::string> CalibrationLines(const uint8_t* frame, const uint8_t* previous);
