// A screen, the port table, the gas manager, the live values and the run as at start, with what
// the operator was told kept for the test; optionally a simulated analyser on a pseudo-terminal.
#pragma once
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/message.h"
#include "core/live.h"
#include "devices/diag/diagdriver.h"
#include "devices/gas/gasdriver.h"
#include "devices/rollerbox/boxdriver.h"
#include "measure/run.h"
#include "serial/ports.h"
#include "sim/gas_sim.h"
#include "ui/fixture.h"

class GasTest : public ScreenTest {
protected:
    static constexpr int kPort = 6;
    sim::GasServe* serve = nullptr;

    void SetUp() override {
        ScreenTest::SetUp();
        ResetPorts();
        ResetGas();
        ResetRollerBox();
        ResetDiagnosis();
        ResetLiveValues();
        ResetMeasureState();
        Told().clear();
        msg::SetSink(&Keep);
    }
    void TearDown() override {
        ResetPorts();  // the port first, then the simulator behind it
        sim::GasServeClose(serve);
        msg::SetSink(MessageLine);
        ScreenTest::TearDown();
    }
    static std::vector<std::string>& Told() {
        static std::vector<std::string> told;
        return told;
    }
    static void Keep(std::string_view s) { Told().emplace_back(s); }
    static std::string AllTold() {
        std::string all;
        for (const std::string& s : Told()) all += s;
        return all;
    }

    // The simulator of type on its line as GASPORT, and the program's start-up of the analyser.
    bool Connect(int type) {
        std::string path;
        serve = sim::GasServeOpen(type, path);
        if (!serve) return false;
        Cfg.GASTYPE = static_cast<uint8_t>(type);
        Cfg.GASPORT = kPort;
        Cfg.COM[kPort] = path;
        GasStartup();
        return GasMgr.State == kGasOpened;
    }
    // The gas method step (and the port pass) until done() holds or ms pass.
    template <typename Done>
    static bool PollUntil(Done done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            GasPoll();
            ServicePorts();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};
