// Set-up shared by the fuzz targets: the screen on an in-memory framebuffer (messages are drawn
// there), a scratch folder of the process's own that is the current directory while it runs,
// and small file helpers. Everything here is done once per process; the targets put the program
// state they touch back to its defaults before every input.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "core/state.h"
#include "platform/gfx.h"
#include "ui/screen.h"

namespace fuzzsupport {

inline std::string& ScratchRoot() {
    static std::string root;
    return root;
}

inline void RemoveScratch() {
    if (ScratchRoot().empty()) return;
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(ScratchRoot(), ec);
}

// A fresh folder under TEST_TMPDIR (or TMPDIR, or /tmp) that becomes the current directory, so
// that relative names in the inputs land in it; removed when the process ends.
inline const std::string& EnterScratch() {
    if (!ScratchRoot().empty()) return ScratchRoot();
    const char* base = getenv("TEST_TMPDIR");
    if (!base || !*base) base = getenv("TMPDIR");
    if (!base || !*base) base = "/tmp";
    std::string tmpl = std::string(base) + "/txfuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        abort();
    }
    ScratchRoot() = tmpl;
    std::filesystem::current_path(tmpl);
    atexit(RemoveScratch);
    return ScratchRoot();
}

// The program's screen state on a framebuffer, as the tests have it.
inline void OpenHeadlessScreen() {
    ResetSettings();
    ResetViewState();
    Hooks = CoreHooks{};
    ResetScreen();
    gfx::InitFramebuffer(1024, 768);
    if (!OpenScreen()) {
        std::fprintf(stderr, "cannot open the headless screen\n");
        abort();
    }
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
}

}  // namespace fuzzsupport
