// Parsing the gas analysers' answers, one benchmark per protocol family, answers held in memory:
// items_per_second is answers per second on one core (the aim is at least 1 M). At 19200 baud
// the fastest of them sends well under 200 answers a second.
//   BM_Texa     a values answer fed a byte at a time through the collector, then its groups
//   BM_Fixed    SGA9000, MGA1200 and Rekon frames (by the argument 0, 1, 2)
//   BM_Allen    old and new protocol answers (argument 0, 1)
//   BM_Protech  a 67-byte answer
//   BM_Opus     a data set, its end searched for, its lines parsed
//   BM_Ebox     a values answer: completion, the CRC, the texts
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "devices/gas/gas83_codec.h"

namespace {

using namespace gas83;
using Bytes = std::vector<uint8_t>;

Bytes Of(std::string_view s) { return Bytes(s.begin(), s.end()); }

void Finish(benchmark::State& state, const Reading& r) {
    benchmark::DoNotOptimize(r);
    state.SetItemsProcessed(state.iterations());
}

void BM_Texa(benchmark::State& state) {
    const uint8_t data[] = {0x02, 0x00, 0x00, 0x01, 0xF4, 0x05, 0x00, 0x00, 0x00, 0x78,
                            0x06, 0x00, 0x00, 0x39, 0xD0, 0x07, 0x00, 0x00, 0x00, 0xC8};
    uint8_t f[32];
    const size_t n = TexaBuild('P', data, sizeof data, f);
    TexaCollector c;
    Reading r;
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            if (TexaFeed(c, f[i]) == TexaEvent::Frame) TexaValues(c.Bytes, c.Size, r);
    }
    Finish(state, r);
}
BENCHMARK(BM_Texa);

void BM_Fixed(benchmark::State& state) {
    const auto kind = static_cast<FixedKind>(state.range(0));
    Bytes f = kind == FixedKind::Sga9000 ? Of("SM08.4152.0 021  05.0 10.10000")
                                         : Of("\x02M08.4152.0 021  05.0 58  000000000010.100\x03");
    if (kind == FixedKind::Rekon) f.insert(f.end() - 1, 5, '0');
    Reading r;
    for (auto _ : state) benchmark::DoNotOptimize(FixedParse(kind, f.data(), r));
    Finish(state, r);
}
BENCHMARK(BM_Fixed)->Arg(0)->Arg(1)->Arg(2);

void BM_Allen(benchmark::State& state) {
    const bool isNew = state.range(0) != 0;
    const Bytes f = isNew ? Bytes{0x02, 0xC8, 0x33, 0x78, 0x00, 0x19, 0x00, 0x94, 0x00, 0x05,
                                  0x00, 0x00, 0x00, 0x00, 0x52, 0x03, 0x00, 0x00, 0x03}
                          : Bytes{0x02, 0xC8, 0x04, 0x19, 0x00, 0x78, 0x00, 0x94, 0x00, 0x05, 0x00, 0x03};
    Reading r;
    for (auto _ : state) benchmark::DoNotOptimize(AllenParse(isNew, f.data(), f.size(), r));
    Finish(state, r);
}
BENCHMARK(BM_Allen)->Arg(0)->Arg(1);

void BM_Protech(benchmark::State& state) {
    const Bytes f = Of(std::string("\x02" "5M0 0.25  12014.80 0.50     2000   1.010") + std::string(10, ' ') +
                       " 85.0      900\r\x03");
    Reading r;
    for (auto _ : state) benchmark::DoNotOptimize(ProtechParse(f.data(), f.size(), r));
    if (f.size() != kProtechSize || !ProtechParse(f.data(), f.size(), r)) state.SkipWithError("not a Protech answer");
    Finish(state, r);
}
BENCHMARK(BM_Protech);

void BM_Opus(benchmark::State& state) {
    const Bytes f = Of("OPUS40\n\r0.25\n\r120\n\r14.80\n\r0.50\n\r14.7\n\r850\n\rE\n\r");
    Reading r;
    for (auto _ : state) benchmark::DoNotOptimize(OpusParse(f.data(), OpusSetEnd(f.data(), f.size()), r));
    Finish(state, r);
}
BENCHMARK(BM_Opus);

void BM_Ebox(benchmark::State& state) {
    const Bytes f = {0x10, 0x01, 0x20, 0xD0, 0x6B, 0x02, 0x31, 0x32, 0x30, 0x00, 0x02, 0x30, 0x30,
                     0x30, 0x30, 0x2E, 0x32, 0x35, 0x00, 0x31, 0x34, 0x2E, 0x38, 0x30, 0x00, 0x38,
                     0x35, 0x30, 0x00, 0x30, 0x2E, 0x35, 0x30, 0x00, 0x10, 0x03, 0xC2, 0xD1};
    Reading r;
    for (auto _ : state) {
        if (EboxComplete(f.data(), f.size())) benchmark::DoNotOptimize(EboxParse(f.data(), f.size(), r));
    }
    if (r.Has == 0) state.SkipWithError("no values parsed");
    Finish(state, r);
}
BENCHMARK(BM_Ebox);

}  // namespace

BENCHMARK_MAIN();
