// The byte work of the two flash programmers, apart from the port: the program files they
// send, the H8 block frame, its answer and the status line, and the logger card's image.
//
// Program file (the RAM program, the KTR805 Ver20x and Ver30x images), as the programmer
// table holds an entry: a 32-bit length n, low byte first, the n program bytes, then one check
// byte that makes the n bytes and itself add up to 0 modulo 256. A 16-byte image:
//   10 00 00 00  <16 bytes>  cc
//
// H8 block frame (program -> RAM program), all bytes of the frame add up to 0 modulo 256:
//   50 ss ss ss mm mm cc <m bytes>      'P', block start (bits 23..0, high byte first),
//                                       length (high byte first), check byte, the data
//   50 00 00 00 00 00                   a length of 0 ends the programming (no check byte)
// Answer: three bytes, 00 for a good check byte (else a code), then the RAM program's count of
// flash errors, high byte first:  00 00 00  good;  00 00 05  written with 5 flash errors.
//
// Logger card image: 32768 bytes; byte 0 the XOR of bytes 1..32767, bytes 1..6 the card's
// identification text that the search looks for in the card's answer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace flash {

// Fixed target settings of the KTR805 processor.
constexpr uint16_t kBlockSize = 1024;
constexpr uint32_t kRamBase = 0xFFE400;   // where the RAM program is placed
constexpr int kRamProgramEntry = 1;       // table entry of the RAM program
constexpr size_t kRamBufferSize = 8192;
constexpr size_t kFlashBufferSize = 0x20000;
constexpr uint16_t kStatusEvery = 4096;   // the status registers are read before every 4 KB
// The identification tag (image bytes 4..11) must add up to this; the firmware checks it.
constexpr uint16_t kIdTotal = 0x0300;
// The logger card's command preamble, shared with its resident loader and the diagnosis tester.
constexpr uint8_t kCardPreamble[4] = {0x1B, 0x1B, 0x4C, 0x43};
constexpr size_t kCardImageSize = 32768;

// Smallest and largest program of each kind a file may hold.
struct ProgramLimits {
    size_t Min, Max;
};
constexpr ProgramLimits kRamLimits{2, kRamBufferSize};
// The identification tag needs bytes 4..11.
constexpr ProgramLimits kImageLimits{12, kFlashBufferSize};

// The program in a program file; false with a Danish reason (naming `name`) when the file is
// not one: too short, length field and size disagree, program too small or too large, or a
// wrong check byte.
bool ParseProgramFile(const std::vector<uint8_t>& file, ProgramLimits limits, std::string_view name,
                      std::vector<uint8_t>& program, std::string& why);

// The check byte that makes the bytes and itself add up to 0 modulo 256.
uint8_t SumCheck(const uint8_t* bytes, size_t n, uint8_t start = 0);

// Writes the identification tag into image bytes 4..11: the preamble, then the rest of kIdTotal
// spread over four bytes of at most 0xFF each. False when the rest does not fit ("Invalid ID").
bool SetIdTag(uint8_t* image, std::string_view preamble);

// The 'P' frame of image bytes [start, start + length).
std::vector<uint8_t> BlockFrame(const uint8_t* image, uint32_t start, uint16_t length);
constexpr uint8_t kEndFrame[6] = {'P', 0, 0, 0, 0, 0};

// "OK" or the two flash-error bytes as four hexadecimal digits, after "H8 tells Nbr Flash Errors:".
std::string FlashErrorText(uint8_t high, uint8_t low);

// The second line of the status display: the block's last byte, its length and the ten status
// bytes grouped as the registers they are: "Base 0x0003FF Length 0x0400 Status:0102,0304,...".
std::string StatusLine(uint32_t lastByte, uint16_t length, const uint8_t status[10]);
constexpr std::string_view kStatusHeader = "Status = FLMCR1,FLMCR2,EBR2 Err,EBR1 Err,Addr,len,sector";

// The record a card file yields (the second when it has two or more, else the first), with its
// check byte set; false with a Danish reason when the file size is not a whole number of
// records or the identification is not six printable characters.
bool CardImageFromFile(const std::vector<uint8_t>& file, std::string_view name, std::vector<uint8_t>& image,
                       std::string& why);

}  // namespace flash
