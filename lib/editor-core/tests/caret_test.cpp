// Caret placement, movement and selection: the final terminator, the region
// clamp, text-list markers crossed as a unit, word boundaries in Turkish and
// other scripts, cell rectangles and what a selection reports.
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/words.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using Range = std::pair<Offset, Offset>;

udf_model::Document paragraphs(std::initializer_list<std::u32string_view> texts) {
  udf_model::Document doc = bare();
  Text t(doc);
  for (const auto text : texts) doc.elements.push_back(t.para({text}));
  return doc;
}

TEST(Caret, SetCaretKeepsOffTheFinalTerminator) {
  Editor ed(paragraphs({U"ab\n"}));
  ed.set_caret(3);
  EXPECT_EQ(ed.caret, 2u);
  ed.set_caret(99);
  EXPECT_EQ(ed.caret, 2u);
  ed.set_selection(0, 3);  // a selection keeps the end
  EXPECT_EQ(ed.selection_bounds(), (Range{0, 3}));
  EXPECT_EQ(ed.snap_off_terminator(3), 2u);
  EXPECT_EQ(ed.snap_off_terminator(2), 2u);
  EXPECT_EQ(ed.snap_off_terminator(0), 0u);

  // An empty last paragraph owns the position after the terminator.
  udf_model::Document doc = paragraphs({U"ab\n"});
  doc.elements.push_back(Element{udf_model::Paragraph{}});
  Editor last_empty(doc);
  last_empty.set_caret(3);
  EXPECT_EQ(last_empty.caret, 3u);

  // In the footer nothing is snapped: the range already ends before the
  // footer's own newline.
  udf_model::Document framed = bare();
  Text t(framed);
  Element header = container("header", {t.para({U"H\n"})});
  Element body = t.para({U"abcd\n"});
  Element footer = container("footer", {t.para({U"Fo\n"})});
  framed.elements = {header, body, footer};
  Editor f(framed);
  f.set_caret(0);
  EXPECT_EQ(f.caret, 2u);  // the body starts after the header
  f.set_caret(99);
  EXPECT_EQ(f.caret, 6u);  // just before the body's newline
  f.region = Editor::kRegionFooter;
  f.set_caret(0);
  EXPECT_EQ(f.caret, 7u);
  f.set_caret(99);
  EXPECT_EQ(f.caret, 9u);  // just before the footer's newline
  f.set_selection(0, 99);
  EXPECT_EQ(f.selection_bounds(), (Range{7, 9}));
}

TEST(Caret, EveryPlacementResetsTheSelectionState) {
  Editor ed(paragraphs({U"abc\n", U"de\n"}));
  const auto dirty_state = [&] {
    ed.typing_run = true;
    ed.delete_run = 2;
    ed.typing_style = udf_model::CharStyle{};
    ed.extra_ranges = {{1, 2}};
    ed.whole_cells = true;
    ed.cell_origin = 1;
  };
  const auto clean = [&] {
    return !ed.typing_run && ed.delete_run == 0 && !ed.typing_style && ed.extra_ranges.empty() &&
           !ed.whole_cells && !ed.cell_origin;
  };
  dirty_state();
  ed.set_caret(1);
  EXPECT_TRUE(clean());
  dirty_state();
  ed.set_selection(1, 2);
  EXPECT_TRUE(clean());
  dirty_state();
  ed.select_word_at(1);
  EXPECT_TRUE(clean());
  dirty_state();
  ed.select_line_at(5);
  EXPECT_TRUE(clean());
  dirty_state();
  ed.move_word_right(false);
  EXPECT_TRUE(clean());
  dirty_state();
  ed.extend_to(4);  // continues from cell_origin, then a plain range
  EXPECT_TRUE(clean());
  EXPECT_EQ(ed.anchor, 1u);
}

TEST(Caret, CharacterMovesStopAtTheEnds) {
  Editor ed(paragraphs({U"abc\n", U"de\n"}));
  ed.set_caret(0);
  ed.move_left(false);
  EXPECT_EQ(ed.caret, 0u);
  ed.move_doc_end(false);
  EXPECT_EQ(ed.caret, 6u);
  ed.move_right(false);
  EXPECT_EQ(ed.caret, 6u);
  ed.move_right(true);  // extending may reach the end of the text
  EXPECT_EQ(ed.selection_bounds(), (Range{6, 7}));
  ed.move_doc_start(true);
  EXPECT_EQ(ed.anchor, 6u);
  EXPECT_EQ(ed.caret, 0u);
  // Without extending, a selection collapses to its near end.
  ed.move_right(false);
  EXPECT_EQ(ed.caret, 6u);
  ed.set_selection(5, 1);
  ed.move_left(false);
  EXPECT_EQ(ed.caret, 1u);
  EXPECT_EQ(ed.anchor, 1u);
}

TEST(Caret, MarkersAreCrossedAsAUnit) {
  // "xy\n" [0, 3), "1.→A\n" [3, 8) with the marker [3, 6), "2.→B\n" [8, 13).
  Editor ed(paragraphs({U"xy\n", U"1.\tA\n", U"2.\tB\n"}));
  ed.set_caret(6);
  ed.move_left(false);  // selects the marker
  EXPECT_EQ(ed.anchor, 6u);
  EXPECT_EQ(ed.caret, 3u);
  ed.move_left(false);  // collapses before it, at the end of the paragraph before
  EXPECT_EQ(ed.selection_bounds(), (Range{2, 2}));
  ed.move_right(false);  // stepping into a marker jumps over it
  EXPECT_EQ(ed.caret, 6u);
  ed.set_caret(7);
  ed.move_right(false);
  EXPECT_EQ(ed.caret, 11u);
  ed.move_left(true);  // extending back from after a marker goes past it
  EXPECT_EQ(ed.selection_bounds(), (Range{7, 11}));
  ed.set_caret(6);
  ed.move_left(true);
  EXPECT_EQ(ed.anchor, 6u);
  EXPECT_EQ(ed.caret, 2u);

  // A marker at the start of the text: the selected marker collapses at 0,
  // and extending back from after it cannot move.
  Editor first(paragraphs({U"1.\tA\n"}));
  first.set_caret(3);
  first.move_left(false);
  EXPECT_EQ(first.selection_bounds(), (Range{0, 3}));
  first.move_left(false);
  EXPECT_EQ(first.selection_bounds(), (Range{0, 0}));
  first.set_caret(3);
  first.move_left(true);
  EXPECT_EQ(first.selection_bounds(), (Range{3, 3}));
}

TEST(Words, Boundaries) {
  const struct {
    std::u32string_view text;
    Offset from, left, right;
  } cases[] = {
      {U"abc, def", 8, 5, 8},
      {U"abc, def", 0, 0, 5},
      {U"abc", 1, 0, 3},
      {U"İstanbul'da ğüz", 11, 9, 12},
      {U"şöyle ĞÜZEL", 0, 0, 6},
      {U"x \u0661\u0662\u0663 y", 2, 0, 6},  // Arabic-Indic digits are word characters
      {U"a_b", 0, 0, 2},                     // the underscore is not
      {U"a_b", 3, 2, 3},
      {U"  ", 1, 0, 2},
      {U"", 5, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string name = base::encode_utf8(c.text);
    EXPECT_EQ(word_left_of(c.text, c.from), c.left) << name << " " << c.from;
    EXPECT_EQ(word_right_of(c.text, c.from), c.right) << name << " " << c.from;
  }
  for (const char32_t c : {U'a', U'ğ', U'ş', U'İ', U'ı', U'7', U'\u0663', U'½', U'\u216B', U'\u4E00'})
    EXPECT_TRUE(is_word_char(c)) << static_cast<unsigned>(c);
  for (const char32_t c : {U'_', U' ', U',', U'\t', U'\n', U'-', U'\u00A0', U'€'})
    EXPECT_FALSE(is_word_char(c)) << static_cast<unsigned>(c);
}

TEST(Words, SelectWordAndLine) {
  Editor ed(paragraphs({U"ab cd\n", U"a  b\n"}));
  const struct {
    Offset at;
    Range selected;
  } cases[] = {
      {2, {0, 2}},   // on the space after a word: that word
      {3, {3, 5}},   // on a word's first letter
      {4, {3, 5}},
      {8, {8, 9}},   // between two spaces: the second space alone
      {6, {6, 7}},
      {99, {10, 10}},  // past the text: a caret at its end, off the terminator
  };
  for (const auto& c : cases) {
    ed.select_word_at(c.at);
    EXPECT_EQ(std::pair(ed.anchor, ed.caret), c.selected) << c.at;
  }
  ed.select_line_at(7);
  EXPECT_EQ(ed.selection_bounds(), (Range{6, 10}));
  ed.select_line_at(0);
  EXPECT_EQ(ed.selection_bounds(), (Range{0, 5}));
  ed.move_word_right(false);  // from the caret, not from the selection's start
  EXPECT_EQ(ed.caret, 6u);
  ed.move_word_left(true);
  EXPECT_EQ(ed.selection_bounds(), (Range{3, 6}));
}

// "x\n", a table of three rows whose cells hold "a1\n" ..., then "y\n":
// row 0 [2, 8), row 1 [8, 14), row 2 [14, 20).
udf_model::Document with_table() {
  udf_model::Document doc = bare();
  Text t(doc);
  Element x = t.para({U"x\n"});
  Element table = table_of({{{t.para({U"a1\n"})}, {t.para({U"a2\n"})}},
                            {{t.para({U"b1\n"})}, {t.para({U"b2\n"})}},
                            {{t.para({U"c1\n"})}, {t.para({U"c2\n"})}}});
  Element y = t.para({U"y\n"});
  doc.elements = {x, table, y};
  return doc;
}

TEST(Selection, ExtendingAcrossRowsSelectsACellRectangle) {
  Editor ed(with_table());
  ed.set_caret(3);
  ed.extend_to(19);
  EXPECT_TRUE(ed.whole_cells);
  EXPECT_EQ(ed.cell_origin, 3u);
  EXPECT_EQ(std::pair(ed.anchor, ed.caret), (Range{2, 4}));
  EXPECT_EQ(ed.extra_ranges, (std::vector<Range>{{5, 7}, {8, 10}, {11, 13}, {14, 16}, {17, 19}}));
  // Extending again starts from the real anchor, not from the first cell.
  ed.extend_to(9);
  EXPECT_EQ(std::pair(ed.anchor, ed.caret), (Range{2, 4}));
  EXPECT_EQ(ed.extra_ranges, (std::vector<Range>{{8, 10}}));
  EXPECT_EQ(ed.cell_origin, 3u);
  ed.extend_to(15);
  EXPECT_EQ(ed.selected_text(), U"a1\nb1\nc1");
  EXPECT_EQ(check_invariants(ed), "");
  // Within one row the selection runs through the cells as text.
  ed.extend_to(6);
  EXPECT_EQ(std::pair(ed.anchor, ed.caret), (Range{3, 6}));
  EXPECT_FALSE(ed.whole_cells);
  EXPECT_FALSE(ed.cell_origin);
  EXPECT_TRUE(ed.extra_ranges.empty());
  // Out of the table it is a plain range too.
  ed.extend_to(21);
  EXPECT_EQ(std::pair(ed.anchor, ed.caret), (Range{3, 21}));
  EXPECT_FALSE(ed.whole_cells);
}

TEST(Selection, RectanglesSkipCellsThatAreNotThere) {
  // Row 1 has one cell, and row 2's first cell holds only a nested table:
  // neither gives a range.
  udf_model::Document doc = bare();
  Text t(doc);
  Element r0c0 = t.para({U"a1\n"}), r0c1 = t.para({U"a2\n"});
  Element r1c0 = t.para({U"b1\n"});
  Element nested = table_of({{{t.para({U"n\n"})}}});
  Element r2c1 = t.para({U"c2\n"});
  Element after = t.para({U"y\n"});
  doc.elements = {table_of({{{r0c0}, {r0c1}}, {{r1c0}}, {{nested}, {r2c1}}}), after};
  Editor ed(doc);
  ed.set_caret(4);
  ed.extend_to(12);  // r0c1 to r2c1
  EXPECT_EQ(std::pair(ed.anchor, ed.caret), (Range{3, 5}));
  EXPECT_EQ(ed.extra_ranges, (std::vector<Range>{{11, 13}}));
  ed.set_caret(1);
  ed.extend_to(7);  // r0c0 to r1c0: one column
  EXPECT_EQ(ed.extra_ranges, (std::vector<Range>{{6, 8}}));
  ed.set_caret(1);
  ed.extend_to(12);  // r0c0 to r2c1: all but the cell of the nested table
  EXPECT_EQ(std::pair(ed.anchor, ed.caret), (Range{0, 2}));
  EXPECT_EQ(ed.extra_ranges, (std::vector<Range>{{3, 5}, {6, 8}, {11, 13}}));
  EXPECT_EQ(check_invariants(ed), "");
}

TEST(Selection, RangesRunsAndText) {
  Editor ed(with_table());
  ed.anchor = 16;
  ed.caret = 14;
  ed.extra_ranges = {{8, 10}, {2, 4}, {2, 3}};
  EXPECT_EQ(ed.selection_ranges(), (std::vector<Range>{{2, 3}, {2, 4}, {8, 10}, {14, 16}}));
  EXPECT_EQ(ed.selected_text(), U"a\na1\nb1\nc1");
  ed.extra_ranges = {{5, 5}};  // empty ranges are skipped
  EXPECT_EQ(ed.selected_text(), U"c1");

  udf_model::CharStyle bold;
  bold.bold = true;
  udf_model::Document doc = bare();
  doc.text = U"abcdef\n";
  doc.elements = {paragraph_of({run_at(0, 3), run_at(3, 4, bold)})};
  Editor styled(doc);
  styled.set_selection(5, 1);
  const auto runs = styled.selected_runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, U"bc");
  EXPECT_EQ(runs[1].text, U"de");
  EXPECT_TRUE(runs[1].style.bold);
  styled.set_caret(2);
  EXPECT_TRUE(styled.selected_runs().empty());
  EXPECT_EQ(styled.selected_text(), U"");
}

}  // namespace
