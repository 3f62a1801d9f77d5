// The gas analysers' answer parsers, one benchmark per protocol family, over answers as the
// simulated analysers send them (values varying from answer to answer). The target is at least
// 1 M answers per second on one core for each; items/s in the output is answers/s.
//   BM_AsciiAnswer:   completeness check and key/value parse of an ETT 8.71 5-gas answer
//   BM_Ett836Answer:  one eight-byte answer against the request cycle, the cycle advanced
//   BM_MuxAnswer:     the multiplexed pieces of a 5-gas answer through the receiver, then parsed
//   BM_RtmAnswer:     one opacity reading
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/live.h"
#include "devices/gas/bosch_ascii.h"
#include "devices/gas/bosch_ett836.h"
#include "devices/gas/bosch_mux.h"
#include "devices/gas/bosch_rtm.h"

namespace {

constexpr int kAnswers = 64;

std::vector<std::string> AsciiAnswers() {
    std::vector<std::string> out;
    for (int i = 0; i < kAnswers; ++i) {
        char b[200];
        const double l = i / double(kAnswers);
        std::snprintf(b, sizeof b,
                      "\x02OMlGas \"CO\" %.2f#\"CO2\" %.2f#\"HC\" %.0f#\"O2\" %.2f#\"NO\" %.0f#\"Lam\" %.3f#\x03" "1A2B",
                      0.05 + 1.5 * l, 13 + 2 * l, 30 + 200 * l, 1.5 - 1.2 * l, 50 + 1500 * l, 1.05 - 0.15 * l);
        out.push_back(b);
    }
    return out;
}

void BM_AsciiAnswer(benchmark::State& state) {
    const auto answers = AsciiAnswers();
    LiveValues live;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& a = answers[i++ % kAnswers];
        bool ok = boschgas::AnswerComplete(a) && boschgas::ParseGasAnswer(a, live);
        benchmark::DoNotOptimize(ok);
    }
    benchmark::DoNotOptimize(live);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsciiAnswer);

void BM_Ett836Answer(benchmark::State& state) {
    std::vector<std::string> answers;
    const uint8_t keys[] = {0xC1, 0xC2, 0xC8, 0xE0, 0xC8, 0xD0, 0xC4};
    for (int i = 0; i < kAnswers; ++i) {
        char v[8];
        std::snprintf(v, sizeof v, "%5.2f", i * 0.13);
        answers.push_back(std::string("\x06") + static_cast<char>(keys[i % 7]) + std::string(v, 5) + "\x04");
    }
    LiveValues live;
    int entry = 0;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& a = answers[i++ % kAnswers];
        bool ok = ett836::DecodeAnswer(reinterpret_cast<const uint8_t*>(a.data()), a.size(), entry, live);
        entry = ett836::NextEntry(entry, ett836::kFourGas);
        benchmark::DoNotOptimize(ok);
    }
    benchmark::DoNotOptimize(live);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ett836Answer);

void BM_MuxAnswer(benchmark::State& state) {
    std::vector<std::string> lines;
    for (const std::string& a : AsciiAnswers()) {
        std::string line = "\x97\x30";
        for (size_t at = 0; at < a.size(); at += 6) {
            const size_t k = std::min<size_t>(6, a.size() - at);
            line += static_cast<char>(0x90 + k);
            line += '\0';
            line += a.substr(at, k);
        }
        lines.push_back(line);
    }
    LiveValues live;
    beamux::Receiver rx;
    std::string answer;
    answer.reserve(256);
    size_t i = 0;
    for (auto _ : state) {
        const std::string& l = lines[i++ % kAnswers];
        beamux::Receive(rx, reinterpret_cast<const uint8_t*>(l.data()), l.size(), answer);
        bool ok = beamux::Complete(rx, answer) && boschgas::ParseGasAnswer(answer, live);
        answer.clear();
        benchmark::DoNotOptimize(ok);
    }
    benchmark::DoNotOptimize(live);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MuxAnswer);

void BM_RtmAnswer(benchmark::State& state) {
    std::vector<std::string> answers;
    for (int i = 0; i < kAnswers; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, "\x02%04X\x03", i * 7);
        answers.push_back(b);
    }
    size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        double r = 0;
        rtm::Decode(answers[i++ % kAnswers], r);
        sum += r;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RtmAnswer);

}  // namespace

BENCHMARK_MAIN();
