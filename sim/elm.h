// A simulated ELM-type OBD adapter, written from the adapter's published command set: text
// commands ending in CR, answered with the prompt ">". Defaults as after power-up: echo on,
// blanks between the bytes of an answer, no line feeds, automatic protocol search.
//
//   AT Z      reset: after a second "ELM327 v1.5" (a stray byte on the line before it)
//   AT WS     warm start: "ELM327 v1.5" at once
//   AT E0/E1  echo off/on        AT S0/S1  blanks off/on       AT L0/L1  line feeds off/on
//   AT SP n   protocol n (0 automatic)   AT PC  close the protocol   AT DP  describe it
//   01 pp [n] mode 01, PID pp, n answers expected: "41 pp A B ..." per control unit
//   CR alone  the last command again
//
// The first OBD request after power-up or AT SP 0 answers "SEARCHING..." first and takes
// seconds; a PID the car does not support answers "NO DATA", a protocol the car does not speak
// "CAN ERROR" or "BUS INIT: ...ERROR". A second control unit answers PIDs 00 and 0C too when
// asked for (and ignores the count digit, as many clones do). The engine and vehicle speed come
// from a source the caller gives, normally the rolling-road model.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/line.h"

namespace sim {

struct ElmParams {
    double SearchS = 2.0;                        // the first request's protocol search
    double AnswerMinS = 0.03, AnswerMaxS = 0.05;  // per request, as a CAN car answers
    double ResetS = 1.0;                         // AT Z
    int CarProtocol = 6;                         // what the car speaks (ISO 15765-4 11/500)
    bool TwoEcus = false;
    bool Spaces = true;  // false: as after AT S0 from another program
    // PIDs the car answers in mode 01 (besides the bit-map PIDs 00, 20, 40 that lead to them).
    std::vector<int> Pids = {0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x1F, 0x2F, 0x33, 0x42, 0x46};
};

struct ElmVehicle {
    void (*Read)(void* ctx, double& kmh, double& rpm) = nullptr;  // null: standing, idling
    void* Ctx = nullptr;
};

struct Elm {
    ElmParams P;
    ElmVehicle Vehicle;
    std::string Cmd, LastCmd;
    bool Echo = true, Spaces = true, LineFeeds = false;
    int Protocol = 0;
    bool Searching = true;  // the next OBD request searches for the protocol
    struct Chunk { double AtS; std::string Bytes; };
    std::vector<Chunk> Out;  // in time order
    double BusyUntilS = 0;
    double StallUntilS = -1;
    double StallRequestS = 0;
    uint32_t Noise = 88172645u;
    bool PowerUp = true;  // the banner (with its stray byte) is still to be sent
    // What the program asked for.
    int Requests[256] = {};
    std::vector<std::string> Commands;  // AT commands, upper case without blanks
};

void ElmInit(Elm& e, const ElmParams& p, ElmVehicle v = ElmVehicle{});
void ElmReceive(Elm& e, const uint8_t* bytes, size_t count, double nowS);
void ElmDue(Elm& e, double nowS, std::string& out);
void ElmStall(Elm& e, double seconds);  // from the next pass on: hears and says nothing for a while
double ElmNextDue(const Elm& e);  // when ElmDue next has something to do

// On its own pseudo-terminal.
struct ElmLine {
    Elm Device;
    LineRunner Runner;
};
ElmLine* ElmCreate(const ElmParams& p, ElmVehicle v = ElmVehicle{});
bool ElmOpen(ElmLine* l, std::string& pathOrError);
bool ElmStart(ElmLine* l);
void ElmDestroy(ElmLine* l);

}  // namespace sim
