// How any layer tells the operator something: one sink for the message line, installed by the
// screen when it opens. Until then (tests of lower layers, the fuzz targets) the texts go to a
// sink that keeps the last few, so a test can read back what the operator would have seen.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace msg {

using Sink = void (*)(std::string_view cp1252);

// Installs the sink; nullptr puts back the keeping sink.
void SetSink(Sink sink);
// A text for the operator's message line (Windows-1252, control characters as the screen's).
void Tell(std::string_view cp1252);

// The keeping sink's texts, oldest first, and its reset.
const std::vector<std::string>& Kept();
void ClearKept();

}  // namespace msg
