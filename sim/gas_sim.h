// Simulated exhaust-gas analysers and opacity meters, written from their protocols: one
// simulator per GASTYPE, fed the program's bytes, answering as its instrument does with values
// that follow the engine load it is told, and able to misbehave on request. Pure and
// deterministic in its own time (seconds, given by the caller); GasServe runs one on a
// pseudo-terminal with a thread, for the program or a test to open as its gas port.
//
//   sim::GasSim* g = sim::GasSimCreate(12);      // null for a type without a simulator
//   sim::GasSimReceive(g, bytes, n, t);          // what the program sent, at time t
//   sim::GasSimAdvance(g, t);                    // time passes (streams, split answers)
//   std::string out = sim::GasSimTake(g);        // what the instrument sends now
//   sim::GasSimSetLoad(g, 0.8);                  // engine load 0..1
//   sim::GasSimInject(g, sim::GasFault::Split);
//   sim::GasSimSent(g)                           // the values of every intact answer sent
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class GasFault {
    Silence,    // arg ms: nothing is answered or sent
    Garbage,    // arg bytes of noise before the next answer
    Split,      // the next answer goes out in two parts, 50 ms apart
    BadCheck,   // the next answer is damaged in its check or end byte
    Error,      // arg != 0: the instrument reports an error state (0 clears it)
    LeakTest,   // arg != 0: the analyser waits for its leak test (status texts say so)
    NotReady,   // arg answers: the opacity meter is not ready yet
};

// The values an answer carried, in the units the program shows (what a driver should store).
struct GasSent {
    double TimeS = 0;
    double CO = 0, CO2 = 0, HC = 0, O2 = 0, NO = 0, Lambda = 0, OilTemp = 0, Opacity = 0;
    uint8_t Fields = 0;  // GasField bits of what the answer carried
};
enum GasField : uint8_t {
    kSentCO = 1, kSentCO2 = 2, kSentHC = 4, kSentO2 = 8, kSentNO = 16, kSentLambda = 32, kSentOil = 64,
    kSentOpacity = 128,
};

struct GasSim;

bool GasSimSupports(int gasType);
GasSim* GasSimCreate(int gasType);
void GasSimDestroy(GasSim* g);
void GasSimReceive(GasSim* g, const uint8_t* bytes, size_t count, double nowS);
void GasSimAdvance(GasSim* g, double nowS);
std::string GasSimTake(GasSim* g);
// When the instrument next sends of its own accord (a stream, the rest of a split answer), in
// the caller's seconds; infinity while it only answers.
double GasSimNextDueS(const GasSim* g);
void GasSimSetLoad(GasSim* g, double load);
void GasSimInject(GasSim* g, GasFault f, int arg = 0);
std::vector<GasSent> GasSimSent(GasSim* g);
// The command texts the instrument understood, oldest first (binary requests as "82 xx").
std::vector<std::string> GasSimCommands(GasSim* g);
bool GasSimMeasuring(GasSim* g);

// One simulator on a pseudo-terminal, pumped by a thread against the steady clock.
struct GasServe;
GasServe* GasServeOpen(int gasType, std::string& pathOrError);
void GasServeClose(GasServe* s);
void GasServeSetLoad(GasServe* s, double load);
// Asked on every pass of the thread; replaces GasServeSetLoad's value (null: no source).
void GasServeLoadSource(GasServe* s, double (*source)(void* context), void* context);
void GasServeInject(GasServe* s, GasFault f, int arg = 0);
std::vector<GasSent> GasServeSent(GasServe* s);
// True while an injected garbage, split or bad-check fault waits for its answer.
bool GasServeFaultPending(GasServe* s);
std::vector<std::string> GasServeCommands(GasServe* s);

}  // namespace sim
