// The diagnosis manager around a driver that answers as the test says: the restarts of a silent
// source, the port switched off and back on, the status texts, the port list.
#include <poll.h>

#include <filesystem>
#include <fstream>

#include "diag/diag_fixture.h"
#include "platform/keys.h"
#include "serial/pty.h"

namespace {

struct FakeSource {
    bool answer = false;
    int polls = 0, restarts = 0, opens = 0;
};
FakeSource Fake;

bool FakePoll(bool restart) {
    if (restart) {
        ++Fake.restarts;
        return true;
    }
    ++Fake.polls;
    return Fake.answer;
}
bool FakeOpen() {
    ++Fake.opens;
    return true;
}

DiagDriver FakeDriver() {
    DiagDriver d = NullDiagDriver();
    d.Poll = FakePoll;
    d.Open = FakeOpen;
    return d;
}

class ManagerTest : public DiagTest {
protected:
    void SetUp() override {
        DiagTest::SetUp();
        Fake = FakeSource{};
        clk::SetManual(1'800'000'000'000);
    }
};

TEST_F(ManagerTest, SilentSourceIsRestartedEveryFiveSecondsAndSwitchedOffAfterTheFourth) {
    Cfg.DIAGNOSEPORT = 7;
    InstallDiagnosis(FakeDriver(), false);
    EXPECT_EQ(DiagMgr.Status, kDiagConnecting);
    std::vector<int> restartAtS;
    for (int ms = 0; ms <= 30000; ms += 100) {
        const int before = Fake.restarts;
        DiagnosisPollStep();
        if (Fake.restarts != before) restartAtS.push_back(ms / 100);
        clk::Advance(100);
    }
    // 5 s after installation, then every 5 s; after the fourth the port is off.
    EXPECT_EQ(restartAtS, (std::vector<int>{51, 102, 153, 204}));
    EXPECT_EQ(DiagMgr.Port, -7);
    EXPECT_NE(Told().find("Diagnose COM7 midlertidig slukket "), std::string::npos) << Told();
    const int polls = Fake.polls;
    DiagnosisPollStep();
    EXPECT_EQ(Fake.polls, polls);  // switched off: not polled

    // Shift+P makes the number positive again: polled and restarted anew.
    DiagnosisMenu();
    EXPECT_EQ(DiagMgr.Port, 7);
    DiagnosisPollStep();
    EXPECT_EQ(Fake.polls, polls + 1);
    EXPECT_EQ(DiagMgr.RestartCount, 0);
}

TEST_F(ManagerTest, ConnectedSourceGetsItsFourRestartsAgain) {
    Pty line;  // a port without errors, so that the status stays the driver's
    ASSERT_TRUE(line.Open());
    Cfg.COM[7] = line.slave;
    StartCom(7, 115200, 'N', 8, 1, false, false, "test");
    ASSERT_TRUE(PortIsOpen(7));
    Cfg.DIAGNOSEPORT = 7;
    InstallDiagnosis(FakeDriver(), false);
    DiagMgr.RestartCount = 3;
    DiagMgr.Status = kDiagConnected;
    clk::Advance(5001);
    DiagnosisPollStep();  // the count is cleared while connected, so this restart is the first
    EXPECT_EQ(Fake.restarts, 1);
    EXPECT_EQ(DiagMgr.Port, 7);
    EXPECT_EQ(DiagMgr.RestartCount, 1);

    Fake.answer = true;
    clk::Advance(6000);
    EXPECT_TRUE(DiagnosisPollStep());
    EXPECT_EQ(Fake.restarts, 1);  // data, no restart
}

// A source that answers between its silences (the serial tester never reports connected) is
// switched off only by four restarts in a row without data. While it is off, what it still sends
// is read away: nobody else reads the port, and the bytes would be taken for the first answer
// once the operator switches it on again.
TEST_F(ManagerTest, OnlyRestartsWithoutDataSwitchOffAndAnOffPortIsReadAway) {
    Pty line;
    ASSERT_TRUE(line.Open());
    Cfg.COM[7] = line.slave;
    StartCom(7, 19200, 'N', 8, 1, false, false, "test");
    Cfg.DIAGNOSEPORT = 7;
    InstallDiagnosis(FakeDriver(), false);
    auto runMs = [](int ms) {
        for (int t = 0; t < ms; t += 100) {
            DiagnosisPollStep();
            clk::Advance(100);
        }
    };
    runMs(16000);
    EXPECT_EQ(Fake.restarts, 3);
    Fake.answer = true;
    runMs(1000);
    Fake.answer = false;
    runMs(16000);
    EXPECT_EQ(Fake.restarts, 6);
    EXPECT_EQ(DiagMgr.Port, 7) << "three restarts since the data: still on";
    runMs(6000);
    EXPECT_EQ(DiagMgr.Port, -7);

    line.Send("41 0C 1");
    pollfd p{Ports.PortObjects[Ports.PortSlot[7]].Fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 500), 1);
    DiagnosisPollStep();
    DiagnosisMenu();  // on again
    EXPECT_EQ(BytesWaiting(7), 0) << "what came while it was off is gone";
}

TEST_F(ManagerTest, StatusTexts) {
    struct Case {
        int16_t port;
        uint8_t status;
        const char* text;
    };
    const Case cases[] = {
        {0, kDiagConnecting, "Diagnose COM ikke sat op "},
        {-3, kDiagConnecting, "Diagnose COM3 midlertidig slukket "},
        // Configured but no device behind it: the port's error.
        {250, kDiagConnecting, "Diagnose COM250 fejl:"},
    };
    for (const Case& c : cases) {
        msg::ClearKept();
        DiagMgr.Port = c.port;
        DiagMgr.Status = c.status;
        ShowDiagnosisStatus([](std::string_view s) { msg::Tell(s); }, true);
        EXPECT_EQ(Told().rfind(c.text, 0), 0u) << Told();
    }
    std::string d;
    DiagMgr.Port = 0;
    DescribeDiagnosis(d);
    EXPECT_EQ(d, " Ingen diagnose comport defineret");
}

TEST_F(ManagerTest, ChannelChoiceBeforeTheCarIsConnectedSaysWhyNothingComes) {
    Cfg.DIAGNOSEPORT = 0;
    InstallDiagnosis(FakeDriver(), true);
    DiagnosisChannelSelect(30);
    EXPECT_EQ(Told(), "Diagnose COM ikke sat op ");
}

TEST_F(ManagerTest, RegistryInstallsTheSourceOfDiagtype) {
    Cfg.DIAGTYPE = kDiagTypeTester;
    Cfg.DIAGNOSEPORT = 250;
    StartDiagnosis();
    std::string name;
    DescribeDiagnosis(name);
    EXPECT_EQ(name, "KTR804 & KTR805 seriel port Diagnose");
    EXPECT_FALSE(DiagMgr.Eobd);
    Cfg.DIAGTYPE = kDiagTypeEobd;
    StartDiagnosis();
    DescribeDiagnosis(name);
    EXPECT_EQ(name, "EOBD diagnose");
    EXPECT_TRUE(DiagMgr.Eobd);
    EXPECT_EQ(FindDiagType(3), nullptr);
}

TEST_F(ManagerTest, PortListLeavesOutTheRollerBoxAndGasPorts) {
    const auto dir = std::filesystem::temp_directory_path() / ("txdiag-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "dev");
    SerialDirs.DevDir = (dir / "dev").string();
    SerialDirs.SysTtyDir = (dir / "sys").string();
    for (int n : {3, 4, 5}) {
        Cfg.COM[n] = (dir / ("line" + std::to_string(n))).string();
        std::ofstream(Cfg.COM[n]) << "";
    }
    Cfg.TRIVPORT = 3;
    Cfg.GASPORT = 4;
    InstallDiagnosis(FakeDriver(), false);
    Press(keys::Key::Enter);  // the first entry of the list
    ChooseDiagnosisPort();
    EXPECT_EQ(DiagMgr.Port, 5);
    EXPECT_EQ(Cfg.DIAGNOSEPORT, 5);
    EXPECT_EQ(Fake.opens, 2);  // the driver opened the chosen port with its own settings
    std::filesystem::remove_all(dir);
}

}  // namespace
