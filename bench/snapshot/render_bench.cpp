// The page renderer on the first page of a generated document (30 pages'
// worth of mixed content, generate_pages seed 1, which shows the "adalet"
// background module, a 2481 × 3508 JPEG, on every page), laid out once with
// this machine's standard font set: the whole page at 96 dpi (the editor at
// 100 %) and at 300 dpi (printing), one 64-row strip at 96 dpi (a repaint
// after an edit), and the strip signatures of the page.
//
// - "Warm" keeps one glyph cache over the iterations, as an open document
//   does, and the background and pictures stay prepared in their caches.
// - "Cold" starts each iteration with an empty glyph cache only: a print job
//   or a thumbnail of a document whose background is already prepared.
// - "FirstPaint" also empties the background and picture caches: the first
//   paint of a document in a running program, which decodes and resamples
//   its background. The resampling of a large background runs on a few
//   threads, so its CPU time is the whole process's (the time the user
//   waits is the wall time).
// - "FirstPaintFreshProcess" is that first paint in a process that has just
//   started, laid out the document and painted nothing yet (one process per
//   repetition; the median is the figure).
// - BM_PagesToPng96Dpi: every page of the document as a PNG file at 96 dpi,
//   rendered and encoded one by one, each with its own canvas and buffers;
//   BM_PagesToPngOneWriter96Dpi the same through one PagePngWriter, as
//   snapshot_render_udf writes them. Time per page in "per_page".
// - BM_PagesToPngFreshProcessPerPage96Dpi: that writer in a process that has
//   just started, on the first 40 pages of the generated 300-page document;
//   the time is per page.
// - BM_PagesToPngFreshProcessAllPages96Dpi: every page (469) of that
//   document as snapshot_render_udf makes them, several at a time on up to
//   8 cores (write_page_images); the wall time per page, what a user waits
//   for the whole document divided by its pages.
//
// The same figures for the engine module: `cmake --build build --target
// bench_render_wasm` (render_wasm_bench.mjs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "base/parallel.h"
#include "bench_support/fresh_process.h"
#include "layout/document.h"
#include "snapshot/background.h"
#include "snapshot/image_scale.h"
#include "snapshot/page_images.h"
#include "snapshot/page_render.h"
#include "snapshot/strip_signatures.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

constexpr float kDpi96 = 96.0f / 72.0f;
constexpr float kDpi300 = 300.0f / 72.0f;
// A strip in the body text, below the header.
constexpr std::int32_t kStripFirstRow = 6 * snapshot::kStripRows;

layout::LayoutOptions options() {
  layout::LayoutOptions options;
  options.sicil_alpha = layout::kNativeSicilAlpha;
  return options;
}

struct Fixture {
  snapshot::fontset::FontSet fonts;
  layout::LayoutResult layout;
};

const Fixture* fixture() {
  static const std::optional<Fixture> value = []() -> std::optional<Fixture> {
    auto fonts = snapshot::fontset::FontSet::system();
    if (!fonts) return std::nullopt;
    layout::LayoutResult result = layout::layout_document_with(udf_model::testing::generate_pages(30, 1), *fonts, options());
    return Fixture{std::move(fonts).value(), std::move(result)};
  }();
  return value ? &*value : nullptr;
}

void forget_pictures() {
  snapshot::clear_bg_caches();
  snapshot::clear_image_caches();
}

enum class Start { warm, cold_glyphs, first_paint };

void render(benchmark::State& state, float scale, bool strip, Start start) {
  const Fixture* f = fixture();
  if (f == nullptr) {
    state.SkipWithError("no standard font set on this machine");
    return;
  }
  const std::int32_t rows = static_cast<std::int32_t>(snapshot::page_rows(f->layout, scale));
  const std::int32_t first = strip ? kStripFirstRow : 0;
  const std::int32_t end = strip ? kStripFirstRow + snapshot::kStripRows : rows;
  snapshot::GlyphCache cache;
  snapshot::render_page_region(f->layout.pages[0], f->layout, f->fonts, scale, cache, first, end);
  for (auto _ : state) {
    if (start != Start::warm) {
      state.PauseTiming();
      cache.clear();
      if (start == Start::first_paint) forget_pictures();
      state.ResumeTiming();
    }
    const snapshot::Canvas canvas =
        snapshot::render_page_region(f->layout.pages[0], f->layout, f->fonts, scale, cache, first, end);
    benchmark::DoNotOptimize(canvas.pixels().data());
  }
  state.counters["glyphs"] = static_cast<double>(cache.entries());
}

void BM_PageWarm96Dpi(benchmark::State& state) { render(state, kDpi96, false, Start::warm); }
void BM_PageCold96Dpi(benchmark::State& state) { render(state, kDpi96, false, Start::cold_glyphs); }
void BM_PageFirstPaint96Dpi(benchmark::State& state) { render(state, kDpi96, false, Start::first_paint); }
void BM_PageWarm300Dpi(benchmark::State& state) { render(state, kDpi300, false, Start::warm); }
void BM_PageCold300Dpi(benchmark::State& state) { render(state, kDpi300, false, Start::cold_glyphs); }
void BM_PageFirstPaint300Dpi(benchmark::State& state) { render(state, kDpi300, false, Start::first_paint); }
void BM_StripWarm96Dpi(benchmark::State& state) { render(state, kDpi96, true, Start::warm); }
void BM_StripCold96Dpi(benchmark::State& state) { render(state, kDpi96, true, Start::cold_glyphs); }
BENCHMARK(BM_PageWarm96Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageCold96Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFirstPaint96Dpi)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWarm300Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageCold300Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFirstPaint300Dpi)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripWarm96Dpi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripCold96Dpi)->Unit(benchmark::kMicrosecond);

// The child's side: the font set, the file and its layout first, untimed;
// then the first page's first paint.
double first_paint_fresh(const std::vector<std::string>& args) {
  if (args.size() != 1) return -1;
  auto fonts = snapshot::fontset::FontSet::system();
  if (!fonts) return -1;
  std::ifstream in(args[0], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto doc = udf_io::parse_udf(bytes);
  if (!doc) return -1;
  const layout::LayoutResult result = layout::layout_document_with(*doc, *fonts, options());
  snapshot::GlyphCache cache;
  const auto start = std::chrono::steady_clock::now();
  const snapshot::Canvas canvas = snapshot::render_page_region(
      result.pages[0], result, *fonts, kDpi96, cache, 0, static_cast<std::int32_t>(snapshot::page_rows(result, kDpi96)));
  benchmark::DoNotOptimize(canvas.pixels().data());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
TAVRIN_FRESH_TASK("first-paint", first_paint_fresh);

void BM_PageFirstPaintFreshProcess96Dpi(benchmark::State& state) {
  if (fixture() == nullptr) {
    state.SkipWithError("no standard font set on this machine");
    return;
  }
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tavrin-bench-paint-" + std::to_string(::getpid()) + ".udf");
  {
    const auto bytes = udf_io::write::write_udf(udf_model::testing::generate_pages(30, 1)).value();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bench_support::time_fresh_iterations(state, "first-paint", {file.string()});
  std::filesystem::remove(file);
}
BENCHMARK(BM_PageFirstPaintFreshProcess96Dpi)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_PagesToPng96Dpi(benchmark::State& state) {
  const Fixture* f = fixture();
  if (f == nullptr) {
    state.SkipWithError("no standard font set on this machine");
    return;
  }
  snapshot::GlyphCache cache;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (std::size_t page = 0; page < f->layout.pages.size(); ++page) {
      const auto png = snapshot::render_page_png(f->layout, f->fonts, page, kDpi96, cache);
      bytes += png->size();
      benchmark::DoNotOptimize(png->data());
    }
  }
  const auto pages = static_cast<double>(f->layout.pages.size());
  state.counters["pages"] = pages;
  state.counters["per_page"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * pages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["png_bytes"] = static_cast<double>(bytes) / (static_cast<double>(state.iterations()) * pages);
}
BENCHMARK(BM_PagesToPng96Dpi)->Unit(benchmark::kMillisecond);

// The same pages through one writer that keeps its canvas and buffers.
void BM_PagesToPngOneWriter96Dpi(benchmark::State& state) {
  const Fixture* f = fixture();
  if (f == nullptr) {
    state.SkipWithError("no standard font set on this machine");
    return;
  }
  snapshot::GlyphCache cache;
  snapshot::PagePngWriter writer;
  for (auto _ : state) {
    for (std::size_t page = 0; page < f->layout.pages.size(); ++page) {
      const auto png = writer.page(f->layout, f->fonts, page, kDpi96, cache);
      benchmark::DoNotOptimize(png->data());
    }
  }
  const auto pages = static_cast<double>(f->layout.pages.size());
  state.counters["per_page"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * pages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PagesToPngOneWriter96Dpi)->Unit(benchmark::kMillisecond);

// Page images written as a developer's tool or an export writes them: a
// process that has just started reads and lays out the generated 300-page
// document (469 pages, a full-page gradient background given as picture
// data on every page), untimed, then renders and encodes its first PAGES
// pages at 96 dpi in memory, through write_page_images on up to THREADS
// threads (each with a PagePngWriter of its own); the child reports the
// wall milliseconds per page. Page faults of the first canvases and buffers
// and the first background preparation are part of the figure.
double pages_to_png_fresh(const std::vector<std::string>& args) {
  if (args.size() != 3) return -1;
  const auto pages = base::parse_int<std::size_t>(args[1]);
  const auto threads = base::parse_int<unsigned>(args[2]);
  auto fonts = snapshot::fontset::FontSet::system();
  if (!fonts || !pages || *pages == 0 || !threads) return -1;
  std::ifstream in(args[0], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto doc = udf_io::parse_udf(bytes);
  if (!doc) return -1;
  const layout::LayoutResult result = layout::layout_document_with(*doc, *fonts, options());
  const std::size_t count = std::min(*pages, result.pages.size());
  const auto start = std::chrono::steady_clock::now();
  const auto written = snapshot::write_page_images(
      result, *fonts, 0, count, kDpi96, base::worker_threads(count, 2, *threads),
      [](std::size_t, std::span<const std::uint8_t> png) -> base::Result<base::Unit> {
        benchmark::DoNotOptimize(png.data());
        return base::Unit{};
      });
  if (!written) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
         static_cast<double>(count);
}
TAVRIN_FRESH_TASK("pages-to-png", pages_to_png_fresh);

// Time per page ("per page" is the reported time): the first 40 pages one
// by one, or every page on up to 8 threads.
void pages_to_png_fresh_process(benchmark::State& state, std::size_t pages, unsigned threads) {
  if (fixture() == nullptr) {
    state.SkipWithError("no standard font set on this machine");
    return;
  }
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tavrin-bench-png-" + std::to_string(::getpid()) + ".udf");
  {
    const auto bytes = udf_io::write::write_udf(udf_model::testing::generate_pages(300, 1)).value();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bench_support::time_fresh_iterations(state, "pages-to-png",
                                       {file.string(), std::to_string(pages), std::to_string(threads)});
  std::filesystem::remove(file);
}

void BM_PagesToPngFreshProcessPerPage96Dpi(benchmark::State& state) {
  pages_to_png_fresh_process(state, static_cast<std::size_t>(state.range(0)), 1);
}
BENCHMARK(BM_PagesToPngFreshProcessPerPage96Dpi)
    ->Arg(40)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_PagesToPngFreshProcessAllPages96Dpi(benchmark::State& state) {
  pages_to_png_fresh_process(state, SIZE_MAX, 8);
}
BENCHMARK(BM_PagesToPngFreshProcessAllPages96Dpi)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_StripSignatures96Dpi(benchmark::State& state) {
  const Fixture* f = fixture();
  if (f == nullptr) {
    state.SkipWithError("no standard font set on this machine");
    return;
  }
  for (auto _ : state) {
    const auto signatures = snapshot::strip_signatures(f->layout.pages[0], f->layout, kDpi96);
    benchmark::DoNotOptimize(signatures.data());
  }
}
BENCHMARK(BM_StripSignatures96Dpi)->Unit(benchmark::kMicrosecond);

}  // namespace

TAVRIN_BENCHMARK_MAIN_WITH_FRESH_TASKS();
