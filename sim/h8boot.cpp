/*
 * Models, one byte at a time, a processor that takes a RAM program over the line and then lets it
 * erase and write a flash array. H8Start leaves the firmware phase, H8Receive steps through
 * address, length and download, and after that RamProgramByte handles the bytes, collecting block
 * frames for FinishBlock. Progress is kept in H8Boot, so a message may be cut anywhere between
 * calls. Only the erase answer depends on time, so it appears only if H8Advance is called.
 */
#include "sim/h8boot.h"

#include <algorithm>

namespace sim {
namespace {

constexpr uint8_t kBadCheck = 0x01;

void Byte(std::vector<uint8_t>& out, uint8_t b) { out.push_back(b); }

// A whole 'P' frame has arrived (header, check byte, data): check, write, answer.
void FinishBlock(H8Boot& h, std::vector<uint8_t>& out) {
    const std::vector<uint8_t>& f = h.Block;
    ++h.Blocks;
    // The sum wraps at 256 and includes the 'P' and the check byte. For 1024 bytes of FF at 00 04
    // 00, the header 50 00 04 00 04 00 adds up to 58 and the data to 00, so the check byte must be
    // A8.
    uint8_t sum = 0;
    for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
    bool fail = sum != 0;
    const uint32_t start = static_cast<uint32_t>(f[1]) << 16 | static_cast<uint32_t>(f[2]) << 8 | f[3];
    // Only frames with a good sum use up an attempt: with FailBlock 3 and FailTimes 2, the first
    // two good frames starting at 3072 are refused and the third is written.
    if (!fail && h.Faults.FailBlock >= 0 && start == static_cast<uint32_t>(h.Faults.FailBlock) * 1024u &&
        h.AttemptsOnFailBlock < h.Faults.FailTimes) {
        ++h.AttemptsOnFailBlock;
        fail = true;
    }
    if (fail) {
        Byte(out, kBadCheck);
        Byte(out, 0);
        Byte(out, 0);
        return;
    }
    const size_t m = f.size() - 7;
    // A block that would reach past the flash is left out whole, not clipped.
    if (start + m <= h.Flash.size()) std::copy(f.begin() + 7, f.end(), h.Flash.begin() + start);
    ++h.BlocksWritten;
    // The default block -1 wraps to FFFFFC00 here, which a 24-bit start cannot reach.
    const uint16_t errors = start == static_cast<uint32_t>(h.Faults.FlashErrorBlock) * 1024u ? h.Faults.FlashErrors : 0;
    Byte(out, 0);
    Byte(out, static_cast<uint8_t>(errors >> 8));
    Byte(out, static_cast<uint8_t>(errors));
}

// One byte for the RAM program.
void RamProgramByte(H8Boot& h, uint8_t b, double nowS, std::vector<uint8_t>& out) {
    // A non-empty Block is what marks a frame in progress, so a data byte of 45 is stored and does
    // not start an erase.
    if (!h.Block.empty()) {  // inside a 'P' frame
        h.Block.push_back(b);
        // The end frame carries no check byte, so it has to be recognised at six bytes.
        if (h.Block.size() == 6) {
            const size_t m = static_cast<size_t>(h.Block[4]) << 8 | h.Block[5];
            if (m == 0) {  // the end frame: the processor restarts its firmware
                h.Block.clear();
                h.Finished = true;
                h.Phase = H8Phase::Firmware;
            }
            return;
        }
        if (h.Block.size() < 7) return;
        const size_t m = static_cast<size_t>(h.Block[4]) << 8 | h.Block[5];
        if (h.Block.size() == 7 + m) {
            const uint32_t start = static_cast<uint32_t>(h.Block[1]) << 16 | static_cast<uint32_t>(h.Block[2]) << 8 | h.Block[3];
            // Rounds down, so a start of 3200 also counts as block 3.
            const int number = static_cast<int>(start / 1024);
            if (number == h.Faults.StallAtBlock) {
                h.Phase = H8Phase::Stalled;
                h.Block.clear();
                return;
            }
            if (number == h.Faults.DropByteInBlock && !h.Dropped) {
                h.Dropped = true;  // the last data byte was lost on the line: wait for one more
                // The next byte to arrive takes the lost one's place and completes the frame
                // again; Dropped then lets it through to the check.
                h.Block.pop_back();
                return;
            }
            FinishBlock(h, out);
            h.Block.clear();
        }
        return;
    }
    switch (b) {
        case '1':
            if (!h.Faults.NoLoopAnswer) Byte(out, '1');
            break;
        case 'H':
            Byte(out, h.HardwareVersion[0]);
            Byte(out, h.HardwareVersion[1]);
            break;
        case 'E':
            std::fill(h.Flash.begin(), h.Flash.end(), 0xFF);
            h.Erased = true;
            // The flash is already blank at this point; only the answer waits.
            h.EraseDoneS = nowS + h.EraseMs / 1000.0;
            break;
        case 'S':
            ++h.StatusReads;
            out.insert(out.end(), h.Status, h.Status + 10);
            break;
        case 'P': h.Block.push_back(b); break;
        default: break;  // anything else is ignored by the RAM program
    }
}

}  // namespace

bool H8Active(const H8Boot& h) { return h.Phase != H8Phase::Firmware; }

void H8Start(H8Boot& h) {
    h.Phase = H8Phase::Address;
    h.Address = 0;
    h.Length = 0;
    h.ByteCount = 0;
    h.RamProgram.clear();
    h.Block.clear();
    h.Finished = false;
}

void H8Receive(H8Boot& h, const uint8_t* bytes, size_t count, double nowS, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        switch (h.Phase) {
            case H8Phase::Firmware:
            case H8Phase::Stalled: break;
            case H8Phase::Address:
                h.Address = h.Address << 8 | b;
                if (++h.ByteCount == 3) {
                    h.Phase = H8Phase::Length;
                    h.ByteCount = 0;
                }
                break;
            case H8Phase::Length:
                h.Length = static_cast<uint16_t>(h.Length << 8 | b);
                if (++h.ByteCount == 2) {
                    Byte(out, 0x06);
                    Byte(out, 0x06);
                    // A zero length must not enter Download, whose end test follows a push and
                    // would never match 0.
                    h.Phase = h.Length != 0 ? H8Phase::Download : H8Phase::Firmware;
                }
                break;
            case H8Phase::Download:
                h.RamProgram.push_back(b);
                Byte(out, b);
                if (h.RamProgram.size() == h.Length) {
                    ++h.Downloads;
                    h.Phase = H8Phase::RamProgram;
                }
                break;
            case H8Phase::RamProgram: RamProgramByte(h, b, nowS, out); break;
        }
    }
}

void H8Advance(H8Boot& h, double nowS, std::vector<uint8_t>& out) {
    // An answer that falls due outside the RAM program phase is held back.
    if (h.EraseDoneS >= 0 && nowS >= h.EraseDoneS && h.Phase == H8Phase::RamProgram) {
        h.EraseDoneS = -1;
        Byte(out, 0xAA);
    }
}

void H8PowerCycle(H8Boot& h) {
    h.Phase = H8Phase::Firmware;
    h.Block.clear();
    h.EraseDoneS = -1;
    // Without this, sending the same block again would stall again.
    h.Faults.StallAtBlock = -1;
}

}  // namespace sim
