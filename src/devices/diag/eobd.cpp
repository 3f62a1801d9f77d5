/*
 * Runs a request-and-answer dialogue with the adapter in which each decoded answer sends the next
 * request. EobdPoll reads the port byte by byte, EobdTake hands each byte to the parser, and
 * OnAnswer stores the value and calls RequestNext. Opening the port sends nothing: the first
 * request, PID 00, goes out when the manager in diagdriver.cpp calls EobdPoll(true) after its
 * silence timeout, and the same call revives a stalled dialogue. The shared Eobd state holds the
 * map of supported PIDs, which the rotation and the channel list both depend on.
 */
#include "devices/diag/eobd.h"

#include <vector>

#include "base/message.h"
#include "base/rfile.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/catalogue.h"
#include "core/live.h"
#include "core/settings.h"
#include "core/state.h"
#include "devices/diag/diagdriver.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "serial/ports.h"
#include "ui/listmenu.h"
#include "ui/screen.h"

EobdState Eobd;

namespace {

constexpr int32_t kDefaultBaud = 115200;
constexpr uint16_t kAnswerIdleMs = 200;
constexpr int kFirstSlot = 30, kSlots = 10;

std::string Hex2(int v) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

void Log(std::string_view s) {
    blog::Write(Eobd.TrafficLog, s);
}

// Sends one request and returns at once; the answer arrives through EobdPoll. PID 0x0C goes out as
// "010C1" and CR. A caller that has used this for an answer must not go on to RequestNext, or two
// requests are in flight.
void RequestPid(int pid) {
    const int port = DiagPortNumber();
    SendText(port, eobd::RequestText(pid));
    const std::string digits = eobd::RequestDigits(pid);
    if (Eobd.ShowRequests) msg::Tell("\x02" + digits);
    if (blog::IsOpen(Eobd.TrafficLog)) {
        const clk::LocalTime t = clk::Now();
        Log("\r\nPID:0x" + digits + "1 : " + Two(t.hour) + ":" + Two(t.minute) + ":" + Two(t.second) + "\r\n");
        blog::Flush(Eobd.TrafficLog);
    }
}

// Renames only the live table; YScaleDef keeps its names. A bit not yet received reads as
// unsupported, so this must wait until the first pass over the PIDs is complete.
void MarkUnsupportedSlots() {
    for (int k = 0; k < kSlots; ++k) {
        ChannelDef& c = Cat.YScale[kFirstSlot + k];
        if (c.DiagnosePid >= 1 && c.DiagnosePid <= 159 && !eobd::PidSupported(Eobd.SupportedPids, c.DiagnosePid))
            c.Name = std::string("Ikke tilgængelig"_w);
    }
}

void WritePidLog() {
    int err = 0;
    std::FILE* f = rfile::OpenStream(paths::OnDisk(View.HomeDir + "PID_LOG.TXT"), "ab", rfile::kAnySize, err);
    if (!f) return;  // the log is for the workshop; the dialogue goes on without it
    const clk::LocalTime t = clk::Now();
    std::string s = "\r\nDato " + Two(t.day) + "," + Two(t.month) + "," + std::to_string(t.year) + " Tid " +
                    Two(t.hour) + "," + Two(t.minute) + "," + Two(t.second) + "\r\n";
    for (int p = 1; p <= kMaxPid; ++p)
        if (eobd::PidSupported(Eobd.SupportedPids, p)) s += "PID 0x" + Hex2(p) + " = " + Cat.ObdScale[p].Name + "\r\n";
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
}

void RequestNext() {
    eobd::PollInputs in;
    in.Supported = Eobd.SupportedPids;
    for (int k = 0; k < kSlots; ++k) in.SlotPid[k] = Cat.YScale[kFirstSlot + k].DiagnosePid;
    in.CurrentX = View.CurrentX;
    in.Connected = DiagMgr.Status == kDiagConnected;
    in.Recording = DiagMgr.Recording;
    bool wrapped = false;
    const int pid = eobd::ChooseNextPid(Eobd.PollCursor, in, wrapped);
    // A wrap alone proves nothing: with an empty map ChooseNextPid finds no PID to ask for and the
    // cursor still wraps. Once PID 00 has been answered, a wrap means the further bit maps the car
    // offers have been asked for too. The status test keeps the renaming and the log entry to once
    // per connection.
    if (wrapped && DiagMgr.Status != kDiagConnected && Eobd.MapReceived) {
        DiagMgr.Status = kDiagConnected;
        MarkUnsupportedSlots();
        WritePidLog();
    }
    RequestPid(pid);
}

// The slot gets the raw number, unscaled. Engine speed, vehicle speed and air mass are updated
// even when no slot shows their PID.
void Store(const eobd::Decoded& d) {
    const int slot = FindObdSlot(d.Pid);
    if (slot >= 0) Live.DiagSlot[slot] = d.Raw;
    if (d.Pid == 0x0C) Live.DiagRpm = eobd::EngineRpm(d.Raw);
    if (d.Pid == 0x0D) Live.DiagSpeed = eobd::VehicleSpeed(d.Raw);
    if (d.Pid == 0x10) Live.ObdAirMass = eobd::AirMassMgS(d.Raw);
}

// A failed answer; true when the count has run out and the bit map was asked for again (then
// that is the one request in flight).
bool Failed() {
    // Five failures pass, the sixth clears the count and asks for PID 00. EobdTake counts NO DATA
    // in the same counter, so both kinds add up until an answer is decoded or a restart clears it.
    if (++Eobd.ErrorCount <= 5) return false;
    Eobd.ErrorCount = 0;
    RequestPid(0x00);
    return true;
}

void OnAnswer(const eobd::Reply& r) {
    const bool mode01 = r.Count > 0 && r.Bytes[0] == 0x41;
    if (mode01 && r.Compact) {
        // The message comes only with the first compact answer of a row, while the count goes on
        // for ShowMenu. Of "410C1AF8" the parser keeps just the byte 41, enough to know it as mode
        // 01 but not to decode it.
        if (Eobd.CompactAnswers++ == 0) msg::Tell("EOBD interface svarer uden mellemrum (ATS0) - kan ikke aflæses "_w);
    } else if (mode01) {
        Eobd.CompactAnswers = 0;
    }
    eobd::Decoded d;
    switch (eobd::DecodeAnswer(r, d)) {
        // No next request here: after an answer that is not mode 01 the line stays quiet, except
        // on the sixth failure, and the manager's silence timeout starts the dialogue again.
        case eobd::DecodeResult::NotMode01: Failed(); return;
        case eobd::DecodeResult::NotDecoded:
            if (Failed()) return;
            break;
        case eobd::DecodeResult::Value:
            Eobd.ErrorCount = 0;
            Store(d);
            break;
        case eobd::DecodeResult::Bitmap:
            Eobd.ErrorCount = 0;
            eobd::StoreBitmap(Eobd.SupportedPids, d.Pid, d.Data);
            // PID 00 starts the rotation afresh: with the cursor at 0 the next candidate is PID 1.
            // When the cursor reaches 0x20, that map is fetched before the PIDs from 0x21 on,
            // which it describes, are considered; 0x40, 0x60 and 0x80 work the same way.
            if (d.Pid == 0x00) {
                Eobd.PollCursor = 0;
                Eobd.MapReceived = true;
            }
            break;
    }
    RequestNext();
}

std::string CrAsBlank(std::string s) {
    for (char& c : s)
        if (c == '\r') c = ' ';
    return s;
}

// Sends a command and collects what comes back until the line is quiet.
std::string Command(const std::string& cmd) {
    const int port = DiagPortNumber();
    SendText(port, cmd);
    std::string answer;
    ReadCount(port, kAnswerIdleMs, 255, answer);
    return answer;
}

void Nothing() {}
void Name(std::string& out) { out = "EOBD diagnose"; }

// ObdScale[0] is the entry of a slot that is off, the same one "Fra" copies in EobdChannelSelect.
// The values are zeroed as well, so that no old reading stays behind.
void SetAllSlotsOff() {
    for (int k = kFirstSlot; k < kFirstSlot + kSlots; ++k) {
        Cat.YScaleDef[k] = Cat.ObdScale[0];
        Cat.YScale[k] = Cat.ObdScale[0];
        Live.DiagSlot[k - kFirstSlot] = 0;
    }
}

void ShowMenu() {
    const int port = DiagPortNumber();
    std::string device;
    PortDeviceName(port, device);
    OpenBox(1, 1, 80, "EOBD diagnosemenu", device, std::to_string(Cfg.DIAGNOSEBAUD) + "Baud", 45);
    for (int k = 0; k < kSlots; ++k) {
        const ChannelDef& c = Cat.YScale[kFirstSlot + k];
        std::string line = std::to_string(k);
        if (c.DiagnosePid < 0) line += " : Slukket";
        else line += " : PID 0x" + Hex2(c.DiagnosePid) + " : " + c.Name;
        ScreenText(line + "\r\n");
    }
    ScreenText("\r\n");
    ScreenText("T : Terminal med EOBD interface\r\n");
    ScreenText("S : Slet alle kanaler (PIDer)\r\n");
    ScreenText("V : Vis PIDer\r\n");
    ScreenText("O : Vælg selv EOBD-type\r\n"_w);
    ScreenText("P : Vælg EOBD comport\r\n"_w);
    ScreenText("\r\n");
    ScreenText("Q : Quit/Afslut\r\n");
    if (Eobd.CompactAnswers > 0) {
        // Zeros on the screen would look like readings: say why there are none.
        ScreenText("\r\n");
        ScreenText("Fejl: interfacet svarer uden mellemrum mellem tallene (ATS0 er sat),\r\n");
        ScreenText("      så værdierne kan ikke aflæses. Send ATS1 fra terminalen (T)\r\n"_w);
        ScreenText("      eller sluk og tænd interfacet.\r\n"_w);
    }
    if (Eobd.ShowRequests) {
        ScreenText("\r\n\r\n\r\n\r\n");
        for (int i = 0; i < eobd::kBitmapBytes; ++i) ScreenText("PID " + BinStr(Eobd.SupportedPids[i], 8) + "\r\n");
    }
}

constexpr DiagDriver kEobd{
    .Menu = EobdMenu,
    .Init = Nothing,
    .Name = Name,
    .Poll = EobdPoll,
    .Reset = EobdReset,
    .Start = Nothing,
    .Stop = EobdCloseLog,  // program end: the traffic log is complete
    .Open = EobdOpen,
    .ChannelSelect = EobdChannelSelect,
};

}  // namespace

const DiagDriver* EobdDriver() { return &kEobd; }

void EobdCloseLog() {
    blog::Close(Eobd.TrafficLog);
}

// The log is closed before the assignment overwrites its state. LogDir is carried over because
// EobdOpen needs it to place the next log.
void ResetEobd() {
    EobdCloseLog();
    const std::string dir = Eobd.LogDir;
    Eobd = EobdState{};
    Eobd.LogDir = dir;
}

// True means only that a port number is configured; a port that fails shows up through the status
// in diagdriver.cpp. LogDir is joined to the file name as it stands, so it must end with a
// separator unless it is empty.
bool EobdOpen() {
    if (Cfg.DIAGNOSEPORT == 0) return false;
    if (Cfg.DIAGNOSEBAUD == 0) Cfg.DIAGNOSEBAUD = kDefaultBaud;
    StartCom(Cfg.DIAGNOSEPORT, Cfg.DIAGNOSEBAUD, 'N', 8, 1, false, true, "EOBD port aktiv");
    EobdCloseLog();
    blog::Open(Eobd.TrafficLog, Eobd.LogDir + "DXMLog.txt", kTrafficLogLimit, false);
    Drain(Cfg.DIAGNOSEPORT);
    SetRts(Cfg.DIAGNOSEPORT, true);
    return true;
}

// Forgets the car but sends nothing. The fresh LastDataTime gives the manager a full silence
// timeout before it restarts the dialogue. ErrorCount and the manager's status are left alone; the
// restart branch of EobdPoll sets them itself.
void EobdReset() {
    for (uint8_t& b : Eobd.SupportedPids) b = 0;
    DiagMgr.LastDataTime = clk::NowMs();
    eobd::ResetStream(Eobd.Stream);
    Eobd.PollCursor = 0;
    Eobd.MapReceived = false;
}

// The result drives the manager's silence clock: true for a completed answer, decodable or not,
// and for Busy. NO DATA, error words and bare prompts give false, so a car that sends nothing else
// ends in a restart.
bool EobdPoll(bool restart) {
    if (restart) {
        Log("RestartComm");
        EobdReset();
        Eobd.ErrorCount = 0;
        DiagMgr.Status = kDiagConnecting;
        RequestPid(0x00);
        return true;
    }
    const int port = DiagPortNumber();
    bool result = false;
    uint8_t c;
    while (ReadByte(port, c)) {
        blog::Write(Eobd.TrafficLog, std::string_view(reinterpret_cast<const char*>(&c), 1));
        const eobd::Event e = EobdTake(c);
        if (e == eobd::Event::Busy) return true;  // the rest is read on the next poll
        result |= e == eobd::Event::Answer;
    }
    blog::Flush(Eobd.TrafficLog);
    return result;
}

eobd::Event EobdTake(uint8_t c) {
    eobd::Reply reply;
    std::string shown;
    const eobd::Event e = eobd::Feed(Eobd.Stream, c, reply, &shown);
    switch (e) {
        case eobd::Event::NoData:
            // The first three NO DATA move on to the next PID. The fourth sends the warm start
            // instead of a request and leaves the count standing; EobdPoll(true) clears it.
            if (++Eobd.ErrorCount > 3) {
                msg::Tell("Tænding slukket ?"_w);
                SendText(DiagPortNumber(), "ATWS\r");  // a warm start; the manager restarts the dialogue
            } else {
                RequestNext();
            }
            break;
        case eobd::Event::Searching:
        case eobd::Event::Error: msg::Tell(shown + "."); break;
        case eobd::Event::Answer: OnAnswer(reply); break;
        case eobd::Event::Busy:
        case eobd::Event::Prompt:
        case eobd::Event::None: break;
    }
    return e;
}

// Offers the PIDs that the car supports and the catalogue describes. The lists items and pids run
// in parallel, with "Fra" as PID 0 in front, so selection 3 means pids[2]. A selection outside the
// list changes nothing.
void EobdChannelSelect(int slot) {
    if (slot < kFirstSlot || slot >= kFirstSlot + kSlots) return;
    std::vector<std::string> items{"Fra"};
    std::vector<int> pids{0};
    for (int p = 1; p <= kMaxPid; ++p) {
        if (!eobd::PidSupported(Eobd.SupportedPids, p) || Cat.ObdScale[p].DiagnosePid == 0) continue;
        items.push_back("PID 0x" + Hex2(p) + " " + Cat.ObdScale[p].Name);
        pids.push_back(p);
    }
    const bool graph = View.GraphMode;
    View.GraphMode = false;
    int selection = 1;
    ListMenu(gfx::MaxX() / 3, 10, true, selection, false, false, items, "Mulige PIDer");
    View.GraphMode = graph;
    if (selection < 1 || selection > static_cast<int>(pids.size())) return;
    const int pid = pids[static_cast<size_t>(selection) - 1];
    for (int k = kFirstSlot; k < kFirstSlot + kSlots; ++k) {
        if (k != slot && Cat.YScale[k].DiagnosePid == pid) {
            msg::Tell("Fejl - OBD kanalen er allerede valgt som Ctrl+" + std::to_string(k - kFirstSlot) + " ");
            return;
        }
    }
    Cat.YScaleDef[slot] = Cat.ObdScale[pid];
    Cat.YScale[slot] = Cat.ObdScale[pid];
    Live.DiagSlot[slot - kFirstSlot] = 0;  // the old PID's value is no reading of the new one
    for (int k = kFirstSlot; k < kFirstSlot + kSlots; ++k) {
        if (k == slot) continue;
        // The check above has ruled out another slot in YScale with this PID, so a match here can
        // only come from YScaleDef.
        for (ChannelDef* table : {Cat.YScaleDef, Cat.YScale}) {
            if (table[k].DiagnosePid != pid) continue;
            table[k].Gain = 0;
            table[k].Name = "Slukket";
        }
    }
}

// Uses Command, which reads the answers straight from the port, past the parser. The answer to the
// bare AT is dropped, so remains of a request in flight do not show up in the ATPC answer. The
// final reset discards the map read under the previous protocol; the manager then restarts with
// PID 00.
void EobdForceProtocol(int entry) {
    if (entry < 1 || entry > eobd::kProtocolCount) return;
    Command("AT\r");
    msg::Tell(CrAsBlank(Command("ATPC\r")) + " ");
    msg::Tell(CrAsBlank(Command(eobd::ProtocolCommand(entry))) + " ");
    EobdReset();
}

void EobdMenu() {
    for (;;) {
        ShowMenu();
        WaitKeyPolling();
        if (KeyIn.LastChar == 0) {  // a function or cursor key is the main loop's
            UnreadKey();
            return;
        }
        const uint8_t key = KeyIn.LastUpper;
        if (key >= '0' && key <= '9') {
            EobdChannelSelect(kFirstSlot + key - '0');
            continue;
        }
        switch (key) {
            case 'O': {
                std::vector<std::string> items(std::begin(eobd::kProtocolNames), std::end(eobd::kProtocolNames));
                int selection = 1;
                ListMenu(gfx::MaxX() / 3, 10, true, selection, false, false, items, "Tving følgende diagnose typer"_w);
                EobdForceProtocol(selection);
                break;
            }
            case 'P': ChooseDiagnosisPort(); break;
            case 'S': SetAllSlotsOff(); break;
            case 'T':
                // The terminal takes over the conversation, so the half-read answer and the map
                // are dropped first and the car is identified anew afterwards.
                EobdReset();
                PortTerminal(DiagPortNumber(), 42);
                break;
            case 'V': Eobd.ShowRequests = !Eobd.ShowRequests; break;
            case 27: case 'Q': return;
            default: break;
        }
    }
}
