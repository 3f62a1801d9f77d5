// Key scripts: scripted keyboard input for automation and tests, fed into the key queue by
// either window backend. One command per line:
//   key NAME       one press through the normal translation (NAME as keys::ParseKeyName)
//   text STRING    the rest of the line typed character by character (UTF-8 in the file)
//   wait MS        no further script input for MS ms of wall time
//   shot FILE.png  the framebuffer as PNG
//   dump FILE.txt  the text of the screen (from the dump provider)
//   close          the window's close request
// A line whose first non-blank character is '#' is a comment, and so is " #..." after the
// argument of every command but `text` (so `key #` and `text a#b` mean what they say).
// The next line is taken only when the key queue is empty; after the last line the close
// request follows.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace keyscript {

enum class Op { Key, Text, Wait, Shot, Dump, Close };

struct Command {
    Op op = Op::Close;
    keys::Press press;  // Key
    std::string arg;    // Text: Windows-1252 characters; Shot/Dump: file name
    int ms = 0;         // Wait
    int line = 0;
};

// Parses a whole script; `name` prefixes error messages ("keys.txt:3: unknown key 'Foo'").
bool Parse(std::string_view content, const std::string& name, std::vector<Command>& out, std::string& error);
bool Load(const std::string& path, std::string& error);  // parse and make it the running script
void Reset();                                            // no script
bool Active();                                           // a script is loaded and not finished

struct Actions {
    void (*raiseClose)() = nullptr;
    void (*raiseDisplayToggle)() = nullptr;
    std::function<std::string()> dump;
};
// Feeds the next input when the queue is empty and no wait is running; never blocks.
void Step(const Actions& a);
// Milliseconds until a running `wait` ends (0 when none runs); -1 when no script is active.
int64_t WaitRemaining();
bool ShiftHeld();  // the last scripted key was pressed with Shift

}  // namespace keyscript
