// A screen, the port table, the catalogue and the diagnosis manager as at start; the operator's
// messages are kept for the test to read.
#pragma once
#include <string>

#include "base/message.h"
#include "core/catalogue.h"
#include "core/live.h"
#include "devices/diag/diagdriver.h"
#include "devices/diag/eobd.h"
#include "measure/run.h"
#include "serial/ports.h"
#include "ui/fixture.h"

class DiagTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ResetPorts();
        InitCatalogue();
        LoadWorkingScales();
        ResetLiveValues();
        ResetMeasureState();
        ResetDiagnosis();
        msg::SetSink(nullptr);
        msg::ClearKept();
    }
    void TearDown() override {
        ResetDiagnosis();
        ResetPorts();
        ScreenTest::TearDown();
    }
    static std::string Told() {
        std::string all;
        for (const std::string& s : msg::Kept()) all += s;
        return all;
    }
};
