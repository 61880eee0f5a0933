// The page renderer on the first page of a generated document (30 pages of
// mixed content, laid out once with this machine's standard font set): the
// whole page at 96 dpi (the editor at 100 %) and at 300 dpi (printing), one
// 64-row strip at 96 dpi (a repaint after an edit), and the strip signatures
// of the page. "Warm" keeps one glyph cache over the iterations, as an open
// document does; "Cold" starts each iteration with an empty one (the first
// paint, or a print job).
//
// The same figures for the engine module: `cmake --build build --target
// bench_render_wasm` (render_wasm_bench.mjs).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "layout/document.h"
#include "snapshot/page_render.h"
#include "snapshot/strip_signatures.h"
#include "udf_model/testing/doc_generator.h"

namespace {

constexpr float kDpi96 = 96.0f / 72.0f;
constexpr float kDpi300 = 300.0f / 72.0f;
// A strip in the body text, below the header.
constexpr std::int32_t kStripFirstRow = 6 * snapshot::kStripRows;

struct Fixture {
  snapshot::fontset::FontSet fonts;
  layout::LayoutResult layout;
};

const Fixture* fixture() {
  static const std::optional<Fixture> value = []() -> std::optional<Fixture> {
    auto fonts = snapshot::fontset::FontSet::system();
    if (!fonts) return std::nullopt;
    layout::LayoutOptions options;
    options.sicil_alpha = layout::kNativeSicilAlpha;
    layout::LayoutResult result = layout::layout_document_with(udf_model::testing::generate_pages(30, 1), *fonts, options);
    return Fixture{std::move(fonts).value(), std::move(result)};
  }();
  return value ? &*value : nullptr;
}

void render(benchmark::State& state, float scale, bool strip, bool warm) {
  const Fixture* f = fixture();
  if (f == nullptr) {
    state.SkipWithError("no standard font set on this machine");
    return;
  }
  const std::int32_t rows = static_cast<std::int32_t>(snapshot::page_rows(f->layout, scale));
  const std::int32_t first = strip ? kStripFirstRow : 0;
  const std::int32_t end = strip ? kStripFirstRow + snapshot::kStripRows : rows;
  snapshot::GlyphCache cache;
  if (warm) snapshot::render_page_region(f->layout.pages[0], f->layout, f->fonts, scale, cache, first, end);
  for (auto _ : state) {
    if (!warm) cache.clear();
    const snapshot::Canvas canvas =
        snapshot::render_page_region(f->layout.pages[0], f->layout, f->fonts, scale, cache, first, end);
    benchmark::DoNotOptimize(canvas.pixels().data());
  }
  state.counters["glyphs"] = static_cast<double>(cache.entries());
}

void BM_PageWarm96Dpi(benchmark::State& state) { render(state, kDpi96, false, true); }
void BM_PageCold96Dpi(benchmark::State& state) { render(state, kDpi96, false, false); }
void BM_PageWarm300Dpi(benchmark::State& state) { render(state, kDpi300, false, true); }
void BM_PageCold300Dpi(benchmark::State& state) { render(state, kDpi300, false, false); }
void BM_StripWarm96Dpi(benchmark::State& state) { render(state, kDpi96, true, true); }
void BM_StripCold96Dpi(benchmark::State& state) { render(state, kDpi96, true, false); }
BENCHMARK(BM_PageWarm96Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageCold96Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWarm300Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageCold300Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripWarm96Dpi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripCold96Dpi)->Unit(benchmark::kMicrosecond);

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

BENCHMARK_MAIN();
