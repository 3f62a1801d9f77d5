// A report document: a PDF file written with cairo, A4 portrait, laid out in millimetres from
// the top left, with text as text (searchable and copyable) and screen images. One document at
// a time; the caller names the file (a temporary one that it renames when Close succeeds).
#pragma once
#include <string>
#include <string_view>

#include "platform/gfx.h"

namespace rep {

constexpr double kPageWidthMm = 210, kPageHeightMm = 297;

// Creates a new file of a name of its own beside `finalPath` (never one that exists: another
// station on a shared folder may write its report at the same second); false when it cannot.
bool Open(const std::string& finalPath, const char* title);
// Text in UTF-8 with its baseline at (x, y), in a sans-serif or a fixed-width face of `points`.
void Text(double xMm, double yMm, double points, std::string_view utf8, bool fixedWidth = false, bool bold = false);
// The image stretched into the rectangle, its colours inverted when `invert` is set.
bool Image(const gfx::Image& img, double xMm, double yMm, double wMm, double hMm, bool invert);
// A line 0.6 mm wide in the colour (r, g, b each 0..1).
void Line(double x1Mm, double y1Mm, double x2Mm, double y2Mm, double r = 0, double g = 0, double b = 0);
void NewPage();
// Ends the last page, finishes the PDF, puts its data on the disk and gives it the final name,
// which must not exist yet; false (the reason in `error`, the temporary file removed) when
// cairo or the file system failed anywhere on the way.
bool Close(std::string& error);
void Discard();  // closes without finishing and removes the temporary file

}  // namespace rep
