// The Bosch RTM 1x0 opacity meter: ASCII commands between STX and ETX; once told to measure
// continuously it sends its reading as four hex digits, most significant first:
//   02 64 42 73 53 74 61 72 74 20 22 54 72 75 65 62 22 03   STX dBsStart "Trueb" ETX
//   02 30 31 41 34 03                                      STX "01A4" ETX  -> reading 420
//   02 44 42 6C 03                                         STX "DBl" ETX   -> not ready yet
#pragma once
#include <cstdint>
#include <string_view>

struct GasDriver;

namespace rtm {

enum class Answer { Reading, NotReady, Unusable };

// The reading of an answer (STX first): the four characters after it as hex (a character that
// is no upper-case hex digit counts as 0); 'D' first means the meter is not ready. An answer
// too short to hold four characters is unusable.
Answer Decode(std::string_view answer, double& reading);

}  // namespace rtm

const GasDriver& RtmDriver();
