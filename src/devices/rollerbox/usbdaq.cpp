/*
 * Samples a four-input USB A/D module through libuldaq and presents it as a roller box driver.
 * Open only loads the library and finds its functions; the device itself is connected by the first
 * reading, through ReadOne and OpenDevice, and again after an error that loses it. StartSampling
 * must succeed with a period above 0 before ReadSample delivers anything; from then on the pacer
 * decides when UsbReadChannels runs. The readings pass through UsbDaq.Raw into Live, and the
 * service screen formats its lines from those two.
 */
#include "devices/rollerbox/usbdaq.h"

#include <cstdlib>
#include <vector>

#include "base/message.h"
#include "base/text.h"
#include "core/live.h"
#include "core/settings.h"
#include "core/state.h"
#include "devices/rollerbox/usbdaq_values.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "platform/dynlib.h"
#include "ui/screen.h"

UsbDaqState UsbDaq;

namespace {

using namespace usbdaq;

// libuldaq's declarations, as far as this driver uses them.
using DaqDeviceHandle = long long;
// The library fills this struct and takes it by value, so field order, types and array sizes must
// match its own declaration exactly.
struct DaqDeviceDescriptor {
    char productName[64];
    unsigned int productId;
    int devInterface;  // DaqDeviceInterface
    char devString[64];
    char uniqueId[64];
    char reserved[512];
};
using GetInventoryFn = int (*)(int interfaceTypes, DaqDeviceDescriptor* descriptors, unsigned int* count);
using CreateDeviceFn = DaqDeviceHandle (*)(DaqDeviceDescriptor descriptor);
using DeviceFn = int (*)(DaqDeviceHandle device);
using AInFn = int (*)(DaqDeviceHandle device, int channel, int inputMode, int range, int flags, double* data);

constexpr int kMaxDevices = 8;
constexpr int kReconnectMs = 1000;  // an unplugged module is looked for once a second

constexpr std::string_view kDescribe = "MCCDAQ USB1608FS";

// Device becomes 0 in either case, which makes the next ReadOne open the module again.
void CloseDevice() {
    if (UsbDaq.Device != 0 && UsbDaq.ReleaseDevice) reinterpret_cast<DeviceFn>(UsbDaq.ReleaseDevice)(UsbDaq.Device);
    UsbDaq.Device = 0;
}

// The first USB module, opened; the library's error code, 0 when open.
int OpenDevice() {
    if (UsbDaq.Device != 0) return 0;
    const int64_t now = clk::NowMs();
    // Within a second of the last attempt the answer is "not connected" without asking the
    // library: after a try at 5000 ms, calls up to 5999 return here and 6000 tries again. The
    // second condition lets an attempt through when the clock has gone back, which could otherwise
    // block reconnecting for long.
    if (now - UsbDaq.LastConnectMs < kReconnectMs && now >= UsbDaq.LastConnectMs) return kErrDevNotConnected;
    UsbDaq.LastConnectMs = now;
    DaqDeviceDescriptor found[kMaxDevices] = {};
    // In: the room in found. Out: the number of devices the library reports.
    unsigned int count = kMaxDevices;
    if (const int e = reinterpret_cast<GetInventoryFn>(UsbDaq.GetInventory)(kUsbInterface, found, &count); e != 0)
        return e;
    if (count == 0) return kErrDevNotFound;
    const DaqDeviceHandle h = reinterpret_cast<CreateDeviceFn>(UsbDaq.CreateDevice)(found[0]);
    if (h == 0) return kErrDevNotFound;
    // A handle that cannot be connected is released here, and Device is set only after success. A
    // nonzero Device therefore means created and connected.
    if (const int e = reinterpret_cast<DeviceFn>(UsbDaq.ConnectDevice)(h); e != 0) {
        reinterpret_cast<DeviceFn>(UsbDaq.ReleaseDevice)(h);
        return e;
    }
    UsbDaq.Device = h;
    return 0;
}

// One conversion of a channel; the library's error code.
int ReadOne(const Channel& c, uint16_t& raw) {
    if (const int e = OpenDevice(); e != 0) return e;
    double value = 0;
    const int e = reinterpret_cast<AInFn>(UsbDaq.AIn)(UsbDaq.Device, c.Number, kSingleEnded, c.UlRange, kNoScaleData, &value);
    if (e != 0) {
        // A timeout, for example, keeps the handle; only the codes in LosesDevice force a new
        // connection.
        if (LosesDevice(e)) CloseDevice();
        return e;
    }
    raw = RawCount(value);
    return 0;
}

std::string MissingText(const char* function) {
    return std::string(function) + " ikke fundet i " + UsbDaq.LibraryName + " ";
}

bool Open() {
    // Opening twice is allowed: the device and library of an earlier Open are closed first.
    ResetUsbDaq();
    const char* env = std::getenv("TRIVEX_ULDAQ_LIB");
    // A variable that is set but empty counts as not set.
    UsbDaq.LibraryName = env && *env ? env : kLibraryName;
    std::string why;
    UsbDaq.Library = dynlib::Open(UsbDaq.LibraryName, why);
    if (!UsbDaq.Library) {
        msg::Tell(UsbDaq.LibraryName + " mangler ");
        return false;
    }
    struct Entry {
        const char* name;
        void** slot;
    };
    const Entry entries[] = {
        {"ulAIn", &UsbDaq.AIn},
        {"ulGetDaqDeviceInventory", &UsbDaq.GetInventory},
        {"ulCreateDaqDevice", &UsbDaq.CreateDevice},
        {"ulConnectDaqDevice", &UsbDaq.ConnectDevice},
        {"ulReleaseDaqDevice", &UsbDaq.ReleaseDevice},
    };
    for (const Entry& e : entries) {
        *e.slot = dynlib::Symbol(UsbDaq.Library, e.name);
        if (!*e.slot) {
            msg::Tell(MissingText(e.name));
            // AIn is looked up first and may already be valid when a later function is missing.
            // StartSampling and UsbReadChannels test AIn alone, so clearing it disables the whole
            // driver.
            UsbDaq.AIn = nullptr;  // the readings say so from now on
            return false;
        }
    }
    return true;
}

bool ReadSample() {
    View.BrakeChanged = false;  // there is no brake
    // Sampling serves here only as on or off; the pace comes from MIDTID. While it is off, PaceDue
    // is not called and PaceMs stays put.
    if (UsbDaq.Sampling == 0 || !PaceDue(clk::NowMs(), UsbDaq.PaceMs, Cfg.MIDTID)) return false;
    UsbReadChannels();  // a failed reading keeps the values: they stop changing
    return true;
}

uint16_t Quantise(double& seconds) { return QuantisePeriod(seconds); }
bool SendSetup() { return true; }

bool StartSampling(double seconds) {
    // Cleared before the test conversion, so a failed start leaves sampling off.
    UsbDaq.Sampling = 0;
    uint16_t raw = 0;
    if (!UsbDaq.AIn || ReadOne(kChannels[0], raw) != 0) return false;  // the test conversion
    UsbDaq.Sampling = QuantisePeriod(seconds);
    // seconds has just been rounded to whole milliseconds by QuantisePeriod. A start with 0 s
    // leaves Sampling at 0 and BoxPeriod at 1.0.
    RollerBox.BoxPeriod = seconds != 0 ? seconds : 1.0;
    return true;
}

bool StopSampling() { return true; }  // only a start with 0 s stops it
void Describe(std::string& out) { out = std::string(kDescribe); }

constexpr BoxDriver kDriver{
    .Open = Open,                         // loads libuldaq; the device opens on the first reading
    .ReadSample = ReadSample,             // the four channels when the pacer says so
    .QuantisePeriod = Quantise,           // whole milliseconds, at most 65.535 s
    .SendSetup = SendSetup,               // nothing to set up
    .StartSampling = StartSampling,       // a test conversion first
    .StopSampling = StopSampling,         // answers true, nothing else
    .ServiceScreen = UsbDaqServiceScreen, // the four channels, raw and converted
    .Describe = Describe,                 // "MCCDAQ USB1608FS"
};

}  // namespace

const BoxDriver& UsbDaqBoxDriver() { return kDriver; }

void ResetUsbDaq() {
    // The device must go before the library, because ReleaseDevice points into it. The fresh state
    // afterwards drops the stale function pointers.
    CloseDevice();
    if (UsbDaq.Library) dynlib::Close(UsbDaq.Library);
    UsbDaq = UsbDaqState{};
}

std::string UsbReadChannels() {
    if (!UsbDaq.AIn) {
        // An empty name means Open has not run since the last reset, so the default library is
        // named.
        return UsbDaq.LibraryName.empty() ? std::string("ulAIn ikke fundet i ") + kLibraryName + " "
                                          : MissingText("ulAIn");
    }
    for (const Channel& c : kChannels) {
        uint16_t raw = 0;
        if (const int e = ReadOne(c, raw); e != 0) return ErrorText(e, c.Number);
        UsbDaq.Raw[c.Number] = raw;
        Live.LiveAD[c.Number + 1] = raw;
    }
    // Reached only when all four channels were read, so converted values do not mix old and new
    // counts.
    Convert(UsbDaq.Raw, Live);
    return {};
}

// Formats what the last UsbReadChannels left behind, so call it right after that with its result.
// An error gives one line instead of four. Channel 3 has no live value and is converted from its
// raw count.
std::vector<std::string> UsbCalibrationLines(const std::string& error) {
    if (!error.empty()) return {"Fejl:" + error};
    const std::string value[4] = {
        Num(Live.LiveNO2, 8, 0) + "ppm NO2",
        Num(Live.LiveTemp1 / 10.0, 8, 1) + "gr C",
        Num(Live.LiveVolt / 1000.0, 8, 3) + "Volt",
        Num(Channel3Volt(UsbDaq.Raw[3]), 8, 3) + "Volt",
    };
    std::vector<std::string> lines;
    for (int c = 0; c < 4; ++c) lines.push_back("Channel " + std::to_string(c) + " :" + Int(UsbDaq.Raw[c], 6) + " = " + value[c]);
    return lines;
}

void UsbDaqServiceScreen() {
    constexpr int kErrorRow = 6, kSoftwareRow = 36, kPassMs = 100;
    OpenBox(1, 1, 80, "[ Kalibrering ]"_w, "USB1608FS", "MCCDAQ", 42);
    WriteAt(1, kSoftwareRow, std::string("Software:") + std::string(kDescribe));
    for (;;) {
        const std::string error = UsbReadChannels();
        const std::vector<std::string> lines = UsbCalibrationLines(error);
        if (!error.empty()) {
            // Errors have their own row, so the last good readings stay visible above it; the next
            // success blanks it.
            WriteAt(1, kErrorRow, lines[0] + std::string(20, ' '));
        } else {
            WriteAt(1, kErrorRow, std::string(78, ' '));
            for (int r = 0; r < 4; ++r) WriteAt(1, r + 1, lines[static_cast<size_t>(r)] + "   ");
        }
        bool key = false;
        // Waits about 100 ms between readings but looks for a key every 10 ms.
        for (int t = 0; t < kPassMs && !(key = KeyWaiting()); t += 10) clk::SleepMs(10);
        if (key) break;
        if (win::CloseRequested()) {  // the close button, a signal or the end of a key script
            CloseBox();
            return;
        }
    }
    ReadKeyCode();  // any key leaves
    CloseBox();
}
