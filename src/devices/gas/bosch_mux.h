// The Bosch BEA Mobil: the ASCII commands and answers of bosch_ascii.h carried over a
// multiplexed byte stream in which every piece names its channel (0x90 the gas bench).
//
// A header byte has bit 7 set: channel = byte & F8, count = (byte & 7) + 1 bytes follow; with
// count 8 the one byte that follows is a control byte. Data pieces start with a 0 byte. The
// program's "OBl" on channel 90: two control messages, then the checked text in pieces of six:
//   97 30 97 31                          control '0', control '1'
//   96 00 02 4F 42 6C 03 43              STX "OBl" ETX "C
//   93 00 41 36 00                       A6" NUL   (last piece of 3: header 90 + 3)
// The analyser's answers come back the same way on channels 90 and 98.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct GasDriver;

namespace beamux {

constexpr uint8_t kGasChannel = 0x90;
constexpr int kRequestMs = 400;

// The bytes that carry command on channel.
std::string Encode(uint8_t channel, std::string_view command);

struct Receiver {
    uint8_t Channel = 0;
    int Left = 0;          // bytes of the open message still to come
    bool Control = false;  // the open message is a control byte
};

// Takes bytes off the line, appending the data of the gas channels to answer; false when the
// answer would grow beyond its buffer (answer is then emptied; the caller drains the input).
bool Receive(Receiver& rx, const uint8_t* bytes, size_t count, std::string& answer);
// A whole answer (ETX and four check characters at the end) and no message open.
bool Complete(const Receiver& rx, std::string_view answer);

}  // namespace beamux

struct BeaMuxState {
    beamux::Receiver Rx;
};
extern BeaMuxState BeaMux;
void ResetBeaMux();

const GasDriver& BeaMobilDriver();
