#include "devices/rollerbox/calibration.h"

#include "base/message.h"
#include "base/text.h"
#include "core/settings.h"
#include "devices/rollerbox/boxdriver.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "serial/ports.h"
#include "ui/screen.h"

namespace {

constexpr int kPassMs = 10;
constexpr int kRestartMs = 5000;
constexpr int kKeyRow = 38;
constexpr int kCheckColumn = 60;
constexpr int kMaxFrame = 70;

void ReadRest() {
    std::string rest;
    ReadCount(Cfg.TRIVPORT, 10, 255, rest);
}

void ReadFrame(const CalibrationScreen& s) {
    uint8_t frame[kMaxFrame] = {};
    if (ReadBlock(Cfg.TRIVPORT, frame, static_cast<uint16_t>(s.FrameSize), 500) < s.FrameSize) {
        msg::Tell("Format error on RS232"_w);
        return;
    }
    if (!ShowCalibrationFrame(s, frame)) ReadRest();
}

}  // namespace

bool ShowCalibrationFrame(const CalibrationScreen& s, uint8_t* frame) {
    // Another generation's frame can pass the check byte by chance; its mark tells it apart.
    const ver30x::FrameCheck check = ver30x::CheckFrame(frame, s.FrameSize, s.FrameMark);
    if (check != ver30x::FrameCheck::Ok) {
        msg::Tell(check == ver30x::FrameCheck::BadMark ? "Format error on RS232"_w : "Checksum Error "_w);
        return false;
    }
    s.Show(s, frame);
    WriteAt(kCheckColumn, kKeyRow, "Checksum Ok "_w);
    return true;
}

void ShowCalibrationLines(const std::vector<std::string>& lines) {
    SetCursor(1, 1);
    for (const std::string& l : lines) ScreenText(l + "\r\n");
}

bool ConfirmAndProgram(const CalibrationScreen& s) {
    if (!AskYesNo("Er du sikker på at du vil programmere trivex styrebox ?"_w)) return false;
    if (s.ParameterFile) {
        if (RollerBox.ProgramLoggerCard)
            RollerBox.ProgramLoggerCard(s.ParameterFile);
        else
            msg::Tell("Programmering af styrebox findes ikke i denne udgave "_w);
        ClearTextWindow();
        BoxStartSampling(0);
        return true;
    }
    BoxStartSampling(0);
    if (RollerBox.ProgramBoxFlash)
        RollerBox.ProgramBoxFlash(s.FlashImage);
    else
        msg::Tell("Programmering af styrebox findes ikke i denne udgave "_w);
    ClearTextWindow();
    return true;
}

void RunCalibrationScreen(const CalibrationScreen& s) {
    OpenBox(1, 1, 80, "[ Kalibrering ]"_w, s.Board, s.Protocol, 42);
    if (s.Opened) s.Opened(s);
    int passMs = kRestartMs;  // the first pass starts the sampling
    for (;;) {
        if (!s.KeyLine.empty()) WriteAt(1, kKeyRow, s.KeyLine);
        passMs += kPassMs;
        if (passMs > kRestartMs) {
            passMs = 0;
            msg::Tell(std::string("Starting COM"_w) + Int(Cfg.TRIVPORT) + " ");
            BoxStartSampling(s.SamplePeriod != 0 ? s.SamplePeriod : Cfg.MIDTID);
        }
        if (HasInput(Cfg.TRIVPORT)) ReadFrame(s);
        if (win::CloseRequested()) break;  // the window's close or the end of a key script
        if (!KeyWaiting()) {
            clk::SleepMs(kPassMs);
            continue;
        }
        ReadKeyCode();
        const CalibrationKey k = s.Key(s);
        if (k == CalibrationKey::Leave) break;
        if (k == CalibrationKey::RestartSampling) passMs = kRestartMs;
    }
    CloseBox();
}
