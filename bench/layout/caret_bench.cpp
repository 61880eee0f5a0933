// The caret index over the generator's documents of about 30, 300 and 3000
// pages' worth of text (with seed 1: 46 A4 pages, 469 and 4 774 Letter
// pages; see document_bench.cpp), laid out by the document pass: building
// the index (with its cost as a share of the layout's, both timed in the
// same run), 10 000 clicks at points spread over the pages, and the
// formatting marks. Each should grow linearly with the page count, a click
// not at all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

#include "debian_faces.h"
#include "layout/caret_index.h"
#include "layout/document.h"
#include "layout/formatting_marks.h"
#include "udf_model/testing/doc_generator.h"

namespace {

struct Laid {
  udf_model::Document doc;
  layout::LayoutResult layout;
  double layout_ms = 0;  // the fastest of a few layout runs
};

const Laid& laid_out(std::size_t pages) {
  static std::map<std::size_t, Laid> cache;
  auto it = cache.find(pages);
  if (it != cache.end()) return it->second;
  Laid laid;
  laid.doc = udf_model::testing::generate_pages(pages, 1);
  const layout::LayoutOptions options;
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    laid.layout = layout::layout_document_with(laid.doc, bench_layout::debian_faces(), options);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best = run == 0 ? ms : std::min(best, ms);
  }
  laid.layout_ms = best;
  return cache.emplace(pages, std::move(laid)).first->second;
}

void BM_CaretIndexBuild(benchmark::State& state) {
  const Laid& laid = laid_out(static_cast<std::size_t>(state.range(0)));
  // As the editor does after every relayout: a new index replaces the one
  // it keeps, which is dropped once the new one is built, and its storage
  // serves the build after. The first builds are untimed: they take their
  // memory fresh, which the editor does only once per document.
  layout::CaretIndex index = laid.layout.caret_index();
  for (int warm = 0; warm < 4; ++warm) index = laid.layout.caret_index();
  double best_ms = 0;
  bool first = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    index = laid.layout.caret_index();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best_ms = first ? ms : std::min(best_ms, ms);
    first = false;
    benchmark::DoNotOptimize(index.lines().data());
  }
  const std::size_t lines = index.lines().size();
  state.counters["pages"] = static_cast<double>(laid.layout.pages.size());
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["layout_ms"] = laid.layout_ms;
  state.counters["build_ms"] = best_ms;
  // The fastest build against the fastest layout of the same process.
  state.counters["pct_of_layout"] = 100.0 * best_ms / laid.layout_ms;
}
BENCHMARK(BM_CaretIndexBuild)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_CaretHitTest10000(benchmark::State& state) {
  const Laid& laid = laid_out(static_cast<std::size_t>(state.range(0)));
  const layout::CaretIndex index = laid.layout.caret_index();
  // Points anywhere on the pages, on lines and between them, in cells and
  // in margins.
  struct Point {
    std::size_t page;
    float x, y;
  };
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> page(0, laid.layout.pages.size() - 1);
  std::uniform_real_distribution<float> x(0, laid.layout.page_width);
  std::uniform_real_distribution<float> y(0, laid.layout.page_height);
  std::vector<Point> points(10000);
  for (Point& p : points) p = {page(rng), x(rng), y(rng)};
  for (auto _ : state) {
    layout::Offset sum = 0;
    for (const Point& p : points) sum += index.hit_test(p.page, p.x, p.y);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points.size()));
  state.counters["pages"] = static_cast<double>(laid.layout.pages.size());
}
BENCHMARK(BM_CaretHitTest10000)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_FormattingMarks(benchmark::State& state) {
  const Laid& laid = laid_out(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    layout::LayoutResult copy = laid.layout;
    state.ResumeTiming();
    layout::add_formatting_marks(copy, laid.doc.text, bench_layout::debian_faces());
    benchmark::DoNotOptimize(copy.pages.data());
    state.PauseTiming();
    copy = {};
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(laid.layout.pages.size());
}
BENCHMARK(BM_FormattingMarks)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
