#include "devices/rollerbox/flash.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/message.h"
#include "base/paths.h"
#include "base/rfile.h"
#include "base/text.h"
#include "core/settings.h"
#include "devices/rollerbox/ver30x.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "serial/ports.h"
#include "ui/screen.h"

FlashTable FlashImages;

namespace {

using namespace flash;

constexpr int kQuietLimitMs = 5000;    // a line that never falls quiet must not hang the dialogue
constexpr int kAllSentLimitMs = 10000; // nor a port whose bytes never leave

void Line(std::string_view s) {
    ScreenText(s);
    ScreenText("\r\n");
}

// The window shows the progress, and a key script runs on, while the dialogue works.
void Show() { KeyWaiting(); }

// What the operator's key ends: also the window's close (the end of a key script), so that a
// wait for a key cannot outlive the window.
bool KeyOrClose() { return KeyWaiting() || win::CloseRequested(); }

void Pause(int ms) {
    const int64_t until = clk::NowMs() + ms;
    while (clk::NowMs() < until) {
        Show();
        clk::SleepMs(10);
    }
}

void WaitAllSent(int port) {
    const int64_t until = clk::NowMs() + kAllSentLimitMs;
    while (!AllSent(port) && clk::NowMs() < until) {
    }
}

// Reads away what arrives until the line has been quiet for quietMs.
void ReadUntilQuiet(int port, uint16_t quietMs) {
    const int64_t until = clk::NowMs() + kQuietLimitMs;
    std::string junk;
    do {
        ReadCount(port, quietMs, 255, junk);
    } while (junk.size() == 255 && clk::NowMs() < until);
}

// The whole file, or the code of the failure (rfile): a flash image is at most a few hundred kB,
// and a FIFO or a device named in its place is refused rather than waited on.
constexpr int64_t kMaxImageFileBytes = 16 << 20;
int ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
    return rfile::ReadAll(paths::OnDisk(path), kMaxImageFileBytes, out);
}

bool LoadProgram(const std::string& key, const std::string& path, ProgramLimits limits, std::vector<uint8_t>& out) {
    out.clear();
    if (path.empty()) {
        msg::Tell(key + std::string(" er ikke sat i konfigurationen: der er intet program at sende "_w));
        return false;
    }
    std::vector<uint8_t> file;
    if (const int e = ReadWhole(path, file); e != 0) {
        msg::Tell(std::string("Kan ikke læse "_w) + path + " (" + rfile::ErrorText(e, false) + ") ");
        return false;
    }
    std::string why;
    if (!ParseProgramFile(file, limits, path, out, why)) {
        msg::Tell(why);
        return false;
    }
    return true;
}

// ---- H8 flash programming

// Sends one block, up to three attempts; false after the third failure.
bool SendBlock(int port, const uint8_t* image, uint32_t s, uint32_t k, const uint8_t status[10], int col, int row) {
    const auto m = static_cast<uint16_t>(k - s + 1);
    const std::vector<uint8_t> frame = BlockFrame(image, s, m);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1) msg::Tell("Retry " + std::to_string(attempt - 1) + " ");
        Drain(port);
        SendBuffer(port, frame.data(), static_cast<uint16_t>(frame.size()));
        SetCursor(col, row);
        Line(kStatusHeader);
        ScreenText(StatusLine(k, m, status));
        Show();
        WaitAllSent(port);
        std::string answer;
        ReadCount(port, 2200, 3, answer);
        if (answer.size() < 3) {
            msg::Tell("Timeout ");
            // A RAM program that lost bytes of the block waits for the rest: the filler
            // completes it, so that it answers (with a check-byte error) and the retry can follow.
            for (int i = 0; i < kBlockSize && !HasInput(port); ++i) {
                SendByte(port, '1');
                clk::SleepMs(1);
            }
            ReadCount(port, 2200, 3, answer);
        }
        ScreenText("\r\n");
        if (answer.size() != 3) {
            ScreenText("Error, Length: " + std::to_string(answer.size()));
            continue;
        }
        const auto code = static_cast<uint8_t>(answer[0]);
        if (code == 0) {
            ScreenText("H8 tells Nbr Flash Errors:" +
                       FlashErrorText(static_cast<uint8_t>(answer[1]), static_cast<uint8_t>(answer[2])));
            return true;
        }
        msg::Tell("Checksum error:" + std::to_string(code) + " ");
        clk::SleepMs(500);
    }
    ClearMessageArea();
    msg::Tell("3 fatal errors, stopping.. Press key...");
    while (!KeyOrClose()) clk::SleepMs(10);
    return false;
}

// The RAM program's greeting: loop test, hardware version, erase. False ends the programming.
bool Greeting(int port) {
    ReadUntilQuiet(port, 100);
    std::string a;
    SendByte(port, '1');
    WaitAllSent(port);
    ReadCount(port, 1000, 1, a);
    if (a != "1") {
        msg::Tell("Not Looping \"1\" ");
        return false;
    }
    SendByte(port, 'H');
    WaitAllSent(port);
    ReadCount(port, 1000, 2, a);
    if (a.size() != 2) {
        msg::Tell("No answer on Hardware version ");
        return false;
    }
    Line("Hardware version:0x" + HexStr(static_cast<uint8_t>(a[0]), 8) + HexStr(static_cast<uint8_t>(a[1]), 8));
    SendByte(port, 'E');
    ScreenText("Waiting for prefill finish...");
    for (int polls = 0;;) {
        uint8_t b;
        if (ReadByte(port, b)) {
            if (b == 0xAA) break;
            Line("Wrong answer on Flash erase:0x" + HexStr(b, 8));
            continue;
        }
        clk::SleepMs(20);
        if (++polls >= 101 && KeyOrClose()) {
            msg::Tell("Aborting ");
            return false;
        }
    }
    Line("0xAA received, Flash Erased OK.");
    Line("Ok");
    return true;
}

}  // namespace

bool LoadFlashPrograms(int image) {
    const bool v30 = image == kImageVer30x;
    if (image != kImageVer20x && !v30) return false;
    FlashImages = FlashTable{};
    return LoadProgram("FLASHRAM", Cfg.FLASHRAM, kRamLimits, FlashImages.Entry[kRamProgramEntry]) &&
           LoadProgram(v30 ? "FLASHVER30X" : "FLASHVER20X", v30 ? Cfg.FLASHVER30X : Cfg.FLASHVER20X, kImageLimits,
                       FlashImages.Entry[image]);
}

bool DownloadRamProgram() {
    const int port = Cfg.TRIVPORT;
    Line("User FlashProgrammer..");
    const std::vector<uint8_t>& prog = FlashImages.Entry[kRamProgramEntry];
    if (prog.empty()) {
        Line("Error in Download RAM Program");
        WaitKeyPolling();
        return false;
    }
    const size_t n = prog.size();
    SendBoxCommand(0x02);
    const uint8_t base[3] = {static_cast<uint8_t>(kRamBase >> 16), static_cast<uint8_t>(kRamBase >> 8),
                             static_cast<uint8_t>(kRamBase)};
    SendBuffer(port, base, 3);
    Line("Transmitting length field 0x" + HexStr(static_cast<uint32_t>(n), 16));
    clk::SleepMs(100);
    SendByte(port, static_cast<uint8_t>(n >> 8));
    clk::SleepMs(100);
    SendByte(port, static_cast<uint8_t>(n));
    std::string ack;
    ReadCount(port, 1000, 2, ack);  // the loader's acknowledgement; its value is not defined
    std::string uart;
    PortErrorText(port, uart);
    Line(uart == "OK" ? std::string("UartErrors: None") : "UartErrors:" + uart);

    ScreenText("Downloading " + std::to_string(n) + " bytes:");
    const int col = CursorColumn(), row = CursorRow();
    std::vector<uint8_t> echo;
    echo.reserve(n);
    int shown = -1;
    for (size_t i = 0; i < n; ++i) {
        const int percent = n > 1 ? static_cast<int>(i * 100 / (n - 1)) : 100;
        if (percent != shown) {  // the same text for every byte in between
            shown = percent;
            WriteAt(col, row, Num(percent, 3, 0) + "%");
            Show();
        }
        SendByte(port, prog[i]);
        uint8_t b;
        if (ReadByte(port, b)) echo.push_back(b);
    }
    ScreenText("\r\n");
    ScreenText("Emptying TX buffer...");
    WaitAllSent(port);
    Line("Done");
    for (int idle = 0; echo.size() < n && idle < 200;) {
        uint8_t b;
        if (ReadByte(port, b)) {
            echo.push_back(b);
            idle = 0;
        } else {
            clk::SleepMs(10);
            ++idle;
        }
    }
    clk::SleepMs(10);
    Drain(port);
    bool allOk = true;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t e = i < echo.size() ? echo[i] : 0;
        if (e == prog[i]) continue;
        allOk = false;
        msg::Tell("Echo Error in address: 0x" + HexStr(static_cast<uint32_t>(i), 24) + " Nbr echo received:0x" +
                  HexStr(static_cast<uint32_t>(echo.size()), 16));
    }
    if (allOk) Line("All download Data echoed OK.");
    return true;
}

void ProgramBoxFlash(int image) {
    const int port = Cfg.TRIVPORT;
    ClearTextWindow();
    // Both files are checked before the controller hears anything of the programming.
    if (!LoadFlashPrograms(image)) return;
    std::vector<uint8_t> buffer(kFlashBufferSize, 0xFF);
    const std::vector<uint8_t>& img = FlashImages.Entry[image];
    std::copy(img.begin(), img.end(), buffer.begin());
    const auto length = static_cast<uint32_t>(img.size());

    if (!DownloadRamProgram()) {
        msg::Tell("RAM UserProg program downloaded failed \r\n");
        return;
    }
    Line("RAM UserProg program downloaded succesfully");
    if (!Greeting(port)) return;
    ScreenText("\r\n");
    if (!SetIdTag(buffer.data(), Cfg.BOXPREAMBLE)) Line("Invalid ID");
    Line("Programming 0x" + HexStr(length, 24) + " bytes");
    const int col = CursorColumn(), row = CursorRow();
    uint8_t status[10] = {};
    uint32_t s = 0;
    for (uint32_t k = 0; k < length; ++k) {
        if (k % kStatusEvery == 0) {
            Drain(port);
            SendByte(port, 'S');
            std::memset(status, 0, sizeof status);
            WaitAllSent(port);
            std::string st;
            ReadCount(port, 1000, 10, st);
            std::memcpy(status, st.data(), st.size());
        }
        if (k % kBlockSize == kBlockSize - 1u || k == length - 1) {
            if (!SendBlock(port, buffer.data(), s, k, status, col, row)) return;
            s = k + 1;
        }
    }
    SendBuffer(port, kEndFrame, sizeof kEndFrame);
    WaitAllSent(port);
    Pause(1000);  // the processor restarts its firmware
}

void SendCardCommand(uint8_t command) {
    const int port = Cfg.TRIVPORT;
    ReadUntilQuiet(port, 10);
    SendBuffer(port, kCardPreamble, sizeof kCardPreamble);
    SendByte(port, command);
    WaitAllSent(port);
}

void ProgramLoggerCard(const std::string& fileName) {
    const int port = Cfg.TRIVPORT;
    ClearTextWindow();
    const std::string dir = Cfg.FLASHCARDDIR.empty() ? paths::ProgramName(std::filesystem::current_path().string()) : Cfg.FLASHCARDDIR;
    const std::string path = Cfg.FLASHCARDDIR.empty() ? fileName : paths::WithTrailingSlash(dir) + fileName;
    std::vector<uint8_t> file;
    if (fileName.empty()) {
        msg::Tell("Empty filename !! in: " + dir + "\r\n");
        return;
    }
    if (const int e = ReadWhole(path, file); e != 0) {
        msg::Tell(rfile::ErrorText(e, false) + " " + fileName + " in: " + dir + "\r\n");
        return;
    }
    std::vector<uint8_t> card;
    std::string why;
    if (!CardImageFromFile(file, fileName, card, why)) {
        msg::Tell(why + "\r\n");
        return;
    }
    SendByte(port, 'B');

    ClearTextWindow();
    Line("Logger Card Flash burner REV 2.00");
    Line(std::string(69, '-'));
    const std::string id(reinterpret_cast<const char*>(card.data() + 1), 6);
    ScreenText("Searching for " + id + ": ");
    int col = CursorColumn(), row = CursorRow();
    for (;;) {
        if (KeyOrClose()) {
            WriteAt(col, row, "User terminated");
            ScreenText("\r\n");
            return;
        }
        SendCardCommand(0x15);
        std::string answer;
        ReadCount(port, 200, 255, answer);
        if (answer.find(id) != std::string::npos) {
            WriteAt(col, row, "Logger Card found. Starting to program.");
            break;
        }
        if (!answer.empty()) WriteAt(col, row, "Wrong answer:" + answer);
    }

    SendCardCommand(0x16);
    ScreenText("\r\n");
    Line("Erasing Flash prom 29F040/29F010....");
    uint8_t erased = 0;
    bool answered = false;
    for (int step = 0; step < 1500 && !answered; ++step) {
        answered = ReadByte(port, erased);
        if (answered || KeyWaiting()) break;
        clk::SleepMs(10);
    }
    if (!answered && !KeyWaiting()) {
        Line("Error: No answer from Erase Flash 29F010");
        return;
    }
    if (answered) Line("Answer from Flash 29F010/29F040:" + std::to_string(erased));

    SendByte(port, 0x00);
    col = CursorColumn();
    row = CursorRow();
    long received = 0, errors = 0;
    auto progress = [&](size_t index) {
        WriteAt(col, row, "Send:" + Int(static_cast<int64_t>(index) + 1, 5) + ",  Received:" + Int(received, 8) +
                              ",  Errors:" + Int(errors, 5));
    };
    auto take = [&](uint8_t b) {
        ++received;
        if (b != 0) ++errors;
    };
    for (size_t i = 0; i < kCardImageSize; ++i) {
        SendByte(port, card[i]);
        uint8_t b;
        if (ReadByte(port, b)) take(b);
        if (i % 128 == 0) {
            progress(i);
            Show();
        }
    }
    for (int idle = 0; !(idle >= 100 && AllSent(port));) {
        uint8_t b;
        if (ReadByte(port, b)) {
            take(b);
            progress(kCardImageSize - 1);
            idle = 0;
        } else {
            clk::SleepMs(10);
            ++idle;
        }
    }
    progress(kCardImageSize - 1);
    ScreenText("\r\n");
}
