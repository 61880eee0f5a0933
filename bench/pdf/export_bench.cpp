// The whole export and its parts on the generated documents, the print
// dialog's preview of a 300-page document, and a one-line patch of a cached
// page image:
//
//   build/bench/pdf/bench_pdf --benchmark_filter='Export|Preview|Patch'
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "output/output_commands.h"
#include "output/page_images.h"
#include "bridge/document_stash.h"
#include "snapshot/output_load.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_pdf/export.h"

namespace {

const snapshot::fontset::FontSet& system_fonts() {
  static const snapshot::fontset::FontSet set = [] {
    auto built = snapshot::fontset::FontSet::system();
    return built ? std::move(built).value() : snapshot::fontset::FontSet();
  }();
  return set;
}

const std::vector<std::uint8_t>& udf_of(std::size_t pages) {
  static std::map<std::size_t, std::vector<std::uint8_t>> files;
  auto it = files.find(pages);
  if (it == files.end()) {
    auto bytes = udf_io::write::write_udf(udf_model::testing::generate_pages(pages, 1));
    it = files.emplace(pages, bytes ? std::move(bytes).value() : std::vector<std::uint8_t>()).first;
  }
  return it->second;
}

void BM_ExportLoadAndLayout(benchmark::State& state) {
  const auto& bytes = udf_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(snapshot::load_and_layout(bytes, system_fonts()));
}
BENCHMARK(BM_ExportLoadAndLayout)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportWritePdf(benchmark::State& state) {
  const auto load = snapshot::load_and_layout(udf_of(static_cast<std::size_t>(state.range(0))), system_fonts());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = udf_pdf::export_::write_pdf(load->layout, load->fonts, load->document.text, false);
    bytes = pdf ? pdf->size() : 0;
  }
  state.counters["pages"] = static_cast<double>(load->layout.pages.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportWritePdf)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportWhole(benchmark::State& state) {
  const auto& bytes = udf_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(udf_pdf::export_::export_pdf(bytes, false, system_fonts()));
}
BENCHMARK(BM_ExportWhole)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One preview of the 300-page document at the page's largest scale: copy,
// parse, fonts, layout and one page.
void BM_PreviewOf300Pages(benchmark::State& state) {
  tavrin_app::process_document_stash().replace(udf_of(300));
  for (auto _ : state) benchmark::DoNotOptimize(tavrin_app::render_page_preview(150, 1.2f, system_fonts()));
  tavrin_app::process_document_stash().clear();
}
BENCHMARK(BM_PreviewOf300Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// A cached page at scale key 4 (2 px/pt) whose first line changes between
// two texts on every call: one patch a call.
void BM_PatchOneLine(benchmark::State& state) {
  const auto load = snapshot::load_and_layout(udf_of(300), system_fonts());
  layout::LayoutResult layout = load->layout;
  snapshot::GlyphCache glyphs;
  tavrin_app::PageBitmapCache cache;
  const std::size_t page = 10;
  tavrin_app::render_page_image(layout, glyphs, cache, page, 4, load->fonts);
  layout::GlyphRun& run = layout.pages[page].runs.at(0);
  const layout::GlyphRun original = run;
  layout::GlyphRun edited = run;
  for (layout::Glyph& g : edited.glyphs) g.glyph = static_cast<std::uint16_t>(g.glyph + 1);
  bool flip = false;
  for (auto _ : state) {
    run = (flip = !flip) ? edited : original;
    benchmark::DoNotOptimize(tavrin_app::render_page_image(layout, glyphs, cache, page, 4, load->fonts));
  }
}
BENCHMARK(BM_PatchOneLine)->Unit(benchmark::kMillisecond);

}  // namespace
