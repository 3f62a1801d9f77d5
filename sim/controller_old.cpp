// The KTR600 controllers (BoxType 2 DOS 1, 3 and 4 DOS 2, 5 Windows) as the program sees them
// over the line:
//
//   in   41 n                    period: DOS 1 (256 - n) x 16.384 ms, the others
//                                (1 + (255 - n) div 4) x 65.535 ms between frames; 41 00 stops
//   in   52                      'R' (DOS 1, DOS 2): the last frame once more, as it was built
//   in   56                      'V': answered "V:" and the identification text
//   in   02 50 I I P P D D o k 03   setup (not DOS 1): gains, brake offset, pulses per half metre
//   in   02 43 b1 b2 03          brake (not DOS 1): 00 40 off (a fixed load of 0), kW 40 fixed
//                                load, f 80 acceleration factor, otherwise the speed word lo hi
//   out  26 ... 39 bytes ... xx  one frame per period, XOR of all 39 bytes = 0:
//        26 | AD1..AD8 (1 external lambda, 4 MAP, 5 load cell, 7 volt, 8 temperature) |
//        n1 t1 n2 t2 (32 bits each) | 5 bytes 00 | check
//
// The DOS controllers count per period: n is the pulses of the period, t the microseconds from
// the last pulse edge of the period before to the last edge of this one (0 when no pulse came). The Windows controller sends running totals of the
// pulses and of the microsecond time of the latest edge, which wrap at 2^32.
#include <algorithm>
#include <cmath>

#include "sim/controller_internal.h"

namespace sim::detail {
namespace {

constexpr int kFrameBytes = 39;
constexpr double kMicros = 1000000.0;
constexpr uint8_t kStx = 0x02, kEtx = 0x03;

uint32_t Micros(double s) { return static_cast<uint32_t>(static_cast<uint64_t>(std::llround(s * kMicros))); }
bool Dos(const Controller& c) { return c.P.BoxType >= 2 && c.P.BoxType <= 4; }
bool HasBrake(const Controller& c) { return c.P.BoxType >= 3; }

// A new period while frames run restarts the period timer only: the counts go on from the last
// frame, so no pulse falls between two frames (the program sends 'A' after every frame).
void StartFrames(Controller& c, uint8_t n) {
    if (c.PeriodWord == 0) {
        c.PeriodPulses[0] = c.M.S.Pulses1;
        c.PeriodPulses[1] = c.M.S.Pulses2;
        c.PeriodEdge[0] = c.M.S.LastEdge1;
        c.PeriodEdge[1] = c.M.S.LastEdge2;
    }
    c.PeriodWord = n;
    StartPeriod(c);
    c.NextFrameS = c.M.S.T + Ktr600PeriodS(c);
}

void Erase(std::vector<uint8_t>& in, size_t n) { in.erase(in.begin(), in.begin() + static_cast<long>(n)); }

}  // namespace

bool IsKtr600(const Controller& c) { return c.P.BoxType >= 2 && c.P.BoxType <= 5; }

double Ktr600PeriodS(const Controller& c) {
    const int n = c.PeriodWord;
    if (c.P.BoxType == 2) return (256 - n) * 0.016384;
    return (1 + (255 - n) / 4) * 0.065535;
}

bool Ktr600ParseOne(Controller& c) {
    std::vector<uint8_t>& in = c.In;
    switch (in[0]) {
        case 'A':
            if (in.size() < 2) return false;
            StartFrames(c, in[1]);
            Erase(in, 2);
            return true;
        case 'R':
            if (Dos(c)) {
                ++c.Repeats;
                c.Out.insert(c.Out.end(), c.LastFrame.begin(), c.LastFrame.end());
            }
            Erase(in, 1);
            return true;
        case 'V': {
            ++c.Versions;
            const std::string answer = "V:" + c.P.Identification;
            c.Out.insert(c.Out.end(), answer.begin(), answer.end());
            Erase(in, 1);
            return true;
        }
        default: break;
    }
    if (in[0] == kStx && HasBrake(c)) {
        if (in.size() < 2) return false;
        const size_t len = in[1] == 'P' ? 11 : in[1] == 'C' ? 5 : 0;
        if (len != 0) {
            if (in.size() < len) return false;
            if (in[len - 1] == kEtx) {
                if (in[1] == 'P') {
                    auto word = [&](size_t at) { return static_cast<uint16_t>(in[at] | (in[at + 1] << 8)); };
                    c.Setup = {true, word(2), word(4), word(6), in[8], in[9], 0};
                } else {
                    ApplyBrake(c, in[2], in[3]);
                }
                Erase(in, len);
                return true;
            }
        }
    }
    Erase(in, 1);  // not a command: resynchronise on the next byte
    return true;
}

int Ktr600BuildFrame(Controller& c, uint8_t* f, double throttle, double brakeN) {
    const ModelState& s = c.M.S;
    const InputParams& in = c.P.Inputs;
    const Readings r = ReadingsAt(c, throttle);
    std::fill(f, f + kFrameBytes, 0);
    f[0] = 0x26;
    if (c.P.NumberFrames) Put16(f, 3, static_cast<uint16_t>(c.Frames & 0xFFFF));
    Put16(f, 1, Word((r.Lambda - in.ExtLambdaOffset) / in.ExtLambdaGain));
    Put16(f, 7, Word(in.VacOffset + r.MapMbar / in.VacGain));
    Put16(f, 9, Word(in.LoadOffset1 + brakeN / in.LoadGain1));
    Put16(f, 13, Word(in.VoltOffset + r.VoltMv / in.VoltGain));
    Put16(f, 15, Word(in.TempOffset + r.OilC * 10 / in.TempGain));
    const double edge[2] = {s.LastEdge1, s.LastEdge2}, pulses[2] = {s.Pulses1, s.Pulses2};
    for (int i = 0; i < 2; ++i) {
        if (Dos(c)) {
            Put32(f, 17 + 8 * i, Low32(pulses[i] - c.PeriodPulses[i]));
            Put32(f, 21 + 8 * i, pulses[i] > c.PeriodPulses[i] ? Micros(edge[i]) - Micros(c.PeriodEdge[i]) : 0);
            c.PeriodPulses[i] = pulses[i];
            c.PeriodEdge[i] = edge[i];
        } else {
            Put32(f, 17 + 8 * i, c.PulseBase[i] + Low32(pulses[i]));
            Put32(f, 21 + 8 * i, c.TickBase[i] + Micros(edge[i]));
        }
    }
    f[kFrameBytes - 1] = XorOf(f, kFrameBytes - 1);
    return kFrameBytes;
}

}  // namespace sim::detail
