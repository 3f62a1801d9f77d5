// One line of a port recording (docs/recording.md has the format with a sample), written by the
// port table's recorder and read by the replay in trivex-sim and by trivex-log. Text, one event
// a line, so that a log is read with less and compared with diff, and a golden log under tests/
// shows its changes in a review. The start of a demo run's log:
//   # trivex port recording 1
//   # started 2026-12-18 21:12:16 local time
//   833 1 open /dev/pts/7 KTR805-2 Trivexport
//   867 1 config 9600 8 N 1 -
//   878 1 purge
//   890 1 rts 1
//   937 1 > 0250D007E8FDE8FD0004000003
//   711516 1 > 0241262603
//   1216578 1 < 45EC2800000C3AE783D007D0071FB5F03A00 ... (70 bytes in all)
// Microseconds, COM number, then ">" sent by the program, "<" received by it, or an event word.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace reclog {

constexpr std::string_view kHeader = "# trivex port recording 1";

enum class Kind {
    Sent,      // ">": bytes the program wrote to the port
    Received,  // "<": bytes the program read from the port
    Open,      // "open PATH OWNER"
    OpenFail,  // "fail ERRNO PATH OWNER"
    Config,    // "config BAUD DATABITS PARITY STOPBITS FLOW", e.g. "config 115200 8 N 1 -"
    Rts,       // "rts 0|1"
    Purge,     // "purge"
    Hangup,    // "hangup ERRNO": the line failed; the port is closed and retried
    Close,     // "close"
    Other,     // a line of a later version: kept as text
};

struct Line {
    int64_t Us = 0;  // monotonic microseconds since the recording began
    int Port = 0;    // COM number
    Kind What = Kind::Other;
    std::string Bytes;  // Sent, Received
    std::string Text;   // the rest of the line after the kind word
};

std::string_view KindWord(Kind k);  // "open", "close", ...; "" for Sent, Received and Other

// "T PORT > 0241262603" without the newline; hex in upper case.
void AppendData(std::string& out, int64_t us, int port, bool sent, const uint8_t* p, size_t n);
void AppendEvent(std::string& out, int64_t us, int port, std::string_view kindAndText);

// False for a comment, an empty line or one that does not parse (error says why for the last).
bool Parse(std::string_view line, Line& out, std::string& error);

}  // namespace reclog
