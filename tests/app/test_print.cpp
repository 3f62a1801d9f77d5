// L against a print scheduler of the test's own: the job that comes out of its queue is read
// back (page count, the pictures rendered and compared with the screen).
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "base/text.h"
#include "app/print.h"
#include "base/message.h"
#include "core/settings.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/printer.h"
#include "private_cups.h"
#include "run_trivex.h"
#include "shell.h"

namespace {

// The job's file once the backend has copied it whole.
std::string WaitForJob(const fs::path& out) {
    for (int i = 0; i < 300; ++i) {
        std::ifstream f(out, std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (s.size() > 8 && s.find("%%EOF", s.size() - 8) != std::string::npos) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

int Brightness(gfx::Rgb p) { return static_cast<int>(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)); }

// The document without a scheduler behind it (CUPS_SERVER names a socket that is not there).
TEST(PrintDocument, TooBigAPictureIsRefusedAndAFailedSubmissionIsNoSuccess) {
    setenv("CUPS_SERVER", (testing::TempDir() + "no-scheduler.sock").c_str(), 1);
    ResetSettings();
    ResetPrint();
    EXPECT_EQ(AddPrintGraph(0, 0, 99, 99), "Run StartPrintGraph first");
    EXPECT_EQ(StartPrintGraph("Kontor"), "No Handle") << "no queue of that name";
    EXPECT_EQ(EndPrintGraph(), "") << "no document open";

    gfx::InitFramebuffer(2400, 1500);
    ASSERT_TRUE(prn::OpenDocument("Kontor", prn::Paper{}));
    Print.H = 2480;
    Print.V = 3508;
    EXPECT_EQ(AddPrintGraph(0, 0, 2399, 1388), "AddPrintGraph: Too big image");  // 54 + 7200 x 1389 bytes
    EXPECT_EQ(AddPrintGraph(0, 0, 2399, 1387), "");                              // 9 986 454 bytes
    EXPECT_EQ(Print.PrintY, 1665 + 22);
    EXPECT_EQ(EndPrintGraph(), "EndDoc error");
    EXPECT_FALSE(prn::DocumentOpen()) << "a failed submission still ends the document";
    EXPECT_FALSE(Print.Why.empty()) << "the print system's reason is kept";
    unsetenv("CUPS_SERVER");
}

// A printer that says what it can print on: US Letter (612 x 792 pt) at 300 dpi, the printable
// area 18 pt in from the left, 36 pt from the right and the bottom, 54 pt from the top. In
// device pixels the sheet is 2550 x 3300, the printable area 2325 x 2925 from (75, 225).
const char* const kLetterWithMargins = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TXMARGIN.PPD"
*Manufacturer: "Trivex test"
*Product: "(Margins)"
*ModelName: "Trivex test margins"
*ShortNickName: "Trivex test margins"
*NickName: "Trivex test margins"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 -"
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/Letter: "18 36 576 738"
*DefaultPaperDimension: Letter
*PaperDimension Letter/Letter: "612 792"
*OpenUI *Resolution: PickOne
*OrderDependency: 10 AnySetup *Resolution
*DefaultResolution: 300dpi
*Resolution 300dpi/300 dpi: "<</HWResolution[300 300]>>setpagedevice"
*CloseUI: *Resolution
)ppd";

// The jobs the queue has finished, one line each.
int CompletedJobs(const std::string& queue) {
    const std::string out = Shell("lpstat -W completed -o " + queue);
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

class PrintTest : public ::testing::Test {
protected:
    PrivateCups cups;
    void SetUp() override {
        std::string why;
        if (!cups.Start(why)) GTEST_SKIP() << "no private print scheduler: " << why;
    }
};

// The document stays open while pictures are added, however long the operator takes between
// them, and goes to the queue as one job when the program ends: two pictures a page, the header
// on the first of each page, all of it inside what the printer can print on.
TEST_F(PrintTest, ScreensGoIntoOneJobAtTheEndTwoAPageInsideThePrintableArea) {
    TrivexRun t("print");
    const fs::path out = t.dir / "printed" / "job.pdf";
    ASSERT_TRUE(cups.AddQueue("Kontor", out.string(), false, kLetterWithMargins));
    t.Write("t.cfg", "PRINTER=KONTOR ;the queue's name in another case\r\n");
    ASSERT_EQ(t.Run("key F3\nwait 300\nshot screen.png\nkey l\nwait 11500\nkey l\nkey l\nwait 100\nkey Alt+X\n"), 0)
        << t.Read("stderr.txt");
    const std::string log = t.Read("StatusScr.txt");
    EXPECT_NE(log.find("Tilføjer print "_w), std::string::npos);
    EXPECT_EQ(log.find("Printing done"), std::string::npos) << "nothing was sent while the program ran: " << log;
    const std::string pdf = WaitForJob(out);
    ASSERT_FALSE(pdf.empty()) << "no job came out of the queue";
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(Shell("pdfinfo '" + out.string() + "'").find("Pages:           2"), std::string::npos);
    EXPECT_EQ(CompletedJobs("Kontor"), 1);

    // Page 1 at the queue's 300 dpi.
    ASSERT_EQ(std::system(("pdftoppm -r 300 -f 1 -l 1 -png '" + out.string() + "' '" + (t.dir / "page").string() +
                           "'").c_str()), 0);
    gfx::Image page, screen;
    ASSERT_TRUE(LoadPicture((t.dir / "page-1.png").string(), page));
    ASSERT_TRUE(LoadPicture((t.dir / "screen.png").string(), screen));
    ASSERT_EQ(page.w, 2550);
    ASSERT_EQ(page.h, 3300);
    const int areaX = 75, areaY = 225, H = 2325, V = 2925;
    int inkOutside = 0;
    for (int y = 0; y < page.h; ++y)
        for (int x = 0; x < page.w; ++x)
            if ((x < areaX || x >= areaX + H || y < areaY || y >= areaY + V) &&
                Brightness(page.px[static_cast<size_t>(y) * page.w + x]) < 700)
                ++inkOutside;
    EXPECT_EQ(inkOutside, 0) << "ink outside the printable area";
    // Where the pictures lie in the printable area: 0.05 of its width in and 0.95 wide, the
    // screen above the message area; the first at the top, the second after it and the gap.
    const int msgTop = screen.h - 1 - static_cast<int>(std::lround(2.8 * screen.h / 44.8));
    // The picture's size is the rectangle's width less one times the factor (so is the
    // original's), over which the whole rectangle is stretched.
    const double printedW = std::lround((screen.w - 1) * H * 0.95 / screen.w);
    const double printedH = std::lround((msgTop - 1) * V * 0.95 / msgTop / 2);
    const double fx = printedW / screen.w, fy = printedH / msgTop;
    const double left = areaX + std::lround(H * 0.05);
    const double top[2] = {static_cast<double>(areaY), areaY + printedH + std::lround(V * 0.05 / 2 / 4)};
    // The header box in screen pixels: cells of 0.8, columns 12..41, rows 2..9.
    const double cw = screen.w / 80.0 * 0.8, ch = screen.h / 44.8 * 0.8;
    auto inHeader = [&](int sx, int sy) { return sx >= 11 * cw - 2 && sx <= 41 * cw + 2 && sy >= 1 * ch - 2 && sy <= 9 * ch + 2; };
    // Page pixels that are not the inverted screen pixel under them, inside and outside the
    // header box, for picture k.
    struct Count { int in = 0, inBad = 0, out = 0, outBad = 0; };
    auto compare = [&](int k) {
        Count c;
        for (int y = 0; y < page.h; ++y)
            for (int x = 0; x < page.w; ++x) {
                const double sx = (x + 0.5 - left) / fx, sy = (y + 0.5 - top[k]) / fy;
                if (sx < 1 || sy < 1 || sx >= screen.w - 2 || sy >= msgTop - 2) continue;
                // Only page pixels well inside one screen pixel.
                const double ex = sx - std::floor(sx), ey = sy - std::floor(sy);
                if (ex < 0.25 || ex > 0.75 || ey < 0.25 || ey > 0.75) continue;
                const gfx::Rgb s = screen.px[static_cast<size_t>(sy) * screen.w + static_cast<size_t>(sx)];
                const gfx::Rgb p = page.px[static_cast<size_t>(y) * page.w + x];
                const bool bad = std::abs(Brightness(p) - (765 - Brightness(s))) > 120;
                if (inHeader(static_cast<int>(sx), static_cast<int>(sy))) { ++c.in; c.inBad += bad; }
                else { ++c.out; c.outBad += bad; }
            }
        return c;
    };
    const Count first = compare(0), second = compare(1);
    // Both pictures are the screen inverted (the black screen prints white, yellow blue), up to
    // the thin lines that fall between the page's pixels.
    // The only difference: the correction factor that L writes in the top right corner.
    EXPECT_LT(first.outBad, first.out / 200) << first.outBad << " of " << first.out;
    EXPECT_LT(second.outBad, second.out / 200) << second.outBad << " of " << second.out;
    EXPECT_LT(second.inBad, second.in / 200) << "the second picture on the page has no header";
    EXPECT_GT(first.inBad, first.in / 50) << "the first one has it: " << first.inBad << " of " << first.in;
}

TEST_F(PrintTest, AltLInTheVehicleFormSendsItsPageAtOnce) {
    TrivexRun t("print_form");
    const fs::path out = t.dir / "printed" / "job.pdf";
    ASSERT_TRUE(cups.AddQueue("Kontor", out.string()));
    // The choice is offered every time: the first queue; the job goes before the form is left.
    ASSERT_EQ(t.Run("key i\ntext Motor 1.6\nkey Alt+L\nwait 100\ntext 0\nkey Enter\nwait 300\n"
                    "dump form.txt\nkey Esc\nkey Alt+X\n"), 0) << t.Read("stderr.txt");
    EXPECT_NE(t.Read("form.txt").find("Motor 1.6"), std::string::npos) << "the form is drawn again";
    EXPECT_NE(t.Read("StatusScr.txt").find("Printing done "), std::string::npos) << t.Read("StatusScr.txt");
    ASSERT_FALSE(WaitForJob(out).empty());
    EXPECT_NE(Shell("pdfinfo '" + out.string() + "'").find("Pages:           1"), std::string::npos);
}

// F6's box is on the screen that L prints: the same screen with and without it prints
// differently, and the difference lies right of the header box, where the box stands.
TEST_F(PrintTest, TheResultsBoxIsPrintedWithTheScreen) {
    gfx::Image pages[2];
    for (int k = 0; k < 2; ++k) {
        TrivexRun t(k ? "print_box" : "print_nobox");
        const fs::path out = t.dir / "printed" / "job.pdf";
        ASSERT_TRUE(cups.AddQueue(k ? "MedBoks" : "UdenBoks", out.string()));
        // TIDOFF: the header's date without the minute, which may change between the two.
        t.Write("t.cfg", std::string(k ? "PRINTER=MEDBOKS\r\n" : "PRINTER=UDENBOKS\r\n") + "TIDOFF\r\n");
        ASSERT_EQ(t.Run(std::string("key F3\n") + (k ? "key F6\n" : "") + "wait 300\ndump s.txt\nkey l\nwait 100\nkey Alt+X\n"), 0)
            << t.Read("stderr.txt");
        EXPECT_EQ(t.Read("s.txt").find("Resultater") != std::string::npos, k == 1);
        ASSERT_FALSE(WaitForJob(out).empty());
        ASSERT_EQ(std::system(("pdftoppm -r 50 -f 1 -l 1 -png '" + out.string() + "' '" + (t.dir / "page").string() + "'").c_str()), 0);
        ASSERT_TRUE(LoadPicture((t.dir / "page-1.png").string(), pages[k]));
    }
    ASSERT_EQ(pages[0].w, pages[1].w);
    ASSERT_EQ(pages[0].h, pages[1].h);
    int differ = 0, leftmost = pages[0].w;
    for (int y = 0; y < pages[0].h; ++y)
        for (int x = 0; x < pages[0].w; ++x) {
            const size_t i = static_cast<size_t>(y) * pages[0].w + x;
            if (std::abs(Brightness(pages[0].px[i]) - Brightness(pages[1].px[i])) > 200) {
                ++differ;
                leftmost = std::min(leftmost, x);
            }
        }
    EXPECT_GT(differ, 100) << "the box's frame and text";
    EXPECT_GT(leftmost, pages[0].w / 4) << "right of the header box";
}

TEST_F(PrintTest, WithoutAQueueLSaysSoAndEscInTheChoicePrintsNothing) {
    TrivexRun none("print_none");
    ASSERT_EQ(none.Run("key F3\nwait 100\nkey l\nwait 100\nkey Alt+X\n"), 0) << none.Read("stderr.txt");
    const std::string log = none.Read("StatusScr.txt");
    EXPECT_NE(log.find("Søger efter printere Ingen printere fundet..."_w), std::string::npos) << log;
    EXPECT_EQ(log.find("Tilføjer print"_w), std::string::npos);

    TrivexRun esc("print_esc");
    const fs::path out = esc.dir / "printed" / "job.pdf";
    ASSERT_TRUE(cups.AddQueue("Kontor", out.string()));
    // No PRINTER: L offers the list of queues first. Enter on the empty field and a number
    // outside the list are refused and the field stays open; Esc there ends the command.
    ASSERT_EQ(esc.Run("key F3\nwait 100\nkey l\nwait 100\nkey Enter\ntext 1\nkey Enter\nwait 100\n"
                      "dump choice.txt\nkey Esc\nwait 100\ndump after.txt\nkey Alt+X\n"), 0);
    const std::string choice = esc.Read("choice.txt");
    EXPECT_NE(choice.find("Vælg Printer"), std::string::npos) << choice;
    EXPECT_NE(choice.find(" 0  :Kontor"), std::string::npos) << choice;
    EXPECT_NE(choice.find("Valg: 1"), std::string::npos) << choice;
    EXPECT_EQ(esc.Read("after.txt").find("Vælg Printer"), std::string::npos) << "Esc closed the choice";
    EXPECT_EQ(esc.Read("StatusScr.txt").find("Tilføjer print"_w), std::string::npos);
    EXPECT_EQ(Shell("lpstat -W all -o"), "");
    EXPECT_FALSE(fs::exists(out));
}

// A queue that refuses jobs: L says so at once and keeps no pictures; one that starts refusing
// after the pictures were taken loses them at the end, and the log and stderr say so. PRINTER
// is read in upper case.
TEST_F(PrintTest, ARefusingQueueIsToldAtLAndAtTheEnd) {
    TrivexRun early("print_rejecting");
    const fs::path out = early.dir / "printed" / "job.pdf";
    ASSERT_TRUE(cups.AddQueue("Kontor", out.string()));
    ASSERT_EQ(std::system("/usr/sbin/cupsreject -r 'Papir mangler' Kontor"), 0);
    early.Write("t.cfg", "PRINTER=Kontor\r\n");
    ASSERT_EQ(early.Run("key F3\nwait 100\nkey l\nwait 100\nkey Alt+X\n"), 0) << early.Read("stderr.txt");
    const std::string said = early.Read("StatusScr.txt");
    EXPECT_NE(said.find("Fejl: KONTOR ikke Ok:StartDoc error"), std::string::npos) << said;
    EXPECT_EQ(said.find("Tilføjer print"_w), std::string::npos) << said;

    ASSERT_EQ(std::system("/usr/sbin/cupsaccept Kontor"), 0);
    TrivexRun late("print_rejected_late");
    late.Write("t.cfg", "PRINTER=Kontor\r\n");
    std::thread program([&] { late.Run("key F3\nwait 100\nkey l\nwait 4000\nkey Alt+X\n"); });
    bool added = false;
    for (int i = 0; i < 300 && !added; ++i) {
        added = late.Read("StatusScr.txt").find("Tilføjer print"_w) != std::string::npos;
        if (!added) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (added) {
        EXPECT_EQ(std::system("/usr/sbin/cupsreject -r 'Papir mangler' Kontor"), 0);
    }
    program.join();
    ASSERT_TRUE(added) << "L did not take the picture";
    ASSERT_EQ(late.exitCode, 0) << late.Read("stderr.txt");
    const std::string log = late.Read("StatusScr.txt");
    EXPECT_NE(log.find("EndDoc error: KONTOR: "), std::string::npos) << log;
    EXPECT_NE(late.Read("stderr.txt").find("the print job for KONTOR was not sent: EndDoc error"), std::string::npos)
        << late.Read("stderr.txt");
    EXPECT_EQ(CompletedJobs("Kontor"), 0);
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
