// What the generations of the simulated controller share inside sim/: frame field writers, the
// brake, the period sums and the readings of the car's sensors. Not for the program's side.
#pragma once
#include <cstdint>

#include "sim/controller.h"

namespace sim::detail {

uint16_t Word(double v);  // rounded, held to 0..65535
uint32_t Low32(double wholeCount);
void Put16(uint8_t* f, int at, uint16_t v);
void Put32(uint8_t* f, int at, uint32_t v);
uint8_t XorOf(const uint8_t* f, int n);

void ApplyBrake(Controller& c, uint8_t b1, uint8_t b2);
void StartPeriod(Controller& c);

// The sensors of the car and the box over the period just ended.
struct Readings {
    double Lambda, NernstV, MapMbar, VoltMv, CoolantC, OilC, Nox;
};
Readings ReadingsAt(const Controller& c, double throttle);

// KTR600 generations (BoxType 2..5), controller_old.cpp.
bool IsKtr600(const Controller& c);
double Ktr600PeriodS(const Controller& c);
// Takes one whole command off the front of c.In; false when it must wait for more bytes.
bool Ktr600ParseOne(Controller& c);
// The frame for the period just ended; returns its size.
int Ktr600BuildFrame(Controller& c, uint8_t* f, double throttle, double brakeN);

}  // namespace sim::detail
