// Table operations on a generated 30-page document holding a 6-column table
// of 300 rows (and of 3,000, to see how they grow with the table): rows and
// columns in and out, merging two cells, splitting a merged one, selecting a
// column, the border style and Tab in the last cell (which adds a row). Each
// is timed with its undo snapshot from a caret placed in the middle row;
// the undo that follows is not timed.
//   build/bench/editor-core/bench_editor_core --benchmark_filter=Table
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "editor_core/editor.h"
#include "editor_core/table_selection.h"
#include "editor_core/tables.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using editor_core::Editor;
using editor_core::Offset;
using editor_core::ParaSpan;
namespace tables = editor_core::tables;

constexpr std::size_t kColumns = 6;

// The generated document with the table after a top-level paragraph in the
// middle of the body, and the table's index; built once per row count.
struct TableDocument {
  udf_model::Document doc;
  std::size_t table = 0;
};
const TableDocument& document(std::size_t rows) {
  static std::map<std::size_t, std::unique_ptr<TableDocument>> cache;
  auto& slot = cache[rows];
  if (!slot) {
    Editor ed(udf_model::testing::generate_pages(30));
    const auto& spans = ed.paragraph_spans();
    for (std::size_t i = spans.size() / 2; i < spans.size(); ++i) {
      if (spans[i].kind == ParaSpan::kTopLevel && !spans[i].no_runs) {
        ed.set_caret(spans[i].start);
        break;
      }
    }
    tables::insert_table_internal_opts(ed, rows, kColumns, true);
    slot = std::make_unique<TableDocument>(TableDocument{ed.doc, tables::caret_cell(ed)->table});
  }
  return *slot;
}

struct TableEditor {
  explicit TableEditor(std::size_t rows) : ed(document(rows).doc), rows(rows), table(document(rows).table) {}
  void into(std::size_t row, std::size_t cell) { tables::caret_into_cell(ed, table, row, cell); }
  Offset cell_start(std::size_t row, std::size_t cell) { return tables::cell_range(ed, table, row, cell)->first; }
  Editor ed;
  std::size_t rows;
  std::size_t table;
};

// Times `op` after `place` (both on the editor), then undoes `undos` steps.
// An operation that answers false did nothing: the benchmark stops.
void time_op(benchmark::State& state, const std::function<void(TableEditor&)>& place,
             const std::function<bool(TableEditor&)>& op, int undos = 1) {
  TableEditor t(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    place(t);
    state.ResumeTiming();
    const bool done = op(t);
    state.PauseTiming();
    if (!done) {
      state.SkipWithError("the operation did nothing");
      break;
    }
    for (int k = 0; k < undos; ++k) t.ed.undo();
    state.ResumeTiming();
  }
}

void middle(TableEditor& t) { t.into(t.rows / 2, 2); }
// Cells 1 and 2 of the middle row selected (up to the start of cell 2).
void two_cells(TableEditor& t) {
  t.ed.set_selection(t.cell_start(t.rows / 2, 1), t.cell_start(t.rows / 2, 2));
}
void merged(TableEditor& t) {
  two_cells(t);
  tables::merge_cells(t.ed);
  t.into(t.rows / 2, 1);
}

void BM_TableInsertRow(benchmark::State& s) {
  time_op(s, middle, [](TableEditor& t) { tables::insert_row(t.ed, false); return true; });
}
void BM_TableDeleteRow(benchmark::State& s) {
  time_op(s, middle, [](TableEditor& t) { tables::delete_row(t.ed); return true; });
}
void BM_TableInsertColumn(benchmark::State& s) {
  time_op(s, middle, [](TableEditor& t) { tables::insert_column(t.ed, true); return true; });
}
void BM_TableDeleteColumn(benchmark::State& s) {
  time_op(s, middle, [](TableEditor& t) { tables::delete_column(t.ed); return true; });
}
// The per-row forms, for comparison with the one-pass ones above.
void BM_TableInsertColumnPerRow(benchmark::State& s) {
  time_op(s, middle, [](TableEditor& t) {
    tables::reference::insert_column(t.ed, true);
    return true;
  });
}
void BM_TableDeleteColumnPerRow(benchmark::State& s) {
  time_op(s, middle, [](TableEditor& t) {
    tables::reference::delete_column(t.ed);
    return true;
  });
}
void BM_TableMergeCells(benchmark::State& s) {
  time_op(s, two_cells, [](TableEditor& t) { return tables::merge_cells(t.ed); });
}
void BM_TableSplitCell(benchmark::State& s) {
  time_op(s, merged, [](TableEditor& t) { return tables::split_cell(t.ed); }, 2);
}
void BM_TableSelectColumn(benchmark::State& s) {
  time_op(s, middle, [](TableEditor& t) { return tables::select_column(t.ed); }, 0);
}
void BM_TableBorderStyle(benchmark::State& s) {
  time_op(s, middle, [](TableEditor& t) {
    tables::set_table_border_style(t.ed, udf_model::Color(0xFF336699u), 1.5f);
    return true;
  });
}
void BM_TableTabInLastCell(benchmark::State& s) {
  time_op(s, [](TableEditor& t) { t.into(t.rows - 1, kColumns - 1); },
          [](TableEditor& t) { return tables::cell_tab(t.ed, true) == 2; });
}

#define TABLE_BENCHMARK(name) BENCHMARK(name)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)
TABLE_BENCHMARK(BM_TableInsertRow);
TABLE_BENCHMARK(BM_TableDeleteRow);
TABLE_BENCHMARK(BM_TableInsertColumn);
TABLE_BENCHMARK(BM_TableDeleteColumn);
TABLE_BENCHMARK(BM_TableInsertColumnPerRow);
TABLE_BENCHMARK(BM_TableDeleteColumnPerRow);
TABLE_BENCHMARK(BM_TableMergeCells);
TABLE_BENCHMARK(BM_TableSplitCell);
TABLE_BENCHMARK(BM_TableSelectColumn);
TABLE_BENCHMARK(BM_TableBorderStyle);
TABLE_BENCHMARK(BM_TableTabInLastCell);

}  // namespace
