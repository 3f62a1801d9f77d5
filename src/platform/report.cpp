/*
 * Writes one PDF at a time through cairo into a temporary file beside its destination, and gives
 * it the final name only once it is complete. Open fills the single static Doc, the drawing calls
 * add to its current page, and Close or Discard ends it. A cairo error sticks to the context, so
 * drawing after one does nothing and Close reports the failure. Release is the common way out, for
 * failures as well as success, and leaves Doc empty for the next Open.
 */
#include "platform/report.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cairo_image.h"

namespace rep {
namespace {

// Cairo measures PDF pages in points, 72 to the inch of 25.4 mm: the 210 mm page width becomes
// about 595.28 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

struct Document {
    std::string temporary, final;
    FILE* file = nullptr;
    int writeError = 0;  // errno of the first failed write
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};
Document Doc;

// Cairo calls this with each piece of PDF output; the closure is the address of Doc, which is
// static and so outlives the surface.
cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* d = static_cast<Document*>(closure);
    if (std::fwrite(data, 1, length, d->file) != length) {
        // EIO stands in when errno is 0, because a zero writeError means that no write failed.
        if (d->writeError == 0) d->writeError = errno ? errno : EIO;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

bool Healthy() { return Doc.cr && cairo_status(Doc.cr) == CAIRO_STATUS_SUCCESS; }

// The order matters: destroying an unfinished surface finishes it, which can still call Write, so
// the file is closed after it.
void Release() {
    if (Doc.cr) cairo_destroy(Doc.cr);
    if (Doc.surface) cairo_surface_destroy(Doc.surface);
    if (Doc.file) std::fclose(Doc.file);
    if (!Doc.temporary.empty()) unlink(Doc.temporary.c_str());
    Doc = Document{};
}

// The final name for the finished file, without replacing a file of that name: a hard link
// where the file system has them, else a rename after a look.
bool Publish(std::string& error) {
    if (link(Doc.temporary.c_str(), Doc.final.c_str()) == 0) return true;
    int e = errno;
    // EEXIST is final, but other link errors may only mean that the file system has no hard links.
    if (e != EEXIST && access(Doc.final.c_str(), F_OK) != 0) {
        if (rename(Doc.temporary.c_str(), Doc.final.c_str()) == 0) {
            // The temporary name is gone after the rename, so Release must not unlink it. After a
            // successful link it stays set, and Release removes that second name.
            Doc.temporary.clear();
            return true;
        }
        e = errno;
    }
    error = e == EEXIST ? "findes allerede" : std::strerror(e);
    return false;
}

}  // namespace

bool Open(const std::string& finalPath, const char* title) {
    Release();
    // mkstemp fills in the six X in place. The same folder keeps both names on one file system,
    // which link and rename need.
    std::string tmpl = finalPath + ".XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    // mkstemp makes it the owner's alone; a report is for everyone the folder lets read.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives the
    // file mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    Doc.temporary = tmpl;
    Doc.final = finalPath;
    Doc.file = fdopen(fd, "wb");
    if (!Doc.file) {
        // Release closes only Doc.file, which is null here, so the descriptor has to be closed by
        // hand.
        close(fd);
        Release();
        return false;
    }
    Doc.surface = cairo_pdf_surface_create_for_stream(&Write, &Doc, kPageWidthMm * kPointsPerMm, kPageHeightMm * kPointsPerMm);
    Doc.cr = cairo_create(Doc.surface);
    // A context created on a failed surface is itself in error, so this one check covers both
    // calls.
    if (!Healthy()) {
        Release();
        return false;
    }
    cairo_pdf_surface_set_metadata(Doc.surface, CAIRO_PDF_METADATA_TITLE, title);
    cairo_pdf_surface_set_metadata(Doc.surface, CAIRO_PDF_METADATA_CREATOR, "Trivex2000");
    cairo_scale(Doc.cr, kPointsPerMm, kPointsPerMm);
    return true;
}

void Text(double xMm, double yMm, double points, std::string_view utf8, bool fixedWidth, bool bold) {
    if (!Healthy()) return;
    // The view need not end in a zero byte, which cairo_show_text requires.
    const std::string s(utf8);
    cairo_select_font_face(Doc.cr, fixedWidth ? "DejaVu Sans Mono" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // The font size is in user units, here millimetres: 12 points become 4.23 mm, which the page
    // scale turns back into 12 points.
    cairo_set_font_size(Doc.cr, points / kPointsPerMm);
    cairo_set_source_rgb(Doc.cr, 0, 0, 0);
    cairo_move_to(Doc.cr, xMm, yMm);
    cairo_show_text(Doc.cr, s.c_str());
}

bool Image(const gfx::Image& img, double xMm, double yMm, double wMm, double hMm, bool invert) {
    if (!Healthy() || img.w <= 0 || img.h <= 0 || wMm <= 0 || hMm <= 0) return false;
    cairo_surface_t* s = prn::ImageSurface(img, invert);
    if (!s) return false;
    cairo_save(Doc.cr);
    cairo_translate(Doc.cr, xMm, yMm);
    // One image pixel becomes one unit: 1000 pixels across 180 mm give a factor of 0.18.
    // Translating first keeps the offset in millimetres.
    cairo_scale(Doc.cr, wMm / img.w, hMm / img.h);
    cairo_set_source_surface(Doc.cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(Doc.cr), CAIRO_FILTER_FAST);  // sharp curve lines
    cairo_paint(Doc.cr);
    cairo_restore(Doc.cr);
    cairo_surface_destroy(s);
    return Healthy();
}

void Line(double x1Mm, double y1Mm, double x2Mm, double y2Mm, double r, double g, double b) {
    if (!Healthy()) return;
    cairo_set_source_rgb(Doc.cr, r, g, b);
    cairo_set_line_width(Doc.cr, 0.6);
    cairo_move_to(Doc.cr, x1Mm, y1Mm);
    cairo_line_to(Doc.cr, x2Mm, y2Mm);
    cairo_stroke(Doc.cr);
}

void NewPage() {
    // The millimetre scale carries over to the next page. Close emits the last page itself, so a
    // NewPage after it would add a blank one.
    if (Healthy()) cairo_show_page(Doc.cr);
}

bool Close(std::string& error) {
    if (!Doc.cr) {
        error = "intet dokument";
        return false;
    }
    bool ok = Healthy();
    if (ok) cairo_show_page(Doc.cr);
    // Finishing sends the rest of the PDF through Write, so the surface status and writeError are
    // complete only after it.
    cairo_surface_finish(Doc.surface);
    ok = ok && cairo_surface_status(Doc.surface) == CAIRO_STATUS_SUCCESS && Doc.writeError == 0;
    if (ok && (std::fflush(Doc.file) != 0 || fsync(fileno(Doc.file)) != 0)) Doc.writeError = errno;
    ok = ok && Doc.writeError == 0;
    // fclose gives up the stream even when it fails; clearing the pointer keeps Release from
    // closing it twice.
    const int closed = std::fclose(Doc.file);
    Doc.file = nullptr;
    if (closed != 0 && ok) {
        ok = false;
        Doc.writeError = errno;
    }
    // A file error takes precedence over cairo's own text, which must be read before Release
    // destroys the surface.
    if (!ok) error = Doc.writeError ? std::strerror(Doc.writeError) : cairo_status_to_string(cairo_surface_status(Doc.surface));
    // A reader of the folder sees the report whole or not at all, and a report of the same
    // second from another station is kept.
    if (ok) ok = Publish(error);
    Release();
    return ok;
}

void Discard() { Release(); }

}  // namespace rep
