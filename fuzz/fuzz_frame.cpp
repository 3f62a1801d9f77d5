// Ver30x measurement frames from the controller. The first input byte picks the reporting period
// (low four bits), whether a timed measurement runs (bit 4) and the settings that switch decoder
// branches (bits 5..7); the rest is the byte stream of the port, taken
// 70 bytes at a time as the driver reads it. Every chunk is decoded once unchecked (the decoder
// must stand any bytes); then the box poll of the measurement run reads the same chunks through
// a driver set that takes a frame as the Ver30x driver does (frame mark, check byte, decode) but
// from the input instead of a port, so that taken frames become samples and may start and end a
// power run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "devices/rollerbox/boxdriver.h"
#include "devices/rollerbox/ver30x.h"
#include "devices/rollerbox/ver30x_frame.h"
#include "fuzz/fuzz_support.h"
#include "core/live.h"
#include "measure/run.h"
#include "platform/clock.h"

namespace {

using namespace ver30x;

const uint8_t* Stream = nullptr;
size_t StreamLeft = 0;

bool Open() { return true; }
bool ReadSample() {
    if (StreamLeft < kFrameSize) return false;
    std::memcpy(V30.CurrentFrame, Stream, kFrameSize);
    Stream += kFrameSize;
    StreamLeft -= kFrameSize;
    if (CheckFrame(V30.CurrentFrame) != FrameCheck::Ok) return false;
    DecodeFrame(V30.CurrentFrame, V30.Memory, RollerBox.BoxPeriod, RollerBox.DistanceTotal, Live, RollerBox.Can);
    return true;
}
uint16_t Quantise(double& seconds) { return QuantisePeriod(seconds); }
bool SendSetup() { return true; }
bool StartSampling(double seconds) {
    QuantisePeriod(seconds);
    RollerBox.BoxPeriod = seconds != 0 ? seconds : 1.0;
    return true;
}
bool StopSampling() { return true; }
void ServiceScreen() {}
void Describe(std::string& out) { out.clear(); }

constexpr BoxDriver kInputDriver{
    .Open = Open,
    .ReadSample = ReadSample,  // frames from the fuzz input instead of the port
    .QuantisePeriod = Quantise,
    .SendSetup = SendSetup,
    .StartSampling = StartSampling,
    .StopSampling = StopSampling,
    .ServiceScreen = ServiceScreen,
    .Describe = Describe,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        fuzzsupport::OpenHeadlessScreen();  // the run's messages go to the message line
        opened = true;
    }
    if (size < 1) return 0;
    ResetSettings();
    ResetMeasureState();
    ResetLiveValues();
    ResetRollerBox();
    ResetVer30x();
    clk::SetManual(1'700'000'000'000);
    const uint8_t mode = data[0];
    double seconds = (mode & 0x0F) * 0.2;
    StartSampling(seconds);
    Cfg.MIDTID = Cfg.MIDFREM = Cfg.MIDTILBAGE = seconds;
    if (mode & 0x20) Cfg.EXTAFRGAIN = 1.5;
    if (mode & 0x40) Cfg.TEMPGAIN = 1000;
    if (mode & 0x80) Cfg.AIRMASSGAIN = 1;
    ++data;
    --size;

    FrameMemory rawMem;
    LiveValues rawLive;
    BoxCanBlock rawCan;
    double rawDistance = 0;
    for (size_t at = 0; at + kFrameSize <= size; at += kFrameSize)
        DecodeFrame(data + at, rawMem, RollerBox.BoxPeriod, rawDistance, rawLive, rawCan);

    RollerBox.Driver = kInputDriver;
    Stream = data;
    StreamLeft = size;
    if (mode & 0x10) Meas.RunState = kBoxTimed;  // else only a power run records samples
    while (StreamLeft >= kFrameSize) {
        BoxPoll();
        clk::Advance(static_cast<int64_t>(RollerBox.BoxPeriod * 1000));
    }
    ClearRun(false);
    return 0;
}
