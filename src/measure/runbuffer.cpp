#include "measure/runbuffer.h"

#include <cmath>
#include <cstring>

#include "measure/physics.h"
#include "measure/run.h"

RunBuffer RunBuf;

void ResetRunBuffer() {
    RunBuf.RunCount = 0;
    RunBuf.MarkerCount = 0;
    RunBuf.Header = SectionHeader{};
    for (double& t : RunBuf.Totals) t = 0;
    RunBuf.FlowsNext = 0;
}

namespace {

void ClearDerived(int index) {
    for (double& d : RunBuf.RunDerived[index]) d = 0;
}

void TakeMarker(const SampleRecord& r) {
    ++RunBuf.MarkerCount;
    RunBuf.Header = MarkerHeader(r);
}

void LinkPullBefore(int a) {
    if (a == 0) {
        RunBuf.PullBefore[0] = -1;
        return;
    }
    const SampleRecord& p = RunBuf.RunSamples[a - 1];
    RunBuf.PullBefore[a] = p.Force > 0 || IsMarker(p) ? a - 1 : RunBuf.PullBefore[a - 1];
}

}  // namespace

bool StoreSample(const SampleRecord& r) {
    if (RunBuf.RunCount == 0) RunBuf.MarkerCount = 0;
    if (RunBuf.RunCount >= kRunCapacity) return false;
    int a = RunBuf.RunCount;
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
    LinkPullBefore(a);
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
    RunBuf.MarkerCount = 0;
    RunBuf.Header = SectionHeader{};
    for (double& t : RunBuf.Totals) t = 0;
    RunBuf.FlowsNext = 0;
    for (int i = 0; i < RunBuf.RunCount; ++i) {
        if (IsMarker(RunBuf.RunSamples[i])) TakeMarker(RunBuf.RunSamples[i]);
        ClearDerived(i);
        LinkPullBefore(i);
        ComputeEngineForce(i);
    }
    ComputeMassFlowsUpTo(RunBuf.RunCount - 1);  // every record here carries its aligned gas
}

// During run-down the roller drives the engine and the measured force is negative; its
// magnitude added to the wheel force measured at the same speed while accelerating is the
// force the engine produced there.
void ComputeEngineForce(int a) {
    const SampleRecord* s = RunBuf.RunSamples;
    double* out = &RunBuf.RunDerived[a][kEngineForce];
    const double fa = s[a].Force, va = s[a].Speed;
    if (fa >= 0 || IsMarker(s[a])) {
        *out = 0;
        return;
    }
    if (*out != 0) return;
    double f1 = fa, v1 = va;
    // Records 0 and 1 are the section start of the buffer. A marker behind a run that ended in
    // its run-down ends the search: the records before it belong to another run. One right
    // behind an accelerating record cut a pull in two (the box fell silent for a while): the
    // search goes on into the first part, the marker itself being no point.
    for (int i = RunBuf.PullBefore[a]; i >= 2; i = RunBuf.PullBefore[i]) {
        if (IsMarker(s[i])) {
            if (IsMarker(s[i - 1]) || s[i - 1].Force <= 0) return;
            continue;
        }
        double fi = s[i].Force, vi = s[i].Speed;
        if (vi > va) {
            f1 = fi;
            v1 = vi;
            continue;
        }
        double at = v1 == vi ? 0 : (va - vi) / (v1 - vi) * (f1 - fi) + fi;
        *out = std::nearbyint(at) - fa;
        return;
    }
}

void ComputeMassFlows(int index) {
    if (index < 0 || index >= kRunCapacity) return;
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
