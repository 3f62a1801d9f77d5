#include "base/message.h"

namespace msg {
namespace {

std::vector<std::string> kept;

void Keep(std::string_view s) {
    // A bounded memory: a lower layer without a screen may talk for a long time.
    if (kept.size() >= 256) kept.erase(kept.begin(), kept.begin() + 128);
    kept.emplace_back(s);
}

Sink current = Keep;

}  // namespace

void SetSink(Sink sink) { current = sink ? sink : Keep; }
void Tell(std::string_view cp1252) { current(cp1252); }
const std::vector<std::string>& Kept() { return kept; }
void ClearKept() { kept.clear(); }

}  // namespace msg
