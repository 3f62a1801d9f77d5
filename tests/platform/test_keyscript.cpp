/*
 * Tests key scripts in two stages: first the parser alone, with its commands and error messages,
 * then scripts played by a headless window. For the latter Start writes the script to a file and
 * opens the window, Poll or Wait lets the script go on, and TakeAll empties the key queue. The
 * script holds back while keys are queued, so a test has to take them before the next step.
 * Window, queue, script and clock are global, and TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/keys.h"
#include "platform/keyscript.h"
#include "platform/window.h"

namespace {

// ctest runs every case in a process of its own, side by side: each case's files carry its name.
std::string WriteFile(const std::string& name, const std::string& content) {
    std::string path = ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned. Binary mode keeps the line ends as the test wrote them.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(KeyScriptParse, BadLinesAreReportedWithTheirNumber) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"key a\n\n# fine\nkey Foo\n", "s.txt:4: unknown key 'Foo'"},
        {"key\n", "s.txt:1: key needs a key name"},
        {"key a\r\njump 3\r\n", "s.txt:2: unknown command 'jump'"},
        {"wait 10\nwait soon\n", "s.txt:2: wait needs milliseconds, not 'soon'"},
        {"wait -5\n", "s.txt:1: wait needs milliseconds, not '-5'"},
        {"shot\n", "s.txt:1: shot needs a file name"},
        {"close now\n", "s.txt:1: close takes no argument"},
    };
    for (const Case& c : cases) {
        std::vector<keyscript::Command> cmds;
        std::string err;
        EXPECT_FALSE(keyscript::Parse(c.script, "s.txt", cmds, err)) << c.script;
        EXPECT_EQ(err, c.error);
    }
    std::string err;
    win::Options o;
    o.headless = true;
    // A script that cannot be read must already fail in Configure, before a window is opened.
    o.keyScript = ::testing::TempDir() + "no-such-script.txt";
    EXPECT_FALSE(win::Configure(o, err));
    EXPECT_NE(err.find("cannot read"), std::string::npos);
}

TEST(KeyScriptParse, CommentsAndLiteralText) {
    std::vector<keyscript::Command> cmds;
    std::string err;
    ASSERT_TRUE(keyscript::Parse("  # heading\nkey # # the hash key\ntext Bil #3 æ\nwait 5 # pause\n", "s", cmds, err)) << err;
    ASSERT_EQ(cmds.size(), 3u);
    // The first # after "key" is the key and the second begins a comment. After "text" a # is part
    // of the text, while after "wait 5" it begins a comment again.
    EXPECT_EQ(keys::Translate(cmds[0].press).bytes[0], '#');
    EXPECT_EQ(cmds[1].arg, "Bil #3 \xE6");
    EXPECT_EQ(cmds[1].line, 3);
    EXPECT_EQ(cmds[2].ms, 5);
}

// A script saved by an old Mac editor or typed on Windows reads as one saved on Linux: the line
// numbers, and the text typed, come out the same for every line end.
TEST(KeyScriptParse, LinesEndAtCrLfLfOrALoneCr) {
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        const std::string e = eol;
        std::vector<keyscript::Command> cmds;
        std::string err;
        ASSERT_TRUE(keyscript::Parse("key a" + e + e + "text Bil 3" + e + "wait 5", "s", cmds, err)) << err;
        ASSERT_EQ(cmds.size(), 3u);
        EXPECT_EQ(cmds[1].arg, "Bil 3");
        EXPECT_EQ(cmds[1].line, 3);
        EXPECT_EQ(cmds[2].ms, 5);
        EXPECT_FALSE(keyscript::Parse("key a" + e + "jump" + e, "s", cmds, err));
        EXPECT_EQ(err, "s:2: unknown command 'jump'");
    }
}

struct Headless : ::testing::Test {
    // gtest runs this after a failed assertion too, so a broken test leaves no keys or manual
    // clock behind.
    void TearDown() override {
        win::Close();
        keys::QueueClear();
        keyscript::Reset();
        clk::Release();
    }
    void Start(const std::string& script) {
        win::Options o;
        o.headless = true;
        o.width = 200;
        o.height = 100;
        o.keyScript = WriteFile("plat_keys.txt", script);
        std::string err;
        ASSERT_TRUE(win::Configure(o, err)) << err;
        ASSERT_TRUE(win::Open("Trivex2000", false));
    }
    // Returns the raw bytes. A key without a character of its own takes two, 0 and then a code, so
    // Alt+X comes out as {0, 45}.
    static std::vector<int> TakeAll() {
        std::vector<int> out;
        uint8_t b;
        while (keys::QueueTake(b)) out.push_back(b);
        return out;
    }
};

TEST_F(Headless, ScriptFeedsKeysOnlyIntoAnEmptyQueue) {
    // The clock moves only through Advance, so the wait can be tested to the millisecond: nothing
    // after 499, the next key after 500.
    clk::SetManual(1000);
    std::string shot = ::testing::TempDir() + "plat_h.png", dump = ::testing::TempDir() + "plat_h.txt";
    win::SetDumpProvider([] { return std::string("skærm\n"); });
    Start("key G\nkey Alt+X\ntext hé\nwait 500\nshot " + shot + "\ndump " + dump + "\nkey Shift+F1\n");
    EXPECT_EQ(gfx::Width(), 200);
    EXPECT_EQ(gfx::Height(), 100);

    win::Poll();
    win::Poll();  // the queue is not empty: nothing more
    // A capital G in the script counts as typed with Shift. The next key, Alt+X, lets go of it
    // again.
    EXPECT_TRUE(win::ShiftHeld());
    EXPECT_EQ(TakeAll(), (std::vector<int>{'G'}));
    win::Poll();
    EXPECT_FALSE(win::ShiftHeld());
    EXPECT_EQ(TakeAll(), (std::vector<int>{0, 45}));
    win::Poll();
    EXPECT_EQ(TakeAll(), (std::vector<int>{'h'}));
    win::Poll();
    // The script is UTF-8, but the queue gets one Windows-1252 byte for é.
    EXPECT_EQ(TakeAll(), (std::vector<int>{0xE9}));

    win::Poll();  // the wait starts; nothing comes for 500 ms
    clk::Advance(499);
    win::Poll();
    EXPECT_TRUE(keys::QueueEmpty());
    clk::Advance(1);
    win::Poll();  // shot and dump run, then the key
    EXPECT_EQ(TakeAll(), (std::vector<int>{0, 84}));
    EXPECT_EQ(ReadFile(dump), "skærm\n");
    // The eight-byte PNG signature has the letters PNG as its second to fourth bytes.
    EXPECT_EQ(ReadFile(shot).substr(1, 3), "PNG");
    EXPECT_FALSE(win::CloseRequested());
    win::Poll();
    EXPECT_TRUE(win::CloseRequested());  // the script ran out
    // TearDown does not reset the dump provider, so the test does it here.
    win::SetDumpProvider(nullptr);
}

TEST_F(Headless, CloseAndDisplayToggle) {
    Start("key Alt+Enter\nclose\nkey a\n");
    win::Wait(0);
    // Alt+Enter puts nothing in the queue but sets a flag, and taking the flag clears it, so the
    // second call gives false.
    EXPECT_TRUE(win::TakeDisplayToggle());
    EXPECT_FALSE(win::TakeDisplayToggle());
    EXPECT_TRUE(keys::QueueEmpty());
    win::Wait(0);
    EXPECT_TRUE(win::CloseRequested());
}

TEST_F(Headless, WaitBlocksUntilTheScriptedWaitEnds) {
    Start("wait 60\nkey x\n");
    // Runs on the real clock. The loop gives up after 2000 ms, so a script that brings no key
    // fails the test instead of hanging it.
    int64_t t0 = clk::NowMs();
    while (keys::QueueEmpty() && clk::NowMs() - t0 < 2000) win::Wait(10);
    int64_t took = clk::NowMs() - t0;
    // Allows 5 ms less than the scripted 60, as the measurement does not start at the same moment
    // as the wait.
    EXPECT_GE(took, 55);
    EXPECT_LT(took, 1000);
    EXPECT_EQ(TakeAll(), (std::vector<int>{'x'}));
}

}  // namespace
