// What the simulated analysers share: the simulator record, the family's operations and the
// fault handling of every answer that goes out.
#pragma once
#include <string>
#include <vector>

#include "sim/gas_sim.h"

namespace sim {

struct GasSimOps {
    void (*Receive)(GasSim& g);  // take what it understands from g.In
    void (*Advance)(GasSim& g);  // time passed (g.Now): streaming instruments send
};

struct GasSim {
    int Type = 0;
    const GasSimOps* Ops = nullptr;
    double Now = 0;
    double Load = 0;
    std::string In;   // the program's bytes not yet understood
    std::string Out;  // due now
    struct Later { double AtS; std::string Bytes; };
    std::vector<Later> Pending;
    std::vector<GasSent> Sent;
    std::vector<std::string> Commands;
    // Faults.
    double SilentUntil = 0;
    int GarbageNext = 0;
    bool SplitNext = false;
    bool BadCheckNext = false;
    bool ErrorState = false;
    bool LeakTestState = false;
    int NotReadyLeft = 0;
    uint32_t Noise = 12345;
    // The instrument's state.
    bool Measuring = false;
    bool Remote = false;
    bool Streaming = false;  // opacity meter: continuous output on
    double StreamPeriodS = 0.1;
    double NextStreamS = 0;
    // The multiplexed line: the program's message being received.
    int MuxLeft = 0;
    bool MuxControl = false;
    std::string MuxData;
};

// The values at the simulator's load, rounded as the answers carry them.
GasSent GasAt(const GasSim& g);
// Sends bytes as the instrument would, with the faults that are due; damage(bytes) spoils the
// check of this protocol. values is recorded as sent when the answer goes out intact.
void GasEmit(GasSim& g, std::string bytes, const GasSent* values, void (*damage)(std::string&));
// 16-bit check of the Bosch ASCII protocol over STX..ETX.
uint16_t GasCheck(const std::string& bytes);
std::string Hex4(uint16_t v);

extern const GasSimOps kEtt836SimOps;
extern const GasSimOps kAsciiSimOps;
extern const GasSimOps kMuxSimOps;
extern const GasSimOps kRtmSimOps;

}  // namespace sim
