// Picture files (BMP, PNG and what else SDL2_image reads) for the idle screen and the print logo.
#pragma once
#include <string>

#include "platform/gfx.h"

// Reads the whole picture file into an image; false when it cannot be opened or decoded.
bool LoadPicture(const std::string& path, gfx::Image& out);

// Draws the named picture stretched over the screen rectangle (x1, y1)-(x2, y2) (absolute
// pixels), its colours inverted when `invert` is set; true when drawn. An empty name does
// nothing. A file that cannot be read is told to the operator once: the name is emptied so that
// it is not tried again.
bool DrawPicture(std::string& name, int x1, int y1, int x2, int y2, bool invert);
