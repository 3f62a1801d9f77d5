// The ELM-type EOBD adapter's answer stream and the mode 01 PIDs, as pure functions: what the
// driver, the tests, the fuzz target and the benchmark all call.
//
// One request and its answer, as the adapter sends them with its defaults (echo on, blanks
// between bytes), for PID 0x0C (engine speed):
//
//   program  30 31 30 43 31 0D                          "010C1" CR: mode 01, PID 0C, one answer
//   adapter  30 31 30 43 31 0D                          the echo of the request
//            34 31 20 30 43 20 31 41 20 46 38 20 0D     "41 0C 1A F8 " CR
//            0D 3E                                      CR ">": ready for the next request
//
// 41 is the mode 01 answer, 0C the PID, 1A F8 the data bytes A and B: (0x1A * 256 + 0xF8) / 4 =
// 1726 rpm. Before the first answer after power-up the adapter looks for the vehicle's protocol
// and sends "SEARCHING..." CR first; a PID the vehicle does not answer gives "NO DATA" CR CR
// ">", a bus fault "BUS ERROR"/"CAN ERROR". Several control units answering one request give one
// line each before the prompt. The digits of one byte are taken two at a time and a byte ends at
// a blank, so an adapter told to leave the blanks out (ATS0) yields one byte per line: such
// answers are recognised (CompactAnswer) rather than read as values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace eobd {

constexpr int kLineTextMax = 255;
constexpr int kReplyMax = 16;  // bytes kept of one answer; only the first six are used

struct Reply {
    uint8_t Bytes[kReplyMax] = {};
    uint8_t Count = 0;
    bool Compact = false;  // digits ran on past two without a blank: an adapter set to ATS0
};

// The receiver between two characters.
struct StreamState {
    std::string LineText;  // since the last prompt or reported condition, at most kLineTextMax
    char HexPair[2] = {};
    uint8_t HexCount = 0;
    Reply Current;
    bool AfterCr = false;  // a CR since the last prompt: digits before it are the echo
};

enum class Event : uint8_t {
    None,
    Busy,       // '.': the adapter is still searching; the rest is read on the next poll
    Searching,  // "SEARCHING" seen; StreamState.LineText was the text that held it
    NoData,     // "NO DATA"
    Error,      // "ERROR" (BUS ERROR, CAN ERROR, ...)
    Answer,     // '>' after an answer: the reply is in `out`
    Prompt,     // '>' with nothing decoded before it
};

void ResetStream(StreamState& s);
// One received character. For Searching and Error, `shown` receives the text that held the
// condition (CR as blank) for the operator; for Answer, `out` the bytes of the answer.
Event Feed(StreamState& s, uint8_t c, Reply& out, std::string* shown = nullptr);

// How a PID's raw value is formed from the data bytes A, B.
enum class RawKind : uint8_t { None, A, AB, Bitmap };
RawKind PidRawKind(int pid);

enum class DecodeResult : uint8_t {
    NotMode01,   // no 0x41 at the start: no request follows
    NotDecoded,  // a mode 01 answer the table does not decode (or too short for its PID)
    Value,       // Pid, Raw
    Bitmap,      // Pid (00, 20, 40, 60, 80), Data[0..3]
};
struct Decoded {
    int Pid = -1;
    uint16_t Raw = 0;
    uint8_t Data[4] = {};
};
DecodeResult DecodeAnswer(const Reply& r, Decoded& d);

// The special targets of PIDs 0x0C, 0x0D and 0x10.
inline uint16_t EngineRpm(uint16_t raw) { return static_cast<uint16_t>(raw / 4); }
inline uint16_t VehicleSpeed(uint16_t raw) { return static_cast<uint16_t>(raw * 100); }  // 0.01 km/h
inline double AirMassMgS(uint16_t raw) { return raw * 10.0; }

// The supported-PID bit map: PID p (1..160) is bit 7 - (p - 1) % 8 of byte (p - 1) / 8; the
// answer to 0x00 fills bytes 0..3, 0x20 bytes 4..7, and so on.
constexpr int kBitmapBytes = 20;
bool PidSupported(const uint8_t map[kBitmapBytes], int pid);
void StoreBitmap(uint8_t map[kBitmapBytes], int bitmapPid, const uint8_t data[4]);

// "010C1" CR for PID 0x0C: mode 01, the PID, one answer expected.
std::string RequestText(int pid);
std::string RequestDigits(int pid);  // "010C"

// What the choice of the next request depends on.
struct PollInputs {
    const uint8_t* Supported = nullptr;  // kBitmapBytes
    int16_t SlotPid[10] = {};            // DiagnosePid of Ctrl+0..Ctrl+9, negative = off
    uint8_t CurrentX = 0;
    bool Connected = false;
    bool Recording = false;  // a measurement stores samples, which carry 0x0C's and 0x0D's values
};
constexpr uint8_t kXDiagSpeed = 4, kXDiagRpm = 5;
// The next PID somebody needs after `cursor` (which it advances, 1..159): an assigned slot's,
// the X axis' (0x0C for "Diag RPM", 0x0D for "Diag Km/t"), both of these while a measurement
// stores them, or the further bit maps while not yet connected; 0x0C when none is wanted.
// `wrapped` tells that the cursor went round (the first complete pass ends there).
int ChooseNextPid(uint8_t& cursor, const PollInputs& in, bool& wrapped);

// The protocols the adapter can be told to use: entry n (1..10) sends ATSP n-1.
constexpr int kProtocolCount = 10;
inline constexpr std::string_view kProtocolNames[kProtocolCount] = {
    "Automatisk"_w,
    "PWM (Ford)"_w,
    "VPWM (GM)"_w,
    "ISO9141-2 (mange VAG op til 2008)"_w,
    "ISO14230-5Baud (mange nyere VAG)"_w,
    "ISO14230-fast init (Opel/BMW/MB)"_w,
    "ISO15765-11/500 CAN (Fleste modeller)"_w,
    "ISO15765-29/500 CAN (Volvo)"_w,
    "ISO15765-11/250 CAN"_w,
    "ISO15765-29/250 CAN"_w,
};
std::string ProtocolCommand(int entry);  // "ATSP6" CR for entry 7

}  // namespace eobd
