// "[ Kalibrering ]" of the KTR600 controllers: the DOS screens show the eight analogue inputs raw
// and the two frequencies, the Windows one the inputs converted; P hands the controller's
// parameter file to the logger-card programmer (DOS 2 and Windows).
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "core/settings.h"
#include "devices/rollerbox/calibration.h"
#include "devices/rollerbox/ktr600.h"
#include "devices/rollerbox/ktr600_screen.h"
#include "devices/rollerbox/roller.h"
#include "devices/rollerbox/ver30x_screen.h"
#include "serial/ports.h"
#include "ui/screen.h"


namespace {

// The DOS lines come from this frame alone. The copy still keeps Memory->Previous equal to the
// last frame shown.
void ShowDos(const CalibrationScreen& s, uint8_t* frame) {
    ShowCalibrationLines(DosCalibrationLines(frame));
    std::memcpy(s.Memory->Previous, frame, ktr600::kFrameSize);
}

void ShowWin(const CalibrationScreen& s, uint8_t* frame) {
    ShowCalibrationLines(WinCalibrationLines(frame, s.Memory->Previous));
    // Copied only after the lines are built: WinCalibrationLines subtracts Previous from this
    // frame, so copying first would turn each difference into 0.
    std::memcpy(s.Memory->Previous, frame, ktr600::kFrameSize);
}

CalibrationKey AnyKeyLeaves(const CalibrationScreen&) { return CalibrationKey::Leave; }

// Used when the screen has a parameter file: P programs and the screen stays up afterwards,
// another key leaves.
CalibrationKey ProgramKey(const CalibrationScreen& s) {
    if (KeyIn.LastUpper != 'P') return CalibrationKey::Leave;
    ConfirmAndProgram(s);
    return CalibrationKey::Stay;
}

// Common description behind the three calibration screens. The parameter file also picks the key
// handling: with nullptr there is nothing to program and AnyKeyLeaves is installed. mem is held by
// pointer, so it must outlive the returned screen.
CalibrationScreen Screen(std::string_view board, std::string_view protocol, ver30x::FrameMemory& mem,
                         const char* parameterFile, void (*show)(const CalibrationScreen&, uint8_t*)) {
    return {.Board = board, .Protocol = protocol, .FrameSize = ktr600::kFrameSize,
            .FrameMark = ktr600::kFrameMark, .SamplePeriod = 0, .KeyLine = {}, .Memory = &mem, .Can = false,
            .FlashImage = 0, .ParameterFile = parameterFile, .Opened = nullptr, .Show = show,
            .Key = parameterFile ? ProgramKey : AnyKeyLeaves};
}

std::string RawAndValue(int raw, double value, int decimals, std::string_view unit) {
    return Int(raw, 6) + " " + Num(value, 8, decimals) + std::string(unit);
}

}  // namespace

// Builds ten lines, eight inputs and two frequencies. The counts are per period here, so no
// earlier frame is needed.
std::vector<std::string> DosCalibrationLines(const uint8_t* f) {
    std::vector<std::string> out;
    for (int ch = 1; ch <= 8; ++ch) {
        const uint16_t raw = le::GetU16(f + 1 + 2 * (ch - 1));
        // A raw word of 33000 gives 33000 / 65536 x 5 = 2.518 V, 80E8 hexadecimal.
        out.push_back(std::string(" A/D kanal ") + Int(ch) + " :" + Num(raw / 65536.0 * 5.0, 6, 3) + "V, " +
                      HexStr(raw, 16) + "H, " + Int(raw, 5));
    }
    for (int c = 0; c < 2; ++c) {
        const auto n = static_cast<int32_t>(le::GetU32(f + 17 + 8 * c)), t = static_cast<int32_t>(le::GetU32(f + 21 + 8 * c));
        std::string line = std::string("Frekvens kanal ") + Int(c + 1) + " :  ";
        // 100 pulses in 493150 us give 202.8 Hz. Times of 1000 us or less, zero and negative ones
        // included, show Error, which also keeps the division away from 0.
        line += t > 1000 ? Num(n / static_cast<double>(t) * ktr600::kTickRate, 8, 1) + " Hz    " : std::string("Error    ");
        out.push_back(line);
    }
    return out;
}

// Converts with the same settings as ktr600::DecodeFrame but changes no live value. The load cell
// is shown by itself, without the inertia, MOMENTOFFS and atmospheric factor that go into
// LiveForce.
std::vector<std::string> WinCalibrationLines(const uint8_t* f, const uint8_t* previous) {
    std::vector<std::string> out;
    const int w1 = le::GetU16(f + 1), w7 = le::GetU16(f + 7), w9 = le::GetU16(f + 9), w13 = le::GetU16(f + 13), w15 = le::GetU16(f + 15);
    out.push_back("Lambda             " + RawAndValue(w1, Cfg.EXTAFRGAIN * w1 + Cfg.EXTAFROFFSET, 3, " Lambda"));
    out.push_back("Not used           " + Int(le::GetU16(f + 3), 6));
    out.push_back("MAP signal         " + RawAndValue(w7, (w7 - Cfg.VACOFFS) * Cfg.VACGAIN, 0, " mBar      "));
    out.push_back("Vejecelle          " +
                  RawAndValue(w9, (w9 - Cfg.VEJECELLEOFFSET1) * Cfg.VEJECELLEGAIN1, 1, " Newton    "));
    out.push_back("Volt               " +
                  RawAndValue(w13, (w13 - Cfg.VOLTOFFSET1) * Cfg.VOLTGAIN1 / 1000.0, 2, " Volt     "));
    out.push_back("Temperatur         " +
                  RawAndValue(w15, (w15 - Cfg.TEMPOFFSET) * Cfg.TEMPGAIN / 10.0, 1, " Gr C     "));
    const double travel[2] = {Cfg.TRIGAFSTAND1, Cfg.TRIGAFSTAND2};
    for (int c = 0; c < 2; ++c) {
        // The totals are subtracted unsigned, so a counter that wraps between two frames still
        // gives the right difference: from FFFFFFF0 to 00000010 is 32 pulses.
        const auto n = static_cast<int32_t>(le::GetU32(f + 17 + 8 * c) - le::GetU32(previous + 17 + 8 * c));
        auto t = static_cast<int32_t>(le::GetU32(f + 21 + 8 * c) - le::GetU32(previous + 21 + 8 * c));
        // Without a new pulse the edge time stands still and t is 0. The nominal averaging time
        // then takes its place, 1000000 ticks for a MIDTID of 1, so the line is not worked out
        // from a zero time.
        if (t < ver30x::kMinTicks) t = static_cast<int32_t>(RoundEven(ktr600::kTickRate * Cfg.MIDTID));
        out.push_back(FrequencySpeedLine(c == 0 ? "Frekvens kanal 1    " : "Frekvens kanal 2    ", n, t,
                                         ktr600::kTickRate, travel[c]));
    }
    return out;
}

CalibrationScreen Dos1Calibration() { return Screen("KTR600-1"_w, "DOSProtocol"_w, Dos1.Memory, nullptr, ShowDos); }
CalibrationScreen Dos2Calibration() {
    return Screen("KTR600-2"_w, "DOSProtocol"_w, Dos2.Memory, "KTR600_105.prm", ShowDos);
}
// Same board name as Dos2Calibration; the protocol text, parameter file, frame memory and line
// builder differ.
CalibrationScreen Win1Calibration() {
    return Screen("KTR600-2"_w, "WINProtocol"_w, Win1.Memory, "KTR600_200.prm", ShowWin);
}

void Dos1ServiceScreen() { RunCalibrationScreen(Dos1Calibration()); }
void Dos2ServiceScreen() { RunCalibrationScreen(Dos2Calibration()); }
void Win1ServiceScreen() { RunCalibrationScreen(Win1Calibration()); }
