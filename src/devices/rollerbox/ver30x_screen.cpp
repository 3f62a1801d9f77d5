// "[ Kalibrering ]" of the KTR805 controllers (Ver30x, and Ver20x without the CAN lines): the
// inputs shown raw and converted, twice a second, with the lambda-probe gain, a simulated pump
// current, the Nernst offset and the software update on the function keys.
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "base/bytes.h"
#include "base/text.h"
#include "devices/rollerbox/calibration.h"
#include "devices/rollerbox/roller.h"
#include "devices/rollerbox/ver20x.h"
#include "devices/rollerbox/ver30x.h"
#include "devices/rollerbox/ver30x_screen.h"
#include "serial/ports.h"
#include "ui/screen.h"

using namespace ver30x;

namespace {

constexpr int kSoftwareRow = 36;
// Compared with KeyIn.LastExtended, so these are extended key codes; they count up from F1, which
// makes F9 59 + 8 = 67.
constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF9 = 67;

// Both texts are five characters wide, so either one written over the other leaves nothing behind.
std::string OkOrError(bool ok) { return ok ? "OK   " : "Error"; }

// Takes the plain differences of the running totals, without the plausibility rules of
// ChannelDifference, so a count that goes back shows as a negative frequency.
std::string FrequencyLine(std::string_view label, const uint8_t* f, const uint8_t* prev, int c, double travel) {
    const int32_t n = static_cast<int32_t>(le::GetU32(f + 17 + 8 * c) - le::GetU32(prev + 17 + 8 * c));
    int32_t t = static_cast<int32_t>(le::GetU32(f + 21 + 8 * c) - le::GetU32(prev + 21 + 8 * c));
    // A standing roller moves neither total, and an interval of 0 would read as "Error". The
    // nominal period stands in for it: MIDTID 0.5 gives 625000 ticks, and 0 pulses then show as 0
    // Hz.
    if (t < kMinTicks) t = static_cast<int32_t>(RoundEven(kTickRate * Cfg.MIDTID));
    return FrequencySpeedLine(label, n, t, kTickRate, travel);
}

std::string CanMessage(std::string_view label, const uint8_t* m) {
    std::string s(label);
    for (int i = 0; i < 8; ++i) {
        if (i) s += ",";
        s += HexStr(m[i], 8);
    }
    return s;
}

// Runs when the screen opens and again after a successful F9, so the row then shows the answer of
// the new software.
void ShowSoftware(const CalibrationScreen&) {
    std::string id;
    BoxDescribe(id);
    WriteAt(1, kSoftwareRow, std::string("Software:"_w) + id);
}

void ShowFrame(const CalibrationScreen& s, uint8_t* frame) {
    // The value goes into the caller's buffer, low byte first as GetI16 reads it: 8192 becomes 00
    // 20 and shows as 50.00 %. A current of 0 cannot be simulated, since 0 means the real one.
    if (V30.SimIp != 0) {  // display only: the probe reads as if this pump current flowed
        frame[37] = static_cast<uint8_t>(V30.SimIp & 0xFF);
        frame[38] = static_cast<uint8_t>((V30.SimIp >> 8) & 0xFF);
    }
    // The lines must be made before the copy, or every pulse and time difference would be 0. Only
    // FrameSize bytes are copied, because a Ver20x frame is shorter than the buffer.
    ShowCalibrationLines(CalibrationLines(frame, s.Memory->Previous, s.Can));
    std::memcpy(s.Memory->Previous, frame, static_cast<size_t>(s.FrameSize));
}

// Serves both controllers, so SimIp and NernstAdd live in V30 even when a Ver20x box is connected.
// F1 and F2 change only values on this side and sampling goes on; F3 and F9 deal with the box and
// ask for sampling to be started again. Any other key leaves.
CalibrationKey Key(const CalibrationScreen& s) {
    if (KeyIn.LastChar != 0) return CalibrationKey::Leave;
    const uint8_t key = KeyIn.LastExtended;
    if (key == kF1) {
        AskReal("IP-Gain (1.00)"_w, Cfg.IPGAIN, 6, 2, 0.5, 1.5);
    } else if (key == kF2) {
        AskInteger("SIM IP -16384..16384"_w, V30.SimIp, -16384, 16384);
    } else if (key == kF3) {
        if (AskInteger("NerstADD"_w, V30.NernstAdd, -32000, 32000)) {
            SendCommand(NernstCommand(V30.NernstAdd));
            return CalibrationKey::RestartSampling;
        }
    } else if (key == kF9) {
        if (ConfirmAndProgram(s)) ShowSoftware(s);
        return CalibrationKey::RestartSampling;
    } else {
        return CalibrationKey::Leave;
    }
    return CalibrationKey::Stay;
}

}  // namespace

// Intervals of 1000 ticks or less, 0 and negative ones included, give "Error" and no division.
// With 100 pulses in 625000 ticks and 0.1 m per pulse the line shows 200.0 Hz and 72.0 km/t.
std::string FrequencySpeedLine(std::string_view label, int32_t n, int32_t t, double tickRate, double travel) {
    std::string s(label);
    if (t > 1000) {
        s += Num(n / static_cast<double>(t) * tickRate, 8, 1) + " Hz    ";
        s += Num(n * 3.6 * travel * tickRate / t, 6, 1) + " km/t      ";
    } else {
        s += "Error           ";
    }
    return s;
}

// Works on the bytes alone and leaves the live values untouched. The conversions repeat those of
// DecodeMeasurement, so a changed scale must be changed in both places.
std::vector<std::string> CalibrationLines(const uint8_t* f, const uint8_t* previous, bool can) {
    std::vector<std::string> out;
    auto line = [&](std::string_view label, const std::string& value) { out.push_back(std::string(label) + value); };
    // The unconverted word stands before the converted value, which reads 0 when the word equals
    // its offset setting.
    auto raw = [&](int off) { return Int(le::GetU16(f + off), 6) + " "; };

    if (Cfg.EXTAFRGAIN != 0) {
        line("Extern lambda       ", Num(Cfg.EXTAFROFFSET - Cfg.EXTAFRGAIN * le::GetI16(f + 1), 8, 3));
    } else {
        // Kept without IPGAIN: the mA line shows the probe itself, while O2 and Lambda below
        // follow the gain set with F1.
        const double pump = PumpCurrent(le::GetI16(f + 37));
        line("Nerst               ", Num(le::GetU16(f + 1) * 5.0 / 4092.0 / 16.0, 8, 3) + "V");
        line("IP                  ", Num(le::GetI16(f + 37) / 163.84, 8, 2) + "%");
        line("IP                  ", Num(pump, 8, 3) + "mA");
        line("IPGain              ", Num(Cfg.IPGAIN, 8, 2));
        line("O2                  ", Num(O2FromIp(pump * Cfg.IPGAIN), 8, 2) + "%");
        line("Lambda              ", Num(LambdaFromIp(pump * Cfg.IPGAIN), 8, 3));
        line("Lambda Power        ", Num(le::GetU16(f + 33) / 655.35, 8, 1) + " %");
    }
    line("Lambda impedans     ", Num(le::GetU16(f + 35) * 20000000.0 / 16.0 / 65536.0, 8, 1) + " Hz");
    line("Temp Pin44 :        ", raw(5) + Num(BoxTemperature(le::GetU16(f + 39), le::GetU16(f + 5)) / 10.0, 8, 1) + " Gr C     ");
    line("MAP signal pin46    ", raw(7) + Num((le::GetU16(f + 7) - Cfg.VACOFFS) * Cfg.VACGAIN, 8, 0) + " mBar      ");
    // The bare load-cell force, without the inertia forces, MOMENTOFFS and atmospheric factor that
    // go into LiveForce.
    line("Telma styring pin43 ",
         raw(9) + Num((le::GetU16(f + 9) - Cfg.VEJECELLEOFFSET1) * Cfg.VEJECELLEGAIN1, 8, 1) + " Newton    ");
    line("Vejecelle Pin7/26   ",
         raw(11) + Num((le::GetU16(f + 11) - Cfg.VEJECELLEOFFSET2) * Cfg.VEJECELLEGAIN2, 8, 1) + " Newton    ");
    line("Trivex Volt pin52   ", raw(13) + Num((le::GetU16(f + 13) - Cfg.VOLTOFFSET1) * Cfg.VOLTGAIN1 / 1000.0, 8, 2) + " Volt     ");
    line("Trivex Temp pin45   ", raw(15) + Num(BoxTemperature(le::GetU16(f + 41), le::GetU16(f + 15)) / 10.0, 8, 1) + " Gr C     ");
    out.push_back(FrequencyLine("Frekvens kanal 1    ", f, previous, 0, Cfg.TRIGAFSTAND1));
    out.push_back(FrequencyLine("Frekvens kanal 2    ", f, previous, 1, Cfg.TRIGAFSTAND2));
    // Must come before the reads below, which use offsets that only the 70-byte frame is known to
    // fill.
    if (!can) return out;
    out.push_back(CanMessage("CAN-Rx Adresse #1   0x", f + 51));
    out.push_back(CanMessage("CAN-Rx Adresse #2   0x", f + 59));
    const uint8_t status = f[43];
    line("CAN-Sensor Status   ", BinStr(status, 8));
    // Bit 0 reports a fault, so it is good when clear; the four bits after it are good when set. A
    // status of 0x1E shows OK on all five lines.
    line("CAN-Sensor supply   ", OkOrError((status & 0x01) == 0));
    line("CAN-Sensor Heater   ", OkOrError((status & 0x02) != 0));
    line("CAN-Lambda Binary   ", OkOrError((status & 0x04) != 0));
    line("CAN-Lambda Linear   ", OkOrError((status & 0x08) != 0));
    line("CAN-Sensor NOX      ", OkOrError((status & 0x10) != 0));
    line("CAN-NOX Error       ", BinStr(f[44], 8));
    line("CAN-NOX            ", Int(le::GetI16(f + 45), 6));
    const uint16_t inverse = le::GetU16(f + 47);
    // The word is 1000/lambda: 800 shows as 1.250, and 0 means no value and must not be divided
    // by.
    line("CAN-Lambda         ", inverse != 0 ? Num(1000.0 / inverse, 6, 3) : std::string("NA    "));
    // The word carries an offset of 200, so 150 shows as -50.
    line("CAN-Nerst          ", Int(le::GetI16(f + 49) - 200, 6));
    line("CAN-TxCount           ", Int(f[67], 4));
    line("CAN-RxCount           ", Int(f[68], 4));
    return out;
}

namespace {
// Shared by both screens; the keys named here are the ones that Key handles.
constexpr std::string_view kKeys = "F1=Lambda gain  F2=SimIP F3=NerstOffset  F9=Opdater BoxSW";
}

// Memory points at the driver's own frame memory, so the last frame shown here is also the
// Previous that the decoder finds afterwards.
CalibrationScreen Ver30xCalibration() {
    return {.Board = "KTR805-2"_w, .Protocol = "WINProtocol"_w, .FrameSize = kFrameSize,
                          .FrameMark = kFrameMark, .SamplePeriod = 0.5, .KeyLine = kKeys, .Memory = &V30.Memory,
                          .Can = true, .FlashImage = 3, .ParameterFile = nullptr, .Opened = ShowSoftware,
                          .Show = ShowFrame, .Key = Key};
}

// Same handlers as Ver30x; the frame size, mark, memory and flash image differ, and Can is false
// so that no CAN bytes are read from the shorter frame.
CalibrationScreen Ver20xCalibration() {
    return {.Board = "KTR805-2"_w, .Protocol = "WINProtocol"_w, .FrameSize = ver20x::kFrameSize,
                          .FrameMark = ver20x::kFrameMark, .SamplePeriod = 0.5, .KeyLine = kKeys,
                          .Memory = &V20.Memory, .Can = false, .FlashImage = 2, .ParameterFile = nullptr,
                          .Opened = ShowSoftware, .Show = ShowFrame, .Key = Key};
}

void Ver30xServiceScreen() { RunCalibrationScreen(Ver30xCalibration()); }
void Ver20xServiceScreen() { RunCalibrationScreen(Ver20xCalibration()); }
