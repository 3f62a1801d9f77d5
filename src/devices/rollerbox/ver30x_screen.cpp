// "[ Kalibrering ]": the Ver30x controller's inputs shown raw and converted, twice a second,
// with the lambda-probe gain, a simulated pump current, the Nernst offset and the software
// update on the function keys.
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/message.h"
#include "core/settings.h"
#include "base/text.h"
#include "devices/rollerbox/roller.h"
#include "devices/rollerbox/ver30x.h"
#include "devices/rollerbox/ver30x_screen.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "serial/ports.h"
#include "ui/screen.h"

using namespace ver30x;

namespace {

constexpr int kPassMs = 10;
constexpr int kRestartMs = 5000;
constexpr int kSoftwareRow = 36;
constexpr int kKeyRow = 38;
constexpr int kCheckColumn = 60;
constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF9 = 67;
constexpr double kSamplePeriod = 0.5;

std::string OkOrError(bool ok) { return ok ? "OK   " : "Error"; }

std::string FrequencyLine(std::string_view label, const uint8_t* f, const uint8_t* prev, int c, double travel) {
    const int32_t n = static_cast<int32_t>(le::GetU32(f + 17 + 8 * c) - le::GetU32(prev + 17 + 8 * c));
    int32_t t = static_cast<int32_t>(le::GetU32(f + 21 + 8 * c) - le::GetU32(prev + 21 + 8 * c));
    if (t < kMinTicks) t = static_cast<int32_t>(RoundEven(kTickRate * Cfg.MIDTID));
    std::string s(label);
    if (t > 1000) {
        s += Num(n / static_cast<double>(t) * kTickRate, 8, 1) + " Hz    ";
        s += Num(n * 3.6 * travel * kTickRate / t, 6, 1) + " km/t      ";
    } else {
        s += "Error           ";
    }
    return s;
}

std::string CanMessage(std::string_view label, const uint8_t* m) {
    std::string s(label);
    for (int i = 0; i < 8; ++i) {
        if (i) s += ",";
        s += HexStr(m[i], 8);
    }
    return s;
}

void ShowSoftware() {
    std::string id;
    BoxDescribe(id);
    WriteAt(1, kSoftwareRow, std::string("Software:"_w) + id);
}

void ShowFrame(uint8_t* frame) {
    if (V30.SimIp != 0) {  // display only: the probe reads as if this pump current flowed
        frame[37] = static_cast<uint8_t>(V30.SimIp & 0xFF);
        frame[38] = static_cast<uint8_t>((V30.SimIp >> 8) & 0xFF);
    }
    const std::vector<std::string> lines = CalibrationLines(frame, V30.Memory.Previous);
    std::memcpy(V30.Memory.Previous, frame, kFrameSize);
    SetCursor(1, 1);
    for (const std::string& l : lines) ScreenText(l + "\r\n");
}

void ReadFrame() {
    const int port = Cfg.TRIVPORT;
    uint8_t frame[kFrameSize] = {};
    if (ReadBlock(port, frame, kFrameSize, 500) < kFrameSize) {
        msg::Tell("Format error on RS232"_w);
        return;
    }
    if (XorOf(frame, kFrameSize) != 0) {
        msg::Tell("Checksum Error "_w);
        std::string rest;
        ReadCount(port, 10, 255, rest);
        return;
    }
    ShowFrame(frame);
    WriteAt(kCheckColumn, kKeyRow, "Checksum Ok "_w);
}

void UpdateSoftware() {
    if (!AskYesNo("Er du sikker på at du vil programmere trivex styrebox ?"_w)) return;
    BoxStartSampling(0);
    if (RollerBox.ProgramBoxFlash)
        RollerBox.ProgramBoxFlash(3);
    else
        msg::Tell("Programmering af styrebox findes ikke i denne udgave "_w);
    ClearTextWindow();
    ShowSoftware();
}

}  // namespace

std::vector<std::string> CalibrationLines(const uint8_t* f, const uint8_t* previous) {
    std::vector<std::string> out;
    auto line = [&](std::string_view label, const std::string& value) { out.push_back(std::string(label) + value); };
    auto raw = [&](int off) { return Int(le::GetU16(f + off), 6) + " "; };

    if (Cfg.EXTAFRGAIN != 0) {
        line("Extern lambda       ", Num(Cfg.EXTAFROFFSET - Cfg.EXTAFRGAIN * le::GetI16(f + 1), 8, 3));
    } else {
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
    line("Telma styring pin43 ",
         raw(9) + Num((le::GetU16(f + 9) - Cfg.VEJECELLEOFFSET1) * Cfg.VEJECELLEGAIN1, 8, 1) + " Newton    ");
    line("Vejecelle Pin7/26   ",
         raw(11) + Num((le::GetU16(f + 11) - Cfg.VEJECELLEOFFSET2) * Cfg.VEJECELLEGAIN2, 8, 1) + " Newton    ");
    line("Trivex Volt pin52   ", raw(13) + Num((le::GetU16(f + 13) - Cfg.VOLTOFFSET1) * Cfg.VOLTGAIN1 / 1000.0, 8, 2) + " Volt     ");
    line("Trivex Temp pin45   ", raw(15) + Num(BoxTemperature(le::GetU16(f + 41), le::GetU16(f + 15)) / 10.0, 8, 1) + " Gr C     ");
    out.push_back(FrequencyLine("Frekvens kanal 1    ", f, previous, 0, Cfg.TRIGAFSTAND1));
    out.push_back(FrequencyLine("Frekvens kanal 2    ", f, previous, 1, Cfg.TRIGAFSTAND2));
    out.push_back(CanMessage("CAN-Rx Adresse #1   0x", f + 51));
    out.push_back(CanMessage("CAN-Rx Adresse #2   0x", f + 59));
    const uint8_t status = f[43];
    line("CAN-Sensor Status   ", BinStr(status, 8));
    line("CAN-Sensor supply   ", OkOrError((status & 0x01) == 0));
    line("CAN-Sensor Heater   ", OkOrError((status & 0x02) != 0));
    line("CAN-Lambda Binary   ", OkOrError((status & 0x04) != 0));
    line("CAN-Lambda Linear   ", OkOrError((status & 0x08) != 0));
    line("CAN-Sensor NOX      ", OkOrError((status & 0x10) != 0));
    line("CAN-NOX Error       ", BinStr(f[44], 8));
    line("CAN-NOX            ", Int(le::GetI16(f + 45), 6));
    const uint16_t inverse = le::GetU16(f + 47);
    line("CAN-Lambda         ", inverse != 0 ? Num(1000.0 / inverse, 6, 3) : std::string("NA    "));
    line("CAN-Nerst          ", Int(le::GetI16(f + 49) - 200, 6));
    line("CAN-TxCount           ", Int(f[67], 4));
    line("CAN-RxCount           ", Int(f[68], 4));
    return out;
}

void Ver30xServiceScreen() {
    OpenBox(1, 1, 80, "[ Kalibrering ]"_w, "KTR805-2"_w, "WINProtocol"_w, 42);
    ShowSoftware();
    int passMs = kRestartMs;  // the first pass starts the sampling
    for (;;) {
        WriteAt(1, kKeyRow, "F1=Lambda gain  F2=SimIP F3=NerstOffset  F9=Opdater BoxSW"_w);
        passMs += kPassMs;
        if (passMs > kRestartMs) {
            passMs = 0;
            msg::Tell(std::string("Starting COM"_w) + Int(Cfg.TRIVPORT) + " ");
            BoxStartSampling(kSamplePeriod);
        }
        if (HasInput(Cfg.TRIVPORT)) ReadFrame();
        if (win::CloseRequested()) break;  // the window's close or the end of a key script
        if (!KeyWaiting()) {
            clk::SleepMs(kPassMs);
            continue;
        }
        ReadKeyCode();
        if (KeyIn.LastChar != 0) break;
        const uint8_t key = KeyIn.LastExtended;
        if (key == kF1) {
            AskReal("IP-Gain (1.00)"_w, Cfg.IPGAIN, 6, 2, 0.5, 1.5);
        } else if (key == kF2) {
            AskInteger("SIM IP -16384..16384"_w, V30.SimIp, -16384, 16384);
        } else if (key == kF3) {
            if (AskInteger("NerstADD"_w, V30.NernstAdd, -32000, 32000)) {
                const Command c = NernstCommand(V30.NernstAdd);
                SendBuffer(Cfg.TRIVPORT, c.bytes, c.size);
                passMs = kRestartMs;
            }
        } else if (key == kF9) {
            UpdateSoftware();
            passMs = kRestartMs;
        } else {
            break;
        }
    }
    CloseBox();
}
