// Caret placement, selection and moves on the generated 300-page document
// (goal: under 0.2 ms each, natively; they run on every key and on every
// mouse move while dragging), extending across a 30-row table, and the
// Turkish case mapping of the document's text (about 1 M characters; goal:
// tr_upper under 10 ms). The document does not change between iterations,
// as during a drag: the spans stay cached. BM_MoveAfterEdit shows the first
// move after an edit, which computes the spans once.
#include <benchmark/benchmark.h>

#include <memory>

#include "editor_core/case_mapping.h"
#include "editor_core/editor.h"
#include "editor_core/runs.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using editor_core::Editor;
using editor_core::Offset;
using editor_core::ParaSpan;

constexpr std::size_t kTableRows = 30;
constexpr std::size_t kTableColumns = 3;

// The 300-page document with a 30-row table of three columns in the middle
// of the body, and where the table lies (its top-level index).
struct WithTable {
  udf_model::Document doc;
  std::size_t table = 0;
};

const WithTable& with_table() {
  static std::unique_ptr<WithTable> made;
  if (made) return *made;
  made = std::make_unique<WithTable>();
  udf_model::Document doc = udf_model::testing::generate_pages(300);
  const auto tops = editor_core::top_level_spans(doc.elements);
  std::size_t at = tops.size() / 2;
  while (doc.elements[at].paragraph() == nullptr || tops[at].empty) ++at;
  const Offset base = tops[at].end;
  std::u32string cells;
  udf_model::Table table;
  table.column_count = kTableColumns;
  for (std::size_t r = 0; r < kTableRows; ++r) {
    udf_model::TableRow row;
    for (std::size_t c = 0; c < kTableColumns; ++c) {
      const std::u32string text = U"hücre " + std::u32string(1, U'A' + static_cast<char32_t>(c)) + U"\n";
      udf_model::Inline::Run run;
      run.start = base + cells.size();
      run.length = text.size();
      udf_model::Paragraph p;
      p.inlines.push_back(udf_model::Inline{std::move(run)});
      udf_model::TableCell cell;
      cell.children.push_back(udf_model::Element{std::move(p)});
      row.cells.push_back(std::move(cell));
      cells += text;
    }
    table.rows.push_back(std::move(row));
  }
  editor_core::shift_starts(doc.elements, base, static_cast<std::ptrdiff_t>(cells.size()));
  doc.text.insert(base, cells);
  doc.elements.insert(doc.elements.begin() + static_cast<std::ptrdiff_t>(at + 1), udf_model::Element{std::move(table)});
  made->doc = std::move(doc);
  made->table = at + 1;
  return *made;
}

const udf_model::Document& with_lists() {
  static std::unique_ptr<udf_model::Document> doc;
  if (!doc) {
    udf_model::testing::GeneratorOptions options;
    options.body_chars = 300 * 3400;
    options.text_lists = true;
    doc = std::make_unique<udf_model::Document>(udf_model::testing::generate_document(options));
  }
  return *doc;
}

// Offsets inside top-level paragraphs around the middle of the body.
std::vector<Offset> middle_offsets(const Editor& ed) {
  std::vector<Offset> out;
  const auto& spans = ed.paragraph_spans();
  for (std::size_t i = spans.size() / 2; i < spans.size() && out.size() < 64; ++i)
    if (spans[i].kind == ParaSpan::kTopLevel && !spans[i].no_runs && spans[i].end - spans[i].start > 8)
      out.push_back(spans[i].start + 5);
  return out;
}

void BM_SetCaret(benchmark::State& state) {
  Editor ed(with_table().doc);
  const auto offsets = middle_offsets(ed);
  std::size_t i = 0;
  for (auto _ : state) {
    ed.set_caret(offsets[i++ % offsets.size()]);
    benchmark::DoNotOptimize(ed.caret);
  }
}
BENCHMARK(BM_SetCaret)->Unit(benchmark::kMicrosecond);

// A drag: the anchor stays, the caret follows the pointer.
void BM_ExtendTo(benchmark::State& state) {
  Editor ed(with_table().doc);
  const auto offsets = middle_offsets(ed);
  ed.set_caret(offsets[0]);
  std::size_t i = 0;
  for (auto _ : state) {
    ed.extend_to(offsets[1 + i++ % (offsets.size() - 1)]);
    benchmark::DoNotOptimize(ed.caret);
  }
}
BENCHMARK(BM_ExtendTo)->Unit(benchmark::kMicrosecond);

// A drag from the first row of the 30-row table to its last: a rectangle of
// 90 cells, rebuilt on every move.
void BM_ExtendAcrossTable(benchmark::State& state) {
  Editor ed(with_table().doc);
  std::vector<ParaSpan> cells;
  for (const ParaSpan& s : ed.paragraph_spans())
    if (s.kind == ParaSpan::kTableCell && s.element == with_table().table) cells.push_back(s);
  ed.set_caret(cells.front().start + 2);
  const Offset last_row[2] = {cells.back().start + 1, cells.back().start + 3};
  std::size_t i = 0;
  for (auto _ : state) {
    ed.extend_to(last_row[i++ & 1]);
    benchmark::DoNotOptimize(ed.extra_ranges.data());
  }
  state.counters["cells"] = static_cast<double>(ed.extra_ranges.size() + 1);
}
BENCHMARK(BM_ExtendAcrossTable)->Unit(benchmark::kMicrosecond);

// Every move, each from a caret in the middle of the body, with and
// without extending. Arg 1: the document with text lists.
enum Move { kLeft, kRight, kWordLeft, kWordRight, kDocStart, kDocEnd, kSelectWord, kSelectLine };

void BM_Move(benchmark::State& state) {
  const Move move = static_cast<Move>(state.range(0));
  const bool extend = state.range(1) != 0;
  Editor ed(state.range(2) != 0 ? with_lists() : with_table().doc);
  const auto offsets = middle_offsets(ed);
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ed.set_caret(offsets[i++ % offsets.size()]);
    state.ResumeTiming();
    switch (move) {
      case kLeft: ed.move_left(extend); break;
      case kRight: ed.move_right(extend); break;
      case kWordLeft: ed.move_word_left(extend); break;
      case kWordRight: ed.move_word_right(extend); break;
      case kDocStart: ed.move_doc_start(extend); break;
      case kDocEnd: ed.move_doc_end(extend); break;
      case kSelectWord: ed.select_word_at(ed.caret); break;
      case kSelectLine: ed.select_line_at(ed.caret); break;
    }
    benchmark::DoNotOptimize(ed.caret);
  }
}
BENCHMARK(BM_Move)
    ->ArgNames({"move", "extend", "lists"})
    ->ArgsProduct({{kLeft, kRight, kWordLeft, kWordRight, kDocStart, kDocEnd}, {0, 1}, {0}})
    ->ArgsProduct({{kLeft, kRight}, {0, 1}, {1}})
    ->ArgsProduct({{kSelectWord, kSelectLine}, {0}, {0}})
    ->Unit(benchmark::kMicrosecond);

// The first move after an edit: the spans are computed once.
void BM_MoveAfterEdit(benchmark::State& state) {
  Editor ed(with_table().doc);
  const auto offsets = middle_offsets(ed);
  ed.snapshot();
  for (auto _ : state) {
    state.PauseTiming();
    ed.apply_char_style_range(offsets[0], offsets[0] + 1, [](udf_model::CharStyle& s) { s.bold = !s.bold; });
    ed.set_caret(offsets[1]);
    ed.apply_char_style_range(offsets[0], offsets[0] + 1, [](udf_model::CharStyle& s) { s.bold = !s.bold; });
    state.ResumeTiming();
    ed.move_right(false);
    benchmark::DoNotOptimize(ed.caret);
  }
}
BENCHMARK(BM_MoveAfterEdit)->Unit(benchmark::kMicrosecond);

void BM_TurkishCase(benchmark::State& state) {
  const std::u32string& text = with_table().doc.text;
  std::u32string out;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: out = editor_core::tr_upper(text); break;
      case 1: out = editor_core::tr_lower(text); break;
      default: out = editor_core::tr_toggle(text); break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_TurkishCase)->ArgName("upper_lower_toggle")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
