// The caret index over the generator's documents of about 30, 300 and 3000
// pages' worth of text (with seed 1: 46 A4 pages, 469 and 4 774 Letter
// pages; see document_bench.cpp), laid out by the document pass.
//  - BM_CaretIndexInPlace: what the editor pays right after every layout,
//    the index read in place (CaretIndex::in_place), as a share of the
//    layout's time in the same process. It should grow linearly with the
//    page count and stay a small share of the layout.
//  - BM_CaretFirstQuery: what that moves to the first question about a page
//    (the page's lines built then): the caret of an offset on a page, or a
//    click on it, asked of a fresh index, one page after another. It should
//    not grow with the page count, and stay far below a frame.
//  - BM_CaretIndexBuild: the index built at once (the constructor), every
//    page's lines, for comparison and for callers that drop the layout.
//  - BM_CaretHitTest10000: 10 000 clicks at points spread over the pages,
//    once every page is built; a click should not grow with the page count.
//  - BM_FormattingMarks: the formatting marks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "debian_faces.h"
#include "layout/caret_index.h"
#include "layout/document.h"
#include "layout/formatting_marks.h"
#include "udf_model/testing/doc_generator.h"

namespace {

// Bytes the heap has handed out and not had back.
double heap_kib() {
#if defined(__GLIBC__)
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / 1024.0;
#else
  return 0;
#endif
}

// The first index built in the process for a document: its time and the
// heap it holds. Google Benchmark calls a benchmark more than once; only the
// first call's build takes its memory fresh.
struct First {
  double ms = 0;
  double heap_kib = 0;
};
template <class Build>
First first_build(std::map<std::size_t, First>& seen, std::size_t pages, layout::CaretIndex& index, Build build) {
  const double heap_before = heap_kib();
  const auto start = std::chrono::steady_clock::now();
  index = build();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return seen.try_emplace(pages, First{ms, heap_kib() - heap_before}).first->second;
}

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
  static std::map<std::size_t, First> seen;
  layout::CaretIndex index;
  const First fresh = first_build(seen, laid.layout.pages.size(), index, [&] { return laid.layout.caret_index(); });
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
  // The first build of the process, which takes its memory fresh: alone in
  // a process (--benchmark_filter), what a document's first index costs.
  state.counters["first_ms"] = fresh.ms;
  state.counters["heap_kib"] = fresh.heap_kib;  // what the first index holds
}
BENCHMARK(BM_CaretIndexBuild)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_CaretIndexInPlace(benchmark::State& state) {
  const Laid& laid = laid_out(static_cast<std::size_t>(state.range(0)));
  // As the editor does after every layout: the new index replaces the one it
  // keeps. Warm runs first, as for BM_CaretIndexBuild.
  static std::map<std::size_t, First> seen;
  layout::CaretIndex index;
  const double heap_before = heap_kib();
  const First fresh =
      first_build(seen, laid.layout.pages.size(), index, [&] { return layout::CaretIndex::in_place(laid.layout); });
  // Every page built, by a click on each.
  for (std::size_t p = 0; p < laid.layout.pages.size(); ++p) benchmark::DoNotOptimize(index.hit_test(p, 0, 0));
  const double heap_all = heap_kib() - heap_before;
  for (int warm = 0; warm < 4; ++warm) index = layout::CaretIndex::in_place(laid.layout);
  double best_ms = 0;
  bool first = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    index = layout::CaretIndex::in_place(laid.layout);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best_ms = first ? ms : std::min(best_ms, ms);
    first = false;
    benchmark::DoNotOptimize(&index);
  }
  std::size_t glyphs = 0, runs = 0;
  for (const layout::Page& page : laid.layout.pages) {
    runs += page.runs.size();
    for (const layout::GlyphRun& run : page.runs) glyphs += run.glyphs.size();
  }
  state.counters["pages"] = static_cast<double>(laid.layout.pages.size());
  state.counters["runs"] = static_cast<double>(runs);
  state.counters["glyphs"] = static_cast<double>(glyphs);
  state.counters["layout_ms"] = laid.layout_ms;
  state.counters["build_ms"] = best_ms;
  state.counters["pct_of_layout"] = 100.0 * best_ms / laid.layout_ms;
  state.counters["first_ms"] = fresh.ms;  // as for BM_CaretIndexBuild
  state.counters["heap_kib"] = fresh.heap_kib;
  state.counters["heap_all_pages_kib"] = heap_all;
}
BENCHMARK(BM_CaretIndexInPlace)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// The second argument: 0 asks for the caret of an offset in the middle of a
// page, 1 clicks in the middle of a page. Each iteration asks a fresh index
// (made untimed) about the next page, so the time is that of building one
// page's lines and answering.
void BM_CaretFirstQuery(benchmark::State& state) {
  const Laid& laid = laid_out(static_cast<std::size_t>(state.range(0)));
  const bool click = state.range(1) == 1;
  const std::size_t pages = laid.layout.pages.size();
  // An offset drawn on each page: the middle glyph of its middle run.
  std::vector<layout::Offset> offsets(pages, layout::kNoOffset);
  for (std::size_t p = 0; p < pages; ++p) {
    const auto& runs = laid.layout.pages[p].runs;
    for (std::size_t k = 0; k < runs.size() && offsets[p] == layout::kNoOffset; ++k) {
      const auto& glyphs = runs[(runs.size() / 2 + k) % runs.size()].glyphs;
      if (!glyphs.empty()) offsets[p] = glyphs[glyphs.size() / 2].offset;
    }
  }
  layout::CaretIndex index = layout::CaretIndex::in_place(laid.layout);
  std::size_t page = 0;
  double total_us = 0;
  for (auto _ : state) {
    index = layout::CaretIndex::in_place(laid.layout);
    page = (page + 1) % pages;
    const auto start = std::chrono::steady_clock::now();
    if (click) {
      benchmark::DoNotOptimize(index.hit_test(page, laid.layout.page_width / 2, laid.layout.page_height / 2));
    } else {
      benchmark::DoNotOptimize(index.caret(offsets[page]));
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    total_us += s * 1e6;
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["mean_us"] = total_us / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CaretFirstQuery)
    ->ArgsProduct({{30, 300, 3000}, {0, 1}})
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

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
