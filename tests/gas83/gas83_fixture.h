// A screen with the port table, the live values and the gas manager and drivers as at start.
#pragma once
#include "core/live.h"
#include "devices/gas/gas83.h"
#include "devices/gas/gasdriver.h"
#include "serial/ports.h"
#include "ui/fixture.h"

class Gas83Test : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ResetPorts();
        ResetLiveValues();
        ResetGas();
        ResetGas83();
    }
    void TearDown() override {
        ResetPorts();
        ScreenTest::TearDown();
    }
    static std::string Messages() { return MessageRow(0) + MessageRow(1); }
};
