// Text lists of 1 000 and 10 000 numbered items: Enter at the end of item 2
// (the split, its undo snapshot, the continuation and the renumbering of
// every later marker), and converting all lists to paragraph attributes and
// back; each undone untimed. The Enter also runs marker by marker, the
// reference path, to show what writing the markers in one pass saves.
//   build/bench/editor-core/bench_editor_core --benchmark_filter=List
#include <benchmark/benchmark.h>

#include <string>

#include "editor_core/editor.h"
#include "udf_model/document.h"

namespace {

using editor_core::Editor;

// `items` plain paragraphs made one numbered text list.
Editor text_list_editor(std::size_t items) {
  udf_model::Document doc = udf_model::Document::blank();
  doc.elements.clear();
  for (std::size_t i = 0; i < items; ++i) {
    udf_model::Inline::Run run;
    run.start = doc.text.size();
    const std::u32string line = U"Dava dilekçesinin " + std::u32string(1, U'a' + i % 26) + U" maddesi\n";
    run.length = line.size();
    doc.text += line;
    udf_model::Paragraph p;
    p.inlines.push_back(udf_model::Inline{std::move(run)});
    doc.elements.push_back(udf_model::Element{std::move(p)});
  }
  Editor ed(std::move(doc));
  ed.set_selection(0, ed.doc.text.size() - 1);
  ed.insert_text_list(true);
  return ed;
}

// The same items as numbered paragraphs (list attributes).
udf_model::Document attribute_list(std::size_t items) {
  Editor ed = text_list_editor(items);
  ed.convert_all_lists(false);
  return ed.doc;
}

void BM_ListEnterOnItem2(benchmark::State& state) {
  Editor ed = text_list_editor(static_cast<std::size_t>(state.range(0)));
  ed.markers_one_by_one = state.range(1) != 0;
  const editor_core::Offset at = ed.region_spans()[1].end - 1;
  for (auto _ : state) {
    ed.set_caret(at);
    ed.press_enter();
    ed.continue_text_list();
    state.PauseTiming();
    ed.undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListEnterOnItem2)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->ArgNames({"items", "one_by_one"})
    ->Unit(benchmark::kMillisecond);

void BM_ListConvertAll(benchmark::State& state) {
  const bool to_text = state.range(1) != 0;
  const auto items = static_cast<std::size_t>(state.range(0));
  Editor ed = to_text ? Editor(attribute_list(items)) : text_list_editor(items);
  for (auto _ : state) {
    ed.set_caret(0);
    ed.convert_all_lists(to_text);
    state.PauseTiming();
    ed.undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListConvertAll)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->ArgNames({"items", "to_text"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
