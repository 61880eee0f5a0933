// The editing core on the generated 300-page document (about 1.02 M
// characters, 10 579 paragraphs, 18 018 inlines): snapshot, a one-character
// splice with its shift, undo and redo, the span and cost passes they avoid,
// and the memory the history holds for 500 one-paragraph changes.
//   build/bench/editor-core/bench_editor_core --benchmark_min_time=1
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "editor_core/editor.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using editor_core::Editor;
using editor_core::Offset;

const udf_model::Document& pages(std::size_t n) {
  static std::unique_ptr<udf_model::Document> doc300, doc60;
  auto& slot = n == 300 ? doc300 : doc60;
  if (!slot) slot = std::make_unique<udf_model::Document>(udf_model::testing::generate_pages(n));
  return *slot;
}

// A place in the middle of the body: inside a top-level paragraph's run.
Offset middle(const Editor& ed) {
  const auto& spans = ed.paragraph_spans();
  for (std::size_t i = spans.size() / 2; i < spans.size(); ++i)
    if (spans[i].kind == 0 && !spans[i].no_runs && spans[i].end - spans[i].start > 4) return spans[i].start + 2;
  return 0;
}

void type_char(Editor& ed, Offset at) {
  ed.splice_buffer(at, at, U"ş");
  ed.shift_starts(at, 1);
  ed.grow_run_in_elements(at, 1, true);
}

void BM_Snapshot(benchmark::State& state) {
  Editor ed(pages(300));
  for (auto _ : state) {
    ed.snapshot();
    benchmark::DoNotOptimize(ed.undo_count());
  }
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);

// One typed character inside a typing run's entry: the splice of the text,
// the shift of every inline behind it and the run that takes it.
void BM_SpliceWithShift(benchmark::State& state) {
  Editor ed(pages(300));
  const Offset at = middle(ed);
  ed.snapshot();
  for (auto _ : state) type_char(ed, at);
  state.counters["history_KiB"] = static_cast<double>(ed.history_bytes()) / 1024;
}
BENCHMARK(BM_SpliceWithShift)->Unit(benchmark::kMicrosecond);

// The first key of an entry: snapshot, splice, shift, run.
void BM_SnapshotAndKey(benchmark::State& state) {
  Editor ed(pages(300));
  const Offset at = middle(ed);
  for (auto _ : state) {
    ed.snapshot();
    type_char(ed, at);
  }
}
BENCHMARK(BM_SnapshotAndKey)->Unit(benchmark::kMicrosecond);

void BM_Undo(benchmark::State& state) {
  Editor ed(pages(300));
  const Offset at = middle(ed);
  ed.snapshot();
  type_char(ed, at);
  for (auto _ : state) {
    ed.undo();
    state.PauseTiming();
    ed.redo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Undo)->Unit(benchmark::kMicrosecond);

void BM_Redo(benchmark::State& state) {
  Editor ed(pages(300));
  const Offset at = middle(ed);
  ed.snapshot();
  type_char(ed, at);
  ed.undo();
  for (auto _ : state) {
    ed.redo();
    state.PauseTiming();
    ed.undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Redo)->Unit(benchmark::kMicrosecond);

// What the editor avoids per question: one whole-tree span pass, and the
// state cost by its formula.
void BM_SpanPass(benchmark::State& state) {
  const auto& doc = pages(300);
  std::vector<editor_core::ParaSpan> spans;
  for (auto _ : state) {
    editor_core::paragraph_spans_into(doc.elements, spans);
    benchmark::DoNotOptimize(spans.data());
  }
  state.counters["paragraphs"] = static_cast<double>(spans.size());
}
BENCHMARK(BM_SpanPass)->Unit(benchmark::kMicrosecond);

void BM_CostFormula(benchmark::State& state) {
  const auto& doc = pages(300);
  for (auto _ : state) {
    benchmark::DoNotOptimize(editor_core::snapshot_cost::text_bytes(doc.text) +
                             editor_core::snapshot_cost::walk(doc.elements));
  }
}
BENCHMARK(BM_CostFormula)->Unit(benchmark::kMicrosecond);

// 500 snapshots, each followed by a change of one paragraph (its runs made
// bold and one character typed into it), paragraphs taken in turn. Reports
// the entries the budget keeps, the bytes the history counts and the heap
// growth malloc reports.
void BM_History500(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const std::size_t heap_before = mallinfo2().uordblks;
    auto ed = std::make_unique<Editor>(pages(n));
    const std::size_t doc_heap = mallinfo2().uordblks - heap_before;
    std::vector<editor_core::ParaSpan> tops;
    for (const auto& s : ed->paragraph_spans())
      if (s.kind == 0 && !s.no_runs && s.end - s.start > 2) tops.push_back(s);
    state.ResumeTiming();
    for (std::size_t i = 0; i < 500; ++i) {
      const auto span = tops[(i * 37) % tops.size()];
      ed->snapshot();
      ed->apply_char_style_range(span.start, span.end, [](udf_model::CharStyle& s) { s.bold = !s.bold; });
      type_char(*ed, span.start + 1);
    }
    state.PauseTiming();
    state.counters["entries"] = static_cast<double>(ed->undo_count());
    state.counters["history_MiB"] = static_cast<double>(ed->history_bytes()) / (1 << 20);
    state.counters["heap_growth_MiB"] =
        static_cast<double>(mallinfo2().uordblks - heap_before - doc_heap) / (1 << 20);
    state.counters["state_cost_MiB"] = static_cast<double>(ed->state_cost()) / (1 << 20);
    ed.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_History500)->Arg(60)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
