// The print system through libcups, the document through cairo's PDF surface. A job is sent the
// IPP way: Create-Job, then Send-Document with the whole PDF as its one document, which closes
// the job. The scheduler is the one CUPS_SERVER (or the client configuration) names.
#include "platform/printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/cairo_image.h"

namespace prn {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
constexpr int kConnectMs = 5000;

struct Document {
    std::string queue;
    std::string pdf;  // what cairo has written so far
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int pagesEnded = 0;
};
Document Doc;

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void Close() {
    if (Doc.cr) cairo_destroy(Doc.cr);
    if (Doc.surface) cairo_surface_destroy(Doc.surface);
    Doc = Document{};
}

bool Healthy() { return Doc.cr && cairo_status(Doc.cr) == CAIRO_STATUS_SUCCESS; }

// The resolution a queue reports, in dots per inch; false when it reports none.
bool QueueResolution(cups_dest_t* dest, cups_dinfo_t* info, int& dpiX, int& dpiY) {
    ipp_attribute_t* a = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
    if (!a || ippGetValueTag(a) != IPP_TAG_RESOLUTION) return false;
    int yres = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int xres = ippGetResolution(a, 0, &yres, &units);
    if (xres <= 0 || yres <= 0) return false;
    if (units == IPP_RES_PER_CM) {
        xres = static_cast<int>(std::lround(xres * 2.54));
        yres = static_cast<int>(std::lround(yres * 2.54));
    }
    dpiX = xres;
    dpiY = yres;
    return true;
}

}  // namespace

int Paper::PixelsX() const { return static_cast<int>(std::lround((widthMm - leftMm - rightMm) / kMmPerInch * dpiX)); }
int Paper::PixelsY() const { return static_cast<int>(std::lround((heightMm - topMm - bottomMm) / kMmPerInch * dpiY)); }

std::vector<std::string> ListQueues() {
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        if (dests[i].instance) continue;  // an instance is a set of options on a queue listed already
        if (dests[i].is_default) names.insert(names.begin(), dests[i].name);
        else names.emplace_back(dests[i].name);
    }
    cupsFreeDests(n, dests);
    return names;
}

Paper QueuePaper(const std::string& queue) {
    Paper p;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
    if (!dest) return p;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        cups_size_t size{};
        // Hundredths of a millimetre. A size whose margins leave nothing to print on is no size.
        if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size) && size.width > 0 && size.length > 0 &&
            size.left >= 0 && size.right >= 0 && size.top >= 0 && size.bottom >= 0 &&
            size.left + size.right < size.width && size.top + size.bottom < size.length) {
            p.widthMm = size.width / 100.0;
            p.heightMm = size.length / 100.0;
            p.leftMm = size.left / 100.0;
            p.rightMm = size.right / 100.0;
            p.topMm = size.top / 100.0;
            p.bottomMm = size.bottom / 100.0;
        }
        QueueResolution(dest, info, p.dpiX, p.dpiY);
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return p;
}

bool QueueAccepting(const std::string& queue, std::string& why) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
    if (!dest) {
        why = cupsLastErrorString();
        return false;
    }
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const bool ok = !accepting || std::strcmp(accepting, "false") != 0;
    if (!ok) {
        const char* said = cupsGetOption("printer-state-message", dest->num_options, dest->options);
        why = said && *said ? said : "the queue is not accepting jobs";
    }
    cupsFreeDests(1, dest);
    return ok;
}

bool OpenDocument(const std::string& queue, const Paper& paper) {
    Close();
    Doc.queue = queue;
    Doc.surface = cairo_pdf_surface_create_for_stream(&Append, &Doc.pdf, paper.widthMm / kMmPerInch * kPointsPerInch,
                                                      paper.heightMm / kMmPerInch * kPointsPerInch);
    Doc.cr = cairo_create(Doc.surface);
    if (!Healthy()) {
        Close();
        return false;
    }
    cairo_pdf_surface_set_metadata(Doc.surface, CAIRO_PDF_METADATA_TITLE, "Trivex print");
    cairo_scale(Doc.cr, kPointsPerInch / paper.dpiX, kPointsPerInch / paper.dpiY);
    // The page keeps this for every later page: cairo_show_page leaves the transformation alone.
    cairo_translate(Doc.cr, paper.leftMm / kMmPerInch * paper.dpiX, paper.topMm / kMmPerInch * paper.dpiY);
    return true;
}

bool DocumentOpen() { return Doc.cr != nullptr; }
int PagesEnded() { return Doc.pagesEnded; }

bool DrawImage(const gfx::Image& img, int x, int y, int w, int h, bool invert) {
    if (!Healthy() || img.w <= 0 || img.h <= 0 || w <= 0 || h <= 0) return false;
    cairo_surface_t* s = ImageSurface(img, invert);
    if (!s) return false;
    cairo_save(Doc.cr);
    cairo_translate(Doc.cr, x, y);
    cairo_scale(Doc.cr, static_cast<double>(w) / img.w, static_cast<double>(h) / img.h);
    cairo_set_source_surface(Doc.cr, s, 0, 0);
    // Screen pixels stay sharp squares on paper, as the thin curve lines need.
    cairo_pattern_set_filter(cairo_get_source(Doc.cr), CAIRO_FILTER_FAST);
    cairo_paint(Doc.cr);
    cairo_restore(Doc.cr);
    cairo_surface_destroy(s);
    return Healthy();
}

bool EndPage() {
    if (!Healthy()) return false;
    cairo_show_page(Doc.cr);
    if (!Healthy()) return false;
    ++Doc.pagesEnded;
    return true;
}

void DiscardDocument() { Close(); }

bool SubmitDocument(const char* title, std::string& error) {
    if (!Doc.cr) {
        error = "no document";
        return false;
    }
    cairo_surface_finish(Doc.surface);
    if (cairo_surface_status(Doc.surface) != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(cairo_surface_status(Doc.surface));
        Close();
        return false;
    }
    const std::string queue = Doc.queue, pdf = std::move(Doc.pdf);
    Close();
    // Connected here with a time limit, so that an unreachable scheduler holds the program up
    // for seconds, not for the library's default of a minute.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
    if (!http) {
        error = "the print system cannot be reached";
        return false;
    }
    const int job = cupsCreateJob(http, queue.c_str(), title, 0, nullptr);
    if (job <= 0) {
        error = cupsLastErrorString();
        httpClose(http);
        return false;
    }
    bool ok = cupsStartDocument(http, queue.c_str(), job, title, CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
    for (size_t at = 0; ok && at < pdf.size();) {
        const size_t n = std::min<size_t>(pdf.size() - at, 65536);
        ok = cupsWriteRequestData(http, pdf.data() + at, n) == HTTP_STATUS_CONTINUE;
        at += n;
    }
    // Finishing also reads the scheduler's answer, so it runs even after a failed write.
    const bool finished = cupsFinishDocument(http, queue.c_str()) == IPP_STATUS_OK;
    if (!ok || !finished) {
        error = cupsLastErrorString();
        cupsCancelJob2(http, queue.c_str(), job, 0);
    }
    httpClose(http);
    return ok && finished;
}

}  // namespace prn
