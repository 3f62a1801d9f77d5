// Printing the screen: pictures of the screen go into one open print document, two a page, and
// the document goes to the chosen printer queue as one job when it is finished (at the end of
// the program, or by the screens that print a page of their own).
// Result texts are those the operator sees; an empty text is success.
#pragma once
#include <string>

struct PrintState {
    std::string PrinterName;  // the chosen queue; PRINTER gives the start value; empty = none chosen
    int PrintY = 0;           // next picture's top on the current page, device pixels; 0 = no page
    int H = 0, V = 0;         // the open document's printable area in device pixels
    std::string Why;          // the print system's reason for the last failure (UTF-8)
};
extern PrintState Print;
void ResetPrint();  // no document, PrinterName from Cfg.PRINTER

std::string StartPrintGraph(const std::string& printerName);
std::string AddPrintGraph(int x1, int y1, int x2, int y2);  // absolute screen pixels, inclusive
std::string EndPrintGraph();  // "Printing done", an error text, or "" when no document is open

// The printer list in a box; false when there is none ("Ingen printere fundet...") or Esc.
bool ChoosePrinter();
// L: the choice first when `choose` or none is chosen, the header box on a fresh page while
// the graph screen is up, the logo over the message area, then the screen into the document.
void PrintScreen(bool choose);
// The small box of the form and the speedometer screens: the current vehicle and the date,
// then the screen printed and the document finished.
void PrintPage();

// The end of the program: the document is finished; a failure goes to the status log and stderr,
// as the screen is closing.
void FinishPrintAtEnd();
