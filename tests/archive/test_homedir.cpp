// A main folder whose name has Danish letters: the program holds it in Windows-1252 (the screen,
// the index's day-file names), the disk has it in UTF-8.
#include <filesystem>
#include <string>

#include "app/app.h"
#include "archive/fixture.h"
#include "config/reader.h"

namespace fs = std::filesystem;

namespace {

class HomeDirLetters : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        CfgIo.Text = [](std::string_view) {};
        CfgIo.WaitKey = [] {};
        CfgIo.ClearText = [] {};
        CfgIo.Pause = [](int) {};
    }
    void TearDown() override {
        ResetConfigIo();
        ArchiveTest::TearDown();
    }
};

TEST_F(HomeDirLetters, TheFolderIsCreatedUsedAndShownWithItsLetters) {
    const std::string program = Root + "/m\xE5linger/";      // Windows-1252
    const std::string disk = Root + "/m\xC3\xA5linger/";      // UTF-8
    struct Case {
        const char* saved;
        std::string file;
    } cases[] = {
        {"UTF-8", "HOVEDDIR=" + disk + "\r\n"},
        {"UTF-8 with BOM", "\xEF\xBB\xBFHOVEDDIR=" + disk + "\r\n"},
        {"Windows-1252", "; Anl\xE6g 1\r\nHOVEDDIR=" + program + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        std::error_code ec;
        fs::remove_all(disk, ec);
        ResetArchive();
        ClearMessages();
        WriteBytes(Root + "/t.cfg", std::vector<uint8_t>(c.file.begin(), c.file.end()));
        ReadConfigFile(Root + "/t.cfg");
        ASSERT_EQ(View.HomeDir, program);

        // Searched before anything is saved: the operator reads the folder on the message line.
        SearchAll();
        EXPECT_TRUE(Said("Kan ikke finde filen " + program + "BILER.INX")) << Messages();

        const std::vector<uint8_t> samples = Save("VW", "Golf", "PL12345", 5, 3);
        SaveState();
        EXPECT_TRUE(fs::is_regular_file(disk + "2013/0307.DAT"));
        EXPECT_TRUE(fs::is_regular_file(disk + "BILER.INX"));
        EXPECT_TRUE(fs::is_regular_file(disk + "DirarEze.bin"));
        EXPECT_FALSE(fs::exists(Root + "/mlinger"));
        EXPECT_FALSE(fs::exists(program));
        // The index names the day file as the Windows program does, in Windows-1252.
        const std::vector<uint8_t> index = Bytes(disk + "BILER.INX");
        ASSERT_EQ(index.size(), static_cast<size_t>(kIndexRecordSize));
        IndexRecord r;
        std::memcpy(r.b, index.data(), kIndexRecordSize);
        EXPECT_EQ(EntryFileName(r), program + "2013/0307.DAT");

        ResetRunBuffer();
        SearchAll();
        ASSERT_TRUE(LoadSlot(0));
        EXPECT_EQ(RunBytes(), samples);
        CurrentRunInfo.RegNo = "";
        LoadState();
        EXPECT_EQ(CurrentRunInfo.RegNo, "PL12345");  // the state file read back from the folder
    }
}

}  // namespace
