// The port table over real pseudo-terminals, on a manual clock so the 10 s restart rule and the
// idle time-outs run without sleeping.
#include <grp.h>
#include <poll.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/message.h"
#include "base/text.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "platform/window.h"
#include "serial/ports.h"
#include "serial/pty.h"

namespace {

// Messages are appended without a separator, so a test clears this before a step and then compares
// the whole text, which also catches a message too many.
std::string Said;
void Capture(std::string_view s) { Said += s; }

constexpr int64_t kT0 = 1'700'000'000'000;

int Count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

class PortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetPorts();
        Said.clear();
        msg::SetSink(Capture);
        clk::SetManual(kT0);
    }
    void TearDown() override {
        ResetPorts();
        msg::SetSink(nullptr);
        clk::Release();
    }
    static void StartOn(Pty& p, int port, const std::string& owner = "Box", bool verbose = true) {
        ASSERT_TRUE(p.Open());
        Cfg.COM[port] = p.slave;
        StartCom(static_cast<uint8_t>(port), 9600, 'N', 8, 1, false, verbose, owner);
    }
    // The idle wait of a headless program, blocking in real time (a manual clock only advances).
    static void UseTheRealWait() {
        clk::Release();
        std::string error;
        win::Options headless;
        headless.headless = true;
        ASSERT_TRUE(win::Configure(headless, error)) << error;
    }
    static std::string ReadAll(int port) {
        std::string s;
        ReadCount(port, 20, 255, s);
        return s;
    }
};

TEST_F(PortsTest, PortNeverStartedReadsAsNotOpen) {
    std::string s;
    EXPECT_FALSE(PortIsOpen(7));
    EXPECT_EQ(PortLastError(7), -1);
    PortErrorText(7, s);
    EXPECT_EQ(s, "COM7 ikke startet ");
    PortDeviceName(7, s);
    EXPECT_EQ(s, "NA");
    uint8_t b = 0;
    EXPECT_FALSE(ReadByte(7, b));
    EXPECT_EQ(BytesWaiting(7), 0);
    // A port that is not there has nothing left to send, so a loop waiting for AllSent ends.
    EXPECT_TRUE(AllSent(7));
    ReadUntilEtx(7, 30, s);
    EXPECT_EQ(s, "");
    EXPECT_EQ(Said, "");
}

TEST_F(PortsTest, PortZeroIsRefusedWithoutTouchingTheTable) {
    StartCom(0, 9600, 'N', 8, 1, false, true, "Box");
    EXPECT_EQ(Said, "Invalid comnr:0 ");
    Said.clear();
    StartCom(0, 9600, 'N', 8, 1, false, false, "Box");
    EXPECT_EQ(Said, "");
    EXPECT_FALSE(Ports.PortTable[0].Active);
    // Slot 0 means that the port has no object; the objects themselves count from 1.
    EXPECT_EQ(Ports.PortSlot[0], 0);
    for (int i = 1; i <= kMaxPortObjects; ++i) EXPECT_FALSE(Ports.PortObjects[i].Used);
}

TEST_F(PortsTest, StartFillsTheRecordAndBytesFlowBothWays) {
    Pty dev;
    StartOn(dev, 3, "KTR805-2 Trivexport");
    EXPECT_EQ(Said, "Start COM3:OK.  ");
    ASSERT_TRUE(PortIsOpen(3));
    EXPECT_EQ(PortLastError(3), 0);
    const PortRecord& r = PortRecordOf(3);
    EXPECT_TRUE(r.Active);
    EXPECT_EQ(r.Baud, 9600);
    EXPECT_EQ(r.StopBits, 0);
    EXPECT_EQ(r.Owner, "KTR805-2 Trivexport");
    EXPECT_EQ(r.LastStartMs, kT0);
    std::string s;
    PortDeviceName(3, s);
    EXPECT_EQ(s, "COM3");
    PortDevicePath(3, s);
    EXPECT_EQ(s, dev.slave);
    PortErrorText(3, s);
    EXPECT_EQ(s, "OK") << "no error yet";

    dev.Send("ping");
    ASSERT_TRUE(WaitForInput(3, 4));
    EXPECT_EQ(BytesWaiting(3), 4);
    EXPECT_TRUE(HasInput(3));
    EXPECT_EQ(ReadAll(3), "ping");
    SendText(3, "pong");
    EXPECT_EQ(dev.Receive(4), "pong");
}

TEST_F(PortsTest, AtMostFourObjectsAndARestartReusesItsObject) {
    Pty dev[4];
    for (int i = 0; i < 4; ++i) StartOn(dev[i], i + 1);
    // Objects are handed out in the order of starting, so here port i holds object i.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Ports.PortSlot[i], i);

    Pty fifth;
    ASSERT_TRUE(fifth.Open());
    Cfg.COM[9] = fifth.slave;
    Said.clear();
    StartCom(9, 9600, 'N', 8, 1, false, true, "Gas");
    EXPECT_EQ(Said, "Ikke plads til flere COM porte - Intern fejl ");
    Said.clear();
    StartCom(9, 9600, 'N', 8, 1, false, false, "Gas");
    EXPECT_EQ(Said, "");
    // The refused start leaves no active record, so the restart rule has nothing to retry for this
    // port.
    EXPECT_FALSE(PortRecordOf(9).Active);
    EXPECT_EQ(Ports.PortSlot[9], 0);
    EXPECT_FALSE(PortIsOpen(9));

    // Stopping keeps the object: the port reads as not open and drops what is sent.
    StopCom(3);
    EXPECT_FALSE(PortIsOpen(3));
    SendText(3, "lost");
    // The master is still open, so silence here shows that the text was dropped and not held back
    // for the next start.
    EXPECT_EQ(dev[2].Receive(1, 50), "");
    Said.clear();
    // All four objects are taken, so this start can succeed only by using the one port 3 already
    // has.
    StartCom(3, 19200, 'E', 8, 2, false, true, "Box");
    EXPECT_EQ(Said, "Start COM3:OK.  ");
    EXPECT_EQ(Ports.PortSlot[3], 3);
    ASSERT_TRUE(PortIsOpen(3));
    EXPECT_EQ(PortRecordOf(3).StopBits, 2);
    dev[2].Send("x");
    ASSERT_TRUE(WaitForInput(3, 1));
    EXPECT_EQ(ReadAll(3), "x");
}

TEST_F(PortsTest, MissingDeviceIsRetriedEveryTenSecondsUntilItAppears) {
    Cfg.COM[9] = "/nonexistent/ttyX";
    StartCom(9, 2400, 'N', 8, 2, false, false, "Gas");
    // A failed open is reported even though the start was asked to be quiet; that flag suppresses
    // only the good news and the refusals.
    EXPECT_EQ(Said, "Start COM9:Gasfejl:No such file or directory ");
    // Active means that the port is wanted, not that it is open. It is what keeps the retries
    // going.
    EXPECT_TRUE(PortRecordOf(9).Active);
    EXPECT_FALSE(PortIsOpen(9));
    EXPECT_EQ(PortLastError(9), -1);

    Said.clear();
    clk::SetManual(kT0 + kRestartIntervalMs);
    EXPECT_FALSE(PortIsOpen(9));
    EXPECT_EQ(Said, "");  // not more than 10 000 ms yet
    clk::Advance(1);
    EXPECT_FALSE(PortIsOpen(9));
    EXPECT_EQ(Said, "Genstarter Gas COM9:No such file or directory");

    Said.clear();
    for (int s = 0; s < 35; ++s) {  // polls every 100 ms for 35 s
        for (int k = 0; k < 10; ++k) {
            clk::Advance(100);
            PortIsOpen(9);
        }
    }
    // A retry needs more than 10 000 ms since the last one, and with a poll every 100 ms that
    // means 10 100 ms. The retries fall at 10.1, 20.2 and 30.3 s of the 35, which makes three.
    EXPECT_EQ(Count(Said, "Genstarter "), 3);

    Pty dev;
    ASSERT_TRUE(dev.Open());
    // The path is looked up again at each retry, so a changed COM line takes effect without a new
    // StartCom.
    Cfg.COM[9] = dev.slave;
    Said.clear();
    clk::Advance(kRestartIntervalMs + 1);
    EXPECT_TRUE(PortIsOpen(9));
    EXPECT_EQ(Said, "Genstarter Gas COM9:Gas OK. ");
    dev.Send("ok");
    ASSERT_TRUE(WaitForInput(9, 2));
    EXPECT_EQ(ReadAll(9), "ok");
}

TEST_F(PortsTest, HungUpDeviceIsReportedOnceAndReopenedWhenItComesBack) {
    Pty dev;
    StartOn(dev, 3, "Box");
    ASSERT_TRUE(PortIsOpen(3));
    clk::Advance(60000);  // running for a while
    dev.Unplug();
    Said.clear();
    EXPECT_FALSE(PortIsOpen(3));
    EXPECT_EQ(Said, "Box COM3 fejl:Input/output error Genstarter Box COM3:No such file or directory");
    Said.clear();
    for (int i = 0; i < 50; ++i) {
        clk::Advance(100);
        SendText(3, "x");
        uint8_t b;
        EXPECT_FALSE(ReadByte(3, b));
    }
    EXPECT_EQ(Count(Said, " fejl:"), 0);
    EXPECT_EQ(Count(Said, "Genstarter "), 0);

    Pty back;
    ASSERT_TRUE(back.Open());
    Cfg.COM[3] = back.slave;
    clk::Advance(5001);
    Said.clear();
    EXPECT_TRUE(PortIsOpen(3));
    EXPECT_EQ(Said, "Genstarter Box COM3:Box OK. ");
    back.Send("again");
    ASSERT_TRUE(WaitForInput(3, 5));
    EXPECT_EQ(ReadAll(3), "again");
    SendText(3, "hi");
    EXPECT_EQ(back.Receive(2), "hi");
}

TEST_F(PortsTest, HangUpWhileReadingEndsTheReadAndIsReported) {
    Pty dev;
    StartOn(dev, 4, "EOBD port aktiv");
    dev.Send("ab");
    ASSERT_TRUE(WaitForInput(4, 2));
    std::string s;
    // Two bytes are asked for and two are waiting, so the read ends by count and the line is known
    // to work before it is cut.
    ReadCount(4, 50, 2, s);
    EXPECT_EQ(s, "ab");
    dev.Close();
    Said.clear();
    ReadUntilEtx(4, 50, s);
    EXPECT_EQ(s, "");
    // The read itself has to notice the hang-up and report it once, without a PortIsOpen in
    // between.
    EXPECT_EQ(Count(Said, "EOBD port aktiv COM4 fejl:"), 1);
}

TEST_F(PortsTest, MissingAccessNamesTheDeviceAndTheGroupOnlyWhenAccessIsTheCause) {
    const std::string remedy(" - brugeren skal være i gruppen "_w);
    EXPECT_EQ(OpenErrorText("/no/such/node", EACCES, true), "ingen adgang til /no/such/node" + remedy + "dialout");
    EXPECT_EQ(OpenErrorText("/dev/ttyUSB0", EACCES, false), "ingen adgang til /dev/ttyUSB0");
    EXPECT_EQ(OpenErrorText("/dev/ttyUSB0", ENOENT, true), serdev::ErrorText(ENOENT));
    EXPECT_EQ(OpenErrorText("/dev/ttyUSB0", EBUSY, true), "/dev/ttyUSB0 er optaget af et andet program");
}

// Two programs on one controller line each take the other's frames: the second is refused and
// told which device is held, and gets it at its next restart once the first has let go.
TEST_F(PortsTest, ADeviceHeldByAnotherProgramIsRefusedUntilItIsFree) {
    Pty dev;
    ASSERT_TRUE(dev.Open());
    int other = -1;
    ASSERT_EQ(serdev::Open(dev.slave, other), 0);  // the other program
    Cfg.COM[5] = dev.slave;
    StartCom(5, 9600, 'N', 8, 1, false, true, "Trivex ");
    EXPECT_EQ(Said, "Start COM5:Trivex fejl:" + dev.slave + " er optaget af et andet program ");
    EXPECT_FALSE(PortIsOpen(5));
    serdev::Close(other);
    Said.clear();
    clk::Advance(kRestartIntervalMs + 1);
    EXPECT_TRUE(PortIsOpen(5));
    EXPECT_EQ(Said, "Genstarter Trivex  COM5:Trivex  OK. ");
    // and now this program holds it
    EXPECT_EQ(serdev::Open(dev.slave, other), EBUSY);
}

// A device node the test's user cannot open. Root opens anything, so as root the port is started
// in a child that has become nobody; otherwise the node's mode is taken away.
TEST_F(PortsTest, DeviceWithoutAccessIsExplainedOnceAndRetriedUntilAccessible) {
    Pty denied;
    ASSERT_TRUE(denied.Open());
    const bool root = geteuid() == 0;
    ASSERT_EQ(chmod(denied.slave.c_str(), root ? 0660 : 0), 0);
    struct stat st {};
    ASSERT_EQ(stat(denied.slave.c_str(), &st), 0);
    const struct group* g = getgrgid(st.st_gid);
    const std::string group = root && g ? g->gr_name : "dialout";

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out[0]);
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        std::string report;
        Cfg.COM[5] = denied.slave;
        StartCom(5, 9600, 'N', 8, 1, false, true, "Box");
        report += Said + '\n';
        Said.clear();
        for (int i = 0; i < 3; ++i) {
            clk::Advance(kRestartIntervalMs + 1);
            PortIsOpen(5);
        }
        report += Said + '\n';
        Said.clear();
        Pty granted;  // a node of the child's own user
        if (!granted.Open()) _exit(4);
        Cfg.COM[5] = granted.slave;
        clk::Advance(kRestartIntervalMs + 1);
        report += (PortIsOpen(5) ? "open:" : "closed:") + Said + '\n';
        if (write(out[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) _exit(5);
        _exit(0);
    }
    close(out[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const std::string remedy(" - brugeren skal være i gruppen "_w);
    const std::string retry = "Genstarter Box COM5:ingen adgang til " + denied.slave;
    EXPECT_EQ(got, "Start COM5:Boxfejl:ingen adgang til " + denied.slave + remedy + group + " \n" + retry + retry +
                       retry + "\nopen:Genstarter Box COM5:Box OK. \n");
}

TEST_F(PortsTest, SuspendedPortIsClosedAndReopenedByTheRestartRule) {
    Pty dev;
    StartOn(dev, 2, "Extra");
    ASSERT_TRUE(PortIsOpen(2));
    // A negative number suspends the port and the positive one resumes it. The call only marks the
    // request; the next PortIsOpen closes the descriptor.
    SetComSuspended(-2);
    EXPECT_TRUE(PortRecordOf(2).CloseRequested);
    EXPECT_FALSE(PortIsOpen(2));
    EXPECT_EQ(Ports.PortObjects[Ports.PortSlot[2]].Fd, -1);
    clk::Advance(30000);
    EXPECT_FALSE(PortIsOpen(2));  // kept closed however long it waits
    Said.clear();
    SetComSuspended(2);
    // No restart was tried during the suspension, so the last start is 30 s back and the port
    // reopens on the first poll.
    EXPECT_TRUE(PortIsOpen(2));
    EXPECT_EQ(Said, "Genstarter Extra COM2:Extra OK. ");
}

TEST_F(PortsTest, ClockSetBackDoesNotHoldOffTheRestart) {
    Cfg.COM[5] = "/nonexistent/ttyX";
    StartCom(5, 9600, 'N', 8, 1, false, false, "Box");
    // An hour before the recorded start the plain difference is negative, and would stay below 10
    // s for more than an hour.
    clk::SetManual(kT0 - 3600 * 1000);  // end of summer time
    Said.clear();
    PortIsOpen(5);
    EXPECT_EQ(Said, "");
    // The clock is still almost an hour before the start here, yet the retry must come.
    clk::Advance(kRestartIntervalMs + 1);
    PortIsOpen(5);
    EXPECT_EQ(Count(Said, "Genstarter "), 1);
}

TEST_F(PortsTest, TimedReadsStopAtTheirEndOrAfterTheIdleTimeOut) {
    Pty dev;
    StartOn(dev, 1);
    std::string s;
    // Measures on the manual clock, which the reads themselves move on while they wait for input.
    // A read that ends on data already there therefore takes exactly 0.
    auto timed = [](auto read) {
        int64_t t = clk::NowMs();
        read();
        return clk::NowMs() - t;
    };

    dev.Send("abc");
    ASSERT_TRUE(WaitForInput(1, 3));
    int64_t took = timed([&] { ReadUntilEtx(1, 50, s); });
    EXPECT_EQ(s, "abc");
    // No ETX came, so the read ended by its idle time-out, which has to be exceeded and not just
    // reached.
    EXPECT_GT(took, 50);
    EXPECT_LT(took, 60);

    // The literal is split because in one piece the c and d would be taken as further hex digits
    // of the escape.
    dev.Send("ab\x03" "cd");
    ASSERT_TRUE(WaitForInput(1, 5));
    took = timed([&] { ReadUntilEtx(1, 50, s); });
    // The ETX is part of the result, and what follows it stays in the port for the next read.
    EXPECT_EQ(s, "ab\x03");
    EXPECT_EQ(took, 0);
    EXPECT_EQ(BytesWaiting(1), 2);
    Drain(1);
    EXPECT_EQ(BytesWaiting(1), 0);

    const std::string forty(40, 'q');
    dev.Send(forty);
    ASSERT_TRUE(WaitForInput(1, 40));
    took = timed([&] { ReadCount(1, 50, 100, s); });
    // With fewer bytes than asked for the read still returns what it has, after the idle time.
    EXPECT_EQ(s, forty);
    EXPECT_GT(took, 50);

    dev.Send(forty);
    ASSERT_TRUE(WaitForInput(1, 40));
    took = timed([&] { ReadCount(1, 50, 10, s); });
    // The count is a hard limit: 10 of the 40 are taken at once and the other 30 stay.
    EXPECT_EQ(s, std::string(10, 'q'));
    EXPECT_EQ(took, 0);
    EXPECT_EQ(BytesWaiting(1), 30);
    Drain(1);

    std::string block;
    // The values wrap at 256, so i = 37 gives 259 - 256 = 3, an ETX in the middle of the data.
    // ReadBlock must pass it on like any other byte, unlike ReadUntilEtx.
    for (int i = 0; i < 40; ++i) block.push_back(static_cast<char>(i * 7));  // zero bytes too
    dev.Send(block);
    ASSERT_TRUE(WaitForInput(1, 40));
    uint8_t buf[100] = {};
    int16_t n = 0;
    took = timed([&] { n = ReadBlock(1, buf, 100, 50); });
    ASSERT_EQ(n, 40);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 40), block);
    EXPECT_GT(took, 50);
}

TEST_F(PortsTest, TextResultsHoldAtMost255Bytes) {
    Pty dev;
    StartOn(dev, 1);
    std::string s;
    const std::string many(300, 'x');
    // Of these 302 bytes the read takes 301, up to and including the ETX, but keeps only the first
    // 255. The 45 x's beyond those and the ETX are lost.
    dev.Send(many + "\x03" + "z");
    ASSERT_TRUE(WaitForInput(1, 302));
    ReadUntilEtx(1, 50, s);
    EXPECT_EQ(s, std::string(255, 'x'));
    EXPECT_EQ(BytesWaiting(1), 1);  // the loop still ended at the ETX
    Drain(1);

    dev.Send(many);
    ASSERT_TRUE(WaitForInput(1, 300));
    // Here the limit is the count itself, so the read stops at 255 and the remaining 45 bytes are
    // not consumed.
    ReadCount(1, 50, 255, s);
    EXPECT_EQ(s.size(), 255u);
    EXPECT_EQ(BytesWaiting(1), 45);
}

TEST_F(PortsTest, SendsArriveWholeAndAnEmptyTextSendsNothing) {
    Pty dev;
    StartOn(dev, 1);
    SendText(1, "");
    EXPECT_EQ(dev.Receive(1, 50), "");
    // The length is given because a plain C string would end at the zero byte.
    SendText(1, std::string("A\0B", 3));
    SendByte(1, 0);
    const uint8_t buf[] = {0x02, 'P', 0xFF, 0x03};
    SendBuffer(1, buf, 4);
    SendBuffer(1, buf, 0);
    // Three bytes of text, the single zero and the four of the buffer make eight, in the order of
    // the calls; a zero is sent like any other byte.
    EXPECT_EQ(dev.Receive(8), std::string("A\0B\0\x02P\xFF\x03", 8));
    // The number of tries is bounded so that a port that never empties fails the test instead of
    // hanging it.
    int tries = 0;
    while (!AllSent(1) && tries < 2000) ++tries;
    EXPECT_TRUE(AllSent(1));
    EXPECT_TRUE(PortIsOpen(1));
}

TEST_F(PortsTest, LineSettingsOnAPseudoTerminal) {
    struct Case {
        int32_t baud;
        char parity;
        uint8_t bits, stop;
        bool flow;
        bool ok;
    };
    const Case cases[] = {
        {9600, 'N', 8, 1, false, true},   {10400, 'N', 8, 1, false, true},  // K-line rate, termios2
        {2400, 'E', 7, 2, false, true},   {19200, 'O', 8, 1, true, true},
        {1200, 'M', 8, 1, false, true},   {1200, 'S', 8, 1, false, true},
        {9600, 'X', 8, 1, false, false},  {0, 'N', 8, 1, false, false},
        {9600, 'N', 9, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << c.parity << int(c.bits));
        ResetPorts();
        Said.clear();
        Pty dev;
        ASSERT_TRUE(dev.Open());
        Cfg.COM[6] = dev.slave;
        StartCom(6, c.baud, c.parity, c.bits, c.stop, c.flow, true, "Gas");
        const PortRecord& r = PortRecordOf(6);
        EXPECT_EQ(r.Parity, c.parity);
        EXPECT_EQ(r.DataBits, c.bits);
        EXPECT_EQ(r.StopBits, c.stop == 2 ? 2 : 0);
        EXPECT_EQ(r.HardwareFlow, c.flow);
        if (c.ok) {
            EXPECT_TRUE(PortIsOpen(6));
            EXPECT_EQ(Said, "Start COM6:OK.  ");
            // Read from the master: the program holds the slave alone, and the pair shares one
            // line setting.
            int32_t baud = 0;
            EXPECT_EQ(serdev::ReadBaud(dev.master, baud), 0);
            EXPECT_EQ(baud, c.baud);
        } else {
            EXPECT_FALSE(PortIsOpen(6));  // the next pass reports the refused setting and closes
            EXPECT_EQ(Said, "Start COM6:OK.  Gas COM6 fejl:Invalid argument ");
        }
    }
}

// A pseudo-terminal has no RTS line, so setting it fails in the kernel. The port must stay open
// with no error and no message, and only the record shows the wanted state.
TEST_F(PortsTest, RtsOnALineWithoutModemControlIsRememberedNotAnError) {
    Pty dev;
    StartOn(dev, 1, "Bosch GAS port");
    EXPECT_FALSE(PortRecordOf(1).RtsSet);
    SetRts(1, true);
    EXPECT_TRUE(PortRecordOf(1).RtsSet);
    EXPECT_TRUE(PortRecordOf(1).Rts);
    EXPECT_TRUE(PortIsOpen(1));
    EXPECT_EQ(PortLastError(1), 0);
    SetRts(1, false);
    EXPECT_FALSE(PortRecordOf(1).Rts);
    EXPECT_TRUE(PortIsOpen(1));
    EXPECT_EQ(Said, "Start COM1:OK.  ");
}

// The second argument counts binary digits for BinStr but bits for HexStr, which makes one hex
// digit of every four: 16 bits give four digits and 40 give ten. Digits above the width are cut
// off.
TEST(PortText, BinStrAndHexStr) {
    EXPECT_EQ(BinStr(5, 4), "0101");
    EXPECT_EQ(BinStr(0x8001, 16), "1000000000000001");
    EXPECT_EQ(BinStr(0xFF, 0), "");
    EXPECT_EQ(BinStr(0x1F, 3), "111");  // the low bits only
    EXPECT_EQ(HexStr(0x2F, 8), "2F");
    EXPECT_EQ(HexStr(0x2F, 16), "002F");
    EXPECT_EQ(HexStr(0xDEADBEEF, 32), "DEADBEEF");
    EXPECT_EQ(HexStr(0xABC, 4), "C");
    EXPECT_EQ(HexStr(0x1234, 40), "0000001234");  // past 32 bits: leading zeros
    EXPECT_EQ(HexStr(0x0D, 8), "0D");
}

// Port listing against a made-up device tree, so that the result does not depend on the machine's
// own ports. The process number in the directory name keeps runs at the same time apart.
class PortListTest : public PortsTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        PortsTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("serlist-" + std::to_string(getpid()));
        // A run that broke off may have left a directory under the same process number, and its
        // nodes would show up in the list.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "dev");
        std::filesystem::create_directories(dir / "sys");
        SerialDirs.DevDir = (dir / "dev").string();
        SerialDirs.SysTtyDir = (dir / "sys").string();
    }
    void TearDown() override {
        PortsTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    // An empty plain file is enough for the listing; a port that is to be opened needs a real
    // terminal behind its name.
    void Node(const std::string& name) { std::ofstream(dir / "dev" / name) << ""; }
    void UartType(const std::string& name, int type) {
        std::filesystem::create_directories(dir / "sys" / name);
        std::ofstream(dir / "sys" / name / "type") << type << "\n";
    }
};

// The numbers fall into three ranges: 1 to 100 are ttyS from 0, 101 to 200 ttyUSB from 0, and 201
// to 255 ttyACM from 0, so COM255 is ttyACM54. A COM line takes the place of the default.
TEST_F(PortListTest, DefaultDevicesOfTheComNumbers) {
    const std::string d = SerialDirs.DevDir;
    EXPECT_EQ(ComDevicePath(1), d + "/ttyS0");
    EXPECT_EQ(ComDevicePath(100), d + "/ttyS99");
    EXPECT_EQ(ComDevicePath(101), d + "/ttyUSB0");
    EXPECT_EQ(ComDevicePath(200), d + "/ttyUSB99");
    EXPECT_EQ(ComDevicePath(201), d + "/ttyACM0");
    EXPECT_EQ(ComDevicePath(255), d + "/ttyACM54");
    Cfg.COM[101] = "/dev/serial/by-id/usb-FTDI-if00-port0";
    EXPECT_EQ(ComDevicePath(101), Cfg.COM[101]);
}

TEST_F(PortListTest, ListsPresentDevicesOnceUnderTheirNumbers) {
    // With no device the list text still has its prefix, while the names are empty.
    EXPECT_EQ(SerialPortListText(), "COM");
    EXPECT_EQ(SerialPortNames(), "");

    Node("ttyS0");
    UartType("ttyS0", 4);
    Node("ttyS1");
    UartType("ttyS1", 0);  // a reserved slot without a UART
    Node("ttyS2");         // no sysfs entry: counted
    Node("ttyACM2");
    // This name and the next begin like serial devices but do not end in a plain number, so
    // neither may be listed.
    Node("ttyUSB7x");
    Node("ttyprintk");
    Pty usb;
    ASSERT_TRUE(usb.Open());
    // The link gives the adapter's default name a working terminal, so it can be opened further
    // down.
    std::filesystem::create_symlink(usb.slave, dir / "dev" / "ttyUSB0");
    Pty other;
    ASSERT_TRUE(other.Open());
    Cfg.COM[12] = other.slave;
    Cfg.COM[40] = "/nonexistent/ttyX";
    // ttyS2 is COM3, ttyUSB0 is COM101 and ttyACM2 is COM203. COM12 comes from its COM line, and
    // COM40 is left out because its device does not exist.
    EXPECT_EQ(SerialPortNames(), "COM1,COM3,COM12,COM101,COM203");
    EXPECT_EQ(SerialPortListText(), "COM1,3,12,101,203");

    // The adapter opens under its own number...
    StartCom(101, 9600, 'N', 8, 1, false, false, "EOBD port aktiv");
    ASSERT_TRUE(PortIsOpen(101));
    usb.Send("u");
    ASSERT_TRUE(WaitForInput(101, 1));
    // ...and once a COM line names it, it is listed under that number only; a COM line for a
    // default number that names a missing device hides the default device.
    Cfg.COM[7] = (dir / "dev" / "ttyUSB0").string();
    Cfg.COM[1] = "/nonexistent/ttyY";
    // COM101 has given way to COM7, which names the same device. COM1 is gone although ttyS0 is
    // still there.
    EXPECT_EQ(SerialPortListText(), "COM3,7,12,203");
}

}  // namespace

// A driver that counts the bytes and leaves them (half a frame, an answer not yet whole) is
// waiting for more: the port must not keep the idle wait awake, or the program spins until the
// rest arrives. New bytes wake it again (through the device), and so do bytes a read left behind.
TEST_F(PortsTest, BytesCountedAndLeftDoNotKeepTheIdleWaitAwake) {
    Pty dev;
    StartOn(dev, 3);
    auto readyRaised = [] { return PortInputPending(); };
    dev.Send("half");
    ASSERT_TRUE(WaitForInput(3, 4));
    EXPECT_EQ(BytesWaiting(3), 4);
    EXPECT_FALSE(readyRaised()) << "counted and left: nothing new to wake for";
    dev.Send("more");
    for (int i = 0; i < 200 && BytesWaiting(3) < 8; ++i) usleep(1000);
    uint8_t b = 0;
    ASSERT_TRUE(ReadByte(3, b));
    EXPECT_TRUE(readyRaised()) << "a read that leaves bytes wakes the next pass";
}

// A driver waiting for a fixed-length answer lets the idle wait sleep until the device holds
// the missing bytes; what is there can still be read at any time, and a new open wakes for
// every byte again.
TEST_F(PortsTest, WakeAfterLetsTheDeviceWakeTheWaitOnlyForTheMissingBytes) {
    Pty dev;
    StartOn(dev, 3);
    auto deviceReadable = [] {
        pollfd p{Ports.PortObjects[Ports.PortSlot[3]].Fd, POLLIN, 0};
        return poll(&p, 1, 200) == 1;  // the kernel hands the bytes over a moment later
    };
    WakeAfter(3, 4);
    dev.Send("ab");
    EXPECT_FALSE(deviceReadable());
    dev.Send("cd");
    EXPECT_TRUE(deviceReadable());
    uint8_t b = 0;
    ASSERT_TRUE(ReadByte(3, b));
    EXPECT_EQ(b, 'a');

    Pty again;
    StartOn(again, 3);  // opened again: every byte wakes
    again.Send("e");
    EXPECT_TRUE(deviceReadable());
}

// Input that no caller reads (a port its owner has switched off, a stopped port) must not wake
// the idle wait, or every wait returns at once and the program spins for as long as the bytes
// lie there. A port read since the last wait is watched again and wakes it for new bytes.
TEST_F(PortsTest, TheIdleWaitSleepsOverInputThatNobodyReads) {
    ASSERT_NO_FATAL_FAILURE(UseTheRealWait());
    Pty dev;
    StartOn(dev, 3);
    auto waitedMs = [] {
        const auto t0 = std::chrono::steady_clock::now();
        win::Wait(150);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    dev.Send("x");
    pollfd p{Ports.PortObjects[Ports.PortSlot[3]].Fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 500), 1);
    for (int i = 0; i < 3; ++i) EXPECT_GT(waitedMs(), 120) << "unread input left alone, wait " << i;
    uint8_t b = 0;
    ASSERT_TRUE(ReadByte(3, b));
    EXPECT_EQ(b, 'x');
    dev.Send("y");
    EXPECT_LT(waitedMs(), 100) << "a port that is read wakes the wait";
}

namespace {
// The read() calls this thread has made so far (the kernel's count; the look itself reads too,
// the same number of times on every call).
long ReadCalls() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long v = 0;
    while (io >> key >> v)
        if (key == "syscr:") return v;
    return -1;
}
int64_t SteadyUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Right after the idle wait's poll() found a device without input, a read of it would find
// nothing: it is spared. Bytes that come later are read as before, and a port woken only for a
// count of bytes still hands out fewer at once, since poll() does not report those.
TEST_F(PortsTest, AReadRightAfterAWaitThatFoundNothingIsSpared) {
    ASSERT_NO_FATAL_FAILURE(UseTheRealWait());
    Pty dev;
    StartOn(dev, 3);
    const int fd = Ports.PortObjects[Ports.PortSlot[3]].Fd;
    const long lookCost = [] { const long a = ReadCalls(); return ReadCalls() - a; }();
    bool looked = false;
    for (int attempt = 0; attempt < 20 && !looked; ++attempt) {
        EXPECT_EQ(BytesWaiting(3), 0);  // read since the last wait: watched by the next
        win::Wait(2);
        const long before = ReadCalls();
        EXPECT_EQ(BytesWaiting(3), 0);
        const long reads = ReadCalls() - before - lookCost;
        const int64_t at = win::QuietSinceUs(fd);
        ASSERT_GE(at, 0) << "the wait found the port without input";
        if (SteadyUs() - at >= 1000) continue;  // this machine was too slow for the look to count
        looked = true;
        EXPECT_EQ(reads, 0) << "a port the wait found empty is not read again at once";
    }
    EXPECT_TRUE(looked);

    dev.Send("z");
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 500), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(BytesWaiting(3), 1) << "later bytes are read";
    EXPECT_EQ(ReadAll(3), "z");

    WakeAfter(3, 4);
    dev.Send("ab");
    EXPECT_EQ(poll(&p, 1, 100), 0);  // the two bytes do not reach the count
    for (int attempt = 0; attempt < 5; ++attempt) {
        win::Wait(2);
        EXPECT_EQ(BytesWaiting(3), 2) << "bytes short of the wake count are handed out at once";
    }
}
