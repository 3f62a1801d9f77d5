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
#include <vector>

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
// that relative names in the inputs land in it; removed when the process ends. Relative paths
// on the fuzzer's command line are made absolute before (LLVMFuzzerInitialize below), as the
// corpus folders are read after the first input has changed the directory, and the processes
// of -fork and -jobs start with the same arguments.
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

// The same, once per process, followed by `then` (the boxes a screen target draws in): for
// targets whose inputs only draw on it.
inline void OpenHeadlessScreenOnce(void (*then)() = nullptr) {
    static bool opened = false;
    if (opened) return;
    opened = true;
    OpenHeadlessScreen();
    if (then) then();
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

// The corpus folders and files, and the values of the options that name files, as absolute
// paths from the folder the fuzzer was started in.
inline void AbsoluteArguments(int* argc, char*** argv) {
    static std::vector<std::string> kept;
    kept.reserve(static_cast<size_t>(*argc));
    const std::filesystem::path cwd = std::filesystem::current_path();
    for (int i = 1; i < *argc; ++i) {
        std::string a = (*argv)[i];
        size_t at = 0;
        if (a.starts_with("-")) {
            const size_t eq = a.find('=');
            static const char* const kPathOptions[] = {"-dict=", "-artifact_prefix=", "-exact_artifact_path=",
                                                       "-merge_control_file=", "-features_dir=", "-seed_inputs="};
            bool path = false;
            for (const char* o : kPathOptions) path |= a.starts_with(o);
            if (!path || eq == std::string::npos) continue;
            at = eq + 1;
        }
        if (at >= a.size() || a[at] == '/' || a[at] == '@') continue;
        kept.push_back(a.substr(0, at) + (cwd / a.substr(at)).string());
        (*argv)[i] = kept.back().data();
    }
}

}  // namespace fuzzsupport

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::AbsoluteArguments(argc, argv);
    return 0;
}
