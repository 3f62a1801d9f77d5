/*
 * Shared ground of the drivers in namespace gas83: the collecting state Gas83, number parsing,
 * port opening and the way to the live values. A driver gathers bytes in Gas83, turns them into a
 * Reading and hands that to StoreLive. PrepareBaud has to run before OpenGasPort, which passes
 * Cfg.GASBAUD to StartCom as it stands.
 */
#include <cstdlib>

#include "core/live.h"
#include "core/settings.h"
#include "devices/gas/gas83.h"
#include "devices/gas/gas83_codec.h"
#include "devices/gas/gas83_port.h"
#include "platform/clock.h"
#include "serial/ports.h"

Gas83State Gas83;

void ResetGas83() { Gas83 = Gas83State{}; }

namespace gas83 {

void Reading::Set(GasField f, double v) {
    switch (f) {
        case kCO: CO = v; break;
        case kCO2: CO2 = v; break;
        case kO2: O2 = v; break;
        case kHC: HC = v; break;
        case kNO: NO = v; break;
        case kLambda: Lambda = v; break;
        case kGasTemp: GasTemp = v; break;
    }
    // Each field is one bit of Has, so Store can tell a measured 0 from a field that never came.
    Has |= f;
}

// Fields absent from r keep their earlier live value.
void Store(const Reading& r, LiveValues& live) {
    if (r.Has & kCO) live.LiveCO = r.CO;
    if (r.Has & kCO2) live.LiveCO2 = r.CO2;
    if (r.Has & kO2) live.LiveO2 = r.O2;
    if (r.Has & kHC) live.LiveHC = r.HC;
    if (r.Has & kNO) live.LiveNO = r.NO;
    if (r.Has & kLambda) live.LiveLambda = r.Lambda;
    if (r.Has & kGasTemp) live.LiveGasTemp = r.GasTemp;
}

// v is written only on success. "5." and ".5" pass; "+5", "1e3", "1.2.3" and a lone "-" are
// refused.
bool TextNumber(std::string_view s, double& v) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // The limit of 32 also guarantees that the strtod copy and its terminator fit in buf.
    if (s.empty() || s.size() > 32) return false;
    const bool negative = s[0] == '-';
    // Digits and the place of the point; mantissa / 10^decimals is then the correctly rounded
    // value, as long as both are exact doubles (up to 15 digits).
    uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (size_t k = negative ? 1 : 0; k < s.size(); ++k) {
        const char c = s[k];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
            if (point) ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    // Leading zeros count as digits too. With this many the mantissa may have wrapped, so it is
    // ignored and the text, already checked, is converted instead.
    if (digits > 15) {
        char buf[40];
        s.copy(buf, s.size());
        buf[s.size()] = 0;
        v = std::strtod(buf, nullptr);
        return true;
    }
    static constexpr double kTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // decimals never exceeds digits, so the index stays within kTen. "-1.25" gives 125 / 100, then
    // the sign.
    const double m = static_cast<double>(mantissa) / kTen[decimals];
    v = negative ? -m : m;
    return true;
}

bool PrepareBaud(int32_t defaultBaud) {
    if (Cfg.GASBAUD == 0) Cfg.GASBAUD = defaultBaud;
    return true;
}

bool OpenGasPort(char parity, uint8_t stopBits, std::string_view portName) {
    // Reset comes before the port test, so half-collected frames are gone even when false is
    // returned.
    ResetGas83();
    if (Cfg.GASPORT == 0) return false;
    StartCom(Cfg.GASPORT, Cfg.GASBAUD, parity, 8, stopBits, false, true, std::string(portName));
    Drain(Cfg.GASPORT);
    return true;
}

bool RtsOff() {
    SetRts(Cfg.GASPORT, false);
    return true;
}

bool Nothing() { return true; }

void NoStatus(TextOut out, bool interactive) { NullGasDriver().ShowStatus(out, interactive); }

// With quietMs 5 it returns after 5 ms without input, or once more than 110 ms have passed. A
// clock that steps back or a closed port ends it too.
void DiscardQuiet(int quietMs) {
    const int port = Cfg.GASPORT;
    const int64_t start = clk::NowMs();
    int64_t last = start;
    for (;;) {
        const int64_t now = clk::NowMs();
        if (HasInput(port)) {
            Drain(port);
            last = now;
        } else if (now - last >= quietMs || now < last) {
            return;
        }
        if (now - start > 2 * quietMs + 100 || !PortIsOpen(port)) return;
        clk::SleepMs(1);
    }
}

bool StoreLive(const Reading& r) {
    Store(r, Live);
    return true;
}

}  // namespace gas83
