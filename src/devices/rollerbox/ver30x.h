// The driver of the Ver30x controller ("KTR805-2 rullefelt Windows Ver30x") on TRIVPORT: the
// eight box operations over the port table, the brake command and the calibration screen. The
// Ver20x driver (ver20x.cpp) is this driver with the shorter frame and uses its operations.
#pragma once
#include <cstdint>
#include <string>

#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/boxlink.h"
#include "devices/rollerbox/ver30x_frame.h"

struct Ver30xState {
    ver30x::FrameMemory Memory;            // previous frame, speeds and intervals
    uint8_t CurrentFrame[ver30x::kFrameSize] = {};
    int64_t LastCommandMs = 0;             // clock at the last brake-command check
    int16_t SimIp = 0;                     // calibration screen: shown pump current, 0 = real one
    int16_t NernstAdd = 0;                 // calibration screen: the last Nernst offset sent
    uint16_t PeriodWord = 0;               // the period last sent; 0 while the box sends no frames
    FrameSession Session;                  // refused frames, the last frame's time, the port's opens
};
extern Ver30xState V30;
void ResetVer30x();

const BoxDriver& Ver30xDriver();

// The brake command step: notes the time and sends the 'C' frame when a change is pending.
void Ver30xBrakeStep(int64_t& lastCommandMs);

// The setup and, when sampling was on, the period again, for a box that forgot them.
void Ver30xReinstruct();

// The operations that the Ver20x controller shares (with V30.PeriodWord: one driver is installed).
uint16_t Ver30xQuantise(double& seconds);
bool Ver30xSendSetup();
bool Ver30xStartSampling(double seconds);
bool Ver30xStopSampling();
void Ver30xDescribe(std::string& out);

// One software identification exchange: waits for a quiet line, sends the command preamble and
// the command byte. The flash loader opens its commands the same way.
void SendBoxCommand(uint8_t command);
std::string IdentifyBox();  // the answer, empty when none came

void Ver30xServiceScreen();  // "[ Kalibrering ]"
