// The loop of the controllers' calibration screens ("[ Kalibrering ]"): a box, sampling
// restarted every 5 s, each frame that arrives checked and shown, function keys handled by the
// screen of the generation, any other key leaving.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/rollerbox/ver30x_frame.h"

enum class CalibrationKey { Leave, Stay, RestartSampling };

struct CalibrationScreen {
    std::string_view Board;      // "KTR805-2", "KTR600-2", ...
    std::string_view Protocol;   // "WINProtocol" or "DOSProtocol"
    int FrameSize;
    uint8_t FrameMark;           // a frame with another first byte is refused as a format error
    double SamplePeriod;         // s the screen samples at; 0 = MIDTID
    std::string_view KeyLine;    // row 38, rewritten each pass; empty for none
    ver30x::FrameMemory* Memory; // the frame shown before, for the frequency lines
    bool Can;                    // the Ver30x CAN lines
    int FlashImage;              // KTR805: firmware image for F9
    const char* ParameterFile;   // KTR600: file for P, or null
    void (*Opened)(const CalibrationScreen&);           // after the box is drawn; may be null
    void (*Show)(const CalibrationScreen&, uint8_t* frame);  // one frame that passed
    CalibrationKey (*Key)(const CalibrationScreen&);    // a function key or P read; KeyIn holds it
};

void RunCalibrationScreen(const CalibrationScreen& s);
// One frame as read from the port (FrameSize bytes): checked and shown with "Checksum Ok", or
// refused with "Format error on RS232" / "Checksum Error " (false; the screen then reads away
// the rest of the line).
bool ShowCalibrationFrame(const CalibrationScreen& s, uint8_t* frame);

// Shared by the screens: writes the lines from row 1, each with a line end.
void ShowCalibrationLines(const std::vector<std::string>& lines);
// "Er du sikker ..." and, on yes, sampling stopped and the KTR805 firmware image programmed or
// the KTR600 parameter file handed to the logger-card programmer; the text window is cleared.
bool ConfirmAndProgram(const CalibrationScreen& s);
