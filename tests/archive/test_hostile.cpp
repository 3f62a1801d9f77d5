// Something else than a file under the name of every file the program reads: a FIFO (a plain
// open waits for a writer for ever), a folder, a device that never ends (/dev/zero), and
// symbolic links that go round in circles. Each reader must come back at once, take nothing,
// and tell the operator why.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "app/app.h"
#include "app/vehicleform.h"
#include "archive/csv.h"
#include "archive/fixture.h"
#include "archive/journal.h"
#include "base/rfile.h"
#include "config/reader.h"
#include "core/settings.h"
#include "measure/runbuffer.h"
#include "devices/rollerbox/flash.h"
#include "platform/keyscript.h"
#include "platform/picture.h"

namespace {

enum class Hostile { Fifo, Folder, Device, LinkLoop };

struct Kind {
    Hostile what;
    const char* name;
    std::string said;  // what the operator is told about it
};

const Kind kKinds[] = {
    {Hostile::Fifo, "FIFO", "ingen almindelig fil"},
    {Hostile::Folder, "folder", "en mappe, ingen fil"},
    {Hostile::Device, "/dev/zero", "ingen almindelig fil"},
    {Hostile::LinkLoop, "link loop", "symbolske links i ring"},
};

void Place(Hostile h, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove_all(path);
    switch (h) {
        case Hostile::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        case Hostile::Folder: std::filesystem::create_directory(path); break;
        case Hostile::Device: std::filesystem::create_symlink("/dev/zero", path); break;
        case Hostile::LinkLoop:
            std::filesystem::remove_all(path + ".other");
            std::filesystem::create_symlink(path + ".other", path);
            std::filesystem::create_symlink(path, path + ".other");
            break;
    }
}

class Hostiles : public ArchiveTest {
public:
    using ArchiveTest::Day, ArchiveTest::Home, ArchiveTest::Index, ArchiveTest::Messages, ArchiveTest::Press,
        ArchiveTest::Root, ArchiveTest::Said;
    void TearDown() override {
        ::alarm(0);
        ArchiveTest::TearDown();
    }
    // A saved measurement whose day file is then replaced.
    void SavedDay() {
        Save("VW", "Golf", "AB12345", 3, 1);
        SearchAll();
        ASSERT_TRUE(ReadListEntry(0, false));
    }
};

struct Reader {
    const char* file;
    // Where the file lies, once the fixture's folders exist.
    std::function<std::string(Hostiles&)> path;
    // Reads it the way the program does; false when the reader took it for a file.
    std::function<bool(Hostiles&, const std::string& path, std::string& said)> read;
    bool folderIsMissing = false;  // a folder reads as "not found" (the texts the program always had)
    const char* ownText = nullptr;  // the reader says this, in its own words, for every kind
};

TEST_F(Hostiles, EveryReaderRefusesWhatIsNoFileAtOnceAndSaysWhy) {
    const Reader readers[] = {
        {"day file (H)", [](Hostiles& t) { t.SavedDay(); return t.Day(); },
         [](Hostiles& t, const std::string&, std::string& said) {
             const bool reached = LoadMeasurement(false);
             said = t.Messages();
             return !reached && t.Said("Kan ikke finde filen"_w);
         }},
        {"day file named by the index (P, 1)", [](Hostiles& t) { t.SavedDay(); return t.Day(); },
         [](Hostiles& t, const std::string& path, std::string& said) {
             const size_t before = t.Index().size();
             IndexDayFile(path);
             said = t.Messages();
             return t.Index().size() == before;
         }},
        {"BILER.INX", [](Hostiles& t) { return t.Home + "BILER.INX"; },
         [](Hostiles& t, const std::string&, std::string& said) {
             BuildResultList();
             said = t.Messages();
             return !ReadIndexCopy() && t.Said("Pak filer først"_w);
         }},
        {"DirarEze.bin", [](Hostiles& t) { return t.Home + "DirarEze.bin"; },
         [](Hostiles& t, const std::string&, std::string& said) {
             const bool restored = LoadState();
             said = t.Messages();
             return !restored;
         }},
        {"configuration file", [](Hostiles& t) { return t.Root + "/anlaeg.cfg"; },
         [](Hostiles& t, const std::string& path, std::string& said) {
             CfgIo.Text = [](std::string_view s) { msg::Tell(s); };
             CfgIo.WaitKey = [] {};
             ReadConfigFile(path);
             ResetConfigIo();
             said = t.Messages();
             return !t.Said("Læser konfigurationsfilen"_w);
         },
         true},
        {"drive-cycle log (Shift+Alt+S)", [](Hostiles& t) { return t.Root + "/cyklus.CSV"; },
         [](Hostiles& t, const std::string& path, std::string& said) {
             ResetRunBuffer();
             const bool took = ImportCycleFile(path);
             said = t.Messages();
             return !took && RunBuf.RunCount == 0 && t.Said("Kan ikke læse "_w);
         }},
        {"picture (BMPBILLEDE)", [](Hostiles& t) { return t.Root + "/billede.bmp"; },
         [](Hostiles& t, const std::string& path, std::string& said) {
             std::string name = path;
             const bool drawn = DrawPicture(name, 0, 0, 100, 100, false);
             said = t.Messages();
             return !drawn && name.empty() && t.Said("Kan ikke finde ");
         }},
        {"flash image (F9)", [](Hostiles& t) { return t.Root + "/ver30x.img"; },
         [](Hostiles& t, const std::string& path, std::string& said) {
             Cfg.FLASHRAM = path;
             const bool loaded = LoadFlashPrograms(3);
             Cfg.FLASHRAM.clear();
             said = t.Messages();
             return !loaded && t.Said(std::string("Kan ikke læse "_w) + path);
         }},
        {"Skabelon.txt (I, F3)", [](Hostiles& t) { return t.Root + "/Skabelon.txt"; },
         [](Hostiles& t, const std::string&, std::string& said) {
             char cwd[4096];
             if (!getcwd(cwd, sizeof cwd) || chdir(t.Root.c_str()) != 0) return false;  // it lives in the current folder
             ResetForm();
             std::memset(VehicleText, 'x', kVehicleTextSize);
             t.Press(keys::Key::F3);
             t.Press(keys::Key::Esc);
             VehicleDataForm();
             said = t.Messages();
             const bool ok = chdir(cwd) == 0;
             return ok && VehicleText[0] == 'x' && t.Said("Skabelon.txt ikke korrekt");
         }},
        {"BILER.JNL (start)", [](Hostiles& t) { return t.Home + "BILER.JNL"; },
         [](Hostiles& t, const std::string&, std::string& said) {
             RecoverArchive();
             said = t.Messages();
             return true;
         },
         false, "BILER.JNL"},
        {"key script (--keys)", [](Hostiles& t) { return t.Root + "/keys.txt"; },
         [](Hostiles&, const std::string& path, std::string& said) {
             const bool loaded = keyscript::Load(path, said);
             keyscript::Reset();
             return !loaded;
         }},
    };
    for (const Reader& r : readers) {
        for (const Kind& k : kKinds) {
            SCOPED_TRACE(std::string(r.file) + " as " + k.name);
            TearDown();
            SetUp();
            const std::string path = r.path(*this);
            Place(k.what, path);
            ClearMessages();
            ::alarm(10);  // a reader that waits for ever ends the test program instead
            std::string said;
            EXPECT_TRUE(r.read(*this, path, said)) << said;
            ::alarm(0);
            const bool missing = r.folderIsMissing && k.what != Hostile::Fifo && k.what != Hostile::Device;
            const std::string want = r.ownText ? r.ownText : missing ? " ikke fundet" : k.said;
            EXPECT_NE(said.find(want), std::string::npos) << said;
        }
    }
}

// The shared open itself, for reading and both ways of writing: what each kind is reported as,
// that O_NONBLOCK does not stay on a file that is opened, and the size limit.
TEST(RegularFile, RefusesWhatIsNoFileAndWhatIsTooLarge) {
    char tmpl[] = "/tmp/txrfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const std::string p = dir + "/x";
        Place(k.what, p);
        for (int flags : {O_RDONLY, O_WRONLY | O_CREAT | O_APPEND, O_RDWR | O_CREAT | O_TRUNC}) {
            int err = 0;
            EXPECT_EQ(rfile::Open(p, flags, rfile::kAnySize, err), -1) << flags;
            EXPECT_EQ(rfile::ErrorText(err, false), k.said) << flags;
        }
        std::filesystem::remove_all(p);
        std::filesystem::remove_all(p + ".other");
    }
    const std::string f = dir + "/f";
    std::ofstream(f) << "12345";
    std::string got;
    EXPECT_EQ(rfile::ReadAll(f, 5, got), 0);
    EXPECT_EQ(got, "12345");
    EXPECT_EQ(rfile::ReadAll(f, 4, got), rfile::kTooBig);
    EXPECT_EQ(got, "");
    int err = 0;
    const int fd = rfile::Open(f, O_RDONLY, 5, err);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
    EXPECT_EQ(rfile::ReadAll(dir + "/none", 5, got), ENOENT);
    EXPECT_EQ(rfile::ErrorText(ENOENT, false), "File not found: (2)");
    std::filesystem::remove_all(dir);
}

}  // namespace
