#include "serial/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/message.h"
#include "base/reclog.h"
#include "base/rfile.h"
#include "platform/clock.h"

namespace {

// The writer is woken when this much is waiting, and otherwise every kFlushMs; a buffer past
// kMaxPending means the disk has stopped keeping up, and the recording ends rather than the
// program's memory growing without end.
constexpr size_t kWakeBytes = 64 * 1024;
constexpr int kFlushMs = 200;
constexpr size_t kMaxPending = 16 * 1024 * 1024;

struct Recorder {
    std::mutex Lock;
    std::condition_variable Wake;
    std::thread Writer;
    std::string Pending;  // under Lock
    bool Stop = false;    // under Lock
    std::atomic<bool> Failed{false};
    std::atomic<int> FailErrno{0};
    std::atomic<uint64_t> Written{0};
    uint64_t Queued = 0;
    bool Active = false;
    bool Told = false;
    int Fd = -1;
    std::string Path;
    std::chrono::steady_clock::time_point Start;
    std::string Line;  // the program thread's scratch for one line
};
Recorder Rec;
bool exitHookSet = false;

void WriterLoop() {
    std::string batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> l(Rec.Lock);
            Rec.Wake.wait_for(l, std::chrono::milliseconds(kFlushMs),
                              [] { return Rec.Stop || Rec.Pending.size() >= kWakeBytes; });
            batch.swap(Rec.Pending);
            if (batch.empty() && Rec.Stop) return;
        }
        size_t at = 0;
        while (at < batch.size() && !Rec.Failed) {
            const ssize_t n = ::write(Rec.Fd, batch.data() + at, batch.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Rec.FailErrno = n < 0 ? errno : ENOSPC;
                Rec.Failed = true;
                break;
            }
            at += static_cast<size_t>(n);
            Rec.Written += static_cast<uint64_t>(n);
        }
        batch.clear();
    }
}

// The failure is told on the program thread, once; the measurement goes on without the log.
bool StillRecording() {
    if (!Rec.Active) return false;
    if (!Rec.Failed) return true;
    if (!Rec.Told) {
        Rec.Told = true;
        msg::Tell(std::string("Optagelse stoppet: ") + std::strerror(Rec.FailErrno) + " ");
    }
    return false;
}

int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now() - Rec.Start).count();
}

void Queue(const std::string& s) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> l(Rec.Lock);
        if (Rec.Pending.size() + s.size() > kMaxPending) {
            Rec.FailErrno = ENOBUFS;
            Rec.Failed = true;
            return;
        }
        Rec.Pending += s;
        wake = Rec.Pending.size() >= kWakeBytes;
    }
    Rec.Queued += s.size();
    if (wake) Rec.Wake.notify_one();
}

}  // namespace

bool StartRecording(const std::string& dir, std::string& error) {
    if (Rec.Active) return true;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    const clk::LocalTime t = clk::Now();
    char name[64];
    std::snprintf(name, sizeof name, "trivex-%04d%02d%02d-%02d%02d%02d.log", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    int err = 0;
    const int fd = rfile::Open(path, O_WRONLY | O_CREAT | O_APPEND, rfile::kAnySize, err);
    if (fd < 0) {
        error = "cannot open " + path + ": " + rfile::ErrorText(err, true);
        return false;
    }
    Rec.Fd = fd;
    Rec.Path = path;
    Rec.Start = std::chrono::steady_clock::now();
    Rec.Failed = false;
    Rec.Told = false;
    Rec.Stop = false;
    Rec.Pending.clear();
    Rec.Queued = 0;
    Rec.Written = 0;
    Rec.Active = true;
    Rec.Writer = std::thread(WriterLoop);
    if (!exitHookSet) {
        exitHookSet = true;
        std::atexit(StopRecording);
    }
    char head[96];
    std::snprintf(head, sizeof head, "%.*s\n# started %04d-%02d-%02d %02d:%02d:%02d local time\n",
                  static_cast<int>(reclog::kHeader.size()), reclog::kHeader.data(), t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    Queue(head);
    return true;
}

void StopRecording() {
    if (!Rec.Active) return;
    {
        std::lock_guard<std::mutex> l(Rec.Lock);
        Rec.Stop = true;
    }
    Rec.Wake.notify_one();
    Rec.Writer.join();
    ::close(Rec.Fd);
    Rec.Fd = -1;
    Rec.Active = false;
}

bool Recording() { return StillRecording(); }

const std::string& RecordingPath() { return Rec.Path; }

void RecordData(int port, bool sent, const uint8_t* p, size_t n) {
    if (n == 0 || !StillRecording()) return;
    Rec.Line.clear();
    reclog::AppendData(Rec.Line, NowUs(), port, sent, p, n);
    Queue(Rec.Line);
}

void RecordEvent(int port, std::string_view kindAndText) {
    if (!StillRecording()) return;
    Rec.Line.clear();
    reclog::AppendEvent(Rec.Line, NowUs(), port, kindAndText);
    Queue(Rec.Line);
}

RecorderCounts RecordingCounts() { return {Rec.Queued, Rec.Written.load()}; }
