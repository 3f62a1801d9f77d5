// The harness of the controller frame targets, one per generation. The first input byte picks
// the reporting period (low four bits, x 0.2 s, quantised by the generation), whether a
// timed measurement runs (bit 4) and the settings that switch decoder branches (bits 5..7);
// the rest is the byte stream of the port, taken one frame size at a time as the driver reads
// it. Every chunk is decoded once unchecked and its calibration-screen lines are built (the
// decoder and the screen must stand any bytes); then the box poll of the measurement run reads
// the same chunks through a driver set that takes a frame as the generation's driver does
// (frame mark, check byte, decode), so that taken frames become samples and may start and end a
// power run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/live.h"
#include "core/settings.h"
#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/ver30x_frame.h"
#include "fuzz/fuzz_support.h"
#include "measure/run.h"
#include "platform/clock.h"

namespace fuzzbox {

struct FrameCodec {
    int Size;
    uint8_t Mark;
    void (*Decode)(const uint8_t* frame, ver30x::FrameMemory& mem, double boxPeriod, double& distance,
                   LiveValues& live);
    uint16_t (*Quantise)(double& seconds);
    void (*Lines)(const uint8_t* frame, const uint8_t* previous);  // builds the screen's lines
};

inline const FrameCodec* Codec = nullptr;
inline const uint8_t* Stream = nullptr;
inline size_t StreamLeft = 0;
inline ver30x::FrameMemory Memory;

inline bool Open() { return true; }
inline bool ReadSample() {
    const auto n = static_cast<size_t>(Codec->Size);
    if (StreamLeft < n) return false;
    uint8_t frame[70];
    std::memcpy(frame, Stream, n);
    Stream += n;
    StreamLeft -= n;
    if (ver30x::CheckFrame(frame, Codec->Size, Codec->Mark) != ver30x::FrameCheck::Ok) return false;
    Codec->Decode(frame, Memory, RollerBox.BoxPeriod, RollerBox.DistanceTotal, Live);
    return true;
}
inline uint16_t Quantise(double& seconds) { return Codec->Quantise(seconds); }
inline bool SendSetup() { return true; }
inline bool StartSampling(double seconds) {
    Codec->Quantise(seconds);
    RollerBox.BoxPeriod = seconds != 0 ? seconds : 1.0;
    return true;
}
inline bool StopSampling() { return true; }
inline void ServiceScreen() {}
inline void Describe(std::string& out) { out.clear(); }

inline constexpr BoxDriver kInputDriver{
    .Open = Open,                    // present
    .ReadSample = ReadSample,        // the next chunk of the input, checked as the driver checks
    .QuantisePeriod = Quantise,      // the generation's own
    .SendSetup = SendSetup,          // nothing to send
    .StartSampling = StartSampling,  // sets the period as the driver does
    .StopSampling = StopSampling,    // nothing to stop
    .ServiceScreen = ServiceScreen,  // none
    .Describe = Describe,            // empty
};

inline int Run(const FrameCodec& codec, const uint8_t* data, size_t size) {
    fuzzsupport::OpenHeadlessScreenOnce();  // the run's messages go to the message line
    if (size < 1) return 0;
    Codec = &codec;
    ResetSettings();
    ResetMeasureState();
    ResetLiveValues();
    ResetRollerBox();
    Memory = ver30x::FrameMemory{};
    clk::SetManual(1'700'000'000'000);
    const uint8_t mode = data[0];
    const double seconds = (mode & 0x0F) * 0.2;
    StartSampling(seconds);
    Cfg.MIDTID = Cfg.MIDFREM = Cfg.MIDTILBAGE = seconds;
    if (mode & 0x20) Cfg.EXTAFRGAIN = 1.5;
    if (mode & 0x40) Cfg.TEMPGAIN = 1000;
    if (mode & 0x80) Cfg.AIRMASSGAIN = 1;
    ++data;
    --size;

    const auto n = static_cast<size_t>(codec.Size);
    ver30x::FrameMemory rawMem;
    LiveValues rawLive;
    double rawDistance = 0;
    uint8_t previous[70] = {};
    for (size_t at = 0; at + n <= size; at += n) {
        codec.Decode(data + at, rawMem, RollerBox.BoxPeriod, rawDistance, rawLive);
        codec.Lines(data + at, previous);
        std::memcpy(previous, data + at, n);
    }

    RollerBox.Driver = kInputDriver;
    Stream = data;
    StreamLeft = size;
    if (mode & 0x10) Meas.RunState = kBoxTimed;  // else only a power run records samples
    while (StreamLeft >= n) {
        BoxPoll();
        clk::Advance(static_cast<int64_t>(RollerBox.BoxPeriod * 1000));
    }
    ClearRun(false);
    return 0;
}

}  // namespace fuzzbox
