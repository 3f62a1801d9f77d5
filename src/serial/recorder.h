// The port recorder: every byte the port table sends and receives, and every open, close, line
// setting, purge and hang-up, with a monotonic microsecond time, to one log per program run
// (format in docs/recording.md). The program thread only appends to a memory buffer; a writer
// thread of the recorder's own moves it to the file, so a slow disk never holds up a
// measurement. A write the disk refuses (full, gone) ends the recording with one message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Starts a log "trivex-yyyymmdd-hhmmss.log" in dir (created when missing); false with the
// reason in error. A second start while recording keeps the first log.
bool StartRecording(const std::string& dir, std::string& error);
void StopRecording();  // writes what is buffered and closes the log (also at exit)
bool Recording();
const std::string& RecordingPath();

// The port table's hooks; each does nothing while no recording runs.
void RecordData(int port, bool sent, const uint8_t* p, size_t n);
void RecordEvent(int port, std::string_view kindAndText);

// Benchmarks and tests: bytes given to the writer and bytes it has written.
struct RecorderCounts {
    uint64_t Queued = 0;
    uint64_t Written = 0;
};
RecorderCounts RecordingCounts();
