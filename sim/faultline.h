// A faulty cable between the program and any simulated device: a pseudo-terminal of its own
// that the program opens as the device's port, joined to the device's pseudo-terminal. Clean,
// it passes both directions through; a fault spoils what the device says:
//
//   Half     every answer (the bytes up to a pause of 5 ms) loses its second half, as a
//            device that breaks off mid-answer: "41 0C 1" of "41 0C 1A F8\r\r>"
//   Flood    the device's answers give way to bytes without end, as fast as the line carries
//   Garbage  each byte of an answer is replaced by a random one, the timing kept
//   Silence  the device says nothing
//
// The program's bytes reach the device in every state, so the device is ready to answer the
// moment the fault clears. The line rate the program sets is copied onto the device's line.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "sim/pty.h"

namespace sim {

enum class CableFault { None, Half, Flood, Garbage, Silence };

struct FaultCable {
    Pty Program;          // the program's side
    int Device = -1;      // the device's pseudo-terminal, opened as the program would
    std::string DevicePath;
    std::atomic<CableFault> Fault{CableFault::None};
    // Counted from the last ClearCableCounts: bytes from the program, bytes of the device that
    // reached the program unspoiled, bytes the fault put on the line instead.
    std::atomic<uint64_t> FromProgram{0}, Passed{0}, Spoiled{0};
    std::atomic<bool> Running{false};
    std::thread Pump;
    uint32_t Noise = 0x9E3779B9u;
};

// Joins a new pseudo-terminal (its path in pathOrError) to the device at devicePath and starts
// the pumping thread.
bool CableOpen(FaultCable& c, const std::string& devicePath, std::string& pathOrError);
void CableClose(FaultCable& c);
void ClearCableCounts(FaultCable& c);
// Bytes the program has not yet read from its side.
int CableUnread(FaultCable& c);

}  // namespace sim
