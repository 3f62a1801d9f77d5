// Key scripts (the --keys file): parsed, and every key command put through the translation the
// script feeds into the key queue.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/keyscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<keyscript::Command> cmds;
    std::string error;
    keyscript::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "keys.txt", cmds, error);
    for (const keyscript::Command& c : cmds)
        if (c.op == keyscript::Op::Key) (void)keys::Translate(c.press);
    return 0;
}
