// Rich copy and paste with the whole body of a generated document selected
// (30, 100 and 300 pages, to see that each grows linearly): the HTML copy,
// the RTF copy (body text only, since tables and objects have no RTF form),
// the structured fragment, and that fragment pasted into a blank document,
// also through the per-segment path that the one-splice paste replaces.
//   build/bench/editor-core/bench_editor_core --benchmark_filter=RichCopy
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "editor_core/editor.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using editor_core::Editor;

// The mixed document of every feature, or body text without tables,
// objects or lists for the RTF form.
const udf_model::Document& document(std::size_t pages, bool text_only) {
  static std::map<std::pair<std::size_t, bool>, std::unique_ptr<udf_model::Document>> cache;
  auto& slot = cache[{pages, text_only}];
  if (!slot) {
    if (text_only) {
      udf_model::testing::GeneratorOptions options;
      options.body_chars = pages * 3400;
      options.tables = false;
      options.images = false;
      slot = std::make_unique<udf_model::Document>(udf_model::testing::generate_document(options));
    } else {
      slot = std::make_unique<udf_model::Document>(udf_model::testing::generate_pages(pages));
    }
  }
  return *slot;
}

Editor body_selected(std::size_t pages, bool text_only) {
  Editor ed(document(pages, text_only));
  const auto body = ed.body_caret_bounds();
  ed.set_selection(body ? body->first : 0, body ? body->second : ed.doc.text.size());
  return ed;
}

void BM_RichCopyHtml(benchmark::State& state) {
  const Editor ed = body_selected(static_cast<std::size_t>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(ed.selected_html());
}
BENCHMARK(BM_RichCopyHtml)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_RichCopyRtf(benchmark::State& state) {
  const Editor ed = body_selected(static_cast<std::size_t>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(ed.selected_rtf());
}
BENCHMARK(BM_RichCopyRtf)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_RichCopyBlocks(benchmark::State& state) {
  const Editor ed = body_selected(static_cast<std::size_t>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(ed.selected_blocks());
}
BENCHMARK(BM_RichCopyBlocks)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// Copy and paste into a blank document; the blank editor is made untimed.
// The second argument 1 pastes piece by piece, the path the one-splice
// paste replaces (quadratic: small documents only).
void BM_RichCopyBlocksAndPaste(benchmark::State& state) {
  const Editor ed = body_selected(static_cast<std::size_t>(state.range(0)), false);
  for (auto _ : state) {
    state.PauseTiming();
    auto blank = std::make_unique<Editor>(udf_model::Document::blank());
    blank->paste_per_segment = state.range(1) != 0;
    state.ResumeTiming();
    blank->insert_fragment_blocks(ed.selected_blocks());
    benchmark::DoNotOptimize(blank->doc.text.size());
    state.PauseTiming();
    blank.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RichCopyBlocksAndPaste)
    ->Args({30, 0})
    ->Args({100, 0})
    ->Args({300, 0})
    ->Args({10, 1})
    ->Args({30, 1})
    ->Args({10, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
