// Shared by the files of the port table; not for drivers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "serial/ports.h"

namespace portsin {

void Say(std::string_view s);           // one message to the message area
PortObject* ObjectOf(int port);         // null when the port has no object
PortObject* OpenObject(int port);       // PortIsOpen, then its object; null when not open
std::string Number(int v);
int PortOfObject(const PortObject& o);  // the COM number that owns the object; 0 when none

// How long a look at the device stays good while the receive buffer still has bytes to hand
// out: BytesWaiting's count of the device's queue. The waits of this layer poll every 1 ms, so
// a waiting caller never sees the same look twice. Real time, not NowMs: the kernel delivers bytes in real time also when a test runs a manual clock.
constexpr int64_t kFreshUs = 1000;
// The monotonic time of the current service pass in microseconds, read at most once a pass:
// the operation that ran the pass goes on at the same moment.
int64_t PassUs();
void NewPass();

inline size_t Buffered(const PortObject& o) { return static_cast<size_t>(o.Rx.Tail - o.Rx.Head); }
void DropInput(PortObject& o);  // empties the receive buffer (purge, close, hang-up)

}  // namespace portsin
