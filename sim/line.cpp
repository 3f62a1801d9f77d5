#include "sim/line.h"

#include <chrono>

namespace sim {

bool LineOpen(LineRunner& r, std::string& pathOrError) {
    std::string error;
    if (!PtyOpen(r.Line, error)) {
        pathOrError = error;
        return false;
    }
    pathOrError = r.Line.Path;
    return true;
}

bool LineStart(LineRunner& r) {
    if (r.Running) return true;
    r.Running = true;
    r.Pump = std::thread([&r] {
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        std::string out;
        while (r.Running) {
            PtyWait(r.Line, out.empty() ? 5 : 1);  // short pauses only between pieces
            const double now = std::chrono::duration<double>(clock::now() - t0).count();
            {
                std::lock_guard<std::mutex> g(r.Lock);
                uint8_t buf[256];
                for (size_t n; (n = PtyRead(r.Line, buf, sizeof buf)) > 0;) r.Ops.Receive(r.Device, buf, n, now);
                r.Ops.Due(r.Device, now, out);
            }
            if (out.empty()) continue;
            size_t piece = out.size();
            if (r.SplitWrites) {
                r.Noise ^= r.Noise << 13;
                r.Noise ^= r.Noise >> 17;
                r.Noise ^= r.Noise << 5;
                piece = 1 + r.Noise % 7;
                if (piece > out.size()) piece = out.size();
            }
            const size_t w = PtyWrite(r.Line, reinterpret_cast<const uint8_t*>(out.data()), piece);
            out.erase(0, w);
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
