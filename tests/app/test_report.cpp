// F7: the report as a PDF in the measurement folder, its text read back with pdftotext.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/report.h"
#include "archive/archive.h"
#include "archive/dayfile.h"
#include "graph/graph_fixture.h"
#include "graph/redraw.h"
#include "graph/results.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a temporary folder of its own, with a blank vehicle page and cleared results,
// so counting the files below root shows exactly what a report left behind.
class Report : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        // mkdtemp writes the folder's real name over the X's, so this must be a writable array,
        // not a pointer to a literal.
        char tmpl[] = "/tmp/txr-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        View.HomeDir = root + "/";
        std::memset(VehicleText, 0, sizeof VehicleText);
        ::Results = ResultsState{};
        View.PlotSlot[1].Y = 3;
        View.CurrentX = 2;
    }
    void TearDown() override {
        // A folder without write permission cannot be emptied, so the owner's rights come back
        // before the removal, root first because the walk starts there.
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, ec);
        for (auto& e : fs::recursive_directory_iterator(root, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
        GraphTest::TearDown();
    }
    // A run of a named car with its factor by SAE J1349, and a second one compared with it.
    void TwoRuns() {
        const char* makes[] = {"Volvo", "Saab"};
        // Run 0 is the Volvo at 10:30 with 1000 N, run 1 the Saab at 10:31 with 1500 N, each with
        // nine records from 60 to 140 km/h.
        for (int k = 0; k < 2; ++k) {
            SectionHeader h;
            h.Rpm100 = 3000;
            h.Date = PackDate(2027, 1, 5);
            h.Time = PackTime(10, 30 + k);
            RunInfo info = CurrentRunInfo;
            info.Make = makes[k];
            info.Model = "V70";
            info.RegNo = "AB12345";
            info.Method = kMethodSae;
            info.CorrectionFactor = 1.011;
            // Filed under RunCount as it stands before the marker is stored, so this stays ahead
            // of Store.
            NoteSectionRun(h, RunBuf.RunCount, info);
            Store(MakeMarker(h));
            for (int kmh = 60; kmh <= 140; kmh += 10) Store(Rec(kmh, 1000 + k * 500));
        }
    }
    static std::string Said(const std::string& s) { return text::Cp1252ToUtf8(s); }
    std::string root;
};

TEST_F(Report, F7WritesAPdfWhoseTextCarriesVehicleResultsStandardAndForm) {
    if (Shell("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext is not installed";
    Cfg.VAERKSTED = std::string("Bilværksted Nord"_w);
    const std::string_view tyres = "Dæk: 205/55 R16"_w;
    // The page has rows of 76 bytes without line ends, so offset 152 is the start of the third
    // row.
    std::memcpy(VehicleText + 2 * 76, tyres.data(), tyres.size());
    TwoRuns();
    GraphRedrawPlots();
    const std::string said = WriteReport();
    ASSERT_EQ(said.rfind("Rapport gemt: ", 0), 0u) << Said(said);
    // The prefix is 14 characters and one more follows the path, hence 15 off the length.
    const std::string file = said.substr(14, said.size() - 15);
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(root)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file left beside it";
    EXPECT_EQ(fs::path(file).extension(), ".PDF");
    // Only the length is compared, as the digits depend on the clock: 4 + 1 + 6 + 4 = 15.
    EXPECT_EQ(fs::path(file).filename().string().size(), std::string("mmdd-hhmmss.PDF").size());

    const std::string t = Shell("pdftotext -layout '" + file + "' -");
    // The vehicle under the header is the run on screen, the last one.
    EXPECT_LT(t.find("Saab V70"), t.find("Resultater")) << t;
    // This also catches a missing "Resultater", which the comparison above would let pass because
    // npos is larger than any position.
    for (const char* want : {"Bilværksted Nord", "Saab V70", "Volvo V70 AB12345", "Resultater", "SAE J1349",
                             "K=1.011", "Korrektion: SAE J1349, K = 1.011 ved 990 mbar, 25.0 °C og 30.0 % relativ fugtighed", "Køretøjsdata", "Dæk: 205/55 R16"})
        EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
    // The table is text with the box's own figures: 140 km/h at 1000 N and at 1500 N.
    EXPECT_NE(t.find(" 52.8 Hk"), std::string::npos) << t;
    // Half as much force again at the same speed gives half as much power again: 52.8 x 1.5 =
    // 79.2.
    EXPECT_NE(t.find(" 79.2 Hk"), std::string::npos) << t;
    const std::string info = Shell("pdfinfo '" + file + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 2) << "the graph page and the form's";
}

TEST_F(Report, AFolderThatTakesNoFileGivesADanishMessageAndLeavesNothing) {
    TwoRuns();
    GraphRedrawPlots();
    // The year folder is a plain file: no report can go under it, not even for root.
    const fs::path year = fs::path(DayFileName(".PDF")).parent_path();
    // Removes the folder only while it is empty, which frees its name for the plain file.
    fs::remove(year);
    { std::FILE* f = std::fopen(year.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    const std::string said = WriteReport();
    EXPECT_EQ(said.rfind("Rapporten kunne ikke skrives: ", 0), 0u) << Said(said);
    EXPECT_EQ(fs::file_size(year), 0u);
    size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(root)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "only the plain file";
}

TEST_F(Report, AReportOfTheSameSecondFromAnotherStationIsKept) {
    TwoRuns();
    GraphRedrawPlots();
    // The clock stands still from here, so WriteReport arrives at the same second and the same
    // name as the file made below. A running clock could tick over in between and the names would
    // no longer collide.
    clk::SetManual(1'800'000'000'000);
    const clk::LocalTime now = clk::Now();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%02d%02d%02d.PDF", now.hour, now.minute, now.second);
    const fs::path theirs = DayFileName(suffix);
    { std::FILE* f = std::fopen(theirs.c_str(), "w"); ASSERT_NE(f, nullptr); std::fputs("theirs", f); std::fclose(f); }
    const std::string said = WriteReport();
    EXPECT_EQ(said, std::string("Rapporten kunne ikke skrives: "_w) + theirs.string() + " (findes allerede) ");
    // Still the six bytes of "theirs": the other station's report was not overwritten.
    EXPECT_EQ(fs::file_size(theirs), 6u);
    size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(root)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file left";
}

}  // namespace
