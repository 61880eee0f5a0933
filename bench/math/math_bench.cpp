// Reading and writing formula text: the quadratic formula (goal: parse and
// write within 5 µs) and generated texts of 256 KB to 4 MB (goal: 1 MB
// within 30 ms, time linear in length; the MB/s figure should stay flat).
#include <benchmark/benchmark.h>

#include <string>

#include "math/edit/latex.h"
#include "math/parser.h"
#include "math/testing/tree.h"

namespace {

constexpr const char* kQuadratic = "x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}";

void BM_QuadraticParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(math::parse(kQuadratic));
}
BENCHMARK(BM_QuadraticParse);

void BM_QuadraticParseAndWrite(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(math::edit::list_to_latex(math::parse(kQuadratic)));
}
BENCHMARK(BM_QuadraticParseAndWrite);

void BM_GeneratedParse(benchmark::State& state) {
  // The text is built before the loop, so its generation stays out of the timing. The argument is
  // only the size asked for; the rate below uses the length the text really has.
  const std::string text = math::testing::benchmark_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(math::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// The sizes are 262144, 1048576 and 4194304 bytes. Each is four times the one before, so with
// linear parsing the time also grows about fourfold and the byte rate holds.
BENCHMARK(BM_GeneratedParse)->Arg(256 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_GeneratedWrite(benchmark::State& state) {
  const std::string text = math::testing::benchmark_text(static_cast<std::size_t>(state.range(0)));
  // Parsed once outside the loop, so that only the writer is timed.
  const math::List tree = math::parse(text);
  for (auto _ : state) benchmark::DoNotOptimize(math::edit::list_to_latex(tree));
  // Counts the bytes of the source text, not of the text written, so this rate can be set beside
  // that of BM_GeneratedParse.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GeneratedWrite)->Arg(256 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_GeneratedParseAndWrite(benchmark::State& state) {
  const std::string text = math::testing::benchmark_text(static_cast<std::size_t>(state.range(0)));
  // The tree is a temporary, so freeing it is timed too.
  for (auto _ : state) benchmark::DoNotOptimize(math::edit::list_to_latex(math::parse(text)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GeneratedParseAndWrite)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
