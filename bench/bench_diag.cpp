// The EOBD adapter's answer stream through the parser: a recorded-style session (echo, blanks,
// the searching notice, bit maps from two control units, engine speed answers, NO DATA) fed
// byte by byte as the driver feeds it. The parser has to keep up with far more than any serial
// line delivers; the target is 10 MB/s on one core.
#include <benchmark/benchmark.h>

#include <string>

#include "devices/diag/eobd_codec.h"

namespace {

std::string Session() {
    std::string s = "01001\rSEARCHING...\r41 00 BE 3E B8 13 \r41 00 98 18 00 01 \r\r>";
    s += "01201\r41 20 80 00 00 01 \r\r>01401\r41 40 40 00 00 00 \r\r>";
    for (int i = 0; i < 40; ++i) {
        s += "010C1\r41 0C 1A F8 \r\r>";
        s += "01051\r41 05 82 \r\r>";
        s += "010D1\r41 0D 50 \r\r>";
    }
    s += "01121\rNO DATA\r\r>";
    return s;
}

void BM_ElmStreamParser(benchmark::State& state) {
    const std::string session = Session();
    std::string stream;
    while (stream.size() < (1u << 20)) stream += session;
    eobd::StreamState st;
    uint64_t answers = 0;
    for (auto _ : state) {
        for (char c : stream) {
            eobd::Reply r;
            if (eobd::Feed(st, static_cast<uint8_t>(c), r) == eobd::Event::Answer) {
                eobd::Decoded d;
                answers += eobd::DecodeAnswer(r, d) == eobd::DecodeResult::Value;
            }
        }
    }
    benchmark::DoNotOptimize(answers);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_ElmStreamParser)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
