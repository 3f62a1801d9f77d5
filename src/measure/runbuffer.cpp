#include "measure/runbuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "measure/physics.h"
#include "measure/run.h"

RunBuffer RunBuf;

void ResetRunBuffer() {
    ++RunBuf.Generation;
    RunBuf.RunCount = 0;
    RunBuf.MarkerCount = 0;
    RunBuf.Header = SectionHeader{};
    for (double& t : RunBuf.Totals) t = 0;
    RunBuf.FlowsNext = 0;
    ForgetEngineSearch();
}

namespace {

struct SectionNote {
    uint16_t date = 0, time = 0;
    int32_t index = -1;
    RunInfo info;
};
constexpr int kSectionNotes = 32;
SectionNote SectionNotes[kSectionNotes];
int SectionNoteNext = 0, SectionNoteCount = 0;

}  // namespace

void NoteSectionRun(const SectionHeader& marker, int32_t index, const RunInfo& info) {
    SectionNote& n = SectionNotes[SectionNoteNext];
    n.date = marker.Date;
    n.time = marker.Time;
    n.index = index;
    n.info = info;
    SectionNoteNext = (SectionNoteNext + 1) % kSectionNotes;
    SectionNoteCount = std::min(SectionNoteCount + 1, kSectionNotes);
}

const RunInfo* SectionRunInfo(const SectionHeader& marker, int32_t index) {
    const RunInfo* dated = nullptr;
    for (int k = 1; k <= SectionNoteCount; ++k) {
        const SectionNote& n = SectionNotes[(SectionNoteNext - k + kSectionNotes) % kSectionNotes];
        if (n.date != marker.Date || n.time != marker.Time) continue;
        if (n.index == index) return &n.info;
        if (!dated) dated = &n.info;
    }
    return dated;
}

namespace {

void ClearDerived(int index) {
    for (double& d : RunBuf.RunDerived[index]) d = 0;
}

void TakeMarker(const SampleRecord& r) {
    ++RunBuf.MarkerCount;
    RunBuf.Header = MarkerHeader(r);
}

}  // namespace

bool StoreSample(const SampleRecord& r) {
    if (RunBuf.RunCount == 0) RunBuf.MarkerCount = 0;
    if (RunBuf.RunCount >= kRunCapacity) return false;
    int a = RunBuf.RunCount;
    ++RunBuf.Generation;
    SampleRecord& s = RunBuf.RunSamples[a];
    s = r;
    if (IsMarker(s)) {
        TakeMarker(s);
    } else if (s.Interval <= 100) {
        // A driver without a usable interval: the section's averaging time stands in for it.
        uint16_t ms = s.Force >= 0 ? RunBuf.Header.AccelMs : RunBuf.Header.RundownMs;
        s.Interval = 1000 * static_cast<int32_t>(ms);
    }
    ClearDerived(a);
    if (RunBuf.FlowsNext > a) RunBuf.FlowsNext = a;  // the buffer was cut behind our back
    ComputeEngineForce(a);
    RunBuf.RunCount = a + 1;
    if (Meas.RunState == kNotMeasuring) ComputeMassFlowsUpTo(a);
    return true;
}

bool LoadSample(int index, SampleRecord& r) {
    if (index < 0 || index >= RunBuf.RunCount) return false;
    r = RunBuf.RunSamples[index];
    return true;
}

void KeepSection(int first, int last) {
    if (first < 0) first = 0;
    if (last > RunBuf.RunCount) last = RunBuf.RunCount;
    if (last <= first) {
        RunBuf.RunCount = 0;
        RebuildDerived();
        return;
    }
    int n = last - first;
    if (first > 0) std::memmove(&RunBuf.RunSamples[0], &RunBuf.RunSamples[first], n * sizeof(SampleRecord));
    RunBuf.RunCount = n;
    RebuildDerived();
}

void RebuildDerived() {
    ++RunBuf.Generation;
    RunBuf.MarkerCount = 0;
    RunBuf.Header = SectionHeader{};
    for (double& t : RunBuf.Totals) t = 0;
    RunBuf.FlowsNext = 0;
    ForgetEngineSearch();
    for (int i = 0; i < RunBuf.RunCount; ++i) {
        if (IsMarker(RunBuf.RunSamples[i])) TakeMarker(RunBuf.RunSamples[i]);
        ClearDerived(i);
        ComputeEngineForce(i);
    }
    ComputeMassFlowsUpTo(RunBuf.RunCount - 1);  // every record here carries its aligned gas
}

namespace {

// The accelerating records of the current section that a run-down sample can pair with. A
// sample pairs with the latest accelerating record no faster than itself; a record with a later
// one at its speed or below never wins, so only the others are kept, on a stack whose speeds
// rise to the latest record, and the sample's record is found by bisection. The search walked
// back from the latest record, so the interpolation partner is the accelerating record that
// came right after the one found (Next), or the sample itself when there is none.
struct EngineSearch {
    int32_t Last = -1;         // the last record seen; an earlier or equal one means a cut
    int32_t Latest = -1;       // the latest accelerating record of the section, -1 when none
    int32_t Count = 0;
    int32_t Stack[kRunCapacity];
    int32_t Next[kRunCapacity];  // per accelerating record: the next one of its section, -1 when none
};
EngineSearch Search;

void Take(int a) {
    const SampleRecord& r = RunBuf.RunSamples[a];
    Search.Last = a;
    if (a < 2) {  // records 0 and 1 are the section start of the buffer
        Search.Count = 0;
        Search.Latest = -1;
        return;
    }
    if (IsMarker(r)) {
        // A marker behind a run that ended in its run-down ends the search: the records before
        // it belong to another run. One right behind an accelerating record cut a pull in two
        // (the box fell silent for a while): the search goes on into the first part, the marker
        // itself being no point.
        const SampleRecord& before = RunBuf.RunSamples[a - 1];
        if (IsMarker(before) || before.Force <= 0) {
            Search.Count = 0;
            Search.Latest = -1;
        }
        return;
    }
    if (r.Force <= 0) return;
    while (Search.Count > 0 && RunBuf.RunSamples[Search.Stack[Search.Count - 1]].Speed >= r.Speed) --Search.Count;
    Search.Stack[Search.Count++] = a;
    if (Search.Latest >= 0) Search.Next[Search.Latest] = a;
    Search.Next[a] = -1;
    Search.Latest = a;
}

}  // namespace

void ForgetEngineSearch() {
    Search.Last = -1;
    Search.Latest = -1;
    Search.Count = 0;
}

// During run-down the roller drives the engine and the measured force is negative; its
// magnitude added to the wheel force measured at the same speed while accelerating is the
// force the engine produced there.
void ComputeEngineForce(int a) {
    ++RunBuf.Generation;
    if (a <= Search.Last) {  // records behind us were rewritten: take them again
        ForgetEngineSearch();
        for (int i = 0; i < a; ++i) Take(i);
    }
    for (int i = Search.Last + 1; i < a; ++i) Take(i);  // records stored without their force
    const SampleRecord* s = RunBuf.RunSamples;
    double* out = &RunBuf.RunDerived[a][kEngineForce];
    const double fa = s[a].Force, va = s[a].Speed;
    const int32_t* first = Search.Stack;
    const int32_t* found = std::upper_bound(first, first + Search.Count, va,
                                            [s](double v, int32_t i) { return v < s[i].Speed; });
    Take(a);
    if (fa >= 0 || IsMarker(s[a])) {
        *out = 0;
        return;
    }
    if (*out != 0 || found == first) return;
    const int i = found[-1];
    const double fi = s[i].Force, vi = s[i].Speed;
    const int after = Search.Next[i];
    const double f1 = after >= 0 ? s[after].Force : fa, v1 = after >= 0 ? s[after].Speed : va;
    double at = v1 == vi ? 0 : (va - vi) / (v1 - vi) * (f1 - fi) + fi;
    *out = std::nearbyint(at) - fa;
}

void ComputeMassFlows(int index) {
    if (index < 0 || index >= kRunCapacity) return;
    ++RunBuf.Generation;
    const SampleRecord& r = RunBuf.RunSamples[index];
    double* d = RunBuf.RunDerived[index];
    if (IsMarker(r)) {
        for (double& t : RunBuf.Totals) t = 0;
        return;
    }
    MassFlows m = MassFlowsOf(r);
    d[kCoFlow] = m.CO;
    d[kCo2Flow] = m.CO2;
    d[kHcFlow] = m.HC;
    d[kNoxFlow] = m.NOx;
    const double t = r.Interval;
    RunBuf.Totals[0] += t * m.CO / 1000000.0;
    RunBuf.Totals[1] += t * m.CO2 / 1000000.0 / 1000.0;  // grams
    RunBuf.Totals[2] += t * m.HC / 1000000.0;
    RunBuf.Totals[3] += t * m.NOx / 1000000.0;
    for (int k = 0; k < 4; ++k) d[kCoTotal + k] = RunBuf.Totals[k];
}

void ComputeMassFlowsUpTo(int last) {
    if (last >= RunBuf.RunCount) last = RunBuf.RunCount - 1;
    for (; RunBuf.FlowsNext <= last; ++RunBuf.FlowsNext) ComputeMassFlows(RunBuf.FlowsNext);
}
