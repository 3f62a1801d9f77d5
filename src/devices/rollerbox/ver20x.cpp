#include "devices/rollerbox/ver20x.h"

#include "base/text.h"
#include "core/live.h"
#include "devices/rollerbox/boxlink.h"
#include "devices/rollerbox/ver30x.h"

Ver20xState V20;

namespace {

ver30x::FrameKind Decode(const uint8_t* f) {
    return ver20x::DecodeFrame(f, V20.Memory, RollerBox.BoxPeriod, RollerBox.DistanceTotal, Live);
}

constexpr BoxLine kLine{{ver20x::kFrameSize, ver20x::kFrameMark, false, 0}, Ver30xBrakeStep, Decode, Ver30xReinstruct};

// The setup, the period and the port's opens are the Ver30x driver's (V30): one driver is installed.
bool Open() { return OpenBoxPort(9600, 1, "KTR805-2 Trivexport"_w, V30.Session); }

bool ReadSample() { return ReadBoxSample(kLine, V30.Session, V20.Memory, V20.CurrentFrame, V20.LastCommandMs); }

constexpr BoxDriver kDriver{
    .Open = Open,                          // 9600 baud unless TRIVBAUD says otherwise
    .ReadSample = ReadSample,              // the 44-byte frame, no CAN block
    .QuantisePeriod = Ver30xQuantise,      // 51.2 us units, 500..65535
    .SendSetup = Ver30xSendSetup,          // RTS on, the 13-byte 'P' frame
    .StartSampling = Ver30xStartSampling,  // 02 'A' word 03
    .StopSampling = Ver30xStopSampling,    // word 0, then at most 100 bytes read away
    .ServiceScreen = Ver20xServiceScreen,  // "[ Kalibrering ]" without the CAN lines, image 2
    .Describe = Ver30xDescribe,            // identification after the command preamble
};

}  // namespace

const BoxDriver& BoxVer20() { return kDriver; }
