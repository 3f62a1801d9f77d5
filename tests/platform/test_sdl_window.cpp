// Opens the real window on the X display in $DISPLAY and types into it with xdotool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace {

// Returns the command's standard output without trailing line ends, after waiting for it to
// finish. A failed start and a silent command both give an empty string, and the exit status is
// dropped.
std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The window's pixels as the X server holds them, read from `xwd` (a big-endian header, a colour
// map, then rows of 32-bit pixels on a 24-bit TrueColor screen).
struct Grab {
    // bpl is the length of a row in bytes, which may exceed 4 * w because of padding.
    int w = 0, h = 0, bpl = 0;
    std::string data;
    // x and y must lie inside the grabbed window. With bpl 800, pixel (50, 50) starts at byte 50 *
    // 800 + 4 * 50 = 40200. The mask drops the unused top byte, leaving RRGGBB.
    uint32_t At(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, data.data() + static_cast<size_t>(y) * bpl + 4 * x, 4);
        return v & 0xFFFFFF;
    }
};
// On false, w, h and bpl may already be overwritten while data keeps its old content, so test the
// result before calling At.
bool GrabWindow(const std::string& id, Grab& g) {
    std::string raw;
    if (FILE* p = popen(("xwd -silent -id " + id).c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) raw.append(buf, n);
        pclose(p);
    }
    // Reads header field number 'field', 4 bytes each with the highest first: 00 00 01 00 gives
    // 256. Call it only after the size check below, as it does not look at the length itself.
    auto be = [&](int field) {
        const auto* b = reinterpret_cast<const unsigned char*>(raw.data()) + 4 * field;
        return static_cast<int>((uint32_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
    };
    if (raw.size() < 100) return false;
    int headerSize = be(0), bitsPerPixel = be(11), byteOrder = be(7), ncolours = be(19);
    g.w = be(4), g.h = be(5), g.bpl = be(12);
    // The pixels follow the header and 12 bytes per colour map entry: a 120-byte header with 2
    // entries puts them at 144.
    size_t start = static_cast<size_t>(headerSize) + 12u * ncolours;
    // Byte order 0 means the low byte comes first, which At relies on when it copies a pixel
    // straight into an integer.
    if (bitsPerPixel != 32 || byteOrder != 0 || raw.size() < start + static_cast<size_t>(g.bpl) * g.h) return false;
    g.data = raw.substr(start);
    return true;
}

// Stops at 'want' bytes or after ms milliseconds. The inner loop drains the queue, so surplus
// bytes are returned too and make a comparison fail, as does a short result after a timeout.
std::vector<int> Collect(size_t want, int ms) {
    std::vector<int> got;
    int64_t until = clk::NowMs() + ms;
    while (got.size() < want && clk::NowMs() < until) {
        win::Wait(20);
        uint8_t b;
        while (keys::QueueTake(b)) got.push_back(b);
    }
    return got;
}

TEST(SdlWindow, KeysTypedIntoTheWindowReachTheQueue) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display";
    if (Shell("command -v xdotool").empty()) GTEST_SKIP() << "xdotool missing";
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    win::Options o;
    std::string err;
    ASSERT_TRUE(win::Configure(o, err)) << err;
    ASSERT_TRUE(win::Open("TrivexPlatformTest", false)) << win::ErrorCode() << " " << win::ErrorText();
    EXPECT_TRUE(win::IsOpen());
    EXPECT_GT(gfx::Width(), 100);
    EXPECT_GT(gfx::Height(), 100);
    gfx::SetFillColour(0xFFFF00);
    gfx::Bar(10, 10, 100, 100);
    win::Present();

    std::string id = Shell("xdotool search --sync --limit 1 --name TrivexPlatformTest");
    ASSERT_FALSE(id.empty());
    Shell("xdotool windowfocus --sync " + id + " 2>/dev/null");

    // Without a window manager the window covers the screen, and shows what was drawn.
    std::string dims = Shell("xdpyinfo | awk '/dimensions:/ {print $2}'");
    EXPECT_EQ(dims, std::to_string(gfx::Width()) + "x" + std::to_string(gfx::Height()));
    Grab shown;
    int64_t until = clk::NowMs() + 10000;
    while (clk::NowMs() < until) {
        win::Wait(20);
        if (GrabWindow(id, shown) && shown.w > 100 && shown.At(50, 50) == 0xFFFF00) break;
    }
    ASSERT_GT(shown.w, 100);
    EXPECT_EQ(shown.At(50, 50), 0xFFFF00u);
    EXPECT_EQ(shown.At(150, 150), 0u);
    // Later drawing reaches the window as the rectangles it changed; the rest stays shown.
    gfx::SetFillColour(0x00FFFF);
    gfx::Bar(200, 120, 260, 170);
    win::Present();
    until = clk::NowMs() + 10000;
    while (clk::NowMs() < until) {
        win::Wait(20);
        if (GrabWindow(id, shown) && shown.w > 100 && shown.At(230, 150) == 0x00FFFF) break;
    }
    EXPECT_EQ(shown.At(230, 150), 0x00FFFFu);
    EXPECT_EQ(shown.At(50, 50), 0xFFFF00u);
    EXPECT_EQ(shown.At(150, 150), 0u);

    // xdotool types a letter the keymap lacks by binding it to a spare key for a moment and
    // unbinding it after; on a loaded machine the unbinding can come before the window has looked
    // the key up, and the letter is lost. Letters that are in the keymap are typed as they are.
    if (!Shell("command -v xmodmap").empty()) {
        Shell("set -- $(xmodmap -pke | awk '$4 == \"\" && $2 > 8 {print $2}' | tail -2); "
              "[ $# -eq 2 ] && xmodmap -e \"keycode $1 = ae AE\" -e \"keycode $2 = EuroSign\"");
        int64_t settle = clk::NowMs() + 300;
        while (clk::NowMs() < settle) win::Wait(20);
    }
    keys::QueueClear();
    Shell("xdotool key --delay 30 a alt+x F1 shift+F1 ctrl+a shift+2 Home ctrl+Left space alt+F4");
    // xdotool reads its text in the caller's locale: in the POSIX one æ is no character at all.
    Shell("LC_ALL=C.UTF-8 xdotool type --delay 30 'Hæ€'");
    Shell("xdotool key alt+Return");
    // Shift+2 is '"' as on the Danish keyboard whatever the X layout; æ and € arrive as text.
    std::vector<int> want = {'a', 0, 45, 0, 59, 0, 84, 1, '"', 0, 71, 0, 115, ' ', 0, 107, 'H', 0xE6, 0x80};
    EXPECT_EQ(Collect(want.size(), 10000), want);
    until = clk::NowMs() + 5000;
    bool toggled = false;
    while (!(toggled = win::TakeDisplayToggle()) && clk::NowMs() < until) win::Wait(20);
    EXPECT_TRUE(toggled);

    Shell("xdotool keydown shift");
    until = clk::NowMs() + 5000;
    while (!win::ShiftHeld() && clk::NowMs() < until) win::Wait(20);
    EXPECT_TRUE(win::ShiftHeld());
    Shell("xdotool keyup shift");
    until = clk::NowMs() + 5000;
    while (win::ShiftHeld() && clk::NowMs() < until) win::Wait(20);
    EXPECT_FALSE(win::ShiftHeld());

    win::Beep(1000, 20);
    win::Close();  // and again, as the display-mode toggle does
    EXPECT_FALSE(win::IsOpen());
    ASSERT_TRUE(win::Open("TrivexPlatformTest", true)) << win::ErrorText();
    EXPECT_GT(gfx::Width(), 100);
    win::Close();
    keys::QueueClear();
}

// SDL would fall back to an invisible offscreen window; the operator must get an error instead.
TEST(SdlWindow, NoDisplayGivesSdlsError) {
    // 'set' tells a variable that was empty from one that did not exist, so that each can be put
    // back as it was.
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    } env[] = {{"DISPLAY", "", false}, {"WAYLAND_DISPLAY", "", false}, {"SDL_VIDEODRIVER", "", false}};
    for (Saved& e : env)
        if (const char* v = std::getenv(e.name)) e.value = v, e.set = true;
    // Change the environment only after the loop above has saved it.
    setenv("DISPLAY", ":999", 1);  // no server there
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    win::Options o;
    std::string err;
    ASSERT_TRUE(win::Configure(o, err));
    EXPECT_FALSE(win::Open("TrivexPlatformTest", false));
    EXPECT_FALSE(win::IsOpen());
    EXPECT_LT(win::ErrorCode(), 0);
    EXPECT_FALSE(win::ErrorText().empty());
    // A failed Open must leave no drawing surface behind.
    EXPECT_EQ(gfx::Width(), 0);
    for (Saved& e : env) {
        if (e.set) setenv(e.name, e.value.c_str(), 1);
        else unsetenv(e.name);
    }
}

}  // namespace
