// The flash programmers on the roller box's port (TRIVPORT, opened by the box driver): the
// KTR600 logger card's resident loader and the KTR805's H8 processor. Both run as full-screen
// dialogues in the current text window until they end; the callers (the calibration screens)
// stop the box's sampling before and clear the text window after.
//
// Logger card (resident loader):
//   out  42                                 'B', once, before the search
//   out  1B 1B 4C 43 15                     search; in: a text holding the card's identification
//   out  1B 1B 4C 43 16                     erase the flash chip; in: one byte when done
//   out  00 <32768 image bytes>             in: one echo per byte, 00 when it was taken well
//
// H8 controller, first through its running firmware, then through the RAM program:
//   out  <BOXPREAMBLE> 02 FF E4 00          download a RAM program to 0xFFE400
//   out  nn nn                              its length, high byte first; in: two bytes
//   out  <n program bytes>                  in: each byte echoed
//   out  31          in: 31                 loop test ('1')
//   out  48          in: hh ll              hardware version ('H')
//   out  45          in: AA                 erase ('E'); AA when the flash is erased
//   out  53          in: <10 status bytes>  status registers ('S')
//   out  50 ...      in: cc ee ee           program a block ('P', frame in flash_image.h)
#pragma once
#include <string>

#include "devices/rollerbox/flash_image.h"

// The firmware image numbers of the KTR805 controllers.
constexpr int kImageVer20x = 2;
constexpr int kImageVer30x = 3;

// The programs the KTR805 programmer sends, loaded from the configured files when it starts.
// Entry 1 the RAM program, 2 the Ver20x image, 3 the Ver30x image; empty = not loaded.
struct FlashTable {
    std::vector<uint8_t> Entry[4];
};
extern FlashTable FlashImages;

// Loads the RAM program and the firmware image `image` into FlashImages from FLASHRAM and
// FLASHVER20X/FLASHVER30X; false with the reason on the message line when a file is not
// configured, cannot be read or is not a valid program file. Nothing is sent.
bool LoadFlashPrograms(int image);

// The programmers.
void ProgramLoggerCard(const std::string& fileName);  // a parameter file in FLASHCARDDIR
bool DownloadRamProgram();                            // FlashImages entry 1 into the processor
void ProgramBoxFlash(int image);                      // kImageVer20x or kImageVer30x

// The logger card's command: waits for a quiet line, sends the card preamble and the byte.
void SendCardCommand(uint8_t command);
