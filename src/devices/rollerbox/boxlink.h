// The serial side that every controller generation shares: opening the box port, taking one
// checked frame off it (with the DOS controllers' repeat request), what the decoded frame is to
// the run (a sample, none, or refused), the pending brake command, and the KTR600 controllers'
// version request.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/rollerbox/ver30x_frame.h"

// How a generation's frames come off the port.
struct FrameLink {
    int Size;            // bytes of a frame
    uint8_t Mark;        // its first byte
    bool RepeatRequest;  // a refused frame is asked for once more with 'R'
    int64_t ReadIdleMs;  // idle time-out of the frame read
};

// What a driver keeps about its controller's frames from one read to the next.
struct FrameSession {
    int64_t LastFrameMs = 0;  // clock at the last checked frame
    double PeriodAtLastFrame = 0;  // BoxPeriod then (s)
    uint32_t BadFrames = 0;   // frames refused: bad check byte or impossible contents
    uint32_t SeenOpens = 0;   // the port's opens when the box was last set up
};

// TRIVPORT at TRIVBAUD (0 becomes defaultBaud and is stored back), no parity, 8 data bits, the
// protocol's stop bits; then drained, and the port's opens noted in the session. Always true:
// the serial drivers are present without a port.
bool OpenBoxPort(int32_t defaultBaud, uint8_t stopBits, std::string_view owner, FrameSession& session);

// Reads a frame of link.Size bytes, which must already be waiting, and checks its length, mark
// and check byte; a refusal is told to the operator and drains the input. With RepeatRequest a
// refused frame is asked for again once and read and checked as before. True: `frame` holds a
// frame that passed.
bool TakeFrame(const FrameLink& link, uint8_t* frame, uint32_t* badChecks = nullptr);

// Notes the time of the check; when the brake request is pending, clears it and sends the
// command that `make` builds for it (computing BrakeWord first in constant-speed mode).
void SendPendingBrake(int64_t& lastCommandMs, uint16_t (*speedWord)(double kmh),
                      ver30x::Command (*make)(uint8_t mode, uint8_t load, uint8_t accFactor, uint16_t word));
constexpr int64_t kIdleBrakeResendMs = 5000;

void SendCommand(const ver30x::Command& c);

// One generation's way with its controller's frames.
struct BoxLine {
    FrameLink Link;
    void (*BrakeStep)(int64_t& lastCommandMs);         // null: no brake, the request is swallowed
    ver30x::FrameKind (*Decode)(const uint8_t* frame);  // into the live values, with the driver's memory
    void (*Reinstruct)();  // the setup and, when sampling was on, the sampling command
};

// BoxReadSample of every generation. A closed port swallows the brake request; a port that was
// opened again since the box was set up has a box that forgot it (reinstructed); with less than
// a frame waiting the pending brake goes out at most every 5 s; a frame that TakeFrame passes
// sends the pending brake, then is decoded against `mem` (no base after a silence of more than
// a few periods; a frame lost after more than a period and a half). True only for a sample:
// not for the first frame, one after a gap or a restart (which reinstructs), one that measured
// no acceleration, nor an impossible one (refused like a bad check and counted).
bool ReadBoxSample(const BoxLine& line, FrameSession& session, ver30x::FrameMemory& mem, uint8_t* frame,
                   int64_t& lastCommandMs);

// Discards what arrives until quietMs pass without a byte (bounded, for a box that never stops).
void DiscardUntilQuiet(int quietMs);

// The KTR600 controllers' 'V' request: the answer without its first two characters, or
// "Ingen styreenhed fundet".
std::string AskVersion();
// A controller's identification answer as the screens show it: the first `echo` bytes dropped
// (the KTR600 puts two before its text), "Ingen styreenhed fundet" when nothing is left.
std::string IdentityText(std::string_view answer, size_t echo);
