// The port terminal on a headless screen: keys go into the key queue, a pseudo-terminal plays
// the device. The device answers at the moment a format name is announced, so each case sees
// its bytes arrive in the format under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/message.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/keys.h"
#include "serial/ports.h"
#include "serial/pty.h"
#include "ui/screen.h"

namespace {

std::vector<std::string> Said;
std::string AnswerOn;  // the message at which the device sends its bytes
const Pty* Device = nullptr;
std::string DeviceBytes;

void Capture(std::string_view s) {
    Said.emplace_back(s);
    if (Device && s == AnswerOn) {
        Device->Send(DeviceBytes);
        ASSERT_TRUE(WaitForInput(3, static_cast<uint16_t>(DeviceBytes.size())));
    }
}

void Press(keys::Key k) {
    keys::Press p;
    p.key = k;
    keys::QueuePut(keys::Translate(p));
}

void Type(char c) {
    keys::Press p;
    p.key = keys::Key::Char;
    p.ch = static_cast<uint8_t>(c);
    keys::QueuePut(keys::Translate(p));
}

class TerminalTest : public ::testing::Test {
protected:
    Pty dev;
    void SetUp() override {
        ResetSettings();
        ResetViewState();
        Hooks = CoreHooks{};
        keys::QueueClear();
        ResetScreen();
        gfx::InitFramebuffer(1024, 768);
        ASSERT_TRUE(OpenScreen());
        ResetPorts();
        Said.clear();
        AnswerOn.clear();
        DeviceBytes.clear();
        msg::SetSink(Capture);
        clk::SetManual(1'700'000'000'000);
        ASSERT_TRUE(dev.Open());
        Cfg.COM[3] = dev.slave;
        StartCom(3, 9600, 'N', 8, 1, false, true, "Box");
        ASSERT_TRUE(PortIsOpen(3));
        Said.clear();
        Device = &dev;
    }
    void TearDown() override {
        Device = nullptr;
        ResetPorts();
        msg::SetSink(nullptr);
        keys::QueueClear();
        clk::Release();
    }
    // Text of the terminal's inner window (whole-screen column 5 on) on a screen row.
    static std::string Shown(int row, size_t length) { return GridRow(row).substr(4, length); }
};

TEST_F(TerminalTest, DrawsItsBoxesAndLeavesOnF10) {
    Press(keys::Key::F10);
    PortTerminal(3, 42);
    EXPECT_EQ(Said, std::vector<std::string>{"COM3 : Ok"});
    EXPECT_EQ(KeyIn.LastExtended, 0);
    EXPECT_NE(GridRow(1).find("[ Terminal ]"), std::string::npos);
    EXPECT_EQ(GridRow(40).find("F4-Tx(#0)   F6=Format              F10-Exit"), 3u + 18u);
    EXPECT_TRUE(keys::QueueEmpty());
}

TEST_F(TerminalTest, ReceivedBytesInEachFormat) {
    struct Case {
        int f6Presses;
        const char* answerOn;
        std::string shown;
    };
    const Case cases[] = {
        {0, "COM3 : Ok", "Hi"},
        {1, "Decimal", "  72 105  13"},
        {2, "Hexadecimal", "48 69 0D "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answerOn);
        AnswerOn = c.answerOn;
        DeviceBytes = "Hi\r";
        for (int i = 0; i < c.f6Presses; ++i) Press(keys::Key::F6);
        // One byte is shown per pass and every pass here reads a key: the last F6 pass shows
        // the first byte, F1 (which does nothing) gives the passes for the others.
        for (int i = c.f6Presses == 0 ? 0 : 1; i < 3; ++i) Press(keys::Key::F1);
        Press(keys::Key::F10);
        PortTerminal(3, 42);
        EXPECT_EQ(Shown(3, c.shown.size()), c.shown);
        if (c.f6Presses == 0) {  // the carriage return starts a new line
            EXPECT_EQ(CursorRow(), 2);
            EXPECT_EQ(CursorColumn(), 1);
        }
        EXPECT_EQ(dev.Receive(1, 20), "");  // function keys send nothing
    }
}

TEST_F(TerminalTest, F6CyclesTheFormatsBackToAscii) {
    AnswerOn = "ASCII";
    DeviceBytes = "A";
    for (int i = 0; i < 3; ++i) Press(keys::Key::F6);
    Press(keys::Key::F10);
    PortTerminal(3, 42);
    EXPECT_EQ(Said, (std::vector<std::string>{"COM3 : Ok", "Decimal", "Hexadecimal", "ASCII"}));
    EXPECT_EQ(Shown(3, 2), "A ");
}

TEST_F(TerminalTest, TypedKeysAndF4AreSent) {
    Type('x');
    Press(keys::Key::F4);
    Type('1');
    Press(keys::Key::F10);
    PortTerminal(3, 42);
    EXPECT_EQ(dev.Receive(3), std::string("x\0" "1", 3));
    EXPECT_EQ(dev.Receive(1, 20), "");
}

TEST_F(TerminalTest, PortNotOpenSaysErrorOnTheMessageArea) {
    msg::SetSink(MessageLine);  // the real message area this time
    Type('x');
    Press(keys::Key::F10);
    PortTerminal(9, 42);
    EXPECT_EQ(MessageRow(0).substr(0, 12), "COM9 : Error");
}

}  // namespace
