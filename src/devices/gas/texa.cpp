// TEXA 4-gas analyser, 9600 8N1, RTS on while the program runs. Both directions use one frame:
//
//   02 31 00 cc 00 nn  d1 .. d(nn-2)  ck 03       nn + 6 bytes; ck makes the 8-bit sum of all
//                                                 bytes before the 03 zero
//
//   status request    02 31 00 3F 00 02 8C 03
//   status answer     02 31 00 3F 00 03 81 0A 03                   81 = measuring
//   values request    02 31 00 50 00 02 7B 03
//   values answer     02 31 00 50 00 16  02 00 00 01 F4  05 00 00 00 78  06 00 00 39 D0
//                     07 00 00 00 C8  15 03
//                     groups of five: an identifier and a 32-bit big-endian number;
//                     2 O2 / 1000 %, 5 HC ppm, 6 CO2 / 1000 %, 7 CO / 1000 %
//
// The exchange alternates: each status answer asks for values, each values answer asks for the
// status, so the analyser paces it. Values count only while the status says it measures. One
// request is on its way at a time: a refused frame (damaged, or noise before it) took the answer
// of the one request with it, so the status is asked for again once the line has been quiet for
// 300 ms, rather than after the manager's 6 s of silence; and a silence is answered with one
// status request, and only when none has gone out in those 300 ms, however many reads (the
// status display's and the poll's) find it. Every good answer gets the request that follows it,
// so the exchange a silent read finds running goes on as one.
#include "core/live.h"
#include "core/settings.h"
#include "base/message.h"
#include "base/text.h"
#include "devices/gas/gas83.h"
#include "devices/gas/gas83_port.h"
#include "platform/clock.h"
#include "serial/ports.h"

namespace gas83 {

namespace {
constexpr uint8_t kStx = 0x02, kEtx = 0x03;

uint8_t SumOf(const uint8_t* p, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + p[i]);
    return s;
}
}  // namespace

TexaEvent TexaFeed(TexaCollector& c, uint8_t b) {
    if (c.Done) {
        c.Size = 0;
        c.Done = false;
    }
    c.Bytes[c.Size++] = b;
    if (c.Size == 1 && b != kStx) {
        c.Size = 0;
        return TexaEvent::Resync;
    }
    // The length byte can claim at most 255, so the frame never outgrows kTexaMaxFrame.
    if (c.Size < 6 || c.Size != c.Bytes[5] + 6u) return TexaEvent::None;
    c.Done = true;
    if (b != kEtx) return TexaEvent::FormatError;
    if (SumOf(c.Bytes, c.Size - 1u) != 0) return TexaEvent::CheckError;
    return TexaEvent::Frame;
}

size_t TexaBuild(uint8_t cmd, const uint8_t* data, size_t n, uint8_t* out) {
    out[0] = kStx;
    out[1] = '1';
    out[2] = 0;
    out[3] = cmd;
    out[4] = 0;
    out[5] = static_cast<uint8_t>(n + 2);
    for (size_t i = 0; i < n; ++i) out[6 + i] = data[i];
    out[6 + n] = static_cast<uint8_t>(-SumOf(out, 6 + n));
    out[7 + n] = kEtx;
    return n + 8;
}

bool TexaStatusOf(const uint8_t* frame, size_t size, uint8_t& status) {
    if (size < 9) return false;  // nn = 2: no data byte, only the check byte
    status = frame[6];
    return true;
}

void TexaValues(const uint8_t* frame, size_t size, Reading& r) {
    if (size < 8) return;
    const uint8_t* g = frame + 6;
    const size_t n = size - 8;
    for (size_t at = 0; at + 5 <= n; at += 5) {
        const int32_t v = static_cast<int32_t>(uint32_t(g[at + 1]) << 24 | uint32_t(g[at + 2]) << 16 |
                                               uint32_t(g[at + 3]) << 8 | g[at + 4]);
        switch (g[at]) {
            case 2: r.Set(kO2, v / 1000.0); break;
            case 5: r.Set(kHC, v); break;
            case 6: r.Set(kCO2, v / 1000.0); break;
            case 7: r.Set(kCO, v / 1000.0); break;
            default: break;
        }
    }
}

std::string TexaStatusText(uint8_t status) {
    switch (status) {
        case 0x02: return std::string("Gastester forvarmer "_w);
        case 0x41: return std::string("Gastester kalibrerer "_w);
        case 0x80: return std::string("Gastester måler ikke "_w);
        case 0x81: return std::string("Gastester måler "_w);
        default: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            return std::string("TEXA:0x") + kHex[status >> 4] + kHex[status & 15] + " ";
        }
    }
}

}  // namespace gas83

namespace {

using namespace gas83;

constexpr uint8_t kMeasuring = 0x81;
constexpr int kPauseMs = 100;
constexpr int kResyncQuietMs = 5;
constexpr int64_t kCableSilentMs = 2000;
// The TEXA answers within a few tens of milliseconds; a request this old is answered or lost.
constexpr int64_t kLostMs = 300;

void Send(uint8_t cmd, const uint8_t* data = nullptr, size_t n = 0) {
    uint8_t f[16];
    const size_t len = TexaBuild(cmd, data, n, f);
    SendBuffer(Cfg.GASPORT, f, static_cast<uint16_t>(len));
    Gas83.TexaAskedMs = clk::NowMs();
}

void Resynchronise() {
    Drain(Cfg.GASPORT);
    DiscardQuiet(kResyncQuietMs);
    Gas83.TexaLost = true;
}

void Refuse(std::string_view text) {
    msg::Tell(text);
    Resynchronise();
}

bool Prepare() { return PrepareBaud(9600); }
void Describe(std::string& out) { out = "TEXA 4-Gasmåler "_w; }

bool ReadValues(bool silent) {
    const int port = Cfg.GASPORT;
    bool result = false;
    uint8_t b = 0;
    while (HasInput(port) && ReadByte(port, b)) {
        TexaCollector& c = Gas83.TexaFrame;
        switch (TexaFeed(c, b)) {
            case TexaEvent::None: break;
            case TexaEvent::Resync: Resynchronise(); break;
            case TexaEvent::FormatError: Refuse("TEXA Format Err "_w); break;
            case TexaEvent::CheckError: Refuse("TEXA ChkSum Err "_w); break;
            case TexaEvent::Frame:
                if (TexaCommand(c.Bytes) == '?' || TexaCommand(c.Bytes) == 'P') Gas83.TexaLost = false;
                if (TexaCommand(c.Bytes) == '?') {
                    Gas83.TexaStatusMs = clk::NowMs();
                    uint8_t status = 0;
                    if (TexaStatusOf(c.Bytes, c.Size, status)) {
                        if (status != Gas83.TexaStatus && status != 0) msg::Tell(TexaStatusText(status));
                        Gas83.TexaStatus = status;
                    }
                    Send('P');
                } else if (TexaCommand(c.Bytes) == 'P') {
                    Reading r;
                    TexaValues(c.Bytes, c.Size, r);
                    r.Set(kLambda, 0);  // none from the TEXA: the run computes it
                    StoreLive(r);
                    Send('?');
                    result = Gas83.TexaStatus == kMeasuring;
                    if (!result) Live.LiveCO = Live.LiveCO2 = Live.LiveHC = Live.LiveO2 = 0;
                }
                break;
        }
    }
    if ((silent || Gas83.TexaLost) && clk::NowMs() - Gas83.TexaAskedMs > kLostMs) {
        Send('?');
        Gas83.TexaLost = false;
    }
    return result;
}

bool StartMeasuring() {
    static constexpr uint8_t kZero[] = {0x00};
    static constexpr uint8_t kHash[] = {0x07, 0x07, 0x06, 0x05, 0x02, 0x0A, 0x0C};
    static constexpr uint8_t kM[] = {0x88, 0x00};
    static constexpr uint8_t kE[] = {0x78, 0x30};
    struct Step {
        uint8_t cmd;
        const uint8_t* data;
        size_t n;
    };
    static constexpr Step kSequence[] = {{'1', nullptr, 0}, {'x', nullptr, 0}, {0x10, nullptr, 0},
                                         {'?', nullptr, 0}, {'%', kZero, 1},   {'$', nullptr, 0},
                                         {'#', kHash, 7},   {'M', kM, 2},      {'E', kE, 2}};
    clk::SleepMs(kPauseMs);
    for (const Step& s : kSequence) {
        Send(s.cmd, s.data, s.n);
        clk::SleepMs(kPauseMs);
    }
    return true;
}

bool StopMeasuring() {
    clk::SleepMs(kPauseMs);
    Send('$');
    clk::SleepMs(kPauseMs);
    return true;
}

bool Open() {
    if (!OpenGasPort('N', 1, "Texa 4gas port")) return false;
    DiscardQuiet(10);
    SetRts(Cfg.GASPORT, true);
    return true;
}

void ShowStatus(TextOut out, bool) {
    if (clk::NowMs() - Gas83.TexaStatusMs > kCableSilentMs) out("Gastester kabel ? "_w);
    ReadValues(true);
    out(TexaStatusText(Gas83.TexaStatus));
}

constexpr GasDriver kTexa{
    .Prepare = Prepare,                // GASBAUD 0 becomes 9600
    .Describe = Describe,              // "TEXA 4-Gasmåler "
    .ReadValues = ReadValues,          // collects frames; answers each with the other request
    .StopMeasuring = StopMeasuring,    // '$'
    .StartMeasuring = StartMeasuring,  // the nine-frame start sequence
    .Release = RtsOff,                   // RTS off
    .Open = Open,                      // 8N1, RTS on
    .ShowStatus = ShowStatus,          // "Gastester kabel ? " when silent, then the status text
};

}  // namespace

const GasDriver& TexaGasDriver() { return kTexa; }
