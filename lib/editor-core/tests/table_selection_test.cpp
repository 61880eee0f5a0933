// Table selections, Tab between cells, the table state and the property
// setters on small tables: what they select or write, and what they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/iteration.h"
#include "editor_core/table_selection.h"
#include "editor_core/tables.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;
using tables::TableState;

// "x\n" | a table of the given cell paragraphs | "y\n".
udf_model::Document table_doc(const std::vector<std::vector<std::vector<std::u32string>>>& rows) {
  // Paragraphs are created in reading order: "x\n", the cells row by row, then "y\n". "x\n" takes
  // offsets 0 and 1, so the first cell starts at 2, and the literal offsets in the tests count on
  // from there.
  udf_model::Document doc = bare();
  Text t(doc);
  Element before = t.para({U"x\n"});
  std::vector<std::vector<std::vector<Element>>> cells;
  for (const auto& row : rows) {
    auto& out = cells.emplace_back();
    for (const auto& paragraphs : row) {
      auto& children = out.emplace_back();
      // Each text becomes a paragraph of its own, so a cell given two texts spans two paragraphs,
      // as the Tab test needs.
      for (const auto& text : paragraphs) children.push_back(t.para({text}));
    }
  }
  Element table = table_of(std::move(cells));
  Element after = t.para({U"y\n"});
  doc.elements = {before, table, after};
  return doc;
}

// Element 1 must be a table, which is where table_doc puts it. The reference points into the
// editor's live document, so the tests ask for it again after an edit rather than keep it.
const udf_model::Table& table1(const Editor& ed) { return *ed.doc.elements.at(1).table(); }

// Offsets: "ab\n" is 2 to 4, "c\n" 5 to 6, "d\n" 7 to 8 and "y\n" starts at 9. A selection ends on
// the last cell's closing newline and leaves it out, so the first cell gives {2, 4}, not {2, 5}.
TEST(TableSelect, CellsRowsColumnsTables) {
  // "x\n" | "ab\n" "c\n" | "d\n" | "y\n"
  const auto doc = table_doc({{{U"ab\n"}, {U"c\n"}}, {{U"d\n"}}});
  Editor ed(doc);
  ed.set_caret(3);
  ASSERT_TRUE(tables::select_row(ed));
  EXPECT_EQ(ed.selection_bounds(), (std::pair<Offset, Offset>{2, 6}));
  EXPECT_TRUE(ed.whole_cells);

  ASSERT_TRUE(tables::select_cell(ed));  // the caret now ends the row selection
  EXPECT_EQ(ed.selection_bounds(), (std::pair<Offset, Offset>{5, 6}));
  ed.set_caret(3);
  ASSERT_TRUE(tables::select_cell(ed));
  EXPECT_EQ(ed.selection_bounds(), (std::pair<Offset, Offset>{2, 4}));

  ed.set_caret(5);  // cell 1: the second row has none
  ASSERT_TRUE(tables::select_column(ed));
  EXPECT_EQ(ed.selection_bounds(), (std::pair<Offset, Offset>{5, 6}));
  EXPECT_TRUE(ed.extra_ranges.empty());
  ed.set_caret(3);  // cell 0: both rows
  ASSERT_TRUE(tables::select_column(ed));
  EXPECT_EQ(ed.selection_bounds(), (std::pair<Offset, Offset>{2, 4}));
  // The cells of a column are not adjacent in the text. The first row's cell becomes the main
  // selection and the second row's goes into extra_ranges, here "d" at {7, 8}.
  EXPECT_EQ(ed.extra_ranges, (std::vector<std::pair<Offset, Offset>>{{7, 8}}));

  ed.set_caret(7);
  ASSERT_TRUE(tables::select_table(ed));
  EXPECT_EQ(ed.selection_bounds(), (std::pair<Offset, Offset>{2, 8}));
  EXPECT_EQ(tables::current_table_start(ed), 2u);

  // By table start, with the indices checked.
  EXPECT_TRUE(tables::select_row_at(ed, 2, 1));
  EXPECT_EQ(ed.selection_bounds(), (std::pair<Offset, Offset>{7, 8}));
  EXPECT_TRUE(tables::select_column_at(ed, 2, 1));
  EXPECT_EQ(ed.selection_bounds(), (std::pair<Offset, Offset>{5, 6}));
  ed.set_caret(3);
  // One snapshot serves all the refusals below, since none may move the caret or touch the
  // document. The table has rows 0 and 1, so row 2 is the first index out of range, and neither
  // row has a cell 5.
  const Snapshot before = ed.capture();
  EXPECT_FALSE(tables::select_row_at(ed, 2, 2));
  EXPECT_FALSE(tables::select_row_at(ed, 3, 0));  // no element starts there
  EXPECT_FALSE(tables::select_row_at(ed, 0, 0));  // a paragraph starts there
  EXPECT_FALSE(tables::select_column_at(ed, 2, 5));
  EXPECT_FALSE(tables::select_column_in(ed, 0, 0));
  EXPECT_FALSE(tables::select_column_in(ed, 99, 0));
  EXPECT_EQ(ed.capture(), before);

  // Outside a table nothing is selected.
  ed.set_caret(0);
  EXPECT_FALSE(tables::select_cell(ed));
  EXPECT_FALSE(tables::select_row(ed));
  EXPECT_FALSE(tables::select_column(ed));
  EXPECT_FALSE(tables::select_table(ed));
  EXPECT_EQ(tables::current_table_start(ed), std::nullopt);
  // The refused calls leave the caret collapsed where set_caret put it, with no partial selection.
  EXPECT_EQ(ed.anchor, ed.caret);
}

// cell_tab returns 0 when it does nothing, 1 when it moves the caret and 2 when it adds a row. The
// paragraphs start at 2 ("a"), 4 ("b"), 6 ("c"), 8 ("d"), 10 ("e") and 12 ("y").
TEST(TableSelect, TabBetweenCells) {
  // 2 × 2; the first cell holds two paragraphs: "a\n" "b\n" | "c\n" || "d\n" | "e\n"
  const auto doc = table_doc({{{U"a\n", U"b\n"}, {U"c\n"}}, {{U"d\n"}, {U"e\n"}}});
  Editor ed(doc);
  ed.set_caret(4);  // the first cell's second paragraph
  EXPECT_EQ(tables::cell_tab(ed, true), 1);
  EXPECT_EQ(ed.caret, 6u);
  // Going back from "c" leads to the start of the first cell, offset 2, not to its second
  // paragraph at 4.
  EXPECT_EQ(tables::cell_tab_target(ed, false), 2u);

  ed.set_caret(2);
  const Snapshot first = ed.capture();
  EXPECT_EQ(tables::cell_tab(ed, false), 0);
  EXPECT_EQ(ed.capture(), first);

  ed.set_caret(10);  // the last cell: Tab adds a row
  EXPECT_EQ(tables::cell_tab(ed, true), 2);
  EXPECT_EQ(check_invariants(ed), "");
  EXPECT_EQ(table1(ed).rows.size(), 3u);
  // The new row's two empty cells each hold one newline, at 12 and 13, so the caret lands in the
  // first of them and "y" moves to 14. Moving between cells added no undo entry; only the new row
  // did.
  EXPECT_EQ(ed.caret, 12u);
  EXPECT_EQ(ed.undo_count(), 1u);

  ed.set_caret(0);
  // Outside a table the result is 0, the same as for Shift+Tab in the first cell, so the return
  // value alone does not tell the two apart.
  EXPECT_EQ(tables::cell_tab(ed, true), 0);
  EXPECT_EQ(tables::cell_tab_target(ed, true), std::nullopt);
}

TEST(TableProperties, BorderStyle) {
  Editor ed(table_doc({{{U"a\n"}, {U"b\n"}}, {{U"c\n"}, {U"d\n"}}}));
  ed.set_caret(2);
  tables::set_table_border_style(ed, udf_model::Color::black(), 1.0f);
  EXPECT_EQ(check_invariants(ed), "");
  std::vector<std::string> specs;
  for (const auto& row : table1(ed).rows) {
    for (const auto& cell : row.cells) {
      // Collected row by row. The four values differ, so the edges written depend on where the
      // cell stands in the table.
      specs.push_back(cell.attrs.at("borderSpec"));
      EXPECT_EQ(cell.attrs.at("borderWidth"), "1.00");
      // Colours are written as signed 32-bit decimals: opaque black, 0xFF000000, gives -16777216,
      // and white, 0xFFFFFFFF, gives the -1 expected further down.
      EXPECT_EQ(cell.attrs.at("borderColor"), "-16777216");
    }
  }
  EXPECT_EQ(specs, (std::vector<std::string>{"19", "23", "27", "31"}));
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_TRUE(ed.dirty);

  // A non-finite width leaves the width; none removes width and edges.
  tables::set_table_border_style(ed, std::nullopt, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(table1(ed).rows[0].cells[0].attrs.at("borderWidth"), "1.00");
  // Colour and width are handled apart: passing no colour removes borderColor even though the NaN
  // width changed nothing.
  EXPECT_FALSE(table1(ed).rows[0].cells[0].attrs.contains("borderColor"));
  tables::set_table_border_style(ed, std::nullopt, 0.0f);
  EXPECT_TRUE(table1(ed).rows[1].cells[1].attrs.empty());

  tables::set_table_border(ed, "borderRow");
  EXPECT_EQ(table1(ed).attrs.at("border"), "borderRow");
  tables::set_cell_background(ed, udf_model::Color::white());
  EXPECT_EQ(table1(ed).rows[0].cells[0].attrs.at("background"), "-1");
  tables::set_cell_background(ed, std::nullopt);
  EXPECT_FALSE(table1(ed).rows[0].cells[0].attrs.contains("background"));
}

TEST(TableProperties, ColumnWeightsAndWidth) {
  const auto doc = table_doc({{{U"a\n"}, {U"b\n"}, {U"c\n"}}});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> weights;
    const char* written;  // null: refused
  };
  // The table has three columns, so two or four weights are refused, as is any weight that is
  // zero, negative or not finite. The check is on the weight before rounding: 0.4 passes and is
  // written as 0, while a plain 0 is refused. Halves round to even, so 2.5 gives 2 and 3.5 gives
  // 4.
  for (const Case& c : {Case{{1.4f, 2.6f, 100.0f}, "1,3,100"}, Case{{2.5f, 3.5f, 0.4f}, "2,4,0"},
                        Case{{1, 2}, nullptr}, Case{{1, 2, 3, 4}, nullptr}, Case{{1, 0, 1}, nullptr},
                        Case{{1, -1, 1}, nullptr}, Case{{1, nan, 1}, nullptr}, Case{{1, inf, 1}, nullptr}}) {
    Editor ed(doc);
    ed.set_caret(2);
    tables::set_table_column_spans(ed, c.weights);
    if (c.written) {
      EXPECT_EQ(table1(ed).attrs.at("columnSpans"), c.written);
      EXPECT_EQ(ed.undo_count(), 1u);
    } else {
      EXPECT_FALSE(table1(ed).attrs.contains("columnSpans")) << c.weights.size();
      EXPECT_EQ(ed.undo_count(), 0u);
    }
  }

  Editor ed(doc);
  ed.set_caret(2);
  EXPECT_EQ(tables::table_state(ed).kind, TableState::Kind::NoWidth);
  tables::set_table_preferred_width(ed, 50.0f);
  EXPECT_EQ(table1(ed).attrs.at("fillMajorSpace"), "50.0");
  EXPECT_EQ(tables::table_state(ed), (TableState{TableState::Kind::Width, 50.0f}));
  // 100, 0, NaN and no value all mean "no width" and remove the attribute. Setting 50 first in
  // each round makes sure there is something to remove.
  for (const std::optional<float> gone : {std::optional<float>{100.0f}, std::optional<float>{0.0f},
                                          std::optional<float>{nan}, std::optional<float>{}}) {
    tables::set_table_preferred_width(ed, 50.0f);
    tables::set_table_preferred_width(ed, gone);
    EXPECT_FALSE(table1(ed).attrs.contains("fillMajorSpace"));
    EXPECT_EQ(tables::table_state(ed).kind, TableState::Kind::NoWidth);
  }
  for (const char* bad : {"100", "0", "-5", "abc", "", "nan"}) {
    Editor other(doc);
    // Writes the attribute directly, past the setter, to show that table_state itself rejects
    // values the setter would not store.
    other.change_element(1, [&](Element& e) { e.table()->attrs["fillMajorSpace"] = bad; });
    other.set_caret(2);
    EXPECT_EQ(tables::table_state(other).kind, TableState::Kind::NoWidth) << bad;
  }
  ed.set_caret(0);
  EXPECT_EQ(tables::table_state(ed).kind, TableState::Kind::Outside);
  // This editor has already been edited, so the refusals are compared with the count at this point
  // instead of 0.
  const std::size_t entries = ed.undo_count();
  tables::set_table_preferred_width(ed, 30.0f);
  tables::set_table_border(ed, "borderNone");
  tables::set_cell_background(ed, udf_model::Color::white());
  EXPECT_EQ(ed.undo_count(), entries);
}

// The number writer the setters use (shared with the other ribbon setters).
TEST(TableProperties, FormatFixedRoundsHalvesToEven) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. A negative value
  // that rounds to zero loses its sign, and 1e20, too large for a 64-bit integer, is still written
  // out in full.
  for (const Case c : {Case{0.75, 2, "0.75"}, Case{1, 2, "1.00"}, Case{2.5, 0, "2"}, Case{3.5, 0, "4"},
                       Case{0.4, 0, "0"}, Case{50, 1, "50.0"}, Case{-0.001, 2, "0.00"}, Case{-1.5, 0, "-2"},
                       Case{1e20, 0, "100000000000000000000"}}) {
    EXPECT_EQ(base::format_fixed(c.value, c.decimals), c.text) << c.value;
  }
}

TEST(TableProperties, NormalizeCellIndents) {
  // Zero indents in a cell and in a table nested in a cell; a top-level
  // paragraph is left alone.
  udf_model::Document doc = bare();
  Text t(doc);
  Element top = t.para({U"x\n"});
  Element inner = t.para({U"a\n"});
  Element nested = table_of({{{inner}}});
  Element outer = t.para({U"b\n"});
  // The outer cell holds the nested table as child 0 and "b" as child 1, which is the order the
  // checks below index.
  doc.elements = {top, table_of({{{nested, outer}}}), t.para({U"y\n"})};
  Editor ed(doc);
  EXPECT_TRUE(tables::normalize_table_cells(ed));
  const auto& cell = table1(ed).rows[0].cells[0];
  EXPECT_EQ(cell.children[1].paragraph()->left_indent, 3.0);
  EXPECT_EQ(cell.children[1].paragraph()->right_indent, 1.0);
  EXPECT_EQ(cell.children[0].table()->rows[0].cells[0].children[0].paragraph()->left_indent, 3.0);
  EXPECT_EQ(ed.doc.elements[0].paragraph()->left_indent, 0.0);
  // A second run finds no zero indents left and reports no change. Although the first run did
  // change the tree, there is still no undo entry and dirty stays false.
  EXPECT_FALSE(tables::normalize_table_cells(ed));
  EXPECT_EQ(ed.undo_count(), 0u);
  EXPECT_FALSE(ed.dirty);
}

// The save path runs the repair after edits: it adds no entry and leaves
// `dirty` as it was, but its change joins the newest entry, so that undo
// gives back the document before the edit and redo the repaired one.
TEST(TableProperties, NormalizeJoinsTheNewestUndoEntry) {
  Editor ed(table_doc({{{U"a\n"}, {U"b\n"}}}));
  // The shadow has to be attached before the first edit so that it can follow the whole sequence;
  // its error is read at the end.
  ShadowHistory shadow(ed);
  const Snapshot opened = ed.capture();
  ed.set_caret(0);
  ed.insert(U"z");
  ed.dirty = false;  // as after a save that wrote the edit
  ASSERT_TRUE(tables::normalize_table_cells(ed));
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_FALSE(ed.dirty);
  EXPECT_EQ(check_invariants(ed), "");
  const Snapshot saved = ed.capture();
  ed.undo();
  // One undo takes back both the "z" and the repair, so the cells have their zero indents again.
  // The redo below brings both back, which the indent of 3.0 in the second cell confirms.
  EXPECT_EQ(ShadowHistory::difference(opened, ed.capture()), "");
  ed.redo();
  EXPECT_EQ(ShadowHistory::difference(saved, ed.capture()), "");
  EXPECT_EQ(table1(ed).rows[0].cells[1].children[0].paragraph()->left_indent, 3.0);
  EXPECT_EQ(shadow.error(), "");
}

}  // namespace
