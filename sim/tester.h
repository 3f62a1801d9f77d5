// A simulated serial diagnosis tester (the KTR804/KTR805 boards' diagnosis answer), written from
// its frame: on the request
//   1B 1B 4C 43 17 08 00 00 00 00
// it answers, after a short while, 114 bytes with the engine speed count (rpm x 65536 / 61656)
// in bytes 54..55 and the vehicle speed in 0.01 km/h in bytes 62..63, high bytes first; the
// other bytes carry a running counter that the program must not read. A request that arrives
// split is put together; anything else on the line is ignored.
#pragma once
#include <cstdint>
#include <string>

#include "sim/elm.h"
#include "sim/line.h"

namespace sim {

struct TesterSim {
    ElmVehicle Vehicle;  // the same source of engine and vehicle speed as the adapter's
    double AnswerS = 0.04;
    std::string In;
    struct Chunk { double AtS; std::string Bytes; };
    std::vector<Chunk> Out;
    int Requests = 0;
    bool Silent = false;  // hears requests but answers nothing
    uint8_t Counter = 0;
};

void TesterReceive(TesterSim& t, const uint8_t* bytes, size_t count, double nowS);
void TesterDue(TesterSim& t, double nowS, std::string& out);
// The answer for these values (also what the tests compare with).
std::string TesterAnswer(double kmh, double rpm, uint8_t fill);

struct TesterLine {
    TesterSim Device;
    LineRunner Runner;
};
TesterLine* TesterCreate(ElmVehicle v = ElmVehicle{});
bool TesterOpen(TesterLine* l, std::string& pathOrError);
bool TesterStart(TesterLine* l);
void TesterDestroy(TesterLine* l);

}  // namespace sim
