// A report document: a PDF file written with cairo, A4 portrait, laid out in millimetres from
// the top left, with text as text (searchable and copyable) and screen images. One document at
// a time; the caller names the file (a temporary one that it renames when Close succeeds).
#pragma once
#include <string>
#include <string_view>

#include "platform/gfx.h"

namespace rep {

constexpr double kPageWidthMm = 210, kPageHeightMm = 297;

// Creates the file (replacing one of that name); false when it cannot be created.
bool Open(const std::string& diskPath, const char* title);
// Text in UTF-8 with its baseline at (x, y), in a sans-serif or a fixed-width face of `points`.
void Text(double xMm, double yMm, double points, std::string_view utf8, bool fixedWidth = false, bool bold = false);
// The image stretched into the rectangle, its colours inverted when `invert` is set.
bool Image(const gfx::Image& img, double xMm, double yMm, double wMm, double hMm, bool invert);
// A line 0.6 mm wide in the colour (r, g, b each 0..1).
void Line(double x1Mm, double y1Mm, double x2Mm, double y2Mm, double r = 0, double g = 0, double b = 0);
void NewPage();
// Ends the last page, finishes the PDF and closes the file with its data on the disk; false
// (the reason in `error`) when cairo or the file system failed anywhere on the way.
bool Close(std::string& error);
void Discard();  // closes without finishing; the caller removes the file

}  // namespace rep
