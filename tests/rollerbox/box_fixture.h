// A screen with the port table, the roller box and the live values as at start; with a
// simulator when a test creates one (its pseudo-terminal closes with the test).
#pragma once
#include "devices/rollerbox/boxdriver.h"
#include "core/live.h"
#include "serial/ports.h"
#include "ui/fixture.h"

class BoxTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ResetPorts();
        ResetRollerBox();
        ResetLiveValues();
    }
    void TearDown() override {
        ResetPorts();
        ScreenTest::TearDown();
    }
};
