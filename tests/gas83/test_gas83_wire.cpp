// What the drivers put on the line, with the test playing the analyser on a pseudo-terminal: the
// line settings each analyser needs (a pseudo-terminal ignores parity and stop bits, so the
// simulators cannot notice them), and the exact command bytes of the analysers that are asked.
#include <gtest/gtest.h>

#include <string>

#include "core/live.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "devices/gas/gas83.h"
#include "devices/gas/gasdriver.h"
#include "serial/ports.h"
#include "serial/pty.h"
#include "gas83/gas83_fixture.h"

namespace {

constexpr int kPort = 7;

std::string Hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

class Gas83WireTest : public Gas83Test {
protected:
    Pty analyser;
    void SetUp() override {
        Gas83Test::SetUp();
        Cfg.GASPORT = kPort;
        NewLine();
    }
    // A fresh pseudo-terminal: once the port has closed the old one, its master reads as hung up.
    void NewLine() {
        ResetPorts();
        analyser.Close();
        ASSERT_TRUE(analyser.Open());
        Cfg.COM[kPort] = analyser.slave;
    }
};

TEST_F(Gas83WireTest, LineSettingsAndPortNames) {
    const struct {
        const GasDriver& (*driver)();
        int32_t baud;
        char parity;
        int32_t stopBits;  // as the port table keeps them: 0 one, 2 two
        const char* owner;
        bool rts;
    } cases[] = {{EboxGasDriver, 9600, 'N', 0, "Siemens EBOX port", false},
                 {TexaGasDriver, 9600, 'N', 0, "Texa 4gas port", true},
                 {Sga9000GasDriver, 9600, 'O', 2, "SGA9000 gastester", true},
                 {Opus40GasDriver, 9600, 'N', 0, "Opus40 Port", true},
                 {Mga1200GasDriver, 9600, 'O', 2, "MGA1200 port", true},
                 {Mga1200RekonGasDriver, 9600, 'O', 2, "MGARekon port", true},
                 {AllenOldGasDriver, 19200, 'E', 2, "Allen Port", true},
                 {AllenNewGasDriver, 19200, 'E', 2, "Allen Port", true},
                 {ProtechGasDriver, 9600, 'N', 0, "Protech Port", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        NewLine();
        Cfg.GASBAUD = 0;
        GasInstall(c.driver());
        ASSERT_EQ(GasMgr.State, kGasOpened);
        const PortRecord& r = PortRecordOf(kPort);
        EXPECT_EQ(r.Baud, c.baud);
        EXPECT_EQ(r.Parity, c.parity);
        EXPECT_EQ(r.StopBits, c.stopBits);
        EXPECT_EQ(r.DataBits, 8);
        EXPECT_FALSE(r.HardwareFlow);
        EXPECT_EQ(r.Owner, c.owner);
        EXPECT_EQ(r.RtsSet && r.Rts, c.rts);
        if (c.rts) {
            GasMgr.Driver.Release();
            EXPECT_FALSE(PortRecordOf(kPort).Rts);
        }
    }
    // A baud rate from the configuration stays.
    ResetPorts();
    Cfg.GASBAUD = 4800;
    GasInstall(Sga9000GasDriver());
    EXPECT_EQ(PortRecordOf(kPort).Baud, 4800);
    // Without a port nothing is opened.
    ResetPorts();
    Cfg.GASPORT = 0;
    GasInstall(TexaGasDriver());
    EXPECT_EQ(GasMgr.State, kGasNotOpened);
}

TEST_F(Gas83WireTest, TexaStartSequenceAndTheAlternatingRequests) {
    GasInstall(TexaGasDriver());
    ASSERT_TRUE(GasStart());
    const std::string start =
        B({0x02, 0x31, 0x00, 0x31, 0x00, 0x02, 0x9A, 0x03}) + B({0x02, 0x31, 0x00, 0x78, 0x00, 0x02, 0x53, 0x03}) +
        B({0x02, 0x31, 0x00, 0x10, 0x00, 0x02, 0xBB, 0x03}) + B({0x02, 0x31, 0x00, 0x3F, 0x00, 0x02, 0x8C, 0x03}) +
        B({0x02, 0x31, 0x00, 0x25, 0x00, 0x03, 0x00, 0xA5, 0x03}) + B({0x02, 0x31, 0x00, 0x24, 0x00, 0x02, 0xA7, 0x03}) +
        B({0x02, 0x31, 0x00, 0x23, 0x00, 0x09, 0x07, 0x07, 0x06, 0x05, 0x02, 0x0A, 0x0C, 0x70, 0x03}) +
        B({0x02, 0x31, 0x00, 0x4D, 0x00, 0x04, 0x88, 0x00, 0xF4, 0x03}) +
        B({0x02, 0x31, 0x00, 0x45, 0x00, 0x04, 0x78, 0x30, 0xDC, 0x03});
    EXPECT_EQ(Hex(analyser.Receive(start.size())), Hex(start));

    const std::string askValues = B({0x02, 0x31, 0x00, 0x50, 0x00, 0x02, 0x7B, 0x03});
    const std::string askStatus = B({0x02, 0x31, 0x00, 0x3F, 0x00, 0x02, 0x8C, 0x03});
    analyser.Send(B({0x02, 0x31, 0x00, 0x3F, 0x00, 0x03, 0x81, 0x0A, 0x03}));
    ASSERT_TRUE(WaitForInput(kPort, 9));
    EXPECT_FALSE(GasReadValues(false));
    EXPECT_EQ(Gas83.TexaStatus, 0x81);
    EXPECT_EQ(Hex(analyser.Receive(8)), Hex(askValues));
    analyser.Send(B({0x02, 0x31, 0x00, 0x50, 0x00, 0x16, 0x02, 0x00, 0x00, 0x01, 0xF4, 0x05, 0x00, 0x00, 0x00, 0x78,
                     0x06, 0x00, 0x00, 0x39, 0xD0, 0x07, 0x00, 0x00, 0x00, 0xC8, 0x15, 0x03}));
    ASSERT_TRUE(WaitForInput(kPort, 28));
    EXPECT_TRUE(GasReadValues(false));
    EXPECT_EQ(Live.LiveO2, 0.5);
    EXPECT_EQ(Live.LiveCO, 0.2);
    EXPECT_EQ(Hex(analyser.Receive(8)), Hex(askStatus));

    // The same status frame with one byte changed: told; its request is lost with it, so once
    // the line has been quiet for a while the status is asked for again, without waiting for
    // the manager's silence. The same after noise in front of a frame.
    for (const std::string& refused : {B({0x02, 0x31, 0x00, 0x3F, 0x00, 0x03, 0x80, 0x0A, 0x03}),
                                       B({0x5A, 0xC3}) + B({0x02, 0x31, 0x00, 0x3F, 0x00, 0x03, 0x81, 0x0A, 0x03})}) {
        analyser.Send(refused);
        ASSERT_TRUE(WaitForInput(kPort, 1));
        clk::SleepMs(5);
        EXPECT_FALSE(GasReadValues(false));
        EXPECT_EQ(Gas83.TexaStatus, 0x81);
        EXPECT_EQ(analyser.Receive(1, 100), "");
        clk::SleepMs(250);
        EXPECT_FALSE(GasReadValues(false));
        EXPECT_EQ(Hex(analyser.Receive(8)), Hex(askStatus));
    }
    EXPECT_NE(Messages().find("TEXA ChkSum Err "), std::string::npos);

    // Silent: the status is asked for once, though the status display reads before the poll.
    clk::SleepMs(350);
    GasShowStatusLine([](std::string_view) {}, false);
    EXPECT_FALSE(GasReadValues(true));
    EXPECT_EQ(Hex(analyser.Receive(8)), Hex(askStatus));
    EXPECT_EQ(analyser.Receive(1, 100), "");
    // Its answer, read by the silent poll, gets the values request: the exchange goes on.
    analyser.Send(B({0x02, 0x31, 0x00, 0x3F, 0x00, 0x03, 0x81, 0x0A, 0x03}));
    ASSERT_TRUE(WaitForInput(kPort, 9));
    EXPECT_FALSE(GasReadValues(true));
    EXPECT_EQ(Hex(analyser.Receive(8)), Hex(askValues));
    EXPECT_EQ(analyser.Receive(1, 100), "");
}

TEST_F(Gas83WireTest, RequestsOfTheAllenEboxAndProtech) {
    const struct {
        const char* name;
        const GasDriver& (*driver)();
        std::string onOpen, onStart, answer, afterAnswer;
    } cases[] = {
        {"Allen old", AllenOldGasDriver, B({0x02, 0xC8, 0x14, 0x03}), B({0x02, 0xC8, 0x04, 0x03}),
         B({0x02, 0xC8, 0x04, 0x19, 0x00, 0x78, 0x00, 0x94, 0x00, 0x05, 0x00, 0x03}), B({0x02, 0xC8, 0x04, 0x03})},
        {"Allen new", AllenNewGasDriver, B({0x02, 0xC8, 0x14, 0x03}), B({0x02, 0xC8, 0x33, 0x03}),
         B({0x02, 0xC8, 0x33, 0x78, 0x00, 0x19, 0x00, 0x94, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x52, 0x03, 0x00, 0x00, 0x03}),
         B({0x02, 0xC8, 0x33, 0x03})},
        {"EBOX", EboxGasDriver, "",
         B({0x10, 0x01, 0x20, 0xD0, 0x5A, 0x04, 0x10, 0x03, 0x89, 0xAD}) + B({0x10, 0x01, 0x20, 0xD0, 0x6B, 0x02, 0x10, 0x03, 0x67, 0x50}),
         B({0x10, 0x01, 0x20, 0xD0, 0x6B, 0x02, 0x31, 0x32, 0x30, 0x00, 0x02, 0x30, 0x30, 0x30, 0x30, 0x2E, 0x32, 0x35, 0x00,
            0x31, 0x34, 0x2E, 0x38, 0x30, 0x00, 0x38, 0x35, 0x30, 0x00, 0x30, 0x2E, 0x35, 0x30, 0x00, 0x10, 0x03, 0xC2, 0xD1}),
         B({0x10, 0x01, 0x20, 0xD0, 0x6B, 0x02, 0x10, 0x03, 0x67, 0x50})},
        {"Protech", ProtechGasDriver, "", B({0x02, 0x35, 0x4D, 0x30, 0x38, 0x34, 0x03}), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewLine();
        ResetGas();
        ResetLiveValues();
        GasInstall(c.driver());
        EXPECT_EQ(Hex(analyser.Receive(c.onOpen.size(), 100)), Hex(c.onOpen));
        ASSERT_TRUE(GasStart());
        EXPECT_EQ(Hex(analyser.Receive(c.onStart.size())), Hex(c.onStart));
        if (c.answer.empty()) continue;
        analyser.Send(c.answer);
        ASSERT_TRUE(WaitForInput(kPort, static_cast<uint16_t>(c.answer.size())));
        EXPECT_TRUE(GasReadValues(false));
        EXPECT_EQ(Live.LiveHC, 120);
        EXPECT_EQ(Live.LiveCO, 0.25);
        EXPECT_EQ(Hex(analyser.Receive(c.afterAnswer.size())), Hex(c.afterAnswer));
    }
}

}  // namespace
