// What the drivers of gas83.h share on the port: opening GASPORT and throwing input away until
// the line has been quiet for a while.
#pragma once
#include <string_view>

#include "devices/gas/gas83_codec.h"
#include "devices/gas/gasdriver.h"

namespace gas83 {

// GASBAUD 0 becomes the analyser's default.
bool PrepareBaud(int32_t defaultBaud);
// StartCom on GASPORT, input flushed, with the analyser's line settings; false (nothing opened) when GASPORT is 0.
bool OpenGasPort(char parity, uint8_t stopBits, std::string_view portName);
// Drains GASPORT until quietMs pass without a byte. An analyser that never pauses would hold
// the program here for good, so the wait ends after 2 x quietMs + 100 ms whatever comes.
void DiscardQuiet(int quietMs);
// The operations several analysers fill alike: RTS off, nothing to do, no status of its own.
bool RtsOff();
bool Nothing();
void NoStatus(TextOut out, bool interactive);
// The values go to the live values; true for the caller's convenience.
bool StoreLive(const Reading& r);

}  // namespace gas83
