// The simulated Bosch ASCII analysers: ETT 8.55 (GASTYPE 12), 8.70 (13), 8.71 (14), BEA 250
// (15), and the BEA Mobil (10), which carries the same texts over its multiplexed line. A
// command arrives between STX and ETX (the BEA models add four check characters and a NUL);
// every answer is STX, text, ETX and the four hex digits of its check:
//   02 'oMlGas' 03   ->   02 'OMlGas "CO" 0.52#"CO2" 14.30#"HC" 120#"O2" 0.80#"Lam" 1.012#' 03 'xxxx'
//   02 'oMlBar' 03   ->   02 'OMlBar 1013' 03 'xxxx'
// The multiplexed line frames every piece with a header byte: 90 + k and a 0, then k (1..6)
// data bytes; 97 and one byte is a control message.
#include <cstdio>

#include "sim/gas_sim_internal.h"

namespace sim {

namespace {

bool FiveGas(const GasSim& g) { return g.Type == 10 || g.Type == 14 || g.Type == 15; }

std::string GasText(GasSim& g, GasSent& rec) {
    rec = GasAt(g);
    char b[200];
    int n = std::snprintf(b, sizeof b, "OMlGas \"CO\" %.2f#\"CO2\" %.2f#\"HC\" %.0f#\"O2\" %.2f#", rec.CO, rec.CO2,
                          rec.HC, rec.O2);
    rec.Fields = kSentCO | kSentCO2 | kSentHC | kSentO2 | kSentLambda;
    if (FiveGas(g)) {
        n += std::snprintf(b + n, sizeof b - static_cast<size_t>(n), "\"NO\" %.0f#", rec.NO);
        rec.Fields |= kSentNO;
    }
    std::snprintf(b + n, sizeof b - static_cast<size_t>(n), "\"Lam\" %.3f#", rec.Lambda);
    return b;
}

// The answer text to a command; empty: no answer.
std::string Handle(GasSim& g, std::string cmd, GasSent& rec, bool& values) {
    values = false;
    g.Commands.push_back(cmd);
    if (!cmd.empty()) cmd[0] = 'o';  // the models differ only in the case of the first letter
    if (cmd == "oPsRem \"on\"") g.Remote = true;
    else if (cmd == "oPsRem \"off\"") g.Remote = false;
    else if (cmd == "oMlBar") return "OMlBar 1013";
    else if (cmd == "oBsStart" || cmd == "oBsDiag") g.Measuring = true;
    else if (cmd == "oBsStdby" || cmd == "oBsEnd") g.Measuring = false;
    else if (cmd == "oBsLktst") g.LeakTestState = false;
    else if (cmd == "oMlGas") {
        values = true;
        return GasText(g, rec);
    } else if (cmd == "oBl") {
        return std::string("OBl") + (g.LeakTestState ? "Lktst Abd" : g.Measuring ? "Mess" : "Stdby");
    } else if (cmd == "oE") {
        return g.ErrorState ? "OE 21 Pumpe defekt" : "OE 0";
    } else {
        return "OE 99 ukendt";
    }
    return "O" + cmd.substr(1) + " ok";
}

std::string Framed(const std::string& text) {
    std::string f = "\x02" + text + "\x03";
    return f + Hex4(GasCheck(f));
}

void SpoilCheck(std::string& b) { b.back() = b.back() == '0' ? '1' : '0'; }

// Commands between STX and ETX; what follows ETX (check characters, NUL) is passed over.
template <typename Reply>
void TakeCommands(GasSim& g, std::string& in, Reply reply) {
    for (;;) {
        const size_t stx = in.find('\x02');
        if (stx == std::string::npos) {
            in.clear();
            return;
        }
        const size_t etx = in.find('\x03', stx + 1);
        if (etx == std::string::npos) {
            in.erase(0, stx);
            return;
        }
        GasSent rec;
        bool values = false;
        const std::string text = Handle(g, in.substr(stx + 1, etx - stx - 1), rec, values);
        in.erase(0, etx + 1);
        if (!text.empty()) reply(Framed(text), values ? &rec : nullptr);
    }
}

void Receive(GasSim& g) {
    if (g.Type == 15) {
        // The BEA 250's switch into the ETT 8.70 dialect, a plain line before any STX.
        const size_t t = g.In.find("T503\r\n");
        if (t != std::string::npos && g.In.find('\x02') > t) {
            g.Commands.push_back("T503");
            g.In.erase(0, t + 6);
            GasEmit(g, "T503 OK\r\n", nullptr, nullptr);
        }
    }
    TakeCommands(g, g.In, [&](const std::string& a, const GasSent* rec) { GasEmit(g, a, rec, SpoilCheck); });
}

void Advance(GasSim&) {}

std::string MuxFrame(const std::string& data) {
    std::string out = "\x97\x30";
    for (size_t at = 0; at < data.size(); at += 6) {
        const size_t k = std::min<size_t>(6, data.size() - at);
        out += static_cast<char>(0x90 + k);
        out += '\0';
        out += data.substr(at, k);
    }
    return out;
}

void MuxReceive(GasSim& g) {
    for (unsigned char b : g.In) {
        if (g.MuxLeft == 0) {
            if (!(b & 0x80)) continue;
            g.MuxLeft = (b & 7) + 1;
            g.MuxControl = g.MuxLeft == 8;
            if (g.MuxControl) g.MuxLeft = 1;
            continue;
        }
        --g.MuxLeft;
        if (!g.MuxControl && b != 0) g.MuxData += static_cast<char>(b);
    }
    g.In.clear();
    TakeCommands(g, g.MuxData, [&](const std::string& a, const GasSent* rec) { GasEmit(g, MuxFrame(a), rec, SpoilCheck); });
}

}  // namespace

const GasSimOps kAsciiSimOps{.Receive = Receive, .Advance = Advance};
const GasSimOps kMuxSimOps{.Receive = MuxReceive, .Advance = Advance};

}  // namespace sim
