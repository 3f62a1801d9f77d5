// A screen image as a cairo image surface, for the documents that the platform writes with cairo
// (the print job, the report). Inside platform/ only.
#pragma once
#include <cairo.h>

#include "platform/gfx.h"

namespace prn {

// The image in a new RGB24 surface, its colours inverted when `invert` is set; nullptr when cairo
// cannot make it. The caller destroys it.
cairo_surface_t* ImageSurface(const gfx::Image& img, bool invert);

}  // namespace prn
