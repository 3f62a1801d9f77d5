/*
 * Turns adapter command text into timed answers. Bytes collect in Cmd until a CR; Command then
 * passes the text to At or Obd, which queue chunks in Out stamped with the time they are due, and
 * ElmDue hands over those whose time has come. Times are seconds on the caller's clock, so nothing
 * here waits. The settings At changes shape the answers built after them. ElmInit comes before any
 * other call; the ElmLine functions put the same device behind a LineRunner.
 */
#include "sim/elm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace sim {

namespace {

const char* const kBanner = "ELM327 v1.5";

// A xorshift step on Noise, so the same seed repeats the same answer delays. The state must not be
// 0, which would stay 0 for ever. The result runs from 0 to 0.9999.
double Uniform(Elm& e) {
    e.Noise ^= e.Noise << 13;
    e.Noise ^= e.Noise >> 17;
    e.Noise ^= e.Noise << 5;
    return (e.Noise % 10000) / 10000.0;
}

void Emit(Elm& e, double atS, const std::string& s) {
    e.Out.push_back({atS, s});
    e.BusyUntilS = std::max(e.BusyUntilS, atS);
}

// An empty line and the prompt follow the last line: {"OK"} gives "OK\r\r>", or "OK\r\n\r\n>" with
// line feeds on.
std::string Lines(const Elm& e, const std::vector<std::string>& lines) {
    const std::string end = e.LineFeeds ? "\r\n" : "\r";
    std::string s;
    for (const std::string& l : lines) s += l + end;
    return s + end + ">";
}

bool CarHas(const Elm& e, int pid) {
    if (pid == 0x00 || pid == 0x20 || pid == 0x40) return true;
    return std::find(e.P.Pids.begin(), e.P.Pids.end(), pid) != e.P.Pids.end();
}

// Data bytes of a PID as the car would send them now.
std::vector<int> PidData(const Elm& e, int pid) {
    double kmh = 0, rpm = 800;
    if (e.Vehicle.Read) e.Vehicle.Read(e.Vehicle.Ctx, kmh, rpm);
    // The limits keep the encodings in range: speed fits one byte, and 16383 rpm x 4 = 65532 still
    // fits two.
    kmh = std::clamp(kmh, 0.0, 255.0);
    rpm = std::clamp(rpm, 0.0, 16383.0);
    // PID pid+1 sits in bit 31 and pid+0x20 in bit 0. With the default Pids, PID 00 gives 18 3B 80
    // 03; its last bit is PID 20, which CarHas reports as present so that a reader goes on to the
    // next map.
    if (pid % 0x20 == 0) {  // the bit map of PIDs pid+1 .. pid+0x20
        uint32_t map = 0;
        for (int p = pid + 1; p <= pid + 0x20; ++p)
            if (CarHas(e, p)) map |= 1u << (32 - (p - pid));
        return {int(map >> 24), int(map >> 16 & 255), int(map >> 8 & 255), int(map & 255)};
    }
    // Quarter revolutions, high byte first: 800 rpm is 3200, sent as 0C 80.
    const int r = static_cast<int>(std::lround(rpm * 4));
    const double load = std::min(1.0, rpm / 6000.0);
    const int maf = static_cast<int>(std::lround(rpm / 1000.0 * 8 * 100));  // g/s x 100
    switch (pid) {
        case 0x04: return {int(load * 255)};
        case 0x05: return {90 + 40};
        case 0x0B: return {int(30 + load * 70)};
        case 0x0C: return {r >> 8, r & 255};
        case 0x0D: return {int(std::lround(kmh))};
        case 0x0F: return {25 + 40};
        case 0x10: return {maf >> 8 & 255, maf & 255};
        case 0x11: return {int(load * 255)};
        case 0x1F: return {0x01, 0x2C};
        case 0x2F: return {0x80};
        case 0x33: return {101};
        case 0x42: return {0x36, 0xB0};  // 14.0 V
        case 0x46: return {20 + 40};
        default: return {0};
    }
}

std::string ByteText(const Elm& e, int b) {
    char h[4];
    std::snprintf(h, sizeof h, e.Spaces ? "%02X " : "%02X", b & 255);
    return h;
}

void Obd(Elm& e, const std::string& cmd, double nowS) {
    double at = nowS + e.P.AnswerMinS + (e.P.AnswerMaxS - e.P.AnswerMinS) * Uniform(e);
    if (cmd.size() < 4 || cmd.substr(0, 2) != "01" || !std::all_of(cmd.begin(), cmd.end(), ::isxdigit)) {
        Emit(e, nowS, Lines(e, {"?"}));
        return;
    }
    // The check above leaves hex digits only, so stoi cannot throw, and two of them keep pid
    // within the 256 entries of Requests. A count digit is ignored: "010C1" gives PID 0C.
    const int pid = std::stoi(cmd.substr(2, 2), nullptr, 16);
    ++e.Requests[pid];
    if (e.Searching) {
        Emit(e, nowS + 0.01, std::string("SEARCHING...") + (e.LineFeeds ? "\r\n" : "\r"));
        at += e.P.SearchS;
        e.Searching = false;
        // The added 100 marks a protocol found by search: 6 is kept as 106, and % 100 gives 6
        // back. ATPC returns such a value to 0, so the next request searches again, while a
        // protocol fixed by ATSP stays.
        if (e.Protocol == 0) e.Protocol = e.P.CarProtocol + 100;  // found, automatic
    }
    const int used = e.Protocol % 100;
    if (used != e.P.CarProtocol) {
        const bool can = used >= 6;
        Emit(e, at, Lines(e, {can ? "CAN ERROR" : "BUS INIT: ...ERROR"}));
        return;
    }
    if (!CarHas(e, pid)) {
        Emit(e, at, Lines(e, {"NO DATA"}));
        return;
    }
    std::vector<std::string> lines;
    std::string l = ByteText(e, 0x41) + ByteText(e, pid);
    for (int b : PidData(e, pid)) l += ByteText(e, b);
    lines.push_back(l);
    if (e.P.TwoEcus && (pid == 0x00 || pid == 0x0C)) {
        // The gearbox controller answers too: its own bit map, and its view of the engine speed.
        std::string g = ByteText(e, 0x41) + ByteText(e, pid);
        if (pid == 0x00) for (int b : {0x98, 0x18, 0x00, 0x01}) g += ByteText(e, b);
        else for (int b : PidData(e, pid)) g += ByteText(e, b);
        lines.push_back(g);
    }
    Emit(e, at, Lines(e, lines));
}

void At(Elm& e, const std::string& c, double nowS) {
    e.Commands.push_back(c);
    // Built before any setting changes, so the OK to ATL1 still has the old line ends.
    const std::string ok = Lines(e, {"OK"});
    if (c == "ATZ") {
        e.Echo = true;
        e.Spaces = true;
        e.LineFeeds = false;
        e.Protocol = 0;
        e.Searching = true;
        // LineFeeds is already off here, so Lines gives "\r\r>" and substr(1) drops one CR of it.
        Emit(e, nowS + e.P.ResetS, std::string("\xFC") + "\r\r" + kBanner + Lines(e, {""}).substr(1));
    } else if (c == "ATWS") {
        // Protocol and Searching are left alone, unlike in ATZ, so the next request does not
        // search anew because of a warm start.
        e.Echo = true;
        e.Spaces = true;
        e.LineFeeds = false;
        Emit(e, nowS + 0.05, std::string("\r\r") + kBanner + Lines(e, {""}).substr(1));
    } else if (c == "ATE0" || c == "ATE1") {
        e.Echo = c[3] == '1';
        Emit(e, nowS, ok);
    } else if (c == "ATS0" || c == "ATS1") {
        e.Spaces = c[3] == '1';
        Emit(e, nowS, ok);
    } else if (c == "ATL0" || c == "ATL1") {
        e.LineFeeds = c[3] == '1';
        Emit(e, nowS, ok);
    } else if (c.size() == 5 && c.substr(0, 4) == "ATSP" && std::isxdigit(static_cast<unsigned char>(c[4]))) {
        e.Protocol = std::stoi(c.substr(4), nullptr, 16);
        e.Searching = e.Protocol == 0;
        Emit(e, nowS, ok);
    } else if (c == "ATPC") {
        if (e.Protocol >= 100) e.Protocol = 0;
        e.Searching = e.Protocol == 0;
        Emit(e, nowS, ok);
    } else if (c == "ATDP") {
        Emit(e, nowS, Lines(e, {e.Protocol == 0 ? "AUTO" : "ISO 15765-4 (CAN 11/500)"}));
    } else if (c == "AT") {
        Emit(e, nowS, ok);
    } else {
        Emit(e, nowS, Lines(e, {"?"}));
    }
}

// An empty command repeats the last one, AT commands included; before the first command it brings
// just the prompt.
void Command(Elm& e, std::string c, double nowS) {
    if (c.empty()) c = e.LastCmd;
    if (c.empty()) {
        Emit(e, nowS, ">");
        return;
    }
    e.LastCmd = c;
    if (c.compare(0, 2, "AT") == 0) At(e, c, nowS);
    else Obd(e, c, nowS);
}

}  // namespace

// Starting from a fresh Elm clears the queue, the counts and the noise state, and makes the banner
// due again.
void ElmInit(Elm& e, const ElmParams& p, ElmVehicle v) {
    e = Elm{};
    e.P = p;
    e.Vehicle = v;
    e.Spaces = p.Spaces;
}

void ElmReceive(Elm& e, const uint8_t* bytes, size_t count, double nowS) {
    for (size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (nowS < e.StallUntilS) continue;  // a stalled adapter hears nothing
        // The echo is the raw byte, blanks and CR included, and is queued before the command runs.
        // The CR of ATE0 is therefore still echoed.
        if (e.Echo) Emit(e, nowS, std::string(1, c));
        if (c == '\r') {
            Command(e, e.Cmd, nowS);
            e.Cmd.clear();
        } else if (c != ' ' && c != '\n' && static_cast<unsigned char>(c) >= 32) {
            e.Cmd.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
}

void ElmDue(Elm& e, double nowS, std::string& out) {
    // ElmStall knows no time, so its request becomes an end time here: 2 s asked for, seen at 10
    // s, means silence until 12 s.
    if (e.StallRequestS > 0) {
        e.StallUntilS = nowS + e.StallRequestS;
        e.StallRequestS = 0;
        e.Out.clear();  // what it was about to say is lost
    }
    if (nowS < e.StallUntilS) return;
    if (e.PowerUp) {
        e.PowerUp = false;
        Emit(e, nowS, std::string("\xFC") + "\r\r" + kBanner + "\r\r>");
    }
    // Emit appends in call order, and an echo may be due before an answer queued earlier. The sort
    // must be stable: echoed characters often share one time and would otherwise change places.
    std::stable_sort(e.Out.begin(), e.Out.end(), [](const Elm::Chunk& a, const Elm::Chunk& b) { return a.AtS < b.AtS; });
    size_t n = 0;
    while (n < e.Out.size() && e.Out[n].AtS <= nowS) out += e.Out[n++].Bytes;
    e.Out.erase(e.Out.begin(), e.Out.begin() + static_cast<long>(n));
}

void ElmStall(Elm& e, double seconds) { e.StallRequestS = seconds; }

// 0 means at once, 1e9 that nothing is queued. A chunk due at 5 s during a stall until 12 s gives
// 12.
double ElmNextDue(const Elm& e) {
    if (e.PowerUp || e.StallRequestS > 0) return 0;
    double at = 1e9;
    for (const Elm::Chunk& c : e.Out) at = std::min(at, c.AtS);
    return std::max(at, e.StallUntilS);
}

namespace {

void LineReceive(void* d, const uint8_t* b, size_t n, double s) { ElmReceive(*static_cast<Elm*>(d), b, n, s); }
void LineDue(void* d, double s, std::string& out) { ElmDue(*static_cast<Elm*>(d), s, out); }
double LineNextDue(void* d) { return ElmNextDue(*static_cast<Elm*>(d)); }

}  // namespace

// The caller owns the result and frees it with ElmDestroy. Runner.Device points into the same
// object, so an ElmLine must not be copied or moved.
ElmLine* ElmCreate(const ElmParams& p, ElmVehicle v) {
    auto* l = new ElmLine;
    ElmInit(l->Device, p, v);
    l->Runner.Ops = LineOps{LineReceive, LineDue, LineNextDue};
    l->Runner.Device = &l->Device;
    return l;
}

bool ElmOpen(ElmLine* l, std::string& pathOrError) { return LineOpen(l->Runner, pathOrError); }
bool ElmStart(ElmLine* l) { return LineStart(l->Runner); }

void ElmDestroy(ElmLine* l) {
    if (!l) return;
    // The runner still points at Device, so it is closed before the memory goes.
    LineClose(l->Runner);
    delete l;
}

}  // namespace sim
