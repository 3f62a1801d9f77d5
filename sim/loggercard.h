// The KTR600 logger card's resident loader on its serial line:
//
//   in   42                          'B': the loader wakes (no answer)
//   in   1B 1B 4C 43 15              search: out "LOADER <id>\r\n" (six-character id)
//   in   1B 1B 4C 43 16              erase the flash chip: out one byte (the chip's answer)
//                                    after EraseMs
//   in   00 <32768 bytes>            the image: each byte answered with 00 as it is taken
//
// Faults: wrong answers to the first searches, no erase answer, an echo other than 00 at one
// index, a lost echo, and silence from some byte of the image on. The loader keeps the image it
// was given, so a test can compare it with the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct CardFaults {
    int WrongSearchAnswers = 0;  // this many searches are answered with a text without the id
    bool NoEraseAnswer = false;
    int BadEchoAt = -1;          // image index answered with 01
    int LostEchoAt = -1;         // image index whose echo never comes
    int SilentFrom = -1;         // from this image index on nothing is answered
};

struct LoggerCard {
    std::string Id = "KTR600";
    uint8_t EraseAnswer = 0xA4;
    double EraseMs = 300;
    CardFaults Faults;
    std::string Preamble = std::string("\x1B\x1B" "LC", 4);
    // State.
    std::vector<uint8_t> In;
    bool Woken = false, Erased = false, Receiving = false;
    double EraseDoneS = -1;
    int Searches = 0;
    std::vector<uint8_t> Image;  // the bytes of the last transfer, from the check byte on
    bool Complete = false;       // all 32768 bytes of it arrived
};

void CardReceive(LoggerCard& c, const uint8_t* bytes, size_t count, double nowS, std::vector<uint8_t>& out);
void CardAdvance(LoggerCard& c, double nowS, std::vector<uint8_t>& out);

// The card on a pseudo-terminal, served by a thread of its own.
struct CardLine;
CardLine* CardLineOpen(const LoggerCard& card, std::string& slavePath);  // nullptr on failure (path = error)
LoggerCard CardLineState(CardLine* l);
void CardLineClose(CardLine* l);

}  // namespace sim
