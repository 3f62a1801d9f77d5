// Printers are the print system's queues (CUPS). A print document is a PDF built in memory with
// cairo, in device pixels of the queue's resolution, and handed to the queue as one job when it
// is finished. Nothing is written to disk: a program that ends without finishing the document
// loses only the pictures not yet submitted.
#pragma once
#include <string>
#include <vector>

#include "platform/gfx.h"

namespace prn {

// The queues the print system offers (as `lpstat -e` lists them), the default queue first.
std::vector<std::string> ListQueues();

// Paper and resolution of a queue: its own default media with the margins the printer cannot
// print on, and its resolution, when it reports them; else A4 at 300 dpi with 5 mm all round.
struct Paper {
    double widthMm = 210, heightMm = 297;
    double leftMm = 5, topMm = 5, rightMm = 5, bottomMm = 5;
    int dpiX = 300, dpiY = 300;
    int PixelsX() const;  // the printable area's width in device pixels
    int PixelsY() const;
};
Paper QueuePaper(const std::string& queue);
// False with the print system's reason when the queue refuses new jobs (cupsreject, or a
// printer the scheduler has taken out of service).
bool QueueAccepting(const std::string& queue, std::string& why);

// One document at a time. Coordinates are device pixels of the paper given to OpenDocument,
// with (0, 0) at the top left corner of its printable area, as a printer's own are.
bool OpenDocument(const std::string& queue, const Paper& paper);
bool DocumentOpen();
// Draws the image stretched into the rectangle (x, y, w, h) of the current page, its colours
// inverted when `invert` is set; the page is started by the first drawing on it.
bool DrawImage(const gfx::Image& img, int x, int y, int w, int h, bool invert);
bool EndPage();
// Ends the document and submits it to its queue as one job titled `title`. The document is
// gone afterwards whatever the result; false with the print system's reason in `error`.
bool SubmitDocument(const char* title, std::string& error);
void DiscardDocument();
int PagesEnded();  // pages of the open document ended so far

}  // namespace prn
