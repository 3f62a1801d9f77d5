// A simulated air-mass meter on a pseudo-terminal: it talks without being asked, one text line
// per reading, the flow in kg/h with one decimal, a comma and the intake temperature, CR LF:
//   "63.4,21.5" 0D 0A
// The flow swings slowly around a base value. With faults on, every 16 line slots it also
//   slot 2   sends two readings in one burst, the second 1 kg/h above the first:
//            "63.4,21.5" CR LF "64.4,21.5" CR LF (a receiver reads the first of them),
//   slot 4   writes a reading in three pieces 20 ms apart (a line split over several reads),
//   slot 8   sends a line without a number: "ERR ?#" CR LF (a receiver reads 0),
//   slot 9   sends a line of 300 characters ("999.9," fifty times) before its CR LF, longer
//            than any receiver's line buffer, its digits looking like a reading,
//   slots 11..15 stay silent (one second at the default 0.2 s per slot).
//
//   sim::Meter* m = sim::MeterCreate(params);
//   std::string path; sim::MeterOpenPty(m, path);   // the program opens `path` as EXTRAPORT
//   sim::MeterStart(m);                             // or sim::MeterPump(m, t) yourself
//   ... sim::MeterHistory(m) ...                    // what was sent, with the true flow
//   sim::MeterDestroy(m);
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace sim {

struct MeterParams {
    double PeriodS = 0.2;  // one line slot
    double BaseKgh = 60, SwingKgh = 25, SwingPeriodS = 8;
    double TempC = 21.5;
    bool Faults = true;
    double PieceGapS = 0.02;  // between the pieces of a split line
};

enum class MeterLineKind { Reading, DoubleBurst, Split, Garbage, Overlong, Silent };

struct MeterLine {
    double TimeS = 0;  // when the line (its first piece) was due
    MeterLineKind Kind = MeterLineKind::Reading;
    double Kgh = 0;    // the flow the line reports (readings, split readings, a burst's first)
    double SecondKgh = 0;  // a burst's second reading
    std::string Text;  // the bytes of the line, CR LF included; empty for a silent slot
};

// The slot's kind in the fault cycle (slot numbers count from 0).
MeterLineKind MeterSlotKind(const MeterParams& p, long slot);

struct Meter;
Meter* MeterCreate(const MeterParams& params);
void MeterDestroy(Meter* m);  // stops the thread and closes the pseudo-terminal
bool MeterOpenPty(Meter* m, std::string& slavePath);
// Writes every line and piece due by nowS (model seconds from 0).
void MeterPump(Meter* m, double nowS);
bool MeterStart(Meter* m);  // a thread that pumps against the steady clock
void MeterStop(Meter* m);
std::vector<MeterLine> MeterHistory(Meter* m, size_t from = 0);

}  // namespace sim
