// The pacing rule: a recorded chunk of bytes the program received is sent once the program has
// sent as many bytes as it had sent before that chunk, and then at the chunk's recorded distance
// from the last of those bytes. So an answer follows its question however late the question
// comes, and the frames that a controller streams unasked keep their spacing from the command
// that started the stream (or from the previous command, when the program sends one per frame).
// The bytes the program sends are counted, not compared: a program that asks differently gets
// the recorded answers all the same, which is what a regression check wants to see.
#include "sim/replay.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "base/reclog.h"
#include "base/rfile.h"
#include "sim/pty.h"

namespace sim {

namespace {

struct Chunk {
    int64_t Us = 0;
    std::string Bytes;
    uint64_t NeedSent = 0;  // bytes the program had sent before it
    int AnchorLine = -1;    // index into SentLines of the last of those sends; -1 none
};

struct SentLine {
    int64_t Us = 0;
    uint64_t End = 0;  // cumulative count after it
};

struct PortPlay {
    int Port = 0;
    std::string Owner;
    Pty Line;
    std::vector<Chunk> Chunks;
    std::vector<SentLine> Sent;
    std::vector<int64_t> SentArrivedUs;  // when the program's count reached each SentLines end
    size_t Next = 0;
    uint64_t Got = 0;
};

int64_t NowUs(std::chrono::steady_clock::time_point start) {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now() - start).count();
}

bool Load(const ReplayOptions& o, std::map<int, PortPlay>& ports, int64_t& firstUs) {
    int openErr = 0;
    rfile::Stream in(rfile::OpenStream(o.Log, "rb", rfile::kAnySize, openErr));
    if (!in.f) {
        std::fprintf(stderr, "trivex-sim: cannot read %s: %s\n", o.Log.c_str(), rfile::ErrorText(openErr, false).c_str());
        return false;
    }
    std::string text, err;
    reclog::Line l;
    firstUs = -1;
    for (int n = 1; rfile::GetLine(in.f, text); ++n) {
        if (!reclog::Parse(text, l, err)) {
            if (!err.empty()) {
                std::fprintf(stderr, "trivex-sim: %s:%d: %s\n", o.Log.c_str(), n, err.c_str());
                return false;
            }
            continue;
        }
        if (o.Port != 0 && l.Port != o.Port) continue;
        if (firstUs < 0) firstUs = l.Us;
        PortPlay& p = ports[l.Port];
        p.Port = l.Port;
        if (l.What == reclog::Kind::Open && p.Owner.empty()) {
            const size_t sp = l.Text.find(' ');
            p.Owner = sp == std::string::npos ? "" : l.Text.substr(sp + 1);
        } else if (l.What == reclog::Kind::Sent) {
            const uint64_t end = (p.Sent.empty() ? 0 : p.Sent.back().End) + l.Bytes.size();
            p.Sent.push_back({l.Us, end});
        } else if (l.What == reclog::Kind::Received) {
            Chunk c;
            c.Us = l.Us;
            c.Bytes = l.Bytes;
            c.NeedSent = p.Sent.empty() ? 0 : p.Sent.back().End;
            c.AnchorLine = static_cast<int>(p.Sent.size()) - 1;
            p.Chunks.push_back(std::move(c));
        }
    }
    if (ports.empty()) {
        std::fprintf(stderr, "trivex-sim: no port %d in %s\n", o.Port, o.Log.c_str());
        return false;
    }
    if (firstUs < 0) firstUs = 0;
    return true;
}

// Counts what the program sent and notes when each recorded send was complete.
void Take(PortPlay& p, int64_t nowUs) {
    uint8_t buf[4096];
    while (size_t n = PtyRead(p.Line, buf, sizeof buf)) p.Got += n;
    while (p.SentArrivedUs.size() < p.Sent.size() && p.Got >= p.Sent[p.SentArrivedUs.size()].End)
        p.SentArrivedUs.push_back(nowUs);
}

// Sends what is due; answers the wait until the next chunk is (-1: waiting for the program).
int64_t Serve(PortPlay& p, int64_t nowUs, int64_t firstUs) {
    while (p.Next < p.Chunks.size()) {
        const Chunk& c = p.Chunks[p.Next];
        if (p.Got < c.NeedSent) return -1;
        const int64_t anchorRec = c.AnchorLine < 0 ? firstUs : p.Sent[c.AnchorLine].Us;
        const int64_t anchorNow = c.AnchorLine < 0 ? 0 : p.SentArrivedUs[c.AnchorLine];
        const int64_t due = anchorNow + (c.Us - anchorRec);
        if (due > nowUs) return due - nowUs;
        const auto* b = reinterpret_cast<const uint8_t*>(c.Bytes.data());
        size_t at = 0;
        while (at < c.Bytes.size()) {
            at += PtyWrite(p.Line, b + at, c.Bytes.size() - at);
            if (at < c.Bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++p.Next;
    }
    return -1;
}

}  // namespace

int ReplayRun(const ReplayOptions& o, volatile std::sig_atomic_t& stop) {
    std::map<int, PortPlay> ports;
    int64_t firstUs = 0;
    if (!Load(o, ports, firstUs)) return 1;
    std::string opts;
    for (auto& [n, p] : ports) {
        std::string err;
        if (!PtyOpen(p.Line, err)) {
            std::fprintf(stderr, "trivex-sim: %s\n", err.c_str());
            return 1;
        }
        std::printf("COM%d %s %s\n", n, p.Line.Path.c_str(), p.Owner.c_str());
        opts += (opts.empty() ? "" : " ") + std::string("--com ") + std::to_string(n) + "=" + p.Line.Path;
    }
    std::printf("%s\n", opts.c_str());
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    int64_t quietSince = -1;
    while (!stop) {
        int64_t now = NowUs(start);
        int64_t wait = 50000;
        bool done = true;
        for (auto& [n, p] : ports) {
            Take(p, now);
            const int64_t w = Serve(p, now, firstUs);
            if (w >= 0 && w < wait) wait = w;
            if (p.Next < p.Chunks.size()) done = false;
        }
        if (done && o.Quit) {
            if (quietSince < 0) quietSince = now;
            if (now - quietSince > 2000000) break;
        }
        std::vector<pollfd> fds;
        for (auto& [n, p] : ports) fds.push_back({p.Line.Master, POLLIN, 0});
        // Whole milliseconds from poll, the rest by a short sleep, so a chunk leaves within
        // about 100 us of its time.
        const int ms = static_cast<int>(wait / 1000);
        if (poll(fds.data(), fds.size(), ms) == 0 && wait % 1000 > 0 && wait < 1000)
            std::this_thread::sleep_for(std::chrono::microseconds(wait % 1000));
    }
    for (auto& [n, p] : ports) {
        std::fprintf(stderr, "trivex-sim: COM%d: %zu of %zu chunks sent, %llu bytes from the program\n", n, p.Next,
                     p.Chunks.size(), static_cast<unsigned long long>(p.Got));
        PtyClose(p.Line);
    }
    return 0;
}

}  // namespace sim
