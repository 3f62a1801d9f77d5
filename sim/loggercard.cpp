/*
 * Plays a logger card's loader: it wakes, answers searches, erases on command and then takes a
 * fixed-size image, echoing each byte unless a fault is set. CardReceive sends bytes either to
 * Command, which parses what has gathered in In, or to ImageByte while a transfer runs;
 * CardAdvance releases the delayed erase answer. CardLineOpen puts a copy of the card on a
 * pseudo-terminal, where one thread drives both functions under a lock.
 */
#include "sim/loggercard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "sim/pty.h"

namespace sim {
namespace {

constexpr size_t kImageBytes = 32768;

void ImageByte(LoggerCard& c, uint8_t b, std::vector<uint8_t>& out) {
    const int index = static_cast<int>(c.Image.size());
    c.Image.push_back(b);
    if (c.Image.size() == kImageBytes) {
        c.Receiving = false;
        c.Complete = true;
    }
    // The faults touch only the echo: the byte is already stored, so Image still fills and
    // completes.
    if (c.Faults.SilentFrom >= 0 && index >= c.Faults.SilentFrom) return;
    if (index == c.Faults.LostEchoAt) return;
    out.push_back(index == c.Faults.BadEchoAt ? 0x01 : 0x00);
}

// Takes a command off the front of In; false while it is incomplete.
bool Command(LoggerCard& c, double nowS, std::vector<uint8_t>& out) {
    std::vector<uint8_t>& in = c.In;
    const std::string& pre = c.Preamble;
    const size_t common = std::min(in.size(), pre.size());
    // Compares only as much as has arrived, so a partial preamble stays in In until more bytes
    // decide it.
    if (std::equal(in.begin(), in.begin() + static_cast<long>(common), pre.begin())) {
        if (in.size() < pre.size() + 1) return false;
        const uint8_t cmd = in[pre.size()];
        in.erase(in.begin(), in.begin() + static_cast<long>(pre.size() + 1));
        if (cmd == 0x15 && c.Woken) {
            ++c.Searches;
            // With WrongSearchAnswers 2, searches 1 and 2 get the question marks and the third
            // gets the id. Searches before the wake byte are swallowed uncounted.
            const std::string answer =
                c.Searches <= c.Faults.WrongSearchAnswers ? std::string("LOADER ??????\r\n") : "LOADER " + c.Id + "\r\n";
            out.insert(out.end(), answer.begin(), answer.end());
        } else if (cmd == 0x16 && c.Woken) {
            // Set at once, so an image is accepted even before the erase answer is out or when it
            // never comes.
            c.Erased = true;
            if (!c.Faults.NoEraseAnswer) c.EraseDoneS = nowS + c.EraseMs / 1000.0;
        }
        return true;
    }
    // Drops just one byte on a mismatch, so the rest is tried again: after a stray 1B, the
    // sequence 1B 1B 4C 43 15 is still found.
    const uint8_t b = in.front();
    in.erase(in.begin());
    if (b == 'B') c.Woken = true;
    // The 00 itself is not stored; the byte after it gets image index 0.
    if (b == 0x00 && c.Erased) {  // the image follows
        c.Receiving = true;
        c.Complete = false;
        c.Image.clear();
    }
    return true;
}

}  // namespace

void CardReceive(LoggerCard& c, const uint8_t* bytes, size_t count, double nowS, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < count; ++i) {
        if (c.Receiving) {
            ImageByte(c, bytes[i], out);
            continue;
        }
        c.In.push_back(bytes[i]);
        while (!c.In.empty() && !c.Receiving && Command(c, nowS, out)) {
        }
        if (c.Receiving && !c.In.empty()) {  // image bytes that came in the same read
            std::vector<uint8_t> rest;
            rest.swap(c.In);
            for (uint8_t b : rest) ImageByte(c, b, out);
        }
    }
}

void CardAdvance(LoggerCard& c, double nowS, std::vector<uint8_t>& out) {
    if (c.EraseDoneS >= 0 && nowS >= c.EraseDoneS) {
        c.EraseDoneS = -1;
        out.push_back(c.EraseAnswer);
    }
}

struct CardLine {
    std::mutex Lock;
    LoggerCard Card;
    Pty Line;
    std::thread Pump;
    std::atomic<bool> Running{true};
};

CardLine* CardLineOpen(const LoggerCard& card, std::string& slavePath) {
    auto* l = new CardLine;
    l->Card = card;
    if (!PtyOpenPath(l->Line, slavePath)) {
        delete l;
        return nullptr;
    }
    l->Pump = std::thread([l] {
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<uint8_t> pending;
        while (l->Running) {
            // Waits without the lock, so CardLineState can get in between passes.
            PtyWait(l->Line, 2);
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::lock_guard<std::mutex> g(l->Lock);
            uint8_t buf[512];
            for (size_t n; (n = PtyRead(l->Line, buf, sizeof buf)) > 0;) CardReceive(l->Card, buf, n, now, pending);
            CardAdvance(l->Card, now, pending);
            const size_t w = PtyWrite(l->Line, pending.data(), pending.size());
            // What the terminal did not accept stays in front and is offered again on the next
            // pass.
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(w));
        }
    });
    return l;
}

LoggerCard CardLineState(CardLine* l) {
    std::lock_guard<std::mutex> g(l->Lock);
    return l->Card;
}

void CardLineClose(CardLine* l) {
    if (!l) return;
    l->Running = false;
    // The thread uses both the line and the record, so it must have ended before either goes away.
    if (l->Pump.joinable()) l->Pump.join();
    PtyClose(l->Line);
    delete l;
}

}  // namespace sim
