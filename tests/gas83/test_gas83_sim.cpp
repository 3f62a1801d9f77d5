// Each analyser's driver against its simulator over a pseudo-terminal, in real time: the values
// that arrive follow the engine load, and line faults never put a wrong value into the live
// values.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "core/live.h"
#include "core/settings.h"
#include "devices/gas/gas83.h"
#include "devices/gas/gasdriver.h"
#include "serial/ports.h"
#include "sim/gas83_sim.h"
#include "gas83/gas83_fixture.h"
#include "ui/screen_internal.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPort = 6;

// The resolution each protocol carries; a live value further from the truth than half of it
// (and a little) did not come from the analyser's answer.
struct Resolution {
    double co, co2, o2, hc, no, lambda, temp;  // 0: not measured by this analyser
};

struct Kind {
    const char* name;
    sim::g83::GasKind kind;
    const GasDriver& (*driver)();
    const char* text;  // UTF-8
    Resolution res;
    bool lambdaZero;   // gives no lambda and says so with 0
};

const Kind kKinds[] = {
    {"Ebox", sim::g83::GasKind::Ebox, EboxGasDriver, "Siemens EBOX 5-gas infrarød NOx", {0.01, 0.01, 0.01, 1, 1, 0, 0}, false},
    {"Texa", sim::g83::GasKind::Texa, TexaGasDriver, "TEXA 4-Gasmåler ", {0.001, 0.001, 0.001, 1, 0, 0, 0}, true},
    {"Sga9000", sim::g83::GasKind::Sga9000, Sga9000GasDriver, "SGA9000 4-Gasmåler ", {0.01, 0.01, 0.01, 1, 0, 0.01, 0}, false},
    {"Opus40", sim::g83::GasKind::Opus40, Opus40GasDriver, "OPUS 40 4-Gasmåler ", {0.01, 0.01, 0.01, 1, 0, 0.001, 0}, false},
    {"Mga1200", sim::g83::GasKind::Mga1200, Mga1200GasDriver, "MGA1200 4-Gasmåler ", {0.01, 0.01, 0.01, 1, 0, 0.001, 1}, false},
    {"Mga1200Rekon", sim::g83::GasKind::Mga1200Rekon, Mga1200RekonGasDriver, "MGA1200 Rekon 4-Gasmåler ", {0.01, 0.01, 0.01, 1, 0, 0.001, 1}, false},
    {"AllenOld", sim::g83::GasKind::AllenOld, AllenOldGasDriver, "Allen 4 gas old protocol", {0.01, 0.1, 0.1, 1, 0, 0, 0}, true},
    {"AllenNew", sim::g83::GasKind::AllenNew, AllenNewGasDriver, "Allen 4 gas new protocol", {0.01, 0.1, 0.1, 1, 0, 0, 0.1}, true},
    {"Protech", sim::g83::GasKind::Protech, ProtechGasDriver, "Protech Gastester", {0.01, 0.01, 0.01, 1, 0, 0.001, 0.1}, false},
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

std::string Mismatch(const Resolution& r, bool lambdaZero, const sim::g83::GasTruth& t) {
    std::string out;
    auto check = [&](const char* what, double res, double live, double truth) {
        if (res > 0 && std::fabs(live - truth) > res / 2 + 1e-9)
            out += std::string(what) + " " + std::to_string(live) + " != " + std::to_string(truth) + "; ";
    };
    check("CO", r.co, Live.LiveCO, t.CO);
    check("CO2", r.co2, Live.LiveCO2, t.CO2);
    check("O2", r.o2, Live.LiveO2, t.O2);
    check("HC", r.hc, Live.LiveHC, t.HC);
    check("NO", r.no, Live.LiveNO, t.NO);
    check("lambda", r.lambda, Live.LiveLambda, t.Lambda);
    check("oil", r.temp, Live.LiveGasTemp, t.OilTemp);
    if (lambdaZero && Live.LiveLambda != 0) out += "lambda not 0; ";
    return out;
}

std::vector<std::string>& Status() {
    static std::vector<std::string> s;
    return s;
}
void KeepStatus(std::string_view s) { Status().emplace_back(s); }
std::vector<std::string>& Big() {
    static std::vector<std::string> s;
    return s;
}
void KeepBig(std::string_view s) { Big().emplace_back(s); }

class Gas83SimTest : public Gas83Test, public ::testing::WithParamInterface<Kind> {
protected:
    sim::g83::GasSim* g = nullptr;
    Clock::time_point lastActivity;

    void SetUp() override {
        Gas83Test::SetUp();
        Status().clear();
        Big().clear();
        ScrIn.bigReadoutSink = KeepBig;
        g = sim::g83::GasSimCreate(GetParam().kind);
        sim::g83::GasSimSetLoad(g, 0.3);
        std::string path;
        ASSERT_TRUE(sim::g83::GasSimOpenPty(g, path)) << path;
        ASSERT_TRUE(sim::g83::GasSimStart(g));
        Cfg.COM[kPort] = path;
        Cfg.GASPORT = kPort;
        GasInstall(GetParam().driver());
        ASSERT_EQ(GasMgr.State, kGasOpened);
        ASSERT_TRUE(PortIsOpen(kPort));
        ASSERT_TRUE(GasStart());
        lastActivity = Clock::now();
    }
    void TearDown() override {
        ResetPorts();  // the port first, then the simulator behind it
        sim::g83::GasSimDestroy(g);
        ScrIn.bigReadoutSink = nullptr;
        Gas83Test::TearDown();
    }

    std::string Mismatch() const {
        return ::Mismatch(GetParam().res, GetParam().lambdaZero, sim::g83::GasSimTruth(g));
    }
    struct Polled {
        int values = 0;        // reads that stored values
        std::string wrong;     // the first live values that were not the analyser's
        double longestCallS = 0;
    };
    // Plays the manager's poll for `seconds` of real time: a silent analyser has its status shown
    // and is called with silent set, here after silenceMs instead of the manager's 6000 so that
    // the recovery fits into a test. From the first values on every pass checks that the live
    // values are the analyser's.
    Polled Poll(double seconds, int silenceMs = 600, int wantValues = 1 << 30) {
        Polled p;
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end && p.values < wantValues) {
            const auto t0 = Clock::now();
            const bool silent = t0 - lastActivity > std::chrono::milliseconds(silenceMs);
            if (silent) {
                GasShowStatusLine(KeepStatus, false);
                lastActivity = t0;
            }
            if (GasReadValues(silent)) {
                ++p.values;
                lastActivity = Clock::now();
            }
            p.longestCallS = std::max(p.longestCallS, std::chrono::duration<double>(Clock::now() - t0).count());
            if (p.values > 0 && p.wrong.empty()) p.wrong = Mismatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return p;
    }
};

TEST_P(Gas83SimTest, ValuesArriveAndFollowTheLoad) {
    std::string text;
    GasMgr.Driver.Describe(text);
    EXPECT_EQ(text, text::Utf8ToCp1252(GetParam().text));

    Polled p = Poll(3, 600, 2);
    ASSERT_EQ(p.values, 2) << Messages();
    EXPECT_EQ(p.wrong, "");
    EXPECT_LT(p.longestCallS, 0.1);  // never waits for an answer

    sim::g83::GasSimSetLoad(g, 1.0);
    const sim::g83::GasTruth full = sim::g83::GasSimTruth(g);
    Poll(3, 600, 3);
    EXPECT_EQ(Mismatch(), "");
    EXPECT_GT(Live.LiveHC, 140);  // the full-load values, not the first ones
    if (GetParam().res.lambda > 0) {
        EXPECT_NEAR(Live.LiveLambda, full.Lambda, 0.01);
    }
}

TEST_P(Gas83SimTest, LineFaultsKeepTheLastGoodValuesAndReadingResumes) {
    ASSERT_GE(Poll(3, 600, 2).values, 2) << Messages();
    sim::g83::GasSimSetLoad(g, 0.9);  // every frame after this carries other values
    ASSERT_GE(Poll(3, 600, 2).values, 2);
    ASSERT_EQ(Mismatch(), "");

    const struct {
        sim::g83::GasFault fault;
        int arg;
    } faults[] = {{sim::g83::GasFault::BadCheck, 0}, {sim::g83::GasFault::Garbage, 9}, {sim::g83::GasFault::Split, 40},
                  {sim::g83::GasFault::Garbage, 400}, {sim::g83::GasFault::Silence, 900}};
    for (const auto& f : faults) {
        SCOPED_TRACE(static_cast<int>(f.fault) * 1000 + f.arg);
        sim::g83::GasSimInject(g, f.fault, f.arg);
        const Polled p = Poll(5, 600, 3);
        EXPECT_EQ(p.values, 3) << Messages();
        EXPECT_EQ(p.wrong, "");
        EXPECT_LT(p.longestCallS, 0.3);
    }
}

TEST_P(Gas83SimTest, APortThatDisappearsIsNoHang) {
    ASSERT_GE(Poll(3, 600, 1).values, 1);
    const LiveValues before = Live;
    sim::g83::GasSimDestroy(g);  // the line goes away under the driver
    g = nullptr;
    const Polled p = Poll(0.8, 200);
    EXPECT_EQ(p.values, 0);
    EXPECT_LT(p.longestCallS, 0.3);
    EXPECT_EQ(Live.LiveCO, before.LiveCO);
    EXPECT_EQ(Live.LiveHC, before.LiveHC);
}

INSTANTIATE_TEST_SUITE_P(Analysers, Gas83SimTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The analysers' own states.
class Gas83StatusTest : public Gas83SimTest {};

TEST_P(Gas83StatusTest, TexaValuesOutsideMeasuringAreZeroAndTheStatusIsTold) {
    ASSERT_GE(Poll(3, 600, 1).values, 1) << Messages();
    sim::g83::GasSimInject(g, sim::g83::GasFault::Status, 0x80);
    Poll(0.3);  // an answer already on its way when the state changed
    Polled p = Poll(1.0);
    EXPECT_EQ(p.values, 0);  // values still arrive, but the analyser is not measuring
    EXPECT_NE(Messages().find("Gastester måler ikke "_w), std::string::npos) << Messages();
    EXPECT_EQ(Live.LiveCO, 0);
    EXPECT_EQ(Live.LiveCO2, 0);
    EXPECT_EQ(Live.LiveHC, 0);
    EXPECT_EQ(Live.LiveO2, 0);

    ClearMessageArea();
    sim::g83::GasSimInject(g, sim::g83::GasFault::Status, 0x41);
    Poll(0.5);
    EXPECT_NE(Messages().find("Gastester kalibrerer "_w), std::string::npos) << Messages();
    sim::g83::GasSimInject(g, sim::g83::GasFault::Status, 0x81);
    EXPECT_GE(Poll(1.0, 600, 1).values, 1);
    EXPECT_EQ(Mismatch(), "");

    // Asked for its status while it is still talking: the status, without the cable question.
    Status().clear();
    GasShowStatusLine(KeepStatus, true);
    ASSERT_EQ(Status().size(), 1u);
    EXPECT_EQ(Status()[0], "Gastester måler "_w);
    // Silent for more than two seconds: the cable question first.
    sim::g83::GasSimInject(g, sim::g83::GasFault::Silence, 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    Status().clear();
    GasShowStatusLine(KeepStatus, true);
    ASSERT_EQ(Status().size(), 2u);
    EXPECT_EQ(Status()[0], "Gastester kabel ? "_w);
}

TEST_P(Gas83StatusTest, TexaChecksumAndFormatErrorsAreTold) {
    ASSERT_GE(Poll(3, 600, 1).values, 1) << Messages();
    ClearMessageArea();
    sim::g83::GasSimInject(g, sim::g83::GasFault::BadCheck);
    EXPECT_GE(Poll(3, 600, 2).values, 2);
    EXPECT_NE(Messages().find("TEXA ChkSum Err "), std::string::npos) << Messages();
}

// Every fifth frame damaged, with the manager's 6 s silence: each refused frame costs a short
// pause, not the silence, and the values keep coming right.
TEST_P(Gas83StatusTest, TexaExchangeGoesOnPastDamagedFrames) {
    ASSERT_GE(Poll(3, 6000, 1).values, 1) << Messages();
    int values = 0, nextFault = sim::g83::GasSimFramesSent(g) + 5, faults = 0;
    std::string wrong;
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
        if (sim::g83::GasSimFramesSent(g) >= nextFault) {
            sim::g83::GasSimInject(g, sim::g83::GasFault::BadCheck);
            nextFault += 5;
            ++faults;
        }
        const Polled p = Poll(0.01, 6000);
        values += p.values;
        if (wrong.empty()) wrong = p.wrong;
    }
    // Of the five frames from one damaged frame to the next, two carry values; an exchange
    // that stalls or runs twice over loses them.
    EXPECT_GE(faults, 5);
    EXPECT_GE(2 * values, 3 * faults) << values << " values, " << faults << " damaged frames";
    EXPECT_EQ(wrong, "");
}

INSTANTIATE_TEST_SUITE_P(Texa, Gas83StatusTest, ::testing::Values(kKinds[1]),
                         [](const auto& info) { return std::string(info.param.name); });

// The Protech sends by itself and its answers carry no check: after noise on the line the
// driver finds the next answer by its STX and its ETX 67 bytes on, without waiting for the
// manager's 6 s of silence, and stores only what the answers say.
class Gas83ProtechTest : public Gas83SimTest {};

TEST_P(Gas83ProtechTest, NoiseOnTheLineIsLeftBehindAtTheNextAnswer) {
    ASSERT_GE(Poll(3, 6000, 1).values, 1) << Messages();
    for (int noise : {3, 1, 66, 200}) {
        SCOPED_TRACE(noise);
        sim::g83::GasSimSetLoad(g, noise % 2 ? 0.9 : 0.4);  // other values from here on,
        Poll(1, 6000, 1);  // after the answer that was on its way
        sim::g83::GasSimInject(g, sim::g83::GasFault::Garbage, noise);
        const Polled p = Poll(2, 6000, 4);  // an answer every 0.25 s
        EXPECT_EQ(p.values, 4);
        EXPECT_EQ(p.wrong, "");
        EXPECT_EQ(Mismatch(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Protech, Gas83ProtechTest, ::testing::Values(kKinds[8]),
                         [](const auto& info) { return std::string(info.param.name); });

class Gas83FixedStatusTest : public Gas83SimTest {};

TEST_P(Gas83FixedStatusTest, CalibratingAndFrozenGoToTheBigReadout) {
    ASSERT_GE(Poll(3, 600, 1).values, 1) << Messages();
    const std::string who = GetParam().kind == sim::g83::GasKind::Sga9000 ? "SGA" : "MGA";
    for (char state : {'C', 'F'}) {
        Big().clear();
        sim::g83::GasSimInject(g, sim::g83::GasFault::Status, state);
        const Polled p = Poll(1.2);
        EXPECT_EQ(p.values, 0);
        ASSERT_FALSE(Big().empty());
        EXPECT_EQ(Big().back(), "\x02" + who + (state == 'C' ? " Calibrating" : " Frozen") + "\x03");
    }
    sim::g83::GasSimInject(g, sim::g83::GasFault::Status, 'M');
    EXPECT_GE(Poll(1.2, 600, 1).values, 1);
}

INSTANTIATE_TEST_SUITE_P(SgaMga, Gas83FixedStatusTest, ::testing::Values(kKinds[2], kKinds[4], kKinds[5]),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GasSimulator, ValuesFollowTheRollingRoadEngine) {
    sim::Model m;
    sim::g83::GasSim* g = sim::g83::GasSimCreate(sim::g83::GasKind::Texa);
    double pullCO = 0, pullLambda = 9, idleHC = 1e9, pullHC = 0;
    for (int i = 0; i < 40000 && m.S.Stage != sim::Phase::Coast; ++i) {
        sim::ModelStep(m, 0.001);
        sim::g83::GasSimFollow(g, m);
        const sim::g83::GasTruth t = sim::g83::GasSimTruth(g);
        if (m.S.Stage == sim::Phase::Pull && m.S.Rpm < m.P.Engine.LimitRpm) {
            pullCO = std::max(pullCO, t.CO);
            pullLambda = std::min(pullLambda, t.Lambda);
            pullHC = std::max(pullHC, t.HC);
        } else if (m.S.Stage == sim::Phase::Idle) {
            idleHC = std::min(idleHC, t.HC);
        }
    }
    sim::g83::GasSimDestroy(g);
    EXPECT_LT(pullLambda, 0.9);  // full load runs rich
    EXPECT_GT(pullCO, 3);
    EXPECT_GT(pullHC, idleHC + 30);
}

}  // namespace
