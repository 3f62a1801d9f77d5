#include "sim/line.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sim {

namespace {

// Seconds a byte takes on the line: a start bit, eight data bits, a stop bit.
double ByteSeconds(LineRunner& r) {
    return r.Baud > 0 ? 10.0 / r.Baud : PtyByteSeconds(r.Line);
}

size_t NextPiece(LineRunner& r, size_t pending) {
    if (!r.SplitWrites) return pending;
    r.Noise ^= r.Noise << 13;
    r.Noise ^= r.Noise >> 17;
    r.Noise ^= r.Noise << 5;
    return std::min<size_t>(1 + r.Noise % 7, pending);
}

}  // namespace

bool LineOpen(LineRunner& r, std::string& pathOrError) {
    return PtyOpenPath(r.Line, pathOrError);
}

bool LineStart(LineRunner& r) {
    if (r.Running) return true;
    r.Running = true;
    r.Pump = std::thread([&r] {
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        std::string out;
        size_t piece = 0;
        double txS = 0;  // the line carries the output up to here
        double rxS = 0;  // the program's bytes have arrived up to here
        int waitMs = 1;
        while (r.Running) {
            PtyWait(r.Line, waitMs);
            const double now = std::chrono::duration<double>(clock::now() - t0).count();
            const double byteS = ByteSeconds(r);
            double nextDueS;
            {
                std::lock_guard<std::mutex> g(r.Lock);
                uint8_t buf[256];
                for (size_t n; (n = PtyRead(r.Line, buf, sizeof buf)) > 0;) {
                    rxS = std::max(rxS, now) + static_cast<double>(n) * byteS;
                    r.Ops.Receive(r.Device, buf, n, rxS);
                }
                if (out.empty()) txS = std::max(txS, now);  // an idle line starts at once
                r.Ops.Due(r.Device, now, out);
                nextDueS = r.Ops.NextDue(r.Device);
            }
            // Every piece whose last byte the line has carried by now.
            while (!out.empty()) {
                if (piece == 0) piece = NextPiece(r, out.size());
                const double doneS = txS + static_cast<double>(piece) * byteS;
                if (doneS > now) break;
                const size_t w = PtyWrite(r.Line, reinterpret_cast<const uint8_t*>(out.data()), piece);
                if (w == 0) break;  // the pseudo-terminal is full: offered again soon
                out.erase(0, w);
                txS += static_cast<double>(w) * byteS;
                piece -= w;
            }
            // Asleep until the next piece is through or the device has more to say; bytes from
            // the program wake it at once, and a stop is seen within 50 ms.
            double untilS = out.empty() ? nextDueS - now : txS + static_cast<double>(piece) * byteS - now;
            if (!out.empty() && piece == 0) untilS = 0.001;
            waitMs = static_cast<int>(std::clamp(std::ceil(untilS * 1000.0), 1.0, 50.0));
        }
    });
    return true;
}

void LineStop(LineRunner& r) {
    if (!r.Running) return;
    r.Running = false;
    if (r.Pump.joinable()) r.Pump.join();
}

void LineClose(LineRunner& r) {
    LineStop(r);
    PtyClose(r.Line);
}

}  // namespace sim
