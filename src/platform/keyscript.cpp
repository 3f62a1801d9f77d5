/*
 * Turns script text into a list of commands and plays them one at a time into the key queue. Parse
 * checks the whole text up front, and Load makes the result the running script held in S. Step,
 * called repeatedly, moves through S.cmds and returns as soon as it has queued a key, so the
 * reader of the queue sets the pace. Reset, Active, ShiftHeld and WaitRemaining work on the same
 * S.
 */
#include "platform/keyscript.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/rfile.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/gfx.h"

namespace keyscript {
namespace {

struct Script {
    std::vector<Command> cmds;
    size_t next = 0;
    // Index of the next byte to type within the current Text command; back to 0 whenever that
    // command is left.
    size_t textPos = 0;
    // A point in time on the clk::NowMs scale, not a duration; 0 lets the first command run at
    // once.
    int64_t waitUntil = 0;
    bool active = false;
    bool shift = false;
};
Script S;

// The result is a view into the caller's characters. The casts matter because isspace is undefined
// for negative values, which bytes above 0x7F become where char is signed.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The argument without a trailing " # comment".
std::string_view StripComment(std::string_view s) {
    // Starts at 1 so that a leading '#' survives as the argument: "F1 # go" gives "F1", while "# #
    // go" gives "#".
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] == '#' && std::isspace(static_cast<unsigned char>(s[i - 1]))) return Trim(s.substr(0, i));
    return Trim(s);
}

// Derives the Shift state from a Windows-1252 byte, as typed text has no Press to take it from:
// 'A' and '!' give true, 'a' and '1' false. 0xD7 is excluded because it is the multiplication sign
// amid the accented capitals.
bool ShiftedChar(uint8_t b) {
    static constexpr std::string_view kShifted = "!\"#\xA4%&/()=?`^*_:;>";
    return (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7) ||
           kShifted.find(static_cast<char>(b)) != std::string_view::npos;
}

}  // namespace

bool Parse(std::string_view content, const std::string& name, std::vector<Command>& out, std::string& error) {
    out.clear();
    int lineNo = 0;
    size_t pos = 0;
    while (pos < content.size()) {
        // Lines end at CR LF, LF or a lone CR, as in a configuration file.
        size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(pos, end - pos);
        // CR LF is skipped as one ending, so it counts as one line in error messages. On a last
        // line without an ending, pos lands past the size and the loop stops.
        pos = end + (content.substr(end, 2) == "\r\n" ? 2 : 1);
        ++lineNo;
        std::string_view t = Trim(line);
        if (t.empty() || t.front() == '#') continue;
        auto fail = [&](const std::string& msg) {
            error = name + ":" + std::to_string(lineNo) + ": " + msg;
            return false;
        };
        size_t sp = 0;
        while (sp < t.size() && !std::isspace(static_cast<unsigned char>(t[sp]))) ++sp;
        std::string word(t.substr(0, sp));
        std::string_view rest = t.substr(sp);
        Command c;
        c.line = lineNo;
        if (word == "text") {
            // Exactly one blank separates the command from what is typed; the rest is literal.
            std::string_view raw = line;
            while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.front()))) raw.remove_prefix(1);
            // Drops "text" and its one blank, so "text  a" types " a". The min covers a bare
            // "text", which is only four characters long. Starting from the untrimmed line keeps
            // trailing blanks.
            raw.remove_prefix(std::min<size_t>(raw.size(), 5));
            c.op = Op::Text;
            c.arg = text::Utf8ToCp1252(raw);
            out.push_back(std::move(c));
            continue;
        }
        std::string arg(StripComment(Trim(rest)));
        if (word == "key") {
            c.op = Op::Key;
            if (arg.empty()) return fail("key needs a key name");
            if (!keys::ParseKeyName(arg, c.press)) return fail("unknown key '" + arg + "'");
        } else if (word == "wait") {
            c.op = Op::Wait;
            char* e = nullptr;
            long v = arg.empty() ? -1 : std::strtol(arg.c_str(), &e, 10);
            // The empty test must come first, since e is still null then. A leftover such as the
            // "x" in "5x" is refused, and the limit of 24 hours also catches values strtol has
            // clamped and keeps the cast to int exact.
            if (arg.empty() || *e != '\0' || v < 0 || v > 86400000) return fail("wait needs milliseconds, not '" + arg + "'");
            c.ms = static_cast<int>(v);
        } else if (word == "shot" || word == "dump") {
            c.op = word == "shot" ? Op::Shot : Op::Dump;
            if (arg.empty()) return fail(word + " needs a file name");
            c.arg = arg;
        } else if (word == "close") {
            c.op = Op::Close;
            if (!arg.empty()) return fail("close takes no argument");
        } else {
            return fail("unknown command '" + word + "'");
        }
        out.push_back(std::move(c));
    }
    return true;
}

bool Load(const std::string& path, std::string& error) {
    // A key script is a few kB of lines; a FIFO, a device or a folder in its place is refused
    // before the program starts instead of hanging it or running on nothing.
    constexpr int64_t kMaxScriptBytes = 16 << 20;
    std::string text;
    if (const int err = rfile::ReadAll(path, kMaxScriptBytes, text); err != 0) {
        error = path + ": cannot read the key script: " + rfile::ErrorText(err, false);
        return false;
    }
    std::vector<Command> cmds;
    // Parsed into a local list first, so a faulty script leaves the one already running untouched.
    if (!Parse(text, path, cmds, error)) return false;
    Reset();
    S.cmds = std::move(cmds);
    S.active = true;
    return true;
}

void Reset() { S = Script{}; }
bool Active() { return S.active; }
bool ShiftHeld() { return S.active && S.shift; }

int64_t WaitRemaining() {
    if (!S.active) return -1;
    int64_t r = S.waitUntil - clk::NowMs();
    return r > 0 ? r : 0;
}

void Step(const Actions& a) {
    // Bounded: commands that feed no key (shot, dump, wait 0) run on until one does.
    for (int guard = 0; guard < 64 && S.active; ++guard) {
        // Tested again on each pass, so a wait started in this call takes effect at once, and a
        // shot or dump after a key runs only when that key has been taken.
        if (clk::NowMs() < S.waitUntil || !keys::QueueEmpty()) return;
        if (S.next >= S.cmds.size()) {
            // Reached only after the last key is taken and the last wait is over. Clearing active
            // before the callback makes this closing request happen once per script.
            S.active = false;
            S.shift = false;
            if (a.raiseClose) a.raiseClose();
            return;
        }
        Command& c = S.cmds[S.next];
        switch (c.op) {
            case Op::Key: {
                S.shift = c.press.shift;
                keys::Codes k = keys::Translate(c.press);
                if (k.displayToggle && a.raiseDisplayToggle) a.raiseDisplayToggle();
                keys::QueuePut(k);
                ++S.next;
                return;
            }
            case Op::Text:
                if (S.textPos < c.arg.size()) {
                    // One byte per call: "Ab" queues 'A' with Shift on, and a later call queues
                    // 'b' with Shift off. The bytes are already key codes, so Translate is not
                    // involved.
                    uint8_t b = static_cast<uint8_t>(c.arg[S.textPos++]);
                    S.shift = ShiftedChar(b);
                    keys::Codes k;
                    k.bytes[0] = b;
                    k.count = 1;
                    keys::QueuePut(k);
                    if (S.textPos >= c.arg.size()) ++S.next, S.textPos = 0;
                    return;
                }
                // Only an empty text gets here; it queues nothing, so the loop goes on to the next
                // command.
                ++S.next, S.textPos = 0;
                break;
            case Op::Wait:
                // Counted from the moment the command is reached, not from loading.
                S.waitUntil = clk::NowMs() + c.ms;
                ++S.next;
                break;
            case Op::Shot:
                if (!gfx::WritePng(c.arg)) std::fprintf(stderr, "key script line %d: cannot write %s\n", c.line, c.arg.c_str());
                ++S.next;
                break;
            case Op::Dump: {
                std::ofstream f(c.arg, std::ios::binary | std::ios::trunc);
                if (f) f << (a.dump ? a.dump() : std::string());
                // Tested after the write, so it reports a failed open too; the script carries on
                // either way.
                if (!f) std::fprintf(stderr, "key script line %d: cannot write %s\n", c.line, c.arg.c_str());
                ++S.next;
                break;
            }
            case Op::Close:
                ++S.next;
                if (a.raiseClose) a.raiseClose();
                break;
        }
    }
}

}  // namespace keyscript
