// The ribbon's questions after one typed key, find and replace, and case
// change on the generated 300-page document.
//   build/bench/editor-core/bench_editor_core --benchmark_filter='Ribbon|Search|Replace|Case'
#include <benchmark/benchmark.h>

#include <memory>

#include "editor_core/editor.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using editor_core::Editor;
using editor_core::Offset;

const udf_model::Document& document() {
  static const auto doc = std::make_unique<udf_model::Document>(udf_model::testing::generate_pages(300));
  return *doc;
}

// Every ribbon question right after a typed key in the middle of the body
// (the key untimed): the first question recomputes the spans the edit
// dropped, the others share them.
void BM_RibbonQueriesAfterKey(benchmark::State& state) {
  Editor ed(document());
  const Offset middle = ed.doc.text.size() / 2;
  ed.set_caret(middle);
  for (auto _ : state) {
    state.PauseTiming();
    ed.insert(U"a");
    ed.set_selection(ed.caret - 1, ed.caret + 20);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ed.selection_all_bold());
    benchmark::DoNotOptimize(ed.selection_all_italic());
    benchmark::DoNotOptimize(ed.selection_all_underline());
    benchmark::DoNotOptimize(ed.selection_all_strike());
    benchmark::DoNotOptimize(ed.selection_all_superscript());
    benchmark::DoNotOptimize(ed.selection_all_subscript());
    benchmark::DoNotOptimize(ed.selection_size_pt());
    benchmark::DoNotOptimize(ed.current_paragraph_style());
    benchmark::DoNotOptimize(ed.selection_family());
    state.PauseTiming();
    ed.undo();
    ed.set_caret(middle);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RibbonQueriesAfterKey)->Unit(benchmark::kMicrosecond);

// The same questions alone, on an unchanged document.
void BM_RibbonQueriesOnly(benchmark::State& state) {
  Editor ed(document());
  const Offset middle = ed.doc.text.size() / 2;
  ed.set_selection(middle, middle + 20);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ed.selection_all_bold());
    benchmark::DoNotOptimize(ed.selection_all_italic());
    benchmark::DoNotOptimize(ed.selection_all_underline());
    benchmark::DoNotOptimize(ed.selection_all_strike());
    benchmark::DoNotOptimize(ed.selection_all_superscript());
    benchmark::DoNotOptimize(ed.selection_all_subscript());
    benchmark::DoNotOptimize(ed.selection_size_pt());
    benchmark::DoNotOptimize(ed.current_paragraph_style());
    benchmark::DoNotOptimize(ed.selection_family());
  }
}
BENCHMARK(BM_RibbonQueriesOnly)->Unit(benchmark::kMicrosecond);

void BM_SearchAndFindNext(benchmark::State& state) {
  Editor ed(document());
  std::size_t found = 0;
  for (auto _ : state) {
    found = ed.search("ve", false);
    benchmark::DoNotOptimize(ed.find_next());
  }
  state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchAndFindNext)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll(benchmark::State& state) {
  std::size_t replaced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto ed = std::make_unique<Editor>(document());
    ed->search("ve", false);
    state.ResumeTiming();
    replaced = ed->replace_all(U"ile");
    state.PauseTiming();
    ed.reset();
    state.ResumeTiming();
  }
  state.counters["replaced"] = static_cast<double>(replaced);
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(1);

// Upper case of about ten pages in the middle of the body, then its undo
// (untimed).
void BM_CaseChangeTenPages(benchmark::State& state) {
  Editor ed(document());
  const Offset middle = ed.doc.text.size() / 2;
  for (auto _ : state) {
    ed.set_selection(middle, middle + 34000);
    ed.change_case(static_cast<std::uint8_t>(state.range(0)));
    state.PauseTiming();
    ed.undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CaseChangeTenPages)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// The same selection with a "ß" typed every 1 000 characters (untimed), so
// that upper case lengthens the text and takes the length-changing path.
void BM_CaseChangeTenPagesLengthening(benchmark::State& state) {
  Editor ed(document());
  const Offset middle = ed.doc.text.size() / 2;
  for (Offset at = middle + 500; at < middle + 34000; at += 1000) {
    ed.set_caret(at);
    ed.insert(U"\u00DF");
  }
  for (auto _ : state) {
    ed.set_selection(middle, middle + 34000);
    ed.change_case(0);
    state.PauseTiming();
    ed.undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CaseChangeTenPagesLengthening)->Unit(benchmark::kMillisecond);

}  // namespace
