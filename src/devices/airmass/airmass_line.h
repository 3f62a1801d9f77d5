// The air-mass meter's text lines, as pure functions over bytes (the driver in airmass.cpp moves
// them off the port). The meter talks without being asked, 9600 baud 8N1, one reading per line:
// the air mass flow in kg/h with a decimal point, then further fields the program does not use,
// the line ended by CR LF. A reading of 12.5 kg/h at 21.7 degC:
//   31 32 2E 35 2C 32 31 2E 37 0D 0A            "12.5,21.7" CR LF
// Blanks, letters or a comma in front of the number are skipped ("  Q= 12.5 kg/h" reads 12.5);
// the number is the first run of '-', '.' and digits and ends at the first other character. A
// line whose number is not a valid decimal ("-", "1.2.3") or that has none ("ERR ?#", an empty
// line) reads 0.
//
// Only the first line of what one poll receives counts: the rest, whole lines included, is
// thrown away with it, "63.4,21.5" CR LF "64.4,21.5" CR LF in one read gives 63.4. Lines are
// assembled in a buffer of 255 characters including the CR LF. A line that does not fit is
// thrown away whole: the buffer is emptied and everything up to the next CR LF skipped, so that
// the tail of an over-long line is never read as a line of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace airmass {

constexpr size_t kLineBufferSize = 255;

struct LineAssembly {
    std::string Buffer;     // characters of the line being received, at most kLineBufferSize
    bool Skipping = false;  // the rest of an over-long line is being thrown away
    bool PrevCr = false;    // the last byte taken was CR (a CR LF may span two reads)
};

// Takes the bytes of one poll. True when they completed a line; `value` is then its reading
// (0 when it has none) and the bytes after its CR LF are dropped. A partial line stays in the
// buffer.
bool Feed(LineAssembly& a, const uint8_t* bytes, size_t count, double& value);

// The first number of `text`, taken out of it: characters before it are dropped, the text keeps
// what follows it. Stops early when the next character is a line feed.
std::string ExtractNumber(std::string& text);

// The reading of one line (without its CR LF); 0 when the line carries none.
double LineValue(std::string_view line);

}  // namespace airmass
