// The box port on a pseudo-terminal whose other end the test plays as the controller.
#pragma once
#include <string>

#include "core/live.h"
#include "devices/rollerbox/boxdriver.h"
#include "rollerbox/frame_builder.h"
#include "serial/ports.h"
#include "serial/pty.h"
#include "ui/fixture.h"

class BoxLineTest : public ScreenTest {
protected:
    static constexpr int kPort = 5;
    Pty box;

    void SetUp() override {
        ScreenTest::SetUp();
        ResetPorts();
        ResetRollerBox();
        ResetLiveValues();
        ASSERT_TRUE(box.Open());
        Cfg.COM[kPort] = box.slave;
        Cfg.TRIVPORT = kPort;
    }
    void TearDown() override {
        ResetPorts();
        clk::Release();
        ScreenTest::TearDown();
    }
    // Installs and starts the driver of `type` on the port, as at program start.
    void Start(uint8_t type) {
        ResetPorts();
        Cfg.BOXTYPE = type;
        StartRollerBox();
        ASSERT_TRUE(PortIsOpen(kPort));
    }
    void Deliver(const std::string& bytes) {
        box.Send(bytes);
        ASSERT_TRUE(WaitForInput(kPort, static_cast<uint16_t>(bytes.size())));
    }
    // The bytes the driver sent; Sent(0) looks for 100 ms whether anything came at all.
    std::string Sent(size_t want) { return Hex(want ? box.Receive(want, 500) : box.Receive(1, 100)); }
    static std::string Messages() { return MessageRow(0) + MessageRow(1); }
};
