// A pseudo-terminal for the simulated controller: the simulator owns the master side; the
// program opens the slave path as if it were the controller's serial port.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

struct Pty {
    int Master = -1;
    int SlaveHold = -1;  // kept open so the line survives the program closing and reopening it
    std::string Path;
};

bool PtyOpen(Pty& p, std::string& error);
// PtyOpen for a simulator's open call: the slave path on success, else the error, in one string.
bool PtyOpenPath(Pty& p, std::string& pathOrError);
void PtyClose(Pty& p);
// Non-blocking; both return the number of bytes moved.
size_t PtyRead(Pty& p, uint8_t* buffer, size_t max);
size_t PtyWrite(Pty& p, const uint8_t* bytes, size_t count);
// Waits up to timeoutMs for bytes from the program.
void PtyWait(Pty& p, int timeoutMs);
// Seconds a byte takes on the line at the rate the program set on it (a start bit, eight data
// bits, a stop bit); 0 when the rate cannot be read.
double PtyByteSeconds(Pty& p);
// Sleeps while `bytes` just written are on their way at the line's rate: a simulator that answers
// at once is held to the pace a real device keeps.
void PtyLineTime(Pty& p, size_t bytes);

}  // namespace sim
