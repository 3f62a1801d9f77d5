#include "app/print.h"

#include <cmath>
#include <cstdio>

#include "app/infoline.h"
#include "base/message.h"
#include "base/text.h"
#include "core/runinfo.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/printer.h"
#include "ui/screen.h"

PrintState Print;

namespace {

constexpr double kPrintedWidth = 0.95;   // of the page, and of half its height per picture
constexpr double kMargin = 0.05;
constexpr double kPageFull = 0.9;        // a picture that ends below this ends the page
constexpr long long kMaxImageBytes = 10'000'000;

int Round(double v) { return static_cast<int>(std::lround(v)); }

// Queue names are compared as PRINTER is written: any case, trailing blanks not counted.
std::string Folded(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string QueueNamed(const std::string& name) {
    const std::string want = Folded(text::Cp1252ToUtf8(name));
    for (const std::string& q : prn::ListQueues())
        if (Folded(q) == want) return q;
    return {};
}

// The size of the screen rectangle as a 24-bit bitmap with its 54-byte header, rows padded to 4.
long long ImageBytes(int w, int h) { return 54 + ((static_cast<long long>(w) * 3 + 3) / 4 * 4) * h; }

void Discard() {
    prn::DiscardDocument();
    Print.PrintY = 0;
}

// The header box in the top left of the graph screen, in cells of 0.8 of the normal size.
bool DrawPrintHeader() {
    if (!View.GraphMode) return false;
    const double w = Scr.CellW, h = Scr.CellH, f = Scr.TextFontSize;
    Scr.CellW *= 0.8;
    Scr.CellH *= 0.8;
    Scr.TextFontSize = std::trunc(f * 0.8);
    const int col = Cfg.FONTSIZE / 2 + 10, row = Round(Cfg.FONTSIZE / 2.0);
    OpenBox(col, row, col + 29, " Trivex2000 ", "", "", row + 7);
    ScreenText("Dato " + MeasurementDateText() + " " + ShownRunInfo.Make + " " + ShownRunInfo.Model + " " +
               ShownRunInfo.RegNo);
    Scr.CellW = w;
    Scr.CellH = h;
    Scr.TextFontSize = f;
    return true;
}

// Reads the choice of the printer list: a number 0..count-1, or Esc.
bool ReadChoice(int count, int& chosen) {
    static const CharSet digits = CharRange('0', '9');
    const int col = CursorColumn(), row = CursorRow();
    std::string entry;
    for (;;) {
        SetCursor(col, row);
        if (!EditLine(entry, 3, digits)) return false;
        if (!entry.empty() && entry.find_first_not_of("0123456789 ") == std::string::npos) {
            const int v = std::atoi(entry.c_str());
            if (v >= 0 && v < count) {
                chosen = v;
                return true;
            }
        }
        Beep(1000, 100);
    }
}

}  // namespace

void ResetPrint() {
    prn::DiscardDocument();
    Print = PrintState{};
    Print.PrinterName = Cfg.PRINTER;
}

std::string StartPrintGraph(const std::string& printerName) {
    if (prn::DocumentOpen()) return {};
    const std::string queue = QueueNamed(printerName);
    if (queue.empty()) return "No Handle";
    // A queue that refuses jobs would take the pictures now and drop them at the end.
    if (!prn::QueueAccepting(queue, Print.Why)) return "StartDoc error";
    const prn::Paper paper = prn::QueuePaper(queue);
    if (!prn::OpenDocument(queue, paper)) {
        Print.Why = "the document could not be made";
        return "StartDoc error";
    }
    Print.H = paper.PixelsX();
    Print.V = paper.PixelsY();
    Print.PrintY = 0;
    return {};
}

std::string AddPrintGraph(int x1, int y1, int x2, int y2) {
    if (!prn::DocumentOpen()) return "Run StartPrintGraph first";
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    if (w <= 0 || h <= 0) return {};
    if (ImageBytes(w, h) > kMaxImageBytes) return "AddPrintGraph: Too big image";
    const double fx = Print.H * kPrintedWidth / w, fy = Print.V * kPrintedWidth / h / 2;
    gfx::Image img;
    const gfx::Viewport vp = gfx::GetViewport();
    gfx::SetViewport(0, 0, gfx::MaxX(), gfx::MaxY(), true);
    gfx::GetImage(x1, y1, x2, y2, img);
    gfx::SetViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
    const int printedH = Round((y2 - y1) * fy);
    // Inverted: the black screen prints white, yellow curves blue.
    if (!prn::DrawImage(img, Round(Print.H * kMargin), Print.PrintY, Round((x2 - x1) * fx), printedH, true)) {
        Discard();
        return "StartPage error";
    }
    Print.PrintY += Round(Print.V * kMargin / 2 / 4) + printedH;
    if (Print.PrintY > kPageFull * Print.V) {
        Print.PrintY = 0;
        if (!prn::EndPage()) {
            Discard();
            return "EndPage error";
        }
    }
    return {};
}

std::string EndPrintGraph() {
    if (!prn::DocumentOpen()) return {};
    if (Print.PrintY != 0) {
        Print.PrintY = 0;
        if (!prn::EndPage()) {
            Discard();
            Print.Why = "the last page could not be ended";
            return "EndPage error";
        }
    }
    if (prn::PagesEnded() == 0) {  // nothing was printed into it (a refused picture)
        Discard();
        return {};
    }
    if (!prn::SubmitDocument("Trivex print", Print.Why)) return "EndDoc error";
    return "Printing done";
}

bool ChoosePrinter() {
    msg::Tell("Søger efter printere "_w);
    const std::vector<std::string> queues = prn::ListQueues();
    if (queues.empty()) {
        msg::Tell("Ingen printere fundet..."_w);
        return false;
    }
    const int n = static_cast<int>(queues.size());
    OpenBox(10, 2, 74, "Vælg Printer"_w, "", "", n + 8);
    SetCursor(1, 1);
    for (int i = 0; i < n; ++i) ScreenText(Int(i, 2) + "  :" + text::Utf8ToCp1252(queues[static_cast<size_t>(i)]) + "\r\n");
    ScreenText("\r\nValg: ");
    int chosen = 0;
    const bool ok = ReadChoice(n, chosen);
    CloseBox();
    if (ok) Print.PrinterName = text::Utf8ToCp1252(queues[static_cast<size_t>(chosen)]);
    return ok;
}

void PrintScreen(bool choose) {
    if ((choose || Print.PrinterName.empty()) && !ChoosePrinter()) return;
    if (const std::string err = StartPrintGraph(Print.PrinterName); !err.empty()) {
        msg::Tell("Fejl: " + Print.PrinterName + " ikke Ok:" + err);
        return;
    }
    const bool header = Print.PrintY == 0 && DrawPrintHeader();
    if (DrawPicture(Cfg.BMPLOGO, 0, Scr.MessageTop, gfx::MaxX(), gfx::MaxY(), true)) {
        // Inverted on screen, so that the inverting print gives the logo its own colours.
        msg::Tell(AddPrintGraph(0, 0, gfx::MaxX(), gfx::MaxY()));
        ClearMessageArea();
        msg::Tell("Tilføjer print "_w);
    } else {
        msg::Tell("Tilføjer print "_w);
        msg::Tell(AddPrintGraph(0, 0, gfx::MaxX(), Scr.MessageTop - 1));
    }
    if (header) CloseBox();
}

void PrintPage() {
    OpenBox(4, 37, 77, "", "", "", 42);
    SetCursor(1, 1);
    ScreenText(CurrentRunInfo.Make + " " + CurrentRunInfo.Model + " " + CurrentRunInfo.RegNo + "\r\n");
    ScreenText("  Dato " + MeasurementDateText() + std::string(19, ' '));
    PrintScreen(true);
    if (const std::string said = EndPrintGraph(); !said.empty()) msg::Tell(said + " ");
}

void FinishPrintAtEnd() {
    const std::string said = EndPrintGraph();
    if (said.empty() || said == "Printing done") return;
    // The screen is going: the log and stderr keep what became of the pictures.
    const std::string queue = text::Cp1252ToUtf8(Print.PrinterName);
    WriteStatusLog(said + ": " + Print.PrinterName + ": " + text::Utf8ToCp1252(Print.Why) + " ");
    std::fprintf(stderr, "trivex: the print job for %s was not sent: %s: %s\n", queue.c_str(), said.c_str(),
                 Print.Why.c_str());
}
