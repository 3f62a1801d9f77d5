/*
 * Brings checked frames from Cfg.TRIVPORT to the decoder of the installed controller and sends
 * brake commands the other way. A poll through ReadBoxSample first settles whether the port is
 * open and still the opening that was set up, then takes a frame, lets the brake step send,
 * updates the frame times and decodes. FrameSession and FrameMemory carry what one poll leaves for
 * the next, starting with the opening that OpenBoxPort notes.
 */
#include "devices/rollerbox/boxlink.h"

#include <algorithm>

#include "base/message.h"
#include "base/text.h"
#include "core/settings.h"
#include "core/state.h"
#include "devices/rollerbox/boxdriver.h"
#include "platform/clock.h"
#include "serial/ports.h"

namespace {

// A box that keeps talking must not hold the program: quiet waits end after this.
constexpr int64_t kQuietLimitMs = 2000;
constexpr int kSendLimitMs = 1000;

bool ReadAndCheck(const FrameLink& link, uint8_t* frame, uint32_t* badChecks) {
    const int port = Cfg.TRIVPORT;
    const int16_t got = ReadBlock(port, frame, static_cast<uint16_t>(link.Size), link.ReadIdleMs);
    if (got < link.Size) {
        msg::Tell(std::string("Trivex Timeout:"_w) + std::to_string(got) + " ");
        return false;
    }
    const ver30x::FrameCheck check = ver30x::CheckFrame(frame, link.Size, link.Mark);
    if (check != ver30x::FrameCheck::Ok) {
        // Only a wrong check byte is counted here; a short read or a wrong mark is told but leaves
        // the counter alone.
        if (check == ver30x::FrameCheck::BadCheck && badChecks) ++*badChecks;
        msg::Tell(check == ver30x::FrameCheck::BadMark ? "Trivex Format error "_w : "checksumfejl "_w);
        Drain(port);
        return false;
    }
    return true;
}

void WaitAllSent(int port) {
    for (int i = 0; i < kSendLimitMs && !AllSent(port); ++i) clk::SleepMs(1);
}

}  // namespace

bool OpenBoxPort(int32_t defaultBaud, uint8_t stopBits, std::string_view owner, FrameSession& session) {
    if (Cfg.TRIVPORT != 0) {
        if (Cfg.TRIVBAUD == 0) Cfg.TRIVBAUD = defaultBaud;
        StartCom(Cfg.TRIVPORT, Cfg.TRIVBAUD, 'N', 8, stopBits, false, true, std::string(owner));
    }
    Drain(Cfg.TRIVPORT);
    // Read after StartCom, so the opening made here does not look like a new one at the first
    // poll.
    session.SeenOpens = PortOpens(Cfg.TRIVPORT);
    return true;
}

bool TakeFrame(const FrameLink& link, uint8_t* frame, uint32_t* badChecks) {
    if (ReadAndCheck(link, frame, badChecks)) return true;
    if (!link.RepeatRequest) return false;
    SendByte(Cfg.TRIVPORT, 'R');
    // The request should be out before the second read starts, or the idle time-out would already
    // run while 'R' waits to be sent.
    WaitAllSent(Cfg.TRIVPORT);
    return ReadAndCheck(link, frame, badChecks);
}

void SendCommand(const ver30x::Command& c) { SendBuffer(Cfg.TRIVPORT, c.bytes, c.size); }

namespace {

void Reinstruct(const BoxLine& line, FrameSession& session, ver30x::FrameMemory& mem) {
    // Taking over the current count makes one reopening lead to one reinstruction, not one at each
    // poll.
    session.SeenOpens = PortOpens(Cfg.TRIVPORT);
    mem.HavePrevious = false;
    mem.Missed = true;
    line.Reinstruct();
    if (line.BrakeStep) View.BrakeChanged = true;  // and the brake as it stands
}

}  // namespace

bool ReadBoxSample(const BoxLine& line, FrameSession& session, ver30x::FrameMemory& mem, uint8_t* frame,
                   int64_t& lastCommandMs) {
    const int port = Cfg.TRIVPORT;
    if (!line.BrakeStep || !PortIsOpen(port)) View.BrakeChanged = false;
    if (!PortIsOpen(port)) return false;
    if (PortOpens(port) != session.SeenOpens) Reinstruct(line, session, mem);
    if (BytesWaiting(port) < line.Link.Size) {
        if (line.BrakeStep && clk::NowMs() > lastCommandMs + kIdleBrakeResendMs) line.BrakeStep(lastCommandMs);
        return false;
    }
    if (!TakeFrame(line.Link, frame, &session.BadFrames)) return false;
    if (line.BrakeStep) line.BrakeStep(lastCommandMs);
    // After a silence of more than a few periods the previous frame is no base for differences.
    // More than a period and a half since the last frame (at the longer of the period then and
    // now, as the period changes during a run) and a frame was lost, refused or never sent.
    const int64_t now = clk::NowMs();
    const double sinceMs = static_cast<double>(now - session.LastFrameMs);
    if (sinceMs > 2500.0 * RollerBox.BoxPeriod) mem.HavePrevious = false;
    // With BoxPeriod 0.5 the base is dropped after 1250 ms and a loss is noted after 750 ms. Just
    // after a change from 1.0 to 0.5 the longer period still counts for the loss, which then takes
    // 1500 ms.
    if (session.LastFrameMs != 0 && sinceMs > 1500.0 * std::max(RollerBox.BoxPeriod, session.PeriodAtLastFrame))
        mem.Missed = true;
    // Stored after both comparisons, which need the old time, and before decoding, so a frame that
    // gives no sample still moves the clock.
    session.LastFrameMs = RollerBox.LastFrameMs = now;
    session.PeriodAtLastFrame = RollerBox.BoxPeriod;
    switch (line.Decode(frame)) {
        case ver30x::FrameKind::Measured: return true;
        case ver30x::FrameKind::First:
        case ver30x::FrameKind::Unpaired: return false;
        case ver30x::FrameKind::Restarted: Reinstruct(line, session, mem); return false;
        case ver30x::FrameKind::Impossible:
            // The one-byte check lets one random block in 256 through: such a frame is refused
            // like one that fails the check.
            ++session.BadFrames;
            msg::Tell("checksumfejl "_w);
            return false;
    }
    return false;
}

void SendPendingBrake(int64_t& lastCommandMs, uint16_t (*speedWord)(double kmh),
                      ver30x::Command (*make)(uint8_t mode, uint8_t load, uint8_t accFactor, uint16_t word)) {
    // Set even when nothing is pending: the 5 s in ReadBoxSample run from the last check, not from
    // the last command.
    lastCommandMs = clk::NowMs();
    if (!View.BrakeChanged) return;
    View.BrakeChanged = false;
    if (View.BrakeMode == 2) RollerBox.BrakeWord = speedWord(View.ConstSpeed);
    SendCommand(make(View.BrakeMode, View.BrakeLoad, View.AccFactor, RollerBox.BrakeWord));
}

void DiscardUntilQuiet(int quietMs) {
    const int64_t start = clk::NowMs();
    std::string rest;
    do {
        // A full 255 bytes means the read ended on its count and not on quiet, so another one
        // follows.
        ReadCount(Cfg.TRIVPORT, static_cast<uint16_t>(quietMs), 255, rest);
    } while (rest.size() == 255 && clk::NowMs() - start < kQuietLimitMs);
}

std::string AskVersion() {
    const int port = Cfg.TRIVPORT;
    // Bytes still arriving would otherwise be taken for the start of the answer.
    DiscardUntilQuiet(5);
    SendByte(port, 'V');
    WaitAllSent(port);
    std::string answer;
    ReadCount(port, 50, 255, answer);
    return IdentityText(answer, 2);
}

std::string IdentityText(std::string_view answer, size_t echo) {
    // With echo 2, "abV1" gives "V1", while "ab" or an empty answer gives the not-found text.
    if (answer.size() <= echo) return std::string("Ingen styreenhed fundet"_w);
    return std::string(answer.substr(echo));
}
