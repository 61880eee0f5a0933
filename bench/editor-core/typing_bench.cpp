// Keys on the generated 300-page document, the caret in the middle of the
// body: a typed character starting an undo entry and one continuing a
// typing run, Enter, a Backspace that joins two paragraphs, Delete, a word
// delete, and the undo of each; and the history that typing 10 000
// characters key by key (an Enter every 60) leaves.
//   build/bench/editor-core/bench_editor_core --benchmark_filter=Key
//     (with --benchmark_repetitions=5 --benchmark_report_aggregates_only)
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "editor_core/editor.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using editor_core::Editor;
using editor_core::Offset;
using editor_core::ParaSpan;

const udf_model::Document& document() {
  static const auto doc = std::make_unique<udf_model::Document>(udf_model::testing::generate_pages(300));
  return *doc;
}

// A top-level paragraph with runs in the middle of the body, after another.
const ParaSpan& middle_paragraph(const Editor& ed) {
  const auto& spans = ed.paragraph_spans();
  for (std::size_t i = spans.size() / 2; i < spans.size(); ++i)
    if (spans[i].kind == ParaSpan::kTopLevel && !spans[i].no_runs && spans[i].end - spans[i].start > 8 &&
        spans[i - 1].kind == ParaSpan::kTopLevel && !spans[i - 1].no_runs)
      return spans[i];
  return spans.front();
}

// Times `key` (after `place`), then undoes it untimed; or the other way round.
void key_then_undo(benchmark::State& state, const std::function<void(Editor&, Offset)>& key, bool time_undo,
                   bool at_start) {
  Editor ed(document());
  const ParaSpan span = middle_paragraph(ed);
  const Offset at = at_start ? span.start : span.start + 4;
  for (auto _ : state) {
    if (time_undo) state.PauseTiming();
    ed.set_caret(at);
    key(ed, at);
    if (time_undo) {
      state.ResumeTiming();
    } else {
      state.PauseTiming();
    }
    ed.undo();
    if (!time_undo) state.ResumeTiming();
  }
}

void type_key(Editor& ed, Offset) { ed.insert(U"ş"); }
void enter_key(Editor& ed, Offset) { ed.press_enter(); }
void backspace_key(Editor& ed, Offset) { ed.backspace(); }
void delete_key(Editor& ed, Offset) { ed.delete_forward(); }
void word_key(Editor& ed, Offset) { ed.delete_word_back(); }

void BM_KeyType(benchmark::State& s) { key_then_undo(s, type_key, false, false); }
void BM_KeyTypeUndo(benchmark::State& s) { key_then_undo(s, type_key, true, false); }
void BM_KeyEnter(benchmark::State& s) { key_then_undo(s, enter_key, false, false); }
void BM_KeyEnterUndo(benchmark::State& s) { key_then_undo(s, enter_key, true, false); }
void BM_KeyBackspaceJoin(benchmark::State& s) { key_then_undo(s, backspace_key, false, true); }
void BM_KeyBackspaceJoinUndo(benchmark::State& s) { key_then_undo(s, backspace_key, true, true); }
void BM_KeyDelete(benchmark::State& s) { key_then_undo(s, delete_key, false, false); }
void BM_KeyDeleteUndo(benchmark::State& s) { key_then_undo(s, delete_key, true, false); }
void BM_KeyWordDelete(benchmark::State& s) { key_then_undo(s, word_key, false, false); }
void BM_KeyWordDeleteUndo(benchmark::State& s) { key_then_undo(s, word_key, true, false); }
BENCHMARK(BM_KeyType)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyTypeUndo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyEnter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyEnterUndo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyBackspaceJoin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyBackspaceJoinUndo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyDelete)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyDeleteUndo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyWordDelete)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyWordDeleteUndo)->Unit(benchmark::kMicrosecond);

// A character continuing a typing run: no snapshot, the entry grows.
void BM_KeyTypeInRun(benchmark::State& state) {
  Editor ed(document());
  ed.set_caret(middle_paragraph(ed).start + 4);
  ed.insert(U"a");
  for (auto _ : state) ed.insert(U"ş");
}
BENCHMARK(BM_KeyTypeInRun)->Unit(benchmark::kMicrosecond);

// 10 000 characters typed key by key, an Enter every 60: the undo entries
// the budget keeps and the bytes the history holds.
void BM_KeyTypingHistory(benchmark::State& state) {
  for (auto _ : state) {
    Editor ed(document());
    ed.set_caret(middle_paragraph(ed).start + 4);
    for (int i = 1; i <= 10000; ++i) {
      ed.insert(U"ş");
      if (i % 60 == 0) ed.press_enter();
    }
    state.counters["undo_entries"] = static_cast<double>(ed.undo_count());
    state.counters["history_MiB"] = static_cast<double>(ed.history_bytes()) / 1048576.0;
  }
}
BENCHMARK(BM_KeyTypingHistory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
