/*
 * Turns the adapter's characters into replies and decoded values, and picks the PID to request
 * next. Feed collects characters in a StreamState and hands over a Reply at the prompt;
 * DecodeAnswer makes a raw value or a bit map of it, and StoreBitmap files the map that
 * PidSupported and ChooseNextPid consult. Nothing here touches the port: the caller keeps the
 * state and must feed the characters in order.
 */
#include "devices/diag/eobd_codec.h"

#include <cstdio>
#include <cstring>

namespace eobd {

namespace {

bool EndsWith(const std::string& s, const char* word, size_t n) {
    return s.size() >= n && std::memcmp(s.data() + s.size() - n, word, n) == 0;
}

bool IsHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

uint8_t HexValue(char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); }

// AfterCr is kept: after a word such as SEARCHING the echo is already past, and the digits that
// follow belong to the answer.
void ClearAnswer(StreamState& s) {
    s.LineText.clear();
    s.HexCount = 0;
    s.Current = Reply{};
}

}  // namespace

void ResetStream(StreamState& s) {
    ClearAnswer(s);
    s.AfterCr = false;
}

// Digits before the first CR are the echoed request and are dropped. "010C1" CR "41 0C 1A F8 " CR
// ">" gives the bytes 41 0C 1A F8; each pair is stored by the character after it.
Event Feed(StreamState& s, uint8_t c, Reply& out, std::string* shown) {
    if (c == '.') return Event::Busy;
    if (s.LineText.size() >= static_cast<size_t>(kLineTextMax)) s.LineText.erase(0, 1);
    s.LineText.push_back(static_cast<char>(c));
    // A condition word can only have become complete with this character, so only the end of
    // the line is compared. The character that completes it belongs to the word: the final A of
    // "NO DATA" is no digit of an answer.
    Event word = Event::None;
    if (c == 'G' && EndsWith(s.LineText, "SEARCHING", 9)) word = Event::Searching;
    else if (c == 'A' && EndsWith(s.LineText, "NO DATA", 7)) word = Event::NoData;
    else if (c == 'R' && EndsWith(s.LineText, "ERROR", 5)) word = Event::Error;
    if (word != Event::None) {
        if (shown && word != Event::NoData) {
            *shown = s.LineText;
            for (char& ch : *shown)
                if (ch == '\r') ch = ' ';
        }
        // The letters of the word were taken for digits on the way: SEARCHING has left the bytes
        // EA and 0C in the reply by now.
        ClearAnswer(s);
        return word;
    }
    if (c == '>') {
        s.AfterCr = false;
        const bool any = s.Current.Count > 0;
        if (any) out = s.Current;
        ClearAnswer(s);
        return any ? Event::Answer : Event::Prompt;
    }
    if (IsHexDigit(c)) {
        if (s.HexCount < 2) s.HexPair[s.HexCount++] = static_cast<char>(c);
        else if (s.AfterCr) s.Current.Compact = true;
        return Event::None;
    }
    // A lone digit counts as a whole byte, and bytes beyond kReplyMax are dropped.
    if (s.HexCount > 0 && s.AfterCr) {
        uint8_t v = HexValue(s.HexPair[0]);
        if (s.HexCount == 2) v = static_cast<uint8_t>(v * 16 + HexValue(s.HexPair[1]));
        if (s.Current.Count < kReplyMax) s.Current.Bytes[s.Current.Count++] = v;
    }
    if (c == '\r') s.AfterCr = true;
    s.HexCount = 0;
    return Event::None;
}

// None makes DecodeAnswer report NotDecoded, which the driver counts as a failed answer.
RawKind PidRawKind(int pid) {
    switch (pid) {
        case 0x00: case 0x20: case 0x40: case 0x60: case 0x80: return RawKind::Bitmap;
        case 0x0C: case 0x10: case 0x1F: case 0x31: case 0x32: case 0x4D: case 0x4E:
        case 0x53: case 0x54: case 0x59: case 0x5D: case 0x5E: case 0x63:
            return RawKind::AB;
        case 0x0D: case 0x0E: case 0x0F: case 0x11: case 0x33: case 0x51: case 0x52:
        case 0x5F: case 0x61: case 0x62:
            return RawKind::A;
        default: break;
    }
    if (pid >= 0x04 && pid <= 0x0B) return RawKind::A;
    if (pid >= 0x13 && pid <= 0x1C) return RawKind::A;
    if (pid >= 0x21 && pid <= 0x2B) return RawKind::AB;
    if (pid >= 0x2C && pid <= 0x30) return RawKind::A;
    if (pid >= 0x34 && pid <= 0x3F) return RawKind::AB;
    if (pid >= 0x42 && pid <= 0x44) return RawKind::AB;
    if (pid >= 0x45 && pid <= 0x4C) return RawKind::A;
    if (pid >= 0x55 && pid <= 0x58) return RawKind::A;
    if (pid >= 0x5A && pid <= 0x5C) return RawKind::A;
    return RawKind::None;
}

// 41 0C 1A F8 gives PID 0x0C and Raw 0x1A * 256 + 0xF8 = 6904.
DecodeResult DecodeAnswer(const Reply& r, Decoded& d) {
    d = Decoded{};
    if (r.Count < 1 || r.Bytes[0] != 0x41) return DecodeResult::NotMode01;
    if (r.Count < 2) return DecodeResult::NotDecoded;
    d.Pid = r.Bytes[1];
    for (int i = 0; i < 4 && 2 + i < r.Count; ++i) d.Data[i] = r.Bytes[2 + i];
    const int data = r.Count - 2;  // only the first six bytes count, but fewer than needed fail
    switch (PidRawKind(d.Pid)) {
        case RawKind::Bitmap:
            return data >= 4 ? DecodeResult::Bitmap : DecodeResult::NotDecoded;
        case RawKind::A:
            if (data < 1) return DecodeResult::NotDecoded;
            d.Raw = d.Data[0];
            return DecodeResult::Value;
        case RawKind::AB:
            if (data < 2) return DecodeResult::NotDecoded;
            d.Raw = static_cast<uint16_t>(d.Data[0] * 256 + d.Data[1]);
            return DecodeResult::Value;
        case RawKind::None: break;
    }
    return DecodeResult::NotDecoded;
}

// The highest bit of a byte is its lowest PID: 0x0C is byte 1, bit 4.
bool PidSupported(const uint8_t map[kBitmapBytes], int pid) {
    if (pid < 1 || pid > 160) return false;
    return (map[(pid - 1) / 8] >> (7 - (pid - 1) % 8)) & 1;
}

// PID 0x40 gives at = 8: bytes 8 to 11 hold PIDs 0x41 to 0x60. A map that would not fit is
// ignored.
void StoreBitmap(uint8_t map[kBitmapBytes], int bitmapPid, const uint8_t data[4]) {
    const int at = bitmapPid / 0x20 * 4;
    if (bitmapPid % 0x20 != 0 || at + 4 > kBitmapBytes) return;
    std::memcpy(map + at, data, 4);
}

std::string RequestDigits(int pid) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", (0x0100 + pid) & 0xFFFF);
    return b;
}

// ELM adapters take the final 1 as the number of response lines to wait for.
std::string RequestText(int pid) { return RequestDigits(pid) + "1\r"; }

int ChooseNextPid(uint8_t& cursor, const PollInputs& in, bool& wrapped) {
    wrapped = false;
    bool connected = in.Connected;
    // 159 steps try each PID from 1 to 159 once.
    for (int attempt = 0; attempt < 159; ++attempt) {
        if (++cursor >= 160) {
            cursor = 1;
            wrapped = true;
            // The caller's status changes only after this call, so the local flag stops the bit
            // maps from being asked for again.
            connected = true;  // the first complete pass ends here
        }
        const int p = cursor;
        if (!PidSupported(in.Supported, p)) continue;
        bool wanted = false;
        for (int16_t s : in.SlotPid) wanted |= s == p;
        wanted |= p == 0x0C && (in.CurrentX == kXDiagRpm || in.Recording);
        wanted |= p == 0x0D && (in.CurrentX == kXDiagSpeed || in.Recording);
        wanted |= (p == 0x20 || p == 0x40 || p == 0x60 || p == 0x80) && !connected;
        if (wanted) return p;
    }
    // Something must be requested even when nothing is wanted, since only an answer triggers the
    // next request.
    return 0x0C;
}

// The list counts from 1, the protocols from 0: entry 1 gives "ATSP0", the adapter's automatic
// search.
std::string ProtocolCommand(int entry) { return "ATSP" + std::to_string(entry - 1) + "\r"; }

}  // namespace eobd
