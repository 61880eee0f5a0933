// Typing, Enter, Backspace, Delete, the word deletes, selection deletes and
// page breaks on small documents: the text and tree they leave, their undo
// entries and the places where they refuse.
#include <gtest/gtest.h>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;

udf_model::CharStyle bold() {
  udf_model::CharStyle s = udf_model::CharStyle::default_style();
  s.bold = true;
  return s;
}

// "ab\n" "cd\n" "ef": three paragraphs of one run each.
udf_model::Document three_paragraphs() {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"ab\n"}), t.para({U"cd\n"}), t.para({U"ef"})};
  return doc;
}

// "H\n" | "ab\n" "cd\n" | "F\n": a header, two body paragraphs, a footer.
udf_model::Document with_header_footer() {
  udf_model::Document doc = bare();
  Text t(doc);
  Element header = container("header", {t.para({U"H\n"})});
  Element a = t.para({U"ab\n"});
  Element b = t.para({U"cd\n"});
  Element footer = container("footer", {t.para({U"F\n"})});
  doc.elements = {header, a, b, footer};
  return doc;
}

// "x\n" | cells "ab\n" "cd\n" | "y": a paragraph, a one-row table, a paragraph.
udf_model::Document with_table() {
  udf_model::Document doc = bare();
  Text t(doc);
  Element before = t.para({U"x\n"});
  Element c1 = t.para({U"ab\n"});
  Element c2 = t.para({U"cd\n"});
  Element after = t.para({U"y"});
  doc.elements = {before, table_of({{{c1}, {c2}}}), after};
  return doc;
}

// "x\n" | cell: a table of one cell "in\n", then "pq\n", a table of one
// cell "r\n", "s\n" | cell "cd\n" | "y". Paragraphs of the inner tables
// have no spans.
udf_model::Document with_nested_tables() {
  udf_model::Document doc = bare();
  Text t(doc);
  Element before = t.para({U"x\n"});
  Element in = t.para({U"in\n"});
  Element pq = t.para({U"pq\n"});
  Element r = t.para({U"r\n"});
  Element s = t.para({U"s\n"});
  Element cd = t.para({U"cd\n"});
  Element after = t.para({U"y"});
  doc.elements = {before, table_of({{{table_of({{{in}}}), pq, table_of({{{r}}}), s}, {cd}}}), after};
  return doc;
}

#define EXPECT_SOUND(ed) EXPECT_EQ(check_invariants(ed), "")

TEST(Typing, KeysUndoStepsAndStyles) {
  Editor ed(three_paragraphs());
  ed.set_caret(1);
  for (char32_t c : {U'x', U'y', U'z'}) ed.insert(std::u32string(1, c));
  EXPECT_EQ(ed.doc.text, U"axyzb\ncd\nef");
  EXPECT_EQ(ed.undo_count(), 1u);  // three letters, one entry
  EXPECT_TRUE(ed.typing_run);
  ed.undo();
  EXPECT_EQ(ed.doc, Editor(three_paragraphs()).doc);

  // "\r\n" is one paragraph break; several characters end the typing run.
  ed.set_caret(1);
  ed.insert(U"1\r\n2");
  EXPECT_EQ(ed.doc.text, U"a1\n2b\ncd\nef");
  EXPECT_FALSE(ed.typing_run);
  EXPECT_EQ(ed.caret, 4u);
  EXPECT_EQ(ed.doc.elements.size(), 4u);
  EXPECT_SOUND(ed);

  // The typing style wins over the surrounding run's.
  ed.set_caret(0);
  ed.typing_style = bold();
  ed.insert(U"B");
  EXPECT_TRUE(ed.doc.elements[0].paragraph()->inlines[0].run()->style.bold);
  EXPECT_FALSE(ed.doc.elements[0].paragraph()->inlines.back().run()->style.bold);
  EXPECT_SOUND(ed);
}

TEST(Typing, StyleOfTheNeighbouringRun) {
  // "ab\n" bold, "cd\n" plain. Typing at the start of the second paragraph
  // takes its first run's style, not the previous paragraph's.
  udf_model::Document doc = bare();
  doc.text = U"ab\ncd\n";
  doc.elements = {paragraph_of({run_at(0, 3, bold())}), paragraph_of({run_at(3, 3)})};
  Editor ed(doc);
  ed.set_caret(3);
  ed.insert(U"q");
  ASSERT_EQ(ed.doc.elements[1].paragraph()->inlines.size(), 1u);
  EXPECT_EQ(ed.doc.elements[1].paragraph()->inlines[0].length(), 4u);
  // Over a selection inside one paragraph: the run at the selection's start.
  ed.set_selection(1, 2);
  ed.insert(U"ZZ");
  EXPECT_EQ(ed.doc.text, U"aZZ\nqcd\n");
  ASSERT_EQ(ed.doc.elements[0].paragraph()->inlines.size(), 1u);
  EXPECT_EQ(ed.doc.elements[0].paragraph()->inlines[0].length(), 4u);
  EXPECT_EQ(ed.caret, 3u);
  // Over two paragraphs: deleted first, then typed at its start.
  ed.set_selection(2, 6);
  ed.insert(U"!");
  EXPECT_EQ(ed.doc.text, U"aZ!d\n");
  EXPECT_EQ(ed.doc.elements.size(), 1u);
  EXPECT_SOUND(ed);

  // A paragraph without runs: the new run covers its newline too.
  udf_model::Document empty = bare();
  Text t(empty);
  empty.elements = {t.empty(), t.para({U"z"})};
  Editor ed2(empty);
  ed2.insert(U"k");
  EXPECT_EQ(ed2.doc.text, U"k\nz");
  EXPECT_EQ(ed2.doc.elements[0].paragraph()->inlines[0].length(), 2u);
  EXPECT_SOUND(ed2);
}

TEST(Typing, Enter) {
  // At the end of a one-letter document: the run takes the new newline and
  // a run-less paragraph follows at the made-up position after the text.
  udf_model::Document one = bare();
  Text t(one);
  one.elements = {t.para({U"a"})};
  Editor ed(one);
  ed.set_caret(1);
  ed.press_enter();
  EXPECT_EQ(ed.doc.text, U"a\n");
  ASSERT_EQ(ed.doc.elements.size(), 2u);
  EXPECT_EQ(ed.doc.elements[0].paragraph()->inlines[0].length(), 2u);
  EXPECT_TRUE(ed.doc.elements[1].paragraph()->inlines.empty());
  EXPECT_EQ(ed.caret, 2u);
  EXPECT_SOUND(ed);

  // Inside a run: both halves keep its style and attributes, the new
  // paragraph copies the properties, list flags included.
  udf_model::Document doc = bare();
  doc.text = U"abcd\n";
  Inline r = run_at(0, 5, bold());
  r.run()->attrs.emplace("urlLinkData", std::string("u"));
  doc.elements = {paragraph_of({r})};
  doc.elements[0].paragraph()->bulleted = true;
  doc.elements[0].paragraph()->alignment = 2;
  Editor split(doc);
  split.set_caret(2);
  split.press_enter();
  EXPECT_EQ(split.doc.text, U"ab\ncd\n");
  ASSERT_EQ(split.doc.elements.size(), 2u);
  for (const Element& e : split.doc.elements) {
    EXPECT_TRUE(e.paragraph()->bulleted);
    EXPECT_EQ(e.paragraph()->alignment, 2);
    EXPECT_EQ(e.paragraph()->inlines[0].run()->attrs.at("urlLinkData"), "u");
    EXPECT_TRUE(e.paragraph()->inlines[0].run()->style.bold);
  }
  EXPECT_SOUND(split);
}

TEST(Typing, ParagraphOfATableInACellTakesTextButNoSplit) {
  // "a\n" | cell: "b\n", inner table cell "cd\n" | "e": the inner
  // paragraph has no span of its own.
  udf_model::Document doc = bare();
  Text t(doc);
  Element a = t.para({U"a\n"});
  Element b = t.para({U"b\n"});
  Element inner = t.para({U"cd\n"});
  Element e = t.para({U"e"});
  doc.elements = {a, table_of({{{b, table_of({{{inner}}})}}}), e};
  Editor ed(doc);
  ed.set_caret(5);
  ed.insert(U"x");
  EXPECT_EQ(ed.doc.text, U"a\nb\ncxd\ne");
  ed.press_enter();
  EXPECT_EQ(ed.doc.text, U"a\nb\ncxd\ne");
  EXPECT_EQ(ed.caret, 6u);
  EXPECT_SOUND(ed);
}

TEST(Typing, EnterInAnEmptyListItemEndsTheList) {
  struct Case {
    float hanging;
    float left_after;
    float hanging_after;
  };
  for (const Case& c : {Case{18, 0, 0}, Case{9, 36, 9}}) {
    udf_model::Document doc = bare();
    Text t(doc);
    doc.elements = {t.para({U"a\n"}), t.empty(), t.para({U"b"})};
    Paragraph* item = doc.elements[1].paragraph();
    item->bulleted = true;
    item->left_indent = 36;
    item->hanging = c.hanging;
    Editor ed(doc);
    ed.set_caret(2);
    ed.press_enter();
    EXPECT_EQ(ed.doc.text, U"a\n\nb");
    const Paragraph* p = ed.doc.elements[1].paragraph();
    EXPECT_FALSE(p->bulleted);
    EXPECT_EQ(p->left_indent, c.left_after);
    EXPECT_EQ(p->hanging, c.hanging_after);
    EXPECT_TRUE(ed.can_undo());
  }
}

TEST(Deleting, BackspaceAndDelete) {
  Editor ed(three_paragraphs());
  // Joining keeps the first paragraph's properties.
  ed.change_paragraph(ed.paragraph_spans()[0], [](Paragraph& p) { p.alignment = 1; });
  ed.change_paragraph(ed.paragraph_spans()[1], [](Paragraph& p) { p.alignment = 3; });
  ed.set_caret(3);
  ed.backspace();
  EXPECT_EQ(ed.doc.text, U"abcd\nef");
  ASSERT_EQ(ed.doc.elements.size(), 2u);
  EXPECT_EQ(ed.doc.elements[0].paragraph()->alignment, 1);
  EXPECT_EQ(ed.caret, 2u);
  EXPECT_SOUND(ed);

  // Three Backspaces: one entry; Backspace, Delete, Backspace: three.
  Editor run(three_paragraphs());
  run.set_caret(8);
  run.backspace();
  run.backspace();
  run.backspace();
  EXPECT_EQ(run.doc.text, U"ab\ncd");
  EXPECT_EQ(run.undo_count(), 1u);
  Editor mixed(three_paragraphs());
  mixed.set_caret(7);
  mixed.backspace();
  mixed.delete_forward();
  mixed.backspace();
  EXPECT_EQ(mixed.doc.text, U"ab\ncd");
  EXPECT_EQ(mixed.undo_count(), 3u);
  EXPECT_SOUND(mixed);

  // At the document's start and end nothing happens and no flag changes.
  Editor edges(three_paragraphs());
  edges.backspace();
  edges.set_caret(8);
  edges.caret = edges.anchor = 8;
  edges.delete_forward();
  EXPECT_EQ(edges.undo_count(), 0u);
  EXPECT_FALSE(edges.dirty);
}

TEST(Deleting, NumberedItemFirstBackspaceClearsTheNumbering) {
  udf_model::Document doc = three_paragraphs();
  doc.elements[1].paragraph()->numbered = true;
  doc.elements[1].paragraph()->left_indent = 18;
  Editor ed(doc);
  ed.set_caret(3);
  ed.backspace();
  EXPECT_EQ(ed.doc.text, doc.text);
  EXPECT_FALSE(ed.doc.elements[1].paragraph()->numbered);
  EXPECT_EQ(ed.doc.elements[1].paragraph()->left_indent, 18);
  ed.backspace();
  EXPECT_EQ(ed.doc.text, U"abcd\nef");
  EXPECT_EQ(ed.undo_count(), 2u);
}

TEST(Deleting, TableCellsStayWhole) {
  // Text: "x\n" 0-1, cell "ab\n" 2-4, cell "cd\n" 5-7, "y" 8.
  Editor ed(with_table());
  const udf_model::Document original = ed.doc;
  // Backspace at a cell's start and Delete before its final newline refuse.
  ed.set_caret(5);
  ed.backspace();
  ed.set_caret(4);
  ed.delete_forward();
  EXPECT_EQ(ed.doc, original);
  EXPECT_EQ(ed.undo_count(), 0u);

  // A selection over two cells empties the selected parts of both.
  ed.set_selection(3, 6);
  ed.backspace();
  EXPECT_EQ(ed.doc.text, U"x\na\nd\ny");
  EXPECT_EQ(ed.doc.elements[1].table()->rows[0].cells.size(), 2u);
  EXPECT_EQ(ed.caret, 3u);
  EXPECT_SOUND(ed);

  // From a body paragraph into the table: stops before the newline that
  // precedes it.
  Editor into(with_table());
  into.set_selection(0, 4);
  into.delete_forward();
  EXPECT_EQ(into.doc.text, U"\nab\ncd\ny");
  EXPECT_EQ(into.doc.elements.size(), 3u);
  EXPECT_SOUND(into);

  // A word delete from a cell's start, or from the paragraph after the
  // table, takes nothing of the cell before.
  Editor words(with_table());
  words.set_caret(5);
  words.delete_word_back();
  words.set_caret(8);
  words.delete_word_back();
  EXPECT_EQ(words.doc, original);
  EXPECT_EQ(words.undo_count(), 0u);
}

TEST(Deleting, AParagraphStaysAfterALastTable) {
  // "\n" | rows "\n" 1, "\n" 2 | the last paragraph from 3 (after a header
  // "H\n", every offset two further on). The caret must reach past the
  // table, so no key takes that paragraph: Delete at the body's end and
  // Backspace at its start change nothing and record nothing, Backspace
  // only moves into the last cell; a range over it keeps its newline.
  enum Key { kBackspace, kDelete };
  struct Case {
    const char* name;
    bool header;
    std::u32string last;  // empty: a paragraph without runs
    Offset anchor, caret;
    Key key;
    std::u32string text;  // after the key, of the body only
    Offset caret_after;
    int undo;  // -1: not checked (a selection delete records its entry first)
  };
  const Case cases[] = {
      {"delete at the end", false, U"", 3, 3, kDelete, U"\n\n\n\n", 3, 0},
      {"delete at the end, newline with a run", false, U"\n", 3, 3, kDelete, U"\n\n\n\n", 3, 0},
      {"delete at the end below a header", true, U"", 3, 3, kDelete, U"\n\n\n\n", 3, 0},
      {"backspace into the last cell", false, U"", 3, 3, kBackspace, U"\n\n\n\n", 2, 0},
      {"backspace into the last cell below a header", true, U"\n", 3, 3, kBackspace, U"\n\n\n\n", 2, 0},
      {"selected final newline", false, U"", 3, 4, kDelete, U"\n\n\n\n", 3, -1},
      {"selected last paragraph", false, U"ab\n", 3, 6, kBackspace, U"\n\n\n\n", 3, 1},
      {"selected last paragraph below a header", true, U"ab\n", 6, 3, kDelete, U"\n\n\n\n", 3, 1},
      // Only the paragraph's whole goes nowhere: its newline alone may.
      {"backspace from the end of the text", false, U"ab\n", 6, 6, kBackspace, U"\n\n\nab", 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    udf_model::Document doc = bare();
    Text t(doc);
    if (c.header) doc.elements.push_back(container("header", {t.para({U"H\n"})}));
    const Offset shift = c.header ? 2 : 0;
    doc.elements.push_back(t.empty());
    Element row1 = t.empty();
    Element row2 = t.empty();
    doc.elements.push_back(table_of({{{row1}}, {{row2}}}));
    doc.elements.push_back(c.last.empty() ? t.empty() : t.para({c.last}));
    Editor ed(doc);
    ed.set_selection(c.anchor + shift, c.caret + shift);
    c.key == kBackspace ? ed.backspace() : ed.delete_forward();
    EXPECT_EQ(ed.doc.text.substr(shift), c.text);
    ASSERT_FALSE(ed.doc.elements.empty());
    EXPECT_NE(ed.doc.elements.back().paragraph(), nullptr);
    EXPECT_EQ(ed.caret, c.caret_after + shift);
    if (c.undo >= 0) {
      EXPECT_EQ(ed.undo_count(), static_cast<std::size_t>(c.undo));
      EXPECT_EQ(ed.dirty, c.undo > 0);
    }
    EXPECT_SOUND(ed);
  }
}

TEST(Deleting, RangesStayOutOfNestedTables) {
  // Text: "x\n" 0-1 | "in\n" 2-4, "pq\n" 5-7, "r\n" 8-9, "s\n" 10-11 |
  // "cd\n" 12-14 | "y" 15. A range never removes the newline of a
  // paragraph in an inner table, which no join could mend.
  struct Case {
    Offset anchor, caret;
    std::u32string typed;  // empty: Backspace
    std::u32string text;
  };
  const Case cases[] = {
      // From the body into a cell that starts with a table: stops before the
      // newline that precedes the table.
      {1, 4, U"z", U"xz\nin\npq\nr\ns\ncd\ny"},
      {0, 3, U"", U"\nin\npq\nr\ns\ncd\ny"},
      // From inside the inner table to another cell: only the rest of the
      // inner paragraph goes.
      {3, 13, U"z", U"x\niz\npq\nr\ns\ncd\ny"},
      {3, 13, U"", U"x\ni\npq\nr\ns\ncd\ny"},
      // From a cell paragraph over a table later in the cell: stops before
      // the newline that precedes that table.
      {6, 11, U"", U"x\nin\np\nr\ns\ncd\ny"},
      {6, 11, U"z", U"x\nin\npz\nr\ns\ncd\ny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.anchor << "-" << c.caret << " typed " << c.typed.size());
    Editor ed(with_nested_tables());
    ed.set_selection(c.anchor, c.caret);
    if (c.typed.empty()) {
      ed.backspace();
    } else {
      ed.insert(c.typed);
    }
    EXPECT_SOUND(ed);
    EXPECT_EQ(ed.doc.text, c.text);
    ed.insert(U"k");
    EXPECT_SOUND(ed);
  }
}

TEST(Deleting, KeysNextToNestedTablesRecordNothing) {
  // Same text as above. Each newline before the caret (Backspace) or at it
  // (Delete) is one the range deletion keeps: the one before a table whose
  // first cell begins with an inner table, an inner paragraph's, or the
  // one before an inner table. The key records nothing and leaves the
  // document clean; Backspace at a start inside the table (a cell start)
  // keeps the caret, after an inner table it moves back over the newline.
  struct Case {
    Offset caret;
    bool backspace;
    Offset caret_after;
  };
  const Case cases[] = {{2, true, 2}, {8, true, 8}, {10, true, 9}, {1, false, 1},
                        {4, false, 4}, {7, false, 7}, {9, false, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.caret << (c.backspace ? " Backspace" : " Delete"));
    Editor ed(with_nested_tables());
    const udf_model::Document original = ed.doc;
    ed.set_caret(c.caret);
    if (c.backspace) {
      ed.backspace();
    } else {
      ed.delete_forward();
    }
    EXPECT_EQ(ed.doc, original);
    EXPECT_EQ(ed.caret, c.caret_after);
    EXPECT_EQ(ed.undo_count(), 0u);
    EXPECT_FALSE(ed.dirty);
  }
}

TEST(Deleting, RegionLimits) {
  // "H\n" 0-1 | "ab\n" 2-4 "cd\n" 5-7 | "F\n" 8-9.
  Editor ed(with_header_footer());
  const udf_model::Document original = ed.doc;
  // Backspace and a word delete at the body's first position, with a header.
  ed.set_caret(2);
  ed.backspace();
  ed.delete_word_back();
  // Delete at the body's last position.
  ed.set_caret(7);
  ed.delete_forward();
  // The footer's start.
  ed.enter_region(Editor::kRegionFooter);
  ed.backspace();
  ed.delete_word_back();
  EXPECT_EQ(ed.doc, original);
  EXPECT_EQ(ed.undo_count(), 0u);
  EXPECT_EQ(ed.region, Editor::kRegionFooter);
  // A page break has no place in the footer.
  ed.insert_page_break();
  EXPECT_EQ(ed.doc, original);
}

TEST(Deleting, WholeBodyReset) {
  // Two headers and two footers: all kept in order around one empty
  // paragraph whose newline replaces the body's last; the footers' text
  // follows it.
  udf_model::Document doc = bare();
  Text t(doc);
  Element h1 = container("header", {t.para({U"H\n"})});
  Element h2 = container("header", {t.para({U"I\n"})});
  Element a = t.para({U"ab\n"});
  Element b = t.para({U"cd\n"});
  Element f1 = container("footer", {t.para({U"F\n"})});
  Element f2 = container("footer", {t.para({U"G\n"})});
  doc.elements = {h1, h2, a, b, f1, f2};
  Editor ed(doc);
  const auto bounds = ed.body_caret_bounds();
  ASSERT_TRUE(bounds);
  ed.set_selection(bounds->first, bounds->second);
  ed.backspace();
  EXPECT_EQ(ed.doc.text, U"H\nI\n\nF\nG\n");
  ASSERT_EQ(ed.doc.elements.size(), 5u);
  EXPECT_TRUE(ed.doc.elements[0].is_container("header"));
  EXPECT_TRUE(ed.doc.elements[1].is_container("header"));
  EXPECT_TRUE(ed.doc.elements[2].paragraph()->inlines.empty());
  EXPECT_EQ(ed.doc.elements[3].container()->children[0].paragraph()->inlines[0].start(), 5u);
  EXPECT_EQ(ed.doc.elements[4].container()->children[0].paragraph()->inlines[0].start(), 7u);
  EXPECT_EQ(ed.caret, 4u);
  EXPECT_SOUND(ed);
  ed.undo();
  EXPECT_EQ(ed.doc, Editor(doc).doc);

  // Without header and footer everything goes.
  Editor all(three_paragraphs());
  all.delete_range_internal(0, all.doc.text.size());
  EXPECT_EQ(all.doc.text, U"");
  ASSERT_EQ(all.doc.elements.size(), 1u);
  EXPECT_TRUE(all.doc.elements[0].paragraph()->inlines.empty());
  EXPECT_SOUND(all);
}

TEST(Deleting, EmptyLinesGoOneAtATime) {
  // "ab\n", three empty lines, "cd": Backspace on the last empty line and
  // Delete on the first each take one line.
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"ab\n"}), t.empty(), t.empty(), t.empty(), t.para({U"cd"})};
  Editor ed(doc);
  ed.set_caret(6);
  ed.backspace();
  EXPECT_EQ(ed.doc.text, U"ab\n\n\ncd");
  EXPECT_EQ(ed.doc.elements.size(), 4u);
  ed.set_caret(3);
  ed.delete_forward();
  EXPECT_EQ(ed.doc.text, U"ab\n\ncd");
  EXPECT_EQ(ed.doc.elements.size(), 3u);
  EXPECT_SOUND(ed);
}

TEST(Deleting, JoinWithARunlessParagraphCoversItsNewline) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"ab\n"}), t.empty(), t.para({U"c"})};
  Editor ed(doc);
  ed.set_caret(2);
  ed.delete_forward();
  EXPECT_EQ(ed.doc.text, U"ab\nc");
  ASSERT_EQ(ed.doc.elements.size(), 2u);
  EXPECT_EQ(ed.doc.elements[0].paragraph()->inlines.back().end(), 3u);
  EXPECT_SOUND(ed);
}

TEST(PageBreaks, DeletionsKeepTheNewlineBeforeOne) {
  // "ab\n" "cd\n" | page break at 6 | cell "x\n" 7-8 | "y".
  udf_model::Document doc = bare();
  Text t(doc);
  Element a = t.para({U"ab\n"});
  Element c = t.para({U"cd\n"});
  Element brk = t.page_break();
  Element cell = t.para({U"x\n"});
  Element y = t.para({U"y"});
  doc.elements = {a, c, brk, table_of({{{cell}}}), y};
  // From the first paragraph into the table: the range stops before the
  // page break's newline and before the newline ahead of it.
  Editor into(doc);
  into.set_selection(1, 8);
  into.delete_forward();
  EXPECT_EQ(into.doc.text, U"a\n\nx\ny");
  ASSERT_EQ(into.doc.elements.size(), 4u);
  EXPECT_TRUE(into.doc.elements[1].is_container("page-break"));
  EXPECT_SOUND(into);
  // Delete at the end of the paragraph before it does nothing; Backspace
  // after it removes it.
  Editor keys(doc);
  keys.set_caret(5);
  keys.delete_forward();
  EXPECT_EQ(keys.doc, doc);
  udf_model::Document between = bare();
  Text b(between);
  Element first = b.para({U"ab\n"});
  Element brk2 = b.page_break();
  Element second = b.para({U"cd"});
  between.elements = {first, brk2, second};
  Editor back(between);
  back.set_caret(4);
  back.backspace();
  EXPECT_EQ(back.doc.text, U"ab\ncd");
  EXPECT_EQ(back.doc.elements.size(), 2u);
  EXPECT_SOUND(back);
}

TEST(PageBreaks, WhereTheyGo) {
  // Mid-paragraph: split, the break between the halves, the caret at the
  // second half.
  Editor mid(three_paragraphs());
  mid.set_caret(4);
  mid.insert_page_break();
  EXPECT_EQ(mid.doc.text, U"ab\nc\n\nd\nef");
  ASSERT_EQ(mid.doc.elements.size(), 5u);
  EXPECT_TRUE(mid.doc.elements[2].is_container("page-break"));
  EXPECT_EQ(mid.caret, 6u);
  EXPECT_EQ(mid.undo_count(), 1u);
  EXPECT_SOUND(mid);

  // In a cell: an ordinary paragraph break.
  Editor cell(with_table());
  cell.set_caret(3);
  cell.insert_page_break();
  EXPECT_EQ(cell.doc.text, U"x\na\nb\ncd\ny");
  EXPECT_EQ(cell.doc.elements.size(), 3u);
  EXPECT_SOUND(cell);

  // Last, then typing at its position: a paragraph appended after it.
  udf_model::Document last = bare();
  Text t(last);
  last.elements = {t.para({U"a\n"}), t.page_break()};
  Editor end(last);
  end.caret = end.anchor = 2;
  end.insert(U"z");
  EXPECT_EQ(end.doc.text, U"a\n\nz");
  ASSERT_EQ(end.doc.elements.size(), 3u);
  EXPECT_TRUE(end.doc.elements[1].is_container("page-break"));
  EXPECT_SOUND(end);

  // Before a table, then typing at its position: a paragraph with its own
  // newline between the break and the table.
  udf_model::Document before = bare();
  Text b(before);
  Element first = b.para({U"a\n"});
  Element brk = b.page_break();
  Element cellp = b.para({U"c\n"});
  before.elements = {first, brk, table_of({{{cellp}}})};
  Editor tab(before);
  tab.caret = tab.anchor = 2;
  tab.insert(U"z");
  EXPECT_EQ(tab.doc.text, U"a\n\nz\nc\n");
  ASSERT_EQ(tab.doc.elements.size(), 4u);
  EXPECT_TRUE(tab.doc.elements[2].paragraph());
  EXPECT_SOUND(tab);

  // Plain paste on a page break's position goes after it too, not into
  // the paragraph before.
  Editor paste(last);
  paste.caret = paste.anchor = 2;
  paste.insert_styled({RunSegment{U"p", bold(), {}}});
  EXPECT_EQ(paste.doc.text, U"a\n\np");
  EXPECT_EQ(paste.doc.elements[0].paragraph()->inlines.back().end(), 2u);
  EXPECT_SOUND(paste);
}

}  // namespace
