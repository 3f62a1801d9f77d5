// Simulated exhaust-gas analysers of the TEXA, SGA9000, MGA1200 (and Rekon), Allen (old and
// new), Protech, OPUS 40 and Siemens EBOX kinds, each written from its line protocol. The gas
// values follow the engine load the caller sets (0 idle .. 1 full load; the rolling-road
// simulator's throttle is such a load).
//
//   sim::GasSim* g = sim::GasSimCreate(sim::GasKind::Texa);
//   sim::GasSimReceive(g, bytes, n);           // what the program sent
//   sim::GasSimAdvance(g, seconds);            // time passes: answers and own frames fall due
//   n = sim::GasSimTake(g, out, max);          // what the analyser sent
//   sim::GasSimSetLoad(g, 0.8);  sim::GasSimInject(g, sim::GasFault::Garbage, 7);
//   sim::GasSimDestroy(g);
//
// or served on a pseudo-terminal by a thread of its own, which delivers the analyser's bytes at
// the rate the program set on the line (ten bit times a byte), a few at a time:
//   std::string path; sim::GasSimOpenPty(g, path); sim::GasSimStart(g); ... sim::GasSimStop(g);
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/model.h"

namespace sim::g83 {

enum class GasKind { Ebox, Texa, Sga9000, Opus40, Mga1200, Mga1200Rekon, AllenOld, AllenNew, Protech };

enum class GasFault {
    Silence,   // arg ms without a byte (the program's bytes are still taken)
    Garbage,   // arg bytes of noise before the next answer
    Split,     // the next answer in two parts, arg ms apart (0: 30 ms)
    BadCheck,  // the next answer damaged: a value changed, so that its check byte (checksum,
               // CRC; the frame mark where the protocol has none) no longer matches; Protech
               // and OPUS, which have neither, get a field that is no number
    Status,    // the analyser's own state: TEXA status byte arg (0x81 measuring again);
               // SGA/MGA frames of kind arg ('C' calibrating, 'F' frozen, 'M' measuring);
               // the other kinds have none and ignore it
};

// The gas values the analyser measures now, in the program's units.
struct GasTruth {
    double CO = 0, CO2 = 0, O2 = 0, HC = 0, NO = 0, Lambda = 0, OilTemp = 0;
};

struct GasSim;

GasSim* GasSimCreate(GasKind kind);
void GasSimDestroy(GasSim* g);  // stops the thread, closes the pseudo-terminal

void GasSimReceive(GasSim* g, const uint8_t* bytes, size_t n);
void GasSimAdvance(GasSim* g, double seconds);
size_t GasSimTake(GasSim* g, uint8_t* out, size_t max);
void GasSimSetLoad(GasSim* g, double load);
// The load of the rolling-road model's engine: its throttle (0 on the run-down with the clutch
// out, and at the fuel cut of the rev limit).
void GasSimFollow(GasSim* g, const Model& m);
void GasSimInject(GasSim* g, GasFault f, int arg = 0);
GasTruth GasSimTruth(GasSim* g);
// Frames the analyser sent since it was created (answers and its own frames).
int GasSimFramesSent(GasSim* g);
bool GasSimStarted(GasSim* g);  // told to measure (TEXA, Allen, Protech, EBOX)

bool GasSimOpenPty(GasSim* g, std::string& slavePath);
bool GasSimStart(GasSim* g);
void GasSimStop(GasSim* g);

}  // namespace sim::g83
