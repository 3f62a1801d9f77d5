// The vehicle data form as the operator types into it, and its page through the day file and
// the template file.
#include <unistd.h>

#include <cstring>

#include "app/app.h"
#include "app/vehicleform.h"
#include "archive/fixture.h"
#include "graph/curves.h"

namespace {

using keys::Key;

class FormTest : public ArchiveTest {
protected:
    std::string oldCwd;
    void SetUp() override {
        ArchiveTest::SetUp();
        ResetMainLoop();
        ResetCurves();
        ResetForm();
        View.PlotSlot[1].Y = 3;
        View.CurrentX = 2;
        char buf[4096];
        oldCwd = getcwd(buf, sizeof buf) ? buf : "/";
        ASSERT_EQ(chdir(Root.c_str()), 0);  // the template lives in the current folder
    }
    void TearDown() override {
        if (!oldCwd.empty()) (void)chdir(oldCwd.c_str());
        ArchiveTest::TearDown();
    }
    static std::string Page(int from, int n) { return std::string(VehicleText + from, static_cast<size_t>(n)); }
    static void Line(int r, std::string_view s) { std::memcpy(VehicleText + r * kFormCols, s.data(), s.size()); }
    static void At(int row, int col) {
        Form.CursorRow = static_cast<int16_t>(row);
        Form.CursorCol = static_cast<int16_t>(col);
    }
    static std::string& Shown() {
        static std::string s;
        return s;
    }
    // Text longer than the key queue holds, typed one key whenever the queue has room.
    static std::string& Pending() {
        static std::string s;
        return s;
    }
    static void TypeSlowly(std::string_view cp1252) {
        Pending() = cp1252;
        Hooks.PollDevices = [] {
            if (Pending().empty() || !keys::QueueEmpty()) return;
            Type(Pending().substr(0, 1));
            Pending().erase(0, 1);
            if (Pending().empty()) Press(Key::Esc);
        };
    }
    // The queued keys, then Esc, through the form.
    static bool RunForm() {
        Press(Key::Esc);
        return VehicleDataForm();
    }
};

TEST_F(FormTest, TypingWrapsBeforeTheLastColumnInOverwriteMode) {
    Press(Key::Ins);  // overwrite
    TypeSlowly(std::string(75, 'a') + "b");
    EXPECT_FALSE(VehicleDataForm());
    Hooks.PollDevices = nullptr;
    EXPECT_EQ(Page(0, 75), std::string(75, 'a'));
    EXPECT_EQ(VehicleText[75], 0) << "column 75 is skipped by the wrap";
    EXPECT_EQ(VehicleText[76], 'b');
    EXPECT_EQ(Form.CursorRow, 1);
    EXPECT_EQ(Form.CursorCol, 1);
    EXPECT_FALSE(Scr.InsertMode);
}

TEST_F(FormTest, InsertingAndDeletingMoveTheWholeRestOfThePage) {
    // Enter in the middle of a line pushes its rest onto the next line and the lines after down.
    Line(0, "abcdef");
    Line(1, "xyz");
    VehicleText[3599] = 'q';  // beyond the last line shown: falls off the end
    At(0, 3);
    Press(Key::Enter);
    Type("Z");  // insert mode: goes in front of what was pushed down
    EXPECT_FALSE(RunForm());
    EXPECT_EQ(Page(0, 4), std::string("abc\0", 4));
    EXPECT_EQ(Page(76, 5), std::string("Zdef\0", 5));
    EXPECT_EQ(Page(153, 3), "xyz") << "one line down, and one more for the Z";
    EXPECT_EQ(VehicleText[3599], 0);

    // Del on the last cell pulls back the bytes behind line 39; Backspace deletes in insert mode.
    std::memset(VehicleText, 0, kVehicleTextSize);
    VehicleText[3039] = 'a';
    VehicleText[3040] = 'b';
    VehicleText[3599] = 'z';
    At(39, 75);
    Press(Key::Del);
    EXPECT_FALSE(RunForm());
    EXPECT_EQ(VehicleText[3039], 'b');
    EXPECT_EQ(VehicleText[3598], 'z');
    EXPECT_EQ(VehicleText[3599], 0);
    Line(5, "hello");
    At(5, 3);
    Press(Key::Backspace);
    EXPECT_FALSE(RunForm());
    EXPECT_EQ(Page(5 * kFormCols, 5), std::string("helo\0", 5));
}

TEST_F(FormTest, CursorKeys) {
    struct Case {
        const char* what;
        int row, col;
        Key key;
        int wantRow, wantCol;
    } cases[] = {
        {"End after the last character", 2, 0, Key::End, 2, 4},
        {"End with column 75 in use", 3, 0, Key::End, 3, 75},
        {"End on an empty line", 4, 30, Key::End, 4, 0},
        {"Home", 2, 40, Key::Home, 2, 0},
        {"Tab to the next stop", 0, 3, Key::Tab, 0, 10},
        {"Tab past 75 wraps and lands on 0", 0, 72, Key::Tab, 1, 0},
        {"Right stops on the last cell", 39, 75, Key::Right, 39, 75},
        {"Left from column 0", 6, 0, Key::Left, 5, 75},
        {"Left at the start", 0, 0, Key::Left, 0, 0},
        {"Up at the top", 0, 7, Key::Up, 0, 7},
        {"Down at the bottom", 39, 7, Key::Down, 39, 7},
    };
    Line(2, "ab c  ");
    VehicleText[3 * kFormCols + 75] = 'x';
    for (const Case& c : cases) {
        At(c.row, c.col);
        Press(c.key);
        EXPECT_FALSE(RunForm());
        EXPECT_EQ(Form.CursorRow, c.wantRow) << c.what;
        EXPECT_EQ(Form.CursorCol, c.wantCol) << c.what;
    }
}

TEST_F(FormTest, TemplateRoundTripAndItsFailures) {
    for (int i = 0; i < kVehicleTextSize; ++i) VehicleText[i] = static_cast<char>(i * 7 + 1);
    const std::string saved = Page(0, kVehicleTextSize);
    Press(Key::F2);
    EXPECT_FALSE(RunForm());
    EXPECT_TRUE(Said("Skabelon.txt skrevet")) << Messages();
    EXPECT_EQ(ReadText(Root + "/Skabelon.txt"), saved);

    std::memset(VehicleText, 0, kVehicleTextSize);
    Press(Key::F3);
    EXPECT_FALSE(RunForm());
    EXPECT_EQ(Page(0, kVehicleTextSize), saved);
    EXPECT_FALSE(Said("ikke korrekt"));

    // A short template is read as far as it goes; the rest of the page stays.
    WriteBytes(Root + "/Skabelon.txt", {'k', 'o', 'r', 't'});
    Press(Key::F3);
    EXPECT_FALSE(RunForm());
    EXPECT_TRUE(Said("Skabelon.txt ikke korrekt")) << Messages();
    EXPECT_EQ(Page(0, 4), "kort");
    EXPECT_EQ(Page(4, kVehicleTextSize - 4), saved.substr(4));

    // A template that cannot be written is said, and the old one is left whole.
    std::filesystem::create_directory(Root + "/Skabelon.txt.tmp");
    ClearMessages();
    Press(Key::F2);
    EXPECT_FALSE(RunForm());
    EXPECT_TRUE(Said("Skabelon.txt ikke skrevet")) << Messages();
    EXPECT_EQ(ReadText(Root + "/Skabelon.txt"), "kort");
}

TEST_F(FormTest, AltGSavesThePageWithTheRunAndLoadingBringsItBack) {
    MakeRun(5, 1);
    Type("i");
    Type("Motor: 1.6 TDI Æbleø"_w);
    keys::QueuePut(keys::Translate(keys::Press{Key::Letter, 'g', false, false, true}));  // Alt+G
    while (!keys::QueueEmpty()) DispatchKey();
    EXPECT_TRUE(Said("Måling er Gemt"_w)) << Messages();
    const std::string typed = Page(0, kVehicleTextSize);
    EXPECT_EQ(typed.substr(0, 20), "Motor: 1.6 TDI Æbleø"_w);

    // Another start: nothing in memory, then H loads the measurement and I shows its page.
    ResetArchive();
    ResetRunBuffer();
    std::memset(VehicleText, 0, kVehicleTextSize);
    SearchAll();
    Arc.ListPos = 0;
    Type("hi");
    Press(Key::Esc);
    // What the form shows while it waits for its key.
    Hooks.PollDevices = [] { Shown() = GridRow(4); };  // line 0 of the page
    while (!keys::QueueEmpty()) DispatchKey();
    Hooks.PollDevices = nullptr;
    EXPECT_EQ(Page(0, kVehicleTextSize), typed) << "byte for byte";
    EXPECT_EQ(Shown().substr(3, 20), "Motor: 1.6 TDI Æbleø"_w) << "drawn in the form";
}

}  // namespace
