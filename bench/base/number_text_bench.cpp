// Attribute values are numbers as text: every open parses thousands of them
// and every save formats them.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "base/number_text.h"

namespace {

// The seed is fixed, so both parse benchmarks read the same 4096 texts on each run; a draw of 1250
// becomes 12.5 before formatting.
std::vector<std::string> typical_lengths() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> hundredths(0, 60000);
  std::vector<std::string> out;
  for (int i = 0; i < 4096; ++i) out.push_back(base::format_shortest(hundredths(rng) / 100.0));
  return out;
}

void BM_ParseF64(benchmark::State& state) {
  const auto texts = typical_lengths();
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index without a division and works because the list length is a power of
    // two: 4096 & 4095 is 0 again.
    benchmark::DoNotOptimize(base::parse_f64(texts[i++ & 4095]));
  }
}
BENCHMARK(BM_ParseF64);

void BM_ParseF32(benchmark::State& state) {
  const auto texts = typical_lengths();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(base::parse_f32(texts[i++ & 4095]));
  }
}
BENCHMARK(BM_ParseF32);

void BM_FormatShortest(benchmark::State& state) {
  std::string out;
  double v = 0.01;
  for (auto _ : state) {
    // Clearing keeps the buffer for reuse, so the loop times formatting and not allocation.
    out.clear();
    base::append_shortest(out, v);
    v += 0.37;
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FormatShortest);

}  // namespace

BENCHMARK_MAIN();
