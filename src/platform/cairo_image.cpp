/*
 * Copies a screen image pixel by pixel into a new cairo surface, optionally inverting its colours.
 */
#include "platform/cairo_image.h"

#include <cstddef>
#include <cstdint>

namespace prn {

cairo_surface_t* ImageSurface(const gfx::Image& img, bool invert) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, img.w, img.h);
    // On failure cairo returns an error surface, not a null pointer, so the status has to be
    // asked.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint32_t flip = invert ? 0xFFFFFFu : 0u;
    for (int r = 0; r < img.h; ++r) {
        // The stride counts bytes and may exceed four times the width.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(r) * stride);
        const gfx::Rgb* src = &img.px[static_cast<size_t>(r) * static_cast<size_t>(img.w)];
        for (int c = 0; c < img.w; ++c) row[c] = (src[c] ^ flip) & 0xFFFFFFu;
    }
    // Required after direct pixel writes, so that cairo drops anything it cached.
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace prn
