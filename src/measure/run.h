// The measurement run: which of the four methods is active, when a sample is taken, how it is
// built from the live values, stored, and how the late gas readings are put into the samples
// they belong to. Everything runs from the device polls inside the key wait.
#pragma once
#include <cstdint>
#include <string_view>

#include "measure/sample.h"

enum RunStateValue : uint8_t {
    kNotMeasuring = 0,
    kBoxTimed = 1,   // timed measurement paced by the roller box
    kPowerRun = 2,   // power run paced by the roller box
    kGasTimed = 3,   // timed measurement paced by the gas analyser
    kDiagTimed = 4,  // timed measurement paced by the diagnosis tester
};

enum GasIndex { kGasCO = 0, kGasHC, kGasCO2, kGasO2, kGasNO, kGasLambda, kGasCount };

struct MeasureState {
    uint8_t RunState = kNotMeasuring;
    int64_t SampleTimeMs = 0;      // wall clock of the previous sample
    int GasDelay[kGasCount] = {};  // in samples
    int MaxGasDelay = 0;
    SampleRecord WorkRecord;       // the sample being built; drivers write their fields here
    int64_t LastBoxSampleMs = 0;
    int64_t LastWakeMs = 0;        // last request to a silent box to deliver frames again
    bool SilenceTold = false;      // the present silence of the box has been reported
    bool SilenceHeld = false;      // ... and is held on the message area (HoldMessage)
    int SilenceShownS = 0;         // the seconds of silence it shows
    bool Ending = false;           // the end sequence has begun: no averaging time goes out
    int HoldCount = 0;             // run-down samples that keep the accelerating timing
    int64_t PaceNextMs = 0;        // the gas and diagnosis sample pacer
    bool LambdaComputed = false;   // LiveLambda holds our own computed value, not a reading
    double ComputedLambda = 0;
    // The buffer was emptied under a live run (a measurement loaded meanwhile): its next sample
    // starts a section of its own, so that it never continues the loaded run's curve.
    bool SectionDue = false;
    bool BoxHeard = false;  // the box has sent a frame since the start
    // Formats the live readout line from the last stored record (installed by the graphs).
    void (*WriteReadoutLine)(const SampleRecord& r) = nullptr;
};
extern MeasureState Meas;

void ResetMeasureState();  // also empties the run buffer

std::string_view RunStateText(int state);  // Windows-1252, for the setup screen

void SetRunState(uint8_t state);
void StartSection();
bool StartTimedMeasurement();
void StopMeasurement();

void ComputeGasDelays();
void ProcessSample();
// Clears the run in memory (the screen's clear): the buffer is emptied and the shown run info
// becomes the current one; a running measurement continues in a new section.
void ClearRun(bool measuring);

// Sample pacer of the gas and diagnosis methods: true when a sample is due at now.
bool PacerDue(int64_t& next, double periodSeconds, int64_t now);

// Method steps, called once per pass of the device polling.
void BoxPoll();
void GasPoll();
void DiagnosisPoll();
// Gas, roller box and diagnosis in that order (the core adds the air-mass meter after them).
void PollMeasurementDevices();
