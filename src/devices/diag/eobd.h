// The EOBD driver: an ELM-type adapter on the diagnosis port, asked for one mode 01 PID at a
// time, the next one somebody needs after every answer (the frames are in eobd_codec.h). It fills
// the ten diagnosis slots Ctrl+0..Ctrl+9, the diagnosis engine and vehicle speed and the air mass,
// keeps the traffic log DXMLog.txt and, once per connection, appends the vehicle's supported PIDs
// to PID_LOG.TXT in the main folder.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/boundedlog.h"
#include "devices/diag/eobd_codec.h"

struct DiagDriver;

// An adapter that answers at once fills DXMLog.txt with about 60 KB/s: past this the older part
// moves to DXMLog.old.txt, so the two keep a minute or more of traffic and never more than 8 MB.
constexpr uint64_t kTrafficLogLimit = 4u << 20;

struct EobdState {
    eobd::StreamState Stream;
    uint8_t SupportedPids[eobd::kBitmapBytes] = {};
    uint8_t PollCursor = 0;     // the PID last considered for a request
    int16_t ErrorCount = 0;     // failed answers in a row
    // The car's answer to PID 00 has come since the last reset: only then does a complete pass
    // of the rotation mean that the car is connected.
    bool MapReceived = false;
    bool ShowRequests = false;  // menu key V
    blog::Log TrafficLog;  // DXMLog.txt
    std::string LogDir;         // where DXMLog.txt is made; empty = the current folder
    // Mode 01 answers in a row whose digits ran on without blanks (an adapter set to ATS0 by
    // another program): nothing can be read from them, and the menu says so.
    int CompactAnswers = 0;
};
extern EobdState Eobd;

void ResetEobd();  // closes the traffic log; state as at start
const DiagDriver* EobdDriver();

// The driver's operations, also called by the tests.
bool EobdOpen();
void EobdReset();
bool EobdPoll(bool restart);
// One character from the adapter, as the poll handles it (answers decoded, the next request
// sent): Answer when it completed one, Busy when the adapter says it is still searching.
eobd::Event EobdTake(uint8_t c);
void EobdChannelSelect(int slot);   // 30..39
void EobdForceProtocol(int entry);  // 1..10 of the protocol list: AT, ATPC, ATSP n, answers shown
void EobdMenu();
void EobdCloseLog();
