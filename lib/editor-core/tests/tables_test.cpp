// Table editing on small documents: the text and tree each operation
// leaves, where the caret lands, the refusals (no change, no undo entry) and
// that one undo restores the state exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/iteration.h"
#include "editor_core/tables.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;

// "x\n" | a table whose rows hold the given cell texts (each with its own
// newline) | "y\n".
udf_model::Document table_doc(const std::vector<std::vector<std::u32string>>& rows) {
  udf_model::Document doc = bare();
  Text t(doc);
  Element before = t.para({U"x\n"});
  std::vector<std::vector<std::vector<Element>>> cells;
  for (const auto& row : rows) {
    auto& out = cells.emplace_back();
    for (const auto& text : row) out.push_back({t.para({text})});
  }
  Element table = table_of(std::move(cells));
  Element after = t.para({U"y\n"});
  doc.elements = {before, table, after};
  return doc;
}

const udf_model::Table& table1(const Editor& ed) { return *ed.doc.elements.at(1).table(); }

std::vector<std::size_t> counts(const Editor& ed) { return row_cell_counts(table1(ed)); }

// Runs the operation, checks the invariants, and checks that it is exactly
// one undo entry that restores the state before it.
void run_and_undo(Editor& ed, const std::function<void(Editor&)>& op) {
  ShadowHistory shadow(ed);
  const Snapshot before = ed.capture();
  const std::size_t entries = ed.undo_count();
  op(ed);
  EXPECT_EQ(check_invariants(ed), "");
  EXPECT_EQ(ed.undo_count(), entries + 1);
  EXPECT_TRUE(ed.dirty);
  EXPECT_FALSE(ed.typing_run);
  const Snapshot after = ed.capture();
  ed.undo();
  EXPECT_EQ(shadow.error(), "");
  EXPECT_EQ(ShadowHistory::difference(before, ed.capture()), "");
  ed.redo();
  EXPECT_EQ(shadow.error(), "");
  EXPECT_EQ(ShadowHistory::difference(after, ed.capture()), "");
}

TEST(TableInsert, ClosesTheParagraphAndAddsOneAfter) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"abc"})};
  Editor ed(doc);
  ed.set_caret(1);
  run_and_undo(ed, [](Editor& e) { tables::insert_table(e, 2, 3); });
  EXPECT_EQ(ed.doc.text, U"abc\n\n\n\n\n\n\n\n");
  ASSERT_EQ(ed.doc.elements.size(), 3u);
  const udf_model::Table& table = table1(ed);
  EXPECT_EQ(table.column_count, 3);
  EXPECT_EQ(counts(ed), (std::vector<std::size_t>{3, 3}));
  EXPECT_EQ(table.attrs.at("border"), "borderCell");
  ASSERT_NE(ed.doc.elements[2].paragraph(), nullptr);
  EXPECT_TRUE(ed.doc.elements[2].paragraph()->inlines.empty());
  EXPECT_EQ(ed.caret, 4u);
  EXPECT_EQ(ed.anchor, 4u);
}

TEST(TableInsert, SizesAreBounded) {
  struct Case {
    std::uint64_t rows, columns;
    std::size_t want_rows, want_columns;
  };
  for (const Case c : {Case{0, 0, 1, 1}, Case{1, 70000, 1, 200}, Case{1001, 1, 1000, 1},
                       Case{1, std::uint64_t{1} << 40, 1, 200}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
    Editor ed(table_doc({{U"a\n"}}));
    ed.set_caret(0);
    tables::insert_table(ed, c.rows, c.columns);
    EXPECT_EQ(check_invariants(ed), "");
    EXPECT_EQ(table1(ed).rows.size(), c.want_rows);
    EXPECT_EQ(table1(ed).column_count, c.want_columns);
  }
  // The unbounded form refuses what the 16-bit column count or the offsets
  // cannot hold, and changes nothing.
  Editor ed(table_doc({{U"a\n"}}));
  const Snapshot before = ed.capture();
  EXPECT_FALSE(tables::insert_table_internal_opts(ed, 1, 70000, true));
  EXPECT_FALSE(tables::insert_table_internal_opts(ed, ~std::uint64_t{0}, 2, true));
  EXPECT_EQ(ed.capture(), before);
}

TEST(TableInsert, WithRunsCoversEachNewline) {
  Editor ed(table_doc({{U"a\n"}}));
  ed.set_caret(3);  // in the table: the new one goes after it
  ASSERT_TRUE(tables::insert_table_internal_opts(ed, 2, 2, true));
  EXPECT_EQ(check_invariants(ed), "");
  ASSERT_NE(ed.doc.elements.at(2).table(), nullptr);
  EXPECT_EQ(ed.caret, 4u);
  const auto& rows = ed.doc.elements[2].table()->rows;
  Offset expect = 4;
  for (const auto& row : rows) {
    for (const auto& cell : row.cells) {
      const auto& run = std::get<udf_model::Inline::Run>(cell.children.at(0).paragraph()->inlines.at(0).node);
      EXPECT_EQ(run.start, expect++);
      EXPECT_EQ(run.length, 1u);
    }
  }
}

TEST(TableInsert, NotInHeaderOrFooter) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {container("header", {t.para({U"H\n"})}), t.para({U"ab\n"}), container("footer", {t.para({U"F\n"})})};
  for (const std::uint8_t region : {Editor::kRegionHeader, Editor::kRegionFooter}) {
    Editor ed(doc);
    ASSERT_TRUE(ed.enter_region(region));
    const std::size_t entries = ed.undo_count();
    tables::insert_table(ed, 2, 2);
    EXPECT_EQ(ed.doc.elements.size(), 3u);
    EXPECT_EQ(ed.undo_count(), entries);
  }
}

// The structural operations on a 2-row table whose rows hold 3 and 2 cells:
// "x\n" | "a\n" "b\n" "c\n" | "d\n" "e\n" | "y\n".
TEST(TableEdit, RowsAndColumns) {
  const auto doc = table_doc({{U"a\n", U"b\n", U"c\n"}, {U"d\n", U"e\n"}});
  struct Case {
    const char* name;
    Offset caret;
    std::function<void(Editor&)> op;
    std::u32string text;
    std::vector<std::size_t> counts;
    Offset caret_after;
    int column_delta = 0;
  };
  const std::vector<Case> cases = {
      {"row above the second", 9, [](Editor& e) { tables::insert_row(e, true); }, U"x\na\nb\nc\n\n\nd\ne\ny\n",
       {3, 2, 2}, 8},
      {"row below the first", 4, [](Editor& e) { tables::insert_row(e, false); }, U"x\na\nb\nc\n\n\n\nd\ne\ny\n",
       {3, 3, 2}, 8},
      {"delete the first row", 4, tables::delete_row, U"x\nd\ne\ny\n", {2}, 4},
      {"delete the last row", 10, tables::delete_row, U"x\na\nb\nc\ny\n", {3}, 4},
      // The caret stays in its cell, now cell 2 ("b").
      {"column left of cell 1", 4, [](Editor& e) { tables::insert_column(e, true); },
       U"x\na\n\nb\nc\nd\n\ne\ny\n", {4, 3}, 5, 1},
      // Row 1 has no cell 2: its new cell goes at its end.
      {"column right of cell 2", 6, [](Editor& e) { tables::insert_column(e, false); },
       U"x\na\nb\nc\n\nd\ne\n\ny\n", {4, 3}, 6, 1},
      {"delete column 1", 4, tables::delete_column, U"x\na\nc\nd\ny\n", {2, 1}, 4, -1},
      // Row 1 has no cell 2: its last cell goes.
      {"delete column 2", 6, tables::delete_column, U"x\na\nb\nd\ny\n", {2, 1}, 4, -1},
      {"delete the table", 4, tables::delete_table, U"x\ny\n", {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed(doc);
    ed.set_caret(c.caret);
    const auto column_count = table1(ed).column_count;
    run_and_undo(ed, c.op);
    EXPECT_EQ(ed.doc.text, c.text);
    if (c.counts.empty()) {
      EXPECT_EQ(ed.doc.elements.size(), 2u);
    } else {
      EXPECT_EQ(counts(ed), c.counts);
      EXPECT_EQ(table1(ed).column_count, column_count + c.column_delta);
    }
    EXPECT_EQ(ed.caret, c.caret_after);
  }
}

TEST(TableEdit, RefusalsLeaveNoUndoEntry) {
  struct Case {
    const char* name;
    udf_model::Document doc;
    Offset caret;
    std::function<void(Editor&)> op;
  };
  const auto one_row = table_doc({{U"a\n", U"b\n"}});
  auto one_column = table_doc({{U"a\n"}, {U"b\n"}});
  const std::vector<Case> cases = {
      {"last row", one_row, 2, tables::delete_row},
      {"one column", one_column, 2, tables::delete_column},
      {"split an unmerged cell", one_row, 2, [](Editor& e) { tables::split_cell(e); }},
      {"row outside", one_row, 0, [](Editor& e) { tables::insert_row(e, true); }},
      {"column outside", one_row, 0, [](Editor& e) { tables::insert_column(e, true); }},
      {"delete row outside", one_row, 7, tables::delete_row},
      {"delete column outside", one_row, 7, tables::delete_column},
      {"delete table outside", one_row, 0, tables::delete_table},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed(c.doc);
    ed.set_caret(c.caret);
    const Snapshot before = ed.capture();
    c.op(ed);
    EXPECT_EQ(ed.capture(), before);
    EXPECT_EQ(ed.undo_count(), 0u);
    EXPECT_FALSE(ed.dirty);
  }
}

TEST(TableEdit, MergedCellsShrinkAndSplit) {
  // A span of 3 shrinks to 2, then loses its span; the other row loses cells.
  auto doc = table_doc({{U"a\n"}, {U"b\n", U"c\n", U"d\n"}});
  doc.elements[1].table()->rows[0].cells[0].attrs["cellSpan"] = "3";
  doc.elements[1].table()->column_count = 3;
  Editor ed(doc);
  ed.set_caret(2);
  run_and_undo(ed, tables::delete_column);
  EXPECT_EQ(table1(ed).rows[0].cells[0].attrs.at("cellSpan"), "2");
  EXPECT_EQ(counts(ed), (std::vector<std::size_t>{1, 2}));
  run_and_undo(ed, tables::delete_column);
  EXPECT_FALSE(table1(ed).rows[0].cells[0].attrs.contains("cellSpan"));
  EXPECT_EQ(counts(ed), (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(table1(ed).column_count, 1);

  // A span of 4 in a 3-column table splits into 3 cells; the text stays in
  // the first.
  auto wide = table_doc({{U"ab\n"}});
  wide.elements[1].table()->rows[0].cells[0].attrs["cellSpan"] = "4";
  wide.elements[1].table()->column_count = 3;
  Editor split(wide);
  split.set_caret(3);
  bool done = false;
  run_and_undo(split, [&](Editor& e) { done = tables::split_cell(e); });
  EXPECT_TRUE(done);
  EXPECT_EQ(split.doc.text, U"x\nab\n\n\ny\n");
  EXPECT_EQ(counts(split), (std::vector<std::size_t>{3}));
  EXPECT_FALSE(table1(split).rows[0].cells[0].attrs.contains("cellSpan"));
  EXPECT_EQ(split.caret, 2u);
}

TEST(TableEdit, DeleteTableBeforeTheFooter) {
  // The body's paragraph (made by the editor) stays; the footer keeps its text.
  udf_model::Document doc = bare();
  Text t(doc);
  Element cell = t.para({U"a\n"});
  Element footer = container("footer", {t.para({U"F\n"})});
  doc.elements = {table_of({{{cell}}}), footer};
  Editor ed(doc);
  ASSERT_EQ(ed.doc.text, U"a\n\nF\n");
  tables::caret_into_cell(ed, 0, 0, 0);
  ASSERT_TRUE(tables::caret_cell(ed).has_value());
  run_and_undo(ed, tables::delete_table);
  EXPECT_EQ(ed.doc.text, U"\nF\n");
  EXPECT_EQ(ed.doc.elements.size(), 2u);
  EXPECT_EQ(ed.caret, 0u);
}

TEST(TableEdit, MergeCells) {
  // Spans 2, missing and 0 add up to 4; the three cells' texts join into one
  // paragraph closed by the last newline.
  auto doc = table_doc({{U"a\n", U"b\n", U"c\n"}, {U"d\n", U"e\n", U"f\n"}});
  auto& cells = doc.elements[1].table()->rows[0].cells;
  cells[0].attrs["cellSpan"] = "2";
  cells[2].attrs["cellSpan"] = "0";
  {
    Editor ed(doc);
    ed.set_selection(2, 7);
    bool merged = false;
    run_and_undo(ed, [&](Editor& e) { merged = tables::merge_cells(e); });
    EXPECT_TRUE(merged);
    EXPECT_EQ(ed.doc.text, U"x\nabc\nd\ne\nf\ny\n");
    EXPECT_EQ(counts(ed), (std::vector<std::size_t>{1, 3}));
    const auto& cell = table1(ed).rows[0].cells[0];
    EXPECT_EQ(cell.attrs.at("cellSpan"), "4");
    ASSERT_EQ(cell.children.size(), 1u);
    EXPECT_EQ(ed.caret, 2u);
  }
  {
    // A selection running to the very start of the next cell merges two.
    Editor ed(doc);
    ed.set_selection(2, 4);
    EXPECT_TRUE(tables::merge_cells(ed));
    EXPECT_EQ(check_invariants(ed), "");
    EXPECT_EQ(counts(ed), (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(table1(ed).rows[0].cells[0].attrs.at("cellSpan"), "3");
  }
  // Refused: two rows, one cell, an empty selection, outside the table.
  for (const auto& [from, to] : std::vector<std::pair<Offset, Offset>>{{2, 9}, {2, 3}, {4, 4}, {0, 3}}) {
    Editor ed(doc);
    ed.set_selection(from, to);
    const Snapshot before = ed.capture();
    EXPECT_FALSE(tables::merge_cells(ed)) << from << "-" << to;
    EXPECT_EQ(ed.capture(), before);
    EXPECT_EQ(ed.undo_count(), 0u);
  }
}

TEST(TableEdit, JoinCellParagraphs) {
  // A cell holding "ab\n" "\n" (the second run-less): one paragraph whose
  // runs cover "ab\n" and keep the first's indents.
  udf_model::Document doc = bare();
  Text t(doc);
  Element before = t.para({U"x\n"});
  Element first = t.para({U"ab\n"});
  first.paragraph()->left_indent = 7;
  Element second = t.empty();
  Element after = t.para({U"y\n"});
  doc.elements = {before, table_of({{{first, second}}}), after};
  Editor ed(doc);
  tables::join_cell_paragraphs(ed, 1, 0, 0);
  EXPECT_EQ(check_invariants(ed), "");
  EXPECT_EQ(ed.doc.text, U"x\nab\ny\n");
  const auto& children = table1(ed).rows[0].cells[0].children;
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].paragraph()->left_indent, 7);
  EXPECT_EQ(inline_end(*children[0].paragraph()), 5u);
  // Indices out of range do nothing.
  const Snapshot joined = ed.capture();
  tables::join_cell_paragraphs(ed, 1, 5, 0);
  tables::join_cell_paragraphs(ed, 1, 0, 5);
  tables::join_cell_paragraphs(ed, 9, 0, 0);
  EXPECT_EQ(ed.capture(), joined);
}

TEST(TableEdit, NestedTablesCountInTheirCellsRange) {
  // "x\n" | "a\n" | nested "in\n", "after\n" | "y\n": a column left of the
  // second cell goes before the nested table's text, and deleting that cell
  // takes the nested text with it.
  udf_model::Document doc = bare();
  Text t(doc);
  Element before = t.para({U"x\n"});
  Element a = t.para({U"a\n"});
  Element inner = t.para({U"in\n"});
  Element after_inner = t.para({U"after\n"});
  Element after = t.para({U"y\n"});
  doc.elements = {before, table_of({{{a}, {table_of({{{inner}}}), after_inner}}}), after};
  {
    Editor ed(doc);
    ed.set_caret(7);
    run_and_undo(ed, [](Editor& e) { tables::insert_column(e, true); });
    EXPECT_EQ(ed.doc.text, U"x\na\n\nin\nafter\ny\n");
    EXPECT_EQ(table1(ed).rows[0].cells[1].children.size(), 1u);
  }
  {
    Editor ed(doc);
    ed.set_caret(7);
    run_and_undo(ed, tables::delete_column);
    EXPECT_EQ(ed.doc.text, U"x\na\ny\n");
  }
}

TEST(TableEdit, CaretIntoCellChecksItsIndices) {
  Editor ed(table_doc({{U"a\n", U"b\n"}, {U"c\n"}}));
  struct Case {
    std::size_t table, row, cell;
    Offset want;
  };
  for (const Case c : {Case{1, 0, 1, 4}, Case{1, 9, 9, 6}, Case{1, 0, 99, 4}, Case{0, 0, 0, 7}, Case{99, 0, 0, 7}}) {
    ed.set_caret(7);
    tables::caret_into_cell(ed, c.table, c.row, c.cell);
    EXPECT_EQ(ed.caret, c.want) << c.table << " " << c.row << " " << c.cell;
  }
}

}  // namespace
