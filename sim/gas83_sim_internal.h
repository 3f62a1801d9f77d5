// Inside the simulated analysers of gas83_sim.h: the common state, the faults applied to what
// an analyser sends, and one table of two operations per protocol.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/gas83_sim.h"
#include "sim/pty.h"

namespace sim::g83 {

struct GasProtocol {
    void (*Take)(GasSim& g, uint8_t b);  // one byte from the program
    void (*Tick)(GasSim& g);             // after time passed: frames the analyser sends by itself
};
const GasProtocol& GasTexaProtocol();
const GasProtocol& GasEboxProtocol();
const GasProtocol& GasAllenProtocol();      // old and new by the kind
const GasProtocol& GasSgaMgaProtocol();     // SGA9000, MGA1200, Rekon by the kind
const GasProtocol& GasProtechProtocol();
const GasProtocol& GasOpusProtocol();

struct GasSim {
    GasKind Kind = GasKind::Texa;
    const GasProtocol* P = nullptr;
    double T = 0;      // s since creation
    double Load = 0;
    double NextOwnFrameT = 0.2;  // streaming analysers: when the next frame falls due
    std::vector<uint8_t> In;     // the program's command being collected
    std::vector<uint8_t> Out;    // bytes ready for the line
    std::vector<uint8_t> Held;   // the second part of a split answer
    double HeldDueT = 0;
    bool Started = false;
    int Frames = 0;
    // Faults waiting for the next answer, and the lasting ones.
    double SilentUntilT = -1;
    int GarbageBytes = 0;
    int SplitMs = -1;
    bool BadCheck = false;
    int Status = -1;  // the analyser's own state, -1 normal
    uint32_t Noise = 12345;

    std::mutex Lock;
    Pty Line;
    std::thread Runner;
    std::atomic<bool> Running{false};
};

// Fixed period of the analysers that send by themselves.
constexpr double kOwnFramePeriodS = 0.25;

// The gas values at an engine load.
GasTruth GasTruthAt(double load);
// Sends a frame as the faults say (nothing while silent, noise first, split in two).
void GasEmit(GasSim& g, std::vector<uint8_t> frame);
// True once for a BadCheck fault: the frame being built gets its check broken.
bool GasTakeBadCheck(GasSim& g);
// A number right-aligned in `width` characters with `decimals` decimals.
std::string GasFixed(double v, int width, int decimals);
// Called by Tick of the streaming kinds: true when an own frame falls due now.
bool GasOwnFrameDue(GasSim& g);

}  // namespace sim::g83
