// Fragment paste on small documents: where pasted paragraphs and tables
// land, which properties and styles they keep, the table sizes and values
// that are refused or mended, and that a paste is one undo entry.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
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
using udf_model::CharStyle;

// The family and the colour are always set, so a comparison with the result covers the whole style
// and not just the bold flag.
CharStyle styled(bool bold, std::uint32_t rgb = 0, std::string family = "Arial") {
  CharStyle s;
  s.family = std::move(family);
  s.bold = bold;
  s.foreground = udf_model::Color(rgb);
  return s;
}

RunSegment seg(std::u32string text, CharStyle style = {}, udf_model::AttrMap attrs = {}) {
  return RunSegment{std::move(text), std::move(style), std::move(attrs)};
}

// Leaving out `props` or `list` means the fragment says nothing about them, which is not the same
// as passing default values.
PastePara para(std::vector<RunSegment> segments, std::optional<PasteProps> props = std::nullopt,
               std::optional<PasteList> list = std::nullopt) {
  PastePara p;
  p.segments = std::move(segments);
  p.props = std::move(props);
  p.list = std::move(list);
  return p;
}

PasteProps props_with(float left, std::uint8_t align = 0) {
  PasteProps p;
  p.left_indent = left;
  p.alignment = align;
  return p;
}

// An empty string makes a cell with no paragraphs, not one with an empty paragraph. Rows may
// differ in length, and with no `widths` given the table carries none.
PasteBlock table_block(std::vector<std::vector<std::u32string>> texts, std::vector<float> widths = {}) {
  PasteBlock::Table t;
  for (const auto& row : texts) {
    auto& cells = t.rows.emplace_back();
    for (const auto& text : row) {
      auto& cell = cells.emplace_back();
      if (!text.empty()) cell.push_back(para({seg(text)}));
    }
  }
  t.widths = std::move(widths);
  return PasteBlock{std::move(t)};
}

// The text has to bring its own closing newline, as in "ab\n"; none is added here.
Editor one_paragraph(std::u32string_view text) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({text})};
  return Editor(std::move(doc));
}

// The text of every top-level paragraph, newlines dropped.
std::vector<std::u32string> paragraph_texts(const Editor& ed) {
  std::vector<std::u32string> out;
  for (const ParaSpan& s : ed.paragraph_spans()) {
    // Cells and bands are skipped, so text that wrongly ended up in a table shows as missing.
    if (s.kind != ParaSpan::kTopLevel) continue;
    std::u32string t = ed.doc.text.substr(s.start, s.end - s.start);
    std::erase(t, U'\n');
    out.push_back(t);
  }
  return out;
}

// The result includes the cell's newlines, so an empty cell reads "\n" and one with two paragraphs
// "P\nQ\n". A cell that does not exist gives "?", which fails the comparison instead of reading
// past the table.
std::u32string cell_text(const Editor& ed, std::size_t table, std::size_t row, std::size_t cell) {
  const auto range = tables::cell_range(ed, table, row, cell);
  if (!range) return U"?";
  return ed.doc.text.substr(range->first, range->second - range->first);
}

// The index counts every top-level element, tables too: with a table at 1 the paragraph after it
// is 2. The element has to be a paragraph.
const Paragraph& top_para(const Editor& ed, std::size_t i) { return *ed.doc.elements.at(i).paragraph(); }

// Pastes, checks the invariants and the caret's region, and that the paste
// is one undo entry that undo and redo take exactly.
void paste_checked(Editor& ed, const std::vector<PasteBlock>& blocks) {
  ShadowHistory shadow(ed);
  const Snapshot before = ed.capture();
  // The count is compared with this one and not with zero, so a test may prepare the document with
  // edits that have entries of their own.
  const std::size_t entries = ed.undo_count();
  ed.insert_fragment_blocks(blocks);
  // A fatal assertion leaves only this helper; the calling test goes on with its own checks.
  ASSERT_EQ(check_invariants(ed), "");
  EXPECT_EQ(ed.undo_count(), entries + 1);
  EXPECT_TRUE(ed.dirty);
  const Snapshot after = ed.capture();
  ed.undo();
  EXPECT_EQ(shadow.error(), "");
  EXPECT_EQ(ShadowHistory::difference(before, ed.capture()), "");
  ed.redo();
  EXPECT_EQ(ShadowHistory::difference(after, ed.capture()), "");
  // Puts back the caret the paste itself left, so that callers can check it whatever position redo
  // chose.
  ed.anchor = after.anchor;
  ed.caret = after.caret;
}

// With the caret at 2, X and Y go in between "ab" and "cd", and the caret ends behind them at 4. A
// lone paragraph gives its text and styles but not its properties, so alignment 1 and indent 40
// are dropped.
TEST(FragmentPaste, OneParagraphJoinsTheCaretParagraphWithItsOwnStyles) {
  Editor ed = one_paragraph(U"abcd\n");
  ed.change_paragraph(ed.paragraph_spans()[0], [](Paragraph& p) { p.alignment = 2; });
  ed.set_caret(2);
  paste_checked(ed, {PasteBlock{para({seg(U"X", styled(true, 0xFF0000)), seg(U"Y", styled(false))},
                                     props_with(40.0f, 1))}});
  EXPECT_EQ(ed.doc.text, U"abXYcd\n");
  EXPECT_EQ(ed.caret, 4u);
  EXPECT_EQ(top_para(ed, 0).alignment, 2);  // the paragraph keeps its properties
  EXPECT_EQ(top_para(ed, 0).left_indent, 0.0f);
  // The range 0 to 6 leaves out the newline and gives four segments: ab, X, Y and cd. The outer
  // two keep the default style, so the pasted ones did not spread.
  const auto segments = runs_in_with(ed, 0, 6);
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[1].text, U"X");
  EXPECT_EQ(segments[1].style, styled(true, 0xFF0000));
  EXPECT_EQ(segments[2].style, styled(false));
  EXPECT_EQ(segments[3].style, CharStyle{});
}

TEST(FragmentPaste, ThreeParagraphsIntoAnEmptyParagraph) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"a\n"}), t.empty(), t.para({U"z\n"})};
  Editor ed(std::move(doc));
  // The text is "a\n\nz\n", so offset 2 is the empty paragraph. It takes the first block with its
  // properties, unlike a paragraph that already has text.
  ed.set_caret(2);
  PasteProps second = props_with(10.0f);
  second.numbered = true;
  paste_checked(ed, {PasteBlock{para({seg(U"one")}, props_with(5.0f, 1))},
                     PasteBlock{para({seg(U"two")}, second, PasteList{U"i)", 3})},
                     PasteBlock{para({seg(U"three")}, props_with(15.0f, 3), PasteList{U"•", 0})}});
  EXPECT_EQ(paragraph_texts(ed), (std::vector<std::u32string>{U"a", U"one", U"two", U"three", U"z"}));
  EXPECT_EQ(top_para(ed, 1).left_indent, 5.0f);
  EXPECT_EQ(top_para(ed, 1).alignment, 1);
  EXPECT_EQ(top_para(ed, 2).left_indent, 10.0f);
  EXPECT_TRUE(top_para(ed, 2).numbered);
  // The list code and level become attributes: "i)" gives the small Roman style with a
  // parenthesis, and level 3 is stored as text.
  EXPECT_EQ(top_para(ed, 2).attrs.at("NumberType"), "NUMBER_TYPE_ROMAN_SMALL_PARANTHESE");
  EXPECT_EQ(top_para(ed, 2).attrs.at("ListLevel"), "3");
  EXPECT_EQ(top_para(ed, 3).alignment, 3);
  EXPECT_TRUE(top_para(ed, 3).bulleted);
  // Level 0 writes no attribute at all, and the bullet code sets the bulleted flag.
  EXPECT_FALSE(top_para(ed, 3).attrs.contains("ListLevel"));
  // The caret stops after the last pasted character, before that paragraph's newline.
  EXPECT_EQ(ed.doc.text.substr(0, ed.caret), U"a\none\ntwo\nthree");
}

TEST(FragmentPaste, TableIntoATableOverwritesCellsFromTheCaretCell) {
  Editor ed = one_paragraph(U"\n");
  // The new table becomes element 1, between two paragraphs, which is why the calls below pass 1.
  tables::insert_table(ed, 3, 3);
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) {
      tables::caret_into_cell(ed, 1, r, c);
      // Fills the cells with a to i row by row: cell (1, 1) gets a + 3 + 1, which is e.
      ed.insert(std::u32string(1, static_cast<char32_t>(U'a' + r * 3 + c)));
    }
  // From here a two by two table covers e, f, h and i; all the other cells must keep their
  // letters.
  tables::caret_into_cell(ed, 1, 1, 1);
  // Cell (1, 2) of the pasted table has two paragraphs; (0, 1) none.
  PasteBlock block = table_block({{U"P", U""}, {U"R", U"S"}});
  // Gives the first pasted cell a second paragraph, so that one target cell has to grow from one
  // paragraph to two.
  std::get<PasteBlock::Table>(block.node).rows[0][0].push_back(para({seg(U"Q")}));
  paste_checked(ed, {block});
  EXPECT_EQ(cell_text(ed, 1, 0, 0), U"a\n");
  EXPECT_EQ(cell_text(ed, 1, 1, 0), U"d\n");
  EXPECT_EQ(cell_text(ed, 1, 1, 1), U"P\nQ\n");
  EXPECT_EQ(cell_text(ed, 1, 1, 2), U"\n");  // overwritten by an empty cell, its newline kept
  EXPECT_EQ(cell_text(ed, 1, 2, 1), U"R\n");
  EXPECT_EQ(cell_text(ed, 1, 2, 2), U"S\n");
  EXPECT_EQ(cell_text(ed, 1, 2, 0), U"g\n");
  // The caret is back in the cell where the paste began, not in the last one overwritten.
  EXPECT_EQ(tables::caret_cell(ed), (tables::CellRef{1, 1, 1}));
  EXPECT_EQ(ed.doc.elements.size(), 3u);  // no new table
}

TEST(FragmentPaste, TableAtABodyParagraphMakesANewTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> widths;
    std::optional<std::string> spans;
  };
  // Widths are rounded to whole numbers, halves to the even side: 50.4 gives 50, 49.6 gives 50 and
  // 2.5 gives 2. One zero, negative or non-finite width drops the whole attribute. The test is on
  // the value before rounding, so 0.4 is accepted and written as 0, and a huge finite width is
  // written out in full.
  const Case cases[] = {
      {{100.0f, 50.4f, 49.6f}, "100,50,50"},
      {{100.0f, 0.0f, 49.6f}, std::nullopt},
      {{100.0f, 50.0f}, std::nullopt},  // not one per column
      {{100.0f, nan, 1.0f}, std::nullopt},
      {{100.0f, inf, 1.0f}, std::nullopt},
      {{-1.0f, 1.0f, 1.0f}, std::nullopt},
      {{0.4f, 3.4e38f, 2.5f}, "0,339999995214436424907732413799364296704,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spans.value_or("none"));
    Editor ed = one_paragraph(U"ab\n");
    // The caret is inside "ab", yet the paragraph is not split: the table goes in after it.
    ed.set_caret(1);
    // The second row is ragged: its missing cell stays empty.
    PasteBlock block = table_block({{U"1", U"2", U"3"}, {U"4", U"5"}}, c.widths);
    std::get<PasteBlock::Table>(block.node).border_attr = "borderNone";
    paste_checked(ed, {block, PasteBlock{para({seg(U"after")}, props_with(7.0f))}});
    ASSERT_EQ(ed.doc.elements.size(), 3u);
    const udf_model::Table& t = *ed.doc.elements[1].table();
    EXPECT_EQ(t.column_count, 3);
    // The short second row is filled up to three cells, so every row matches the column count.
    EXPECT_EQ(row_cell_counts(t), (std::vector<std::size_t>{3, 3}));
    // Both branches are optionals, so an absent attribute compares equal to a case that expects
    // none.
    EXPECT_EQ(t.attrs.contains("columnSpans") ? std::optional(t.attrs.at("columnSpans")) : std::nullopt, c.spans);
    EXPECT_EQ(t.attrs.at("border"), "borderNone");
    EXPECT_EQ(cell_text(ed, 1, 0, 2), U"3\n");
    EXPECT_EQ(cell_text(ed, 1, 1, 1), U"5\n");
    EXPECT_EQ(cell_text(ed, 1, 1, 2), U"\n");
    // The paragraph after the table takes the block's text and properties,
    // without an extra paragraph break.
    EXPECT_EQ(paragraph_texts(ed), (std::vector<std::u32string>{U"ab", U"after"}));
    EXPECT_EQ(top_para(ed, 2).left_indent, 7.0f);
  }
}

// Bad numbers become 0 and the paste still goes through; alignment 9 also falls back to 0.
TEST(FragmentPaste, NonFiniteAndOutOfRangePropertiesAreMended) {
  Editor ed = one_paragraph(U"\n");
  PasteProps p;
  p.left_indent = std::numeric_limits<float>::quiet_NaN();
  p.space_above = -std::numeric_limits<float>::infinity();
  p.line_spacing = std::numeric_limits<float>::infinity();
  p.alignment = 9;
  udf_model::TabStop stop;
  stop.position = std::numeric_limits<float>::quiet_NaN();
  p.tab_stops = {stop};
  paste_checked(ed, {PasteBlock{para({seg(U"x")}, p)}});
  const Paragraph& q = top_para(ed, 0);
  EXPECT_EQ(q.left_indent, 0.0f);
  EXPECT_EQ(q.space_above, 0.0f);
  EXPECT_EQ(q.line_spacing, 0.0f);
  EXPECT_EQ(q.alignment, 0);
  // The tab stop with the bad position is kept and moved to 0, not removed.
  ASSERT_EQ(q.tab_stops.size(), 1u);
  EXPECT_EQ(q.tab_stops[0].position, 0.0f);
}

TEST(FragmentPaste, RefusedTablesLeaveNoEntry) {
  PasteBlock::Table wide;
  // One row of 65,536 cells: far fewer cells than the second table has once padded, so it is the
  // width that gets it refused.
  wide.rows.push_back(std::vector<std::vector<PastePara>>(65536));
  PasteBlock::Table many;  // 1,001 rows padded to 1,000 columns
  many.rows.resize(1001);
  // Only the first row has cells. The fragment is small as it stands, but padding every row to
  // 1,000 columns would make 1,001,000 cells, so the size must be judged after padding.
  many.rows[0].resize(1000);
  for (const PasteBlock::Table& table : {wide, many}) {
    Editor ed = one_paragraph(U"ab\n");
    const Snapshot before = ed.capture();
    // The good paragraph comes first on purpose: the refusal has to be settled before anything is
    // inserted, or the x would stay behind without its table.
    ed.insert_fragment_blocks({PasteBlock{para({seg(U"x")})}, PasteBlock{table}});
    EXPECT_EQ(ed.undo_count(), 0u);
    EXPECT_FALSE(ed.dirty);
    EXPECT_EQ(ShadowHistory::difference(before, ed.capture()), "");
  }
  Editor ed = one_paragraph(U"ab\n");
  ed.insert_fragment_blocks({});
  EXPECT_EQ(ed.undo_count(), 0u);
}

TEST(FragmentPaste, HeaderAndFooterTakeATableAsParagraphs) {
  for (const std::uint8_t band : {Editor::kRegionHeader, Editor::kRegionFooter}) {
    Editor ed = one_paragraph(U"body\n");
    ASSERT_TRUE(ed.enter_region(band));
    // Each cell becomes a paragraph of its own in reading order, and the short second row adds
    // none for its missing cell, so a, b, c and d give four lines.
    paste_checked(ed, {table_block({{U"a", U"b"}, {U"c"}}), PasteBlock{para({seg(U"d")})}});
    for (const auto& e : ed.doc.elements) EXPECT_EQ(e.table(), nullptr);
    std::u32string band_text;
    for (const ParaSpan& s : ed.region_spans()) band_text += ed.doc.text.substr(s.start, s.end - s.start);
    EXPECT_EQ(band_text, U"a\nb\nc\nd\n");
    const auto bounds = ed.region_caret_bounds();
    ASSERT_TRUE(bounds);
    EXPECT_GE(ed.caret, bounds->first);
    EXPECT_LE(ed.caret, bounds->second);
  }
}

TEST(FragmentPaste, OverASelectionAndAtAPageBreakSlot) {
  Editor ed = one_paragraph(U"abcdef\n");
  // Selects bcde. The paste replaces it: a joins the first block and f the last. Removing the
  // selection and inserting the blocks make one undo entry together.
  ed.set_selection(1, 5);
  paste_checked(ed, {PasteBlock{para({seg(U"X")})}, PasteBlock{para({seg(U"Y")})}});
  EXPECT_EQ(paragraph_texts(ed), (std::vector<std::u32string>{U"aX", U"Yf"}));

  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"a\n"}), t.page_break()};
  Editor at_break(std::move(doc));
  // "a\n" fills offsets 0 and 1, so 2 is the page break itself. The fields are set directly to put
  // the caret exactly there.
  at_break.anchor = at_break.caret = 2;
  paste_checked(at_break, {PasteBlock{para({seg(U"p")})}});
  EXPECT_EQ(paragraph_texts(at_break), (std::vector<std::u32string>{U"a", U"p"}));
  // The break is still element 1, so the pasted paragraph came after it and did not take its
  // place.
  EXPECT_TRUE(at_break.doc.elements[1].is_container("page-break"));
}

TEST(FragmentPaste, LinksAndAttributesCome) {
  Editor ed = one_paragraph(U"\n");
  paste_checked(ed, {PasteBlock{para({seg(U"link", {}, {{"urlLinkData", "https://x.org"}})})}});
  // Offset 1 is inside the pasted word, so the link must have come along as an attribute of its
  // run.
  EXPECT_EQ(ed.url_at(1), "https://x.org");
}

}  // namespace
