// The latest value of every measured quantity. The device drivers write these whenever a fresh
// reading arrives; the sample pipeline of the measurement run reads them. One instance, program
// thread only.
#pragma once
#include <cstdint>

struct LiveValues {
    double LiveSpeed = 0;     // roller speed, 0.01 km/h
    double LiveForce = 0;     // tractive force at the roller, N; negative while the roller drives
    double LiveSlip = 2.0;    // speed 1 / speed 2; 2.0 while roller 2 gives no speed
    double LiveDistance = 0;  // m
    double LiveFrq1 = 0, LiveFrq2 = 0;  // 0.1 Hz
    double LiveAD[9] = {};    // [1..8], raw 16-bit counts
    double LiveVolt = 0;      // mV
    double LivePressure = 0;  // mbar
    double LiveTemp1 = 0, LiveTemp2 = 0;  // 0.1 degC
    double LiveBoxO2 = 0;      // %, from the lambda probe on the roller box
    double LiveBoxLambda = 0;  // ratio

    double LiveCO = 0, LiveCO2 = 0, LiveO2 = 0;  // % vol
    double LiveHC = 0, LiveNO = 0, LiveNO2 = 0;  // ppm
    double LiveLambda = 0;
    double LiveOpacity = 0;  // raw
    double LiveGasTemp = 0;  // degC
    double LiveAirMass = 0;  // kg/h, the air-mass meter on the extra port

    double BoxAirMass = 0, ObdAirMass = 0;  // mg/s

    // The diagnosis source's values (sample offsets 54, 56, 58..77), kept until it sends new
    // ones: vehicle speed in 0.01 km/h, engine speed in rpm, the raw PID values of Ctrl+0..9.
    uint16_t DiagSpeed = 0, DiagRpm = 0;
    uint16_t DiagSlot[10] = {};
    double LiveInterval = 0;  // us, the box's own measured sample interval; 0 when it has none

    // Two raw words of the newest controller that go unchanged into the sample being built
    // (sample offsets 50 and 52): lambda probe impedance and lambda probe power.
    uint16_t BoxLambdaImpedance = 0, BoxLambdaPower = 0;

    // The atmospheric correction factor that scales the tractive force when it is computed; the
    // correction dialogue keeps it equal to the factor of the current run info.
    double AtmosphericK = 1.0;
};

extern LiveValues Live;
void ResetLiveValues();
