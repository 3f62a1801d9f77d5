// The run buffer: every sample of the measurements on screen, one section after another, each
// section opened by a marker record. Preallocated once; nothing is allocated per sample.
#pragma once
#include <cstdint>

#include "core/runinfo.h"
#include "measure/sample.h"

constexpr int kRunCapacity = 30000;
constexpr int kDerivedCount = 9;
// RunDerived entries.
enum DerivedIndex {
    kEngineForce = 0,  // N, run-down samples only
    kCoFlow = 1, kCo2Flow, kHcFlow, kNoxFlow,       // mg/s
    kCoTotal = 5, kCo2Total, kHcTotal, kNoxTotal,   // mg, g (CO2), mg, mg since the section marker
};

struct RunBuffer {
    SampleRecord RunSamples[kRunCapacity];
    double RunDerived[kRunCapacity][kDerivedCount];  // never written to files
    int32_t RunCount = 0;
    int32_t MarkerCount = 0;
    SectionHeader Header;   // of the last marker stored
    double Totals[4] = {};  // running mass totals, restarted by every marker
    int32_t FlowsNext = 0;  // first record whose mass flows are not computed yet
    // Changes with every write to the records or their derived values: what was worked out
    // from them before is stale once it moves.
    uint64_t Generation = 1;
};
extern RunBuffer RunBuf;  // 7 MB: never copy or value-initialise it on the stack

void ResetRunBuffer();  // empties the buffer

// The vehicle and the air of each section the buffer has held, by its marker's buffer index,
// date and time (a marker carries neither): noted when a run starts and when a measurement is
// loaded, so that a comparison names every run it shows. The last few dozen are kept.
void NoteSectionRun(const SectionHeader& marker, int32_t index, const RunInfo& info);
// The info noted for the marker at that index with that date and time; else the latest one
// noted with that date and time (the buffer was cut since); else nullptr.
const RunInfo* SectionRunInfo(const SectionHeader& marker, int32_t index);

// Appends a record; false (and nothing changes) when the buffer holds kRunCapacity records.
// A marker updates MarkerCount and Header; a sample whose interval is 100 us or less gets the
// section's averaging time. Computes the engine force of the new record, and its mass flows
// when no measurement is running (a measuring run computes them once the gas has been aligned).
bool StoreSample(const SampleRecord& r);
bool LoadSample(int index, SampleRecord& r);
// Keeps records first..last-1, moved to the start, and recomputes every derived value.
void KeepSection(int first, int last);
// Recomputes MarkerCount, Header and every derived value from the records (after loading).
void RebuildDerived();

void ComputeEngineForce(int index);
// Engine force of record index from the accelerating records before it. Called for the records in
// order (StoreSample, RebuildDerived); the search keeps what it learnt from the records before,
// and takes them again when an index comes round a second time.
void ForgetEngineSearch();  // the run buffer was emptied
void ComputeMassFlows(int index);  // uses and advances the running totals
// Mass flows of every record from FlowsNext up to last, in order, each exactly once.
void ComputeMassFlowsUpTo(int last);
