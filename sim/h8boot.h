// The KTR805 controller's H8 processor while it is being reprogrammed, as the line sees it: its
// firmware takes a RAM program after the command preamble, then the RAM program erases and
// writes the on-chip flash block by block.
//
//   in   <preamble> 02 a2 a1 a0       download to address a2a1a0 (the firmware's command 02)
//   in   nh nl                        program length, high byte first; out: 06 06
//   in   <n bytes>                    out: each byte echoed as it arrives
//   --- the RAM program runs ---
//   in   31                           out: 31
//   in   48                           out: hardware version, two bytes
//   in   45                           out: AA once the flash is erased (after EraseMs)
//   in   53                           out: ten status register bytes
//   in   50 s2 s1 s0 mh ml cc <m>     out: 00 eh el (written, eh el flash errors) or a non-zero
//                                     code when the frame's bytes do not add up to 0 mod 256
//   in   50 00 00 00 00 00            end: the processor restarts its firmware
// The flash keeps what was written, so a test can compare it with the image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct H8Faults {
    int FailBlock = -1;       // block number (from 0) whose first FailTimes attempts get a bad-check answer
    int FailTimes = 1;
    int DropByteInBlock = -1; // block number of which one data byte is lost on the line (once)
    int StallAtBlock = -1;    // from this block on nothing is answered until PowerCycle
    int FlashErrorBlock = -1; // this block reports FlashErrors flash errors
    uint16_t FlashErrors = 5;
    bool NoLoopAnswer = false;  // the RAM program does not answer the loop test
};

enum class H8Phase { Firmware, Address, Length, Download, RamProgram, Stalled };

struct H8Boot {
    H8Phase Phase = H8Phase::Firmware;
    H8Faults Faults;
    uint8_t HardwareVersion[2] = {0x08, 0x05};
    uint8_t Status[10] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    double EraseMs = 200;
    // Received so far.
    uint32_t Address = 0;
    uint16_t Length = 0;
    std::vector<uint8_t> RamProgram;  // the bytes downloaded
    std::vector<uint8_t> Flash = std::vector<uint8_t>(0x20000, 0x00);
    std::vector<uint8_t> Block;       // the 'P' frame being received
    int Blocks = 0;                   // block frames answered (any answer)
    int BlocksWritten = 0;
    int StatusReads = 0;
    int Downloads = 0;                // RAM programs received whole
    bool Erased = false, Finished = false;
    double EraseDoneS = -1;           // model time the erase answer is due
    int ByteCount = 0;                // of the header fields being received
    int AttemptsOnFailBlock = 0;
    bool Dropped = false;
};

// True while the processor is out of its firmware (the controller sends no frames meanwhile).
bool H8Active(const H8Boot& h);
// The firmware saw its download command: the address bytes follow.
void H8Start(H8Boot& h);
// Bytes from the program at model time nowS; the answers are appended to out.
void H8Receive(H8Boot& h, const uint8_t* bytes, size_t count, double nowS, std::vector<uint8_t>& out);
// Answers that fall due by model time nowS (the erase).
void H8Advance(H8Boot& h, double nowS, std::vector<uint8_t>& out);
// Power off and on: back to the firmware, the flash kept, a stall lifted.
void H8PowerCycle(H8Boot& h);

}  // namespace sim
