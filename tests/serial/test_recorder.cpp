// The port recorder over real pseudo-terminals: what a session of the port table leaves in the
// log, the log line format both ways, and a disk that refuses the log.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/message.h"
#include "base/reclog.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "serial/ports.h"
#include "serial/pty.h"
#include "serial/recorder.h"

namespace {

// Runs the port table against pseudo-terminals with recording on, then reads the log back through
// reclog::Parse and compares it with the calls made. The fixture gives each test fresh settings
// and ports, a manual clock and a directory of its own, while Capture gathers the messages in
// Said. StartRecording comes before StartCom, so that the opening of the port is logged too. The
// RecordLine tests use no port and check the line format alone.
std::string Said;
// Messages are joined without a separator, so comparing Said with one text also proves that
// nothing else was said.
void Capture(std::string_view s) { Said += s; }

class RecorderTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        ResetSettings();
        ResetPorts();
        Said.clear();
        msg::SetSink(Capture);
        clk::SetManual(1'700'000'000'000);
        // Process id and test name keep runs in parallel out of each other's logs.
        dir = std::filesystem::temp_directory_path() /
              ("trivex-rec-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override {
        // Recording stops before the ports are reset, and the directory goes last. A test may
        // already have ended its recording, so this call must cope with nothing to stop.
        StopRecording();
        ResetPorts();
        msg::SetSink(nullptr);
        clk::Release();
        std::filesystem::remove_all(dir);
    }
    static std::vector<reclog::Line> ReadLog(const std::string& path) {
        std::ifstream in(path);
        std::vector<reclog::Line> lines;
        std::string text, err;
        reclog::Line l;
        while (std::getline(in, text)) {
            // Parse returning false with an empty err means a line that is no event, such as the
            // heading, and it is skipped. A false with an error text fails the test.
            if (reclog::Parse(text, l, err)) lines.push_back(l);
            else EXPECT_EQ(err, "") << text;
        }
        return lines;
    }
};

// Data events show their raw bytes, the others their keyword and text: "4 > A", "4 purge", "4
// hangup 5".
std::string Describe(const reclog::Line& l) {
    std::string s = std::to_string(l.Port) + " ";
    if (l.What == reclog::Kind::Sent || l.What == reclog::Kind::Received)
        return s + (l.What == reclog::Kind::Sent ? "> " : "< ") + l.Bytes;
    return s + std::string(reclog::KindWord(l.What)) + (l.Text.empty() ? "" : " " + l.Text);
}

TEST_F(RecorderTest, ASessionOfThePortTableIsLoggedInOrderWithItsLineEvents) {
    std::string err;
    ASSERT_TRUE(StartRecording(dir.string(), err)) << err;
    const std::string path = RecordingPath();
    Pty dev;
    ASSERT_TRUE(dev.Open());
    Cfg.COM[4] = dev.slave;
    StartCom(4, 19200, 'E', 8, 2, true, true, "KTR805-2 Trivexport");
    SetRts(4, true);
    // The literal is split because the A would otherwise be read as a further hex digit of \x02.
    SendText(4, std::string("\x02" "A&&\x03", 5));
    ASSERT_EQ(dev.Receive(5).size(), 5u);
    dev.Send(std::string("E\x00\xFF", 3));
    ASSERT_TRUE(WaitForInput(4, 3));
    std::string got;
    ReadCount(4, 20, 3, got);
    EXPECT_EQ(got.size(), 3u);
    dev.Unplug();
    EXPECT_FALSE(PortIsOpen(4));
    const std::string gone = (dir / "ttyGone").string();
    Cfg.COM[4] = gone;
    // PortIsOpen tries the device again only after this time has passed: the call straight after
    // the unplugging logs no attempt.
    clk::Advance(10001);
    EXPECT_FALSE(PortIsOpen(4));
    Pty back;
    ASSERT_TRUE(back.Open());
    Cfg.COM[4] = back.slave;
    clk::Advance(10001);
    EXPECT_TRUE(PortIsOpen(4));
    StopRecording();

    const std::vector<reclog::Line> lines = ReadLog(path);
    std::vector<std::string> seen;
    for (const auto& l : lines) seen.push_back(Describe(l));
    // The data entries give their length because one holds a zero byte: 4 characters of prefix
    // plus 5 bytes make 9, plus 3 bytes make 7. After the reopening, config and rts appear without
    // a new StartCom or SetRts, so the port table restores them itself.
    const std::vector<std::string> want = {
        "4 open " + dev.slave + " KTR805-2 Trivexport",
        "4 config 19200 8 E 2 rtscts",
        "4 purge",
        "4 rts 1",
        std::string("4 > \x02" "A&&\x03", 9),
        std::string("4 < E\x00\xFF", 7),
        "4 hangup 5",
        "4 close",
        "4 fail 2 " + gone + " KTR805-2 Trivexport",
        "4 open " + back.slave + " KTR805-2 Trivexport",
        "4 config 19200 8 E 2 rtscts",
        "4 rts 1",
        "4 purge",
    };
    EXPECT_EQ(seen, want);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i].Us, lines[i - 1].Us) << i;
}

TEST_F(RecorderTest, ARefusedWriteEndsTheRecordingWithOneMessageAndThePortWorksOn) {
    std::string err;
    ASSERT_TRUE(StartRecording(dir.string(), err)) << err;
    // The kernel's file size limit stands in for a full disk: the writes fail with EFBIG.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // SIGXFSZ would by default end the process; ignored, it leaves the write to fail with an
    // error.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Pty dev;
    ASSERT_TRUE(dev.Open());
    Cfg.COM[2] = dev.slave;
    StartCom(2, 9600, 'N', 8, 1, false, false, "Gas");
    const std::string block(200, 'x');
    // 40 blocks of 200 bytes at two hex digits a byte are 16000 characters, well past the limit of
    // 4096.
    for (int i = 0; i < 40; ++i) {
        SendText(2, block);
        dev.Receive(block.size());
    }
    // The writer meets the limit at its next flush (at most 200 ms on).
    for (int i = 0; i < 100 && RecordingCounts().Written < 4096; ++i) usleep(10000);
    usleep(50000);
    // Cleared here, Said must receive the message during the five pings, and once only.
    Said.clear();
    for (int i = 0; i < 5; ++i) {
        SendText(2, "ping");
        EXPECT_EQ(dev.Receive(4), "ping");
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(Said, "Optagelse stoppet: File too large ");
    EXPECT_FALSE(Recording());
    EXPECT_LE(std::filesystem::file_size(RecordingPath()), 4096u);
}

TEST(RecordLine, EveryByteValueSurvivesTheLineFormat) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (bool sent : {true, false}) {
        std::string line;
        reclog::AppendData(line, 1234567890123, 255, sent, reinterpret_cast<const uint8_t*>(all.data()), all.size());
        reclog::Line l;
        std::string err;
        ASSERT_TRUE(reclog::Parse(line, l, err)) << err;
        EXPECT_EQ(l.Us, 1234567890123);
        EXPECT_EQ(l.Port, 255);
        EXPECT_EQ(l.What, sent ? reclog::Kind::Sent : reclog::Kind::Received);
        EXPECT_EQ(l.Bytes, all);
    }
}

TEST(RecordLine, LinesThatAreNotEventsAndBrokenLines) {
    struct Case {
        std::string text;
        bool parsed;
        std::string error;
        reclog::Kind kind;
    };
    // Blank and comment lines fail without an error, broken ones with one. A line end after the
    // data and data of no bytes are both accepted, while port 0 is refused.
    const std::vector<Case> cases = {
        {"# trivex port recording 1", false, "", reclog::Kind::Other},
        {"", false, "", reclog::Kind::Other},
        {"12 3 > 0241\r\n", true, "", reclog::Kind::Sent},
        {"12 3 <", true, "", reclog::Kind::Received},
        {"12 3 > 024", false, "odd number of hex digits", reclog::Kind::Other},
        {"12 3 < 02G1", false, "not a hex digit", reclog::Kind::Other},
        {"12 0 close", false, "time and port expected", reclog::Kind::Other},
        {"x 3 close", false, "time and port expected", reclog::Kind::Other},
        {"12 3 hangup 5", true, "", reclog::Kind::Hangup},
        {"12 3 break 250", true, "", reclog::Kind::Other},
    };
    for (const Case& c : cases) {
        reclog::Line l;
        std::string err;
        EXPECT_EQ(reclog::Parse(c.text, l, err), c.parsed) << c.text;
        EXPECT_EQ(err, c.error) << c.text;
        // The kind in the rows that do not parse is only a filler.
        if (c.parsed) {
            EXPECT_EQ(l.What, c.kind) << c.text;
        }
    }
    reclog::Line l;
    std::string err;
    ASSERT_TRUE(reclog::Parse("12 3 break 250", l, err));
    EXPECT_EQ(l.Text, "break 250");  // a later version's event is kept whole
}

}  // namespace
