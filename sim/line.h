// A simulated serial device on a pseudo-terminal of its own, pumped by a thread: the device's
// state machine takes the program's bytes and hands back what falls due. Both directions take
// the time the line needs: ten bit times a byte (8N1) at the rate the program set on the line,
// so a 114-byte answer at 19200 baud arrives over 59 ms and a request of 10 bytes at 9600 baud
// reaches the device 10.4 ms after it was written. The output is written in small pieces of
// 1..7 bytes, each once the line has carried all of it, as a UART's FIFO or a USB adapter
// delivers it, so that the program sees answers split at any point.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "sim/pty.h"

namespace sim {

struct LineOps {
    void (*Receive)(void* device, const uint8_t* bytes, size_t count, double nowS);  // bytes from the program
    void (*Due)(void* device, double nowS, std::string& out);  // bytes due by nowS, appended to out
    double (*NextDue)(void* device);  // when Due has something next; a large value for nothing
};

struct LineRunner {
    LineOps Ops{};
    void* Device = nullptr;
    Pty Line;
    std::mutex Lock;  // held while the device is touched; callers take it to look at the device
    std::thread Pump;
    std::atomic<bool> Running{false};
    bool SplitWrites = true;
    // The rate the bytes are paced at; 0: the rate the program set on the line, read from it.
    int32_t Baud = 0;
    uint32_t Noise = 2463534242u;
};

bool LineOpen(LineRunner& r, std::string& pathOrError);
bool LineStart(LineRunner& r);  // the pumping thread, on the steady clock from 0 s
void LineStop(LineRunner& r);
void LineClose(LineRunner& r);  // stops and closes the pseudo-terminal

}  // namespace sim
