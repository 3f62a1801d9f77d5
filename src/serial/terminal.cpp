// The port terminal: shows every byte that arrives on a port as ASCII, decimal or hexadecimal
// and sends what is typed. Waits on the key queue and the port's descriptor between passes
// instead of spinning.
#include "base/text.h"
#include "platform/window.h"
#include "serial/ports.h"
#include "serial/ports_internal.h"
#include "ui/screen.h"

namespace {

constexpr uint8_t kF4 = 62, kF6 = 64, kF10 = 68;

}  // namespace

void ShowTerminalByte(uint8_t b, int format) {
    switch (format) {
        case 0:
            ScreenText(std::string(1, static_cast<char>(b)));
            if (b == 13) ScreenText("\r\n");
            break;
        case 1: ScreenText(Int(b, 4)); break;
        default: ScreenText(HexStr(b, 8) + " "); break;
    }
}

void PortTerminal(int port, int lastRow) {
    portsin::Say("COM" + portsin::Number(port) + " :" + (PortIsOpen(port) ? " Ok" : " Error"));
    OpenBox(1, 1, 80, "Terminal", "", "", lastRow);
    WriteAt(1, lastRow - 4, "                  F4-Tx(#0)   F6=Format              F10-Exit");
    OpenBox(2, 1, 79, "Terminal", "", "", lastRow - 3);
    int format = 0;
    for (;;) {
        // A close request (the window's, or the end of a key script) leaves as F10 does.
        if (win::CloseRequested()) return;
        bool busy = false;
        if (KeyWaiting()) {
            busy = true;
            ReadKeyCode();
            if (KeyIn.LastChar != 0) {
                SendByte(port, KeyIn.LastChar);
            } else if (KeyIn.LastExtended == kF4) {
                SendByte(port, 0);
            } else if (KeyIn.LastExtended == kF6) {
                format = (format + 1) % 3;
                static constexpr std::string_view kNames[] = {"ASCII", "Decimal", "Hexadecimal"};
                portsin::Say(kNames[format]);
            } else if (KeyIn.LastExtended == kF10) {
                KeyIn.LastExtended = 0;
                return;
            }
        }
        uint8_t b;
        if (ReadByte(port, b)) {
            busy = true;
            ShowTerminalByte(b, format);
        }
        if (!busy) IdleWait();
    }
}
