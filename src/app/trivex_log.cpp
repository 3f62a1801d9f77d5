// trivex-log LOG [--port N]: a port recording as text, one event a line with the time in
// seconds, the port and the direction ("->" to the device, "<-" from it); the bytes in hex
// with their printable characters beside them. On a port owned by the KTR805-2 controller the
// received stream is cut into measurement frames and each checked frame is decoded with the
// program's own Ver30x codec; the command frames the program sent are named.
#include <cstdio>
#include <map>
#include <string>

#include "base/bytes.h"
#include "base/reclog.h"
#include "base/rfile.h"
#include "devices/rollerbox/ver30x_frame.h"

namespace {

struct PortView {
    std::string Owner;
    std::string Rx;  // received bytes not yet cut into frames
    bool Ver30x = false;
};

void PrintBytes(const std::string& b) {
    for (size_t i = 0; i < b.size(); i += 32) {
        std::string hex, text;
        for (size_t j = i; j < b.size() && j < i + 32; ++j) {
            const auto c = static_cast<unsigned char>(b[j]);
            char h[4];
            std::snprintf(h, sizeof h, "%02X ", c);
            hex += h;
            text += (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
        }
        std::printf("    %-96s %s\n", hex.c_str(), text.c_str());
    }
}

void PrintFrame(const uint8_t* f) {
    std::printf("    Ver30x frame: AD");
    for (int i = 0; i < 8; ++i) std::printf(" %u", le::GetU16(f + 1 + 2 * i));
    std::printf("\n      roller 1 %u pulses at tick %u; roller 2 %u pulses at tick %u\n", le::GetU32(f + 17),
                le::GetU32(f + 21), le::GetU32(f + 25), le::GetU32(f + 29));
    std::printf("      probe power %u impedance %u IP %d temp44 %u temp45 %u CAN status %02X NOx %d\n",
                le::GetU16(f + 33), le::GetU16(f + 35), le::GetI16(f + 37), le::GetU16(f + 39),
                le::GetU16(f + 41), f[43], le::GetI16(f + 45));
}

// Frames are cut where a mark starts 70 bytes that pass the check; a byte that starts none is
// skipped and reported, as the driver drops it.
void CutFrames(PortView& v) {
    size_t at = 0, skipped = 0;
    while (v.Rx.size() - at >= static_cast<size_t>(ver30x::kFrameSize)) {
        const auto* f = reinterpret_cast<const uint8_t*>(v.Rx.data() + at);
        if (ver30x::CheckFrame(f) != ver30x::FrameCheck::Ok) {
            ++at, ++skipped;
            continue;
        }
        if (skipped) std::printf("    %zu bytes outside frames\n", skipped), skipped = 0;
        PrintFrame(f);
        at += ver30x::kFrameSize;
    }
    if (skipped) std::printf("    %zu bytes outside frames\n", skipped);
    v.Rx.erase(0, at);
}

void NameCommand(const std::string& b) {
    if (b.size() < 3 || b.front() != 2 || b.back() != 3) return;
    const auto* p = reinterpret_cast<const uint8_t*>(b.data());
    switch (b[1]) {
        case 'A': if (b.size() == 5) std::printf("    Ver30x period word %u\n", le::GetU16(p + 2)); break;
        case 'C': if (b.size() == 5) std::printf("    Ver30x brake %02X %02X\n", p[2], p[3]); break;
        case 'P': std::printf("    Ver30x setup I %u P %u D %u\n", le::GetU16(p + 2), le::GetU16(p + 4), le::GetU16(p + 6)); break;
        case 'I': if (b.size() == 5) std::printf("    Ver30x Nernst offset %d\n", le::GetI16(p + 2)); break;
        default: break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string log;
    int only = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) only = std::atoi(argv[++i]);
        else if (log.empty() && a[0] != '-') log = a;
        else log.clear(), i = argc;
    }
    if (log.empty()) {
        std::fprintf(stderr, "usage: trivex-log LOG [--port N]\n");
        return 2;
    }
    int openErr = 0;
    rfile::Stream in(rfile::OpenStream(log, "rb", rfile::kAnySize, openErr));
    if (!in.f) {
        std::fprintf(stderr, "trivex-log: cannot read %s: %s\n", log.c_str(), rfile::ErrorText(openErr, false).c_str());
        return 1;
    }
    std::map<int, PortView> ports;
    std::string text, err;
    reclog::Line l;
    for (int n = 1; rfile::GetLine(in.f, text); ++n) {
        if (!reclog::Parse(text, l, err)) {
            if (!err.empty()) std::printf("line %d: %s\n", n, err.c_str());
            continue;
        }
        if (only != 0 && l.Port != only) continue;
        PortView& v = ports[l.Port];
        const double s = static_cast<double>(l.Us) / 1e6;
        switch (l.What) {
            case reclog::Kind::Sent:
            case reclog::Kind::Received:
                std::printf("%12.6f COM%d %s %zu bytes\n", s, l.Port, l.What == reclog::Kind::Sent ? "->" : "<-",
                            l.Bytes.size());
                PrintBytes(l.Bytes);
                if (v.Ver30x && l.What == reclog::Kind::Sent) NameCommand(l.Bytes);
                if (v.Ver30x && l.What == reclog::Kind::Received) {
                    v.Rx += l.Bytes;
                    CutFrames(v);
                }
                break;
            case reclog::Kind::Open: {
                const size_t sp = l.Text.find(' ');
                v.Owner = sp == std::string::npos ? "" : l.Text.substr(sp + 1);
                v.Ver30x = v.Owner.starts_with("KTR805-2");
                v.Rx.clear();
                std::printf("%12.6f COM%d open %s\n", s, l.Port, l.Text.c_str());
                break;
            }
            default:
                std::printf("%12.6f COM%d %s%s%s\n", s, l.Port, reclog::KindWord(l.What).data(),
                            l.Text.empty() ? "" : " ", l.Text.c_str());
                break;
        }
    }
    return 0;
}
