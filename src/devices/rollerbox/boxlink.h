// The serial side that every controller generation shares: opening the box port, taking one
// checked frame off it (with the DOS controllers' repeat request), the pending brake command,
// and the KTR600 controllers' version request.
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

// TRIVPORT at TRIVBAUD (0 becomes defaultBaud and is stored back), no parity, 8 data bits, the
// protocol's stop bits; then drained. Always true: the serial drivers are present without a port.
bool OpenBoxPort(int32_t defaultBaud, uint8_t stopBits, std::string_view owner);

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

// BoxReadSample of the controllers with a brake: a closed port swallows the brake request;
// with less than a frame waiting the pending brake goes out at most every 5 s; a frame that
// TakeFrame passes sends the pending brake (brakeStep), then is decoded; decode says whether it
// was a sample. Frames refused for their check byte are counted in *badChecks when given.
bool ReadFrameWithBrake(const FrameLink& link, uint8_t* frame, int64_t& lastCommandMs,
                        void (*brakeStep)(int64_t& lastCommandMs), bool (*decode)(const uint8_t* frame),
                        uint32_t* badChecks = nullptr);

// Discards what arrives until quietMs pass without a byte (bounded, for a box that never stops).
void DiscardUntilQuiet(int quietMs);

// The KTR600 controllers' 'V' request: the answer without its first two characters, or
// "Ingen styreenhed fundet".
std::string AskVersion();
// A controller's identification answer as the screens show it: the first `echo` bytes dropped
// (the KTR600 puts two before its text), "Ingen styreenhed fundet" when nothing is left.
std::string IdentityText(std::string_view answer, size_t echo);
