// trivex [CONFIG] [--demo[=BOXTYPE]] [--headless] [--keys FILE] [--size WIDTHxHEIGHT] [--record DIR] [--com N=DEVICE]
//        [--help] [--version]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "app/app.h"
#include "core/state.h"
#include "platform/window.h"
#include "trivex_version.h"
#include "ui/screen.h"

namespace {

// The stream is the caller's choice: stdout when help was asked for, stderr after an unknown
// option.
void Usage(FILE* f) {
    std::fputs(
        "Brug: trivex [KONFIGFIL] [--demo[=N]] [--headless] [--keys FIL] [--size BREDDExHØJDE] [--record MAPPE] [--com N=ENHED] [--help] [--version]\n"
        "  KONFIGFIL        konfigurationsfilen (\".CFG\" tilføjes når navnet ikke har et punktum)\n"
        "  --demo[=N]       et simuleret rullefelt i stedet for styreboksen: en effektmåling uden hardware\n"
        "                   (N = BOXTYPE 2..7 for styreboksen der simuleres, standard 7);\n"
        "                   en KONFIGFIL ved siden af læses oven på demoens konfiguration\n"
        "  --headless       intet vindue; skærmen findes kun i hukommelsen (test og automatik)\n"
        "  --keys FIL       tastescript: key NAVN, text TEKST, wait MS, shot FIL.png, dump FIL.txt, close\n"
        "  --record MAPPE   en log af alle portes trafik i MAPPE (en fil pr. kørsel)\n"
        "  --com N=ENHED    COMn er ENHED, også i demoen (fx en afspilning fra trivex-sim --replay)\n"
        "  --size BxH       størrelsen af den hovedløse skærm (standard 1024x768)\n",
        f);
}

}  // namespace

// Arguments are handled from left to right, and --help, --version or a bad value ends the program
// at once, before any window is configured or module reset.
int main(int argc, char** argv) {
    win::Options wo;
    StartOptions so;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") { Usage(stdout); return 0; }
        if (a == "--version") { std::printf("trivex %s\n", TRIVEX_VERSION); return 0; }
        if (a == "--headless") { wo.headless = true; continue; }
        if (a == "--demo") { so.demo = true; continue; }
        if (a.rfind("--demo=", 0) == 0) {
            // The 7 is the length of "--demo=". Text that is not a number becomes 0 in atoi and is
            // refused by the range test.
            const int type = std::atoi(a.c_str() + 7);
            if (type < 2 || type > 7) {
                std::fprintf(stderr, "trivex: ugyldig styreboks '%s' (--demo=2 .. --demo=7)\n", a.c_str());
                return kExitBadCommandLine;
            }
            so.demo = true;
            so.demoOptions.BoxType = static_cast<uint8_t>(type);
            continue;
        }
        // An option that needs a value but stands last fails this test and the ones like it, and
        // ends up as an unknown parameter further down.
        if (a == "--keys" && i + 1 < argc) { wo.keyScript = argv[++i]; continue; }
        if (a == "--record" && i + 1 < argc) { so.recordDir = argv[++i]; continue; }
        if (a == "--com" && i + 1 < argc) {
            int n = 0, used = 0;
            // %n stores how many characters were read and is not counted in the result, so 1 is
            // the full count. used stays 0 when the "=" is missing. "3=/dev/pts/3" gives n = 3 and
            // used = 2, and the device name starts at that offset; an empty name is refused.
            if (std::sscanf(argv[++i], "%d=%n", &n, &used) != 1 || used == 0 || n < 1 || n > 255 || !argv[i][used]) {
                std::fprintf(stderr, "trivex: ugyldig --com '%s' (fx 1=/dev/pts/3)\n", argv[i]);
                return kExitBadCommandLine;
            }
            so.comDevices.emplace_back(n, argv[i] + used);
            continue;
        }
        if (a == "--size" && i + 1 < argc) {
            int w = 0, h = 0;
            // Both numbers must be read, and the size must lie within 320x200 and 8192x8192,
            // limits included.
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 320 || h < 200 || w > 8192 || h > 8192) {
                std::fprintf(stderr, "trivex: ugyldig --size '%s' (fx 1024x768)\n", argv[i]);
                return kExitBadCommandLine;
            }
            wo.width = w;
            wo.height = h;
            continue;
        }
        // A single "-" is not taken as an option and falls through to the configuration name.
        if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "trivex: ukendt parameter '%s'\n", a.c_str());
            Usage(stderr);
            return kExitBadCommandLine;
        }
        // The first name counts; further ones are ignored without a message.
        if (so.configName.empty()) so.configName = a;
    }
    if (wo.headless && wo.keyScript.empty() && so.configName.empty() && !so.demo) {
        // The file browser would wait for a key that nothing can give.
        std::fprintf(stderr, "trivex: --headless uden --keys har brug for en KONFIGFIL (ellers venter filvælgeren for evigt)\n");
        return kExitBadCommandLine;
    }
    std::string err;
    if (!win::Configure(wo, err)) {
        std::fprintf(stderr, "trivex: %s\n", err.c_str());
        return kExitBadCommandLine;
    }
    win::CatchEndSignals();
    ResetAll();  // module defaults before anything else
    // Set before Main, which runs the whole session and returns only when it is over.
    win::SetDumpProvider(&DumpText);
    const int rc = Main(so);
    // Ended by a signal: the end sequence ran, and the shell still sees what ended it.
    if (rc == 0 && win::EndSignal() != 0) return 128 + win::EndSignal();
    return rc;
}
