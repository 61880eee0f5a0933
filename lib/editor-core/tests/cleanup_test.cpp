// The two clean-up passes around the deletion of a range.
#include "editor_core/offsets.h"

#include <gtest/gtest.h>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/testing/shadow_history.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::ShadowHistory;

// The whole deletion of a range that holds no paragraph separator, in the
// order the editor's range deletion uses.
void delete_range(Editor& ed, Offset from, Offset to) {
  offsets::remove_runless_leaves_in(ed, from, to);
  ed.splice_buffer(from, to, U"");
  ed.clamp_offsets(from, to);
  ed.prune_empty_runs();
  offsets::reap_list(ed);
}

TEST(Cleanup, FirstPassRemovesWhatTheRangeHolds) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"ab\n"}), t.para({U"cd\n"}), t.para({U"ef\n"})};
  Editor ed(doc);
  EXPECT_EQ(offsets::remove_runless_leaves_in(ed, 0, 6), 2u);  // two whole paragraphs
  ASSERT_EQ(ed.doc.elements.size(), 1u);
  EXPECT_EQ(ed.doc.elements[0].paragraph()->inlines[0].start(), 6u);

  // The only paragraph of a cell stays; a start not below the end changes nothing.
  udf_model::Document cell_doc = bare();
  Text c(cell_doc);
  Element before = c.para({U"a\n"});
  Element cell_para = c.para({U"bc\n"});
  Element after = c.para({U"d\n"});
  cell_doc.elements = {before, table_of({{{cell_para}}}), after};
  Editor cells(cell_doc);
  EXPECT_EQ(offsets::remove_runless_leaves_in(cells, 2, 5), 0u);
  EXPECT_EQ(offsets::remove_runless_leaves_in(cells, 5, 5), 0u);
  EXPECT_EQ(offsets::remove_runless_leaves_in(cells, 6, 2), 0u);
  EXPECT_EQ(cells.doc, Editor(cell_doc).doc);
}

TEST(Cleanup, EmptyParagraphsInAndOutOfTheRange) {
  // "ab\n" "\n" "cd\n" "\n" "ef\n": empty paragraphs at 3 and 7.
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"ab\n"}), t.empty(), t.para({U"cd\n"}), t.empty(), t.para({U"ef\n"})};
  Editor ed(doc);
  EXPECT_EQ(offsets::remove_runless_leaves_in(ed, 3, 4), 1u);  // its position is in the range
  EXPECT_EQ(ed.doc.elements.size(), 4u);
  // The one at 7 is outside [3,4): it stays in the first pass. Its newline
  // survives the cut (now at 6), so the second pass keeps it too.
  ed.splice_buffer(3, 4, U"");
  ed.clamp_offsets(3, 4);
  EXPECT_EQ(offsets::reap_list(ed), 0u);
  EXPECT_EQ(ed.doc.elements.size(), 4u);
  // When its newline goes and only the last paragraph's text follows, the
  // second pass removes it.
  ed.splice_buffer(6, 7, U"");
  ed.clamp_offsets(6, 7);
  EXPECT_EQ(offsets::reap_list(ed), 1u);
  EXPECT_EQ(ed.doc.elements.size(), 3u);
}

TEST(Cleanup, ListsNeverEmpty) {
  // A lone page break in a container's list becomes an empty paragraph.
  udf_model::Document doc = bare();
  Text t(doc);
  Element first = t.para({U"a\n"});
  Element inner = container("section", {t.page_break()});
  doc.elements = {first, inner, t.para({U"b\n"})};
  Editor ed(doc);
  EXPECT_EQ(offsets::remove_runless_leaves_in(ed, 2, 3), 1u);
  const auto& children = ed.doc.elements[1].container()->children;
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0], offsets::empty_paragraph());

  // A body of a page break between header and footer gets a paragraph
  // before the footer.
  udf_model::Document hf = bare();
  Text h(hf);
  Element header = container("header", {h.para({U"H\n"})});
  Element empty = h.empty();             // 2
  Element page_break = h.page_break();   // 3
  Element footer = container("footer", {h.para({U"F\n"})});
  hf.elements = {header, empty, page_break, footer};
  Editor body(hf);
  EXPECT_EQ(offsets::remove_runless_leaves_in(body, 2, 4), 2u);
  ASSERT_EQ(body.doc.elements.size(), 3u);
  EXPECT_TRUE(body.doc.elements[1].paragraph() != nullptr);
  EXPECT_TRUE(body.doc.elements[2].is_container("footer"));
}

TEST(Cleanup, SecondPassReadsPositionsInTheNewText) {
  struct Case {
    const char* name;
    std::u32string text;
    bool page_break;
    std::size_t removed;
  };
  // One paragraph "ab\n" and then a runless leaf at position 3 and "c\n".
  const Case cases[] = {
      {"newline at its position", U"ab\n\nc\n", false, 0},
      {"another character there", U"ab\nc\n", false, 1},
      {"page break, newline there", U"ab\n\nc\n", true, 0},
      {"page break, another character", U"ab\nc\n", true, 1},
  };
  for (const auto& c : cases) {
    std::vector<Element> list{paragraph_of({run_at(0, 3)}),
                              c.page_break ? container("page-break") : Element{udf_model::Paragraph{}},
                              paragraph_of({run_at(4, 2)})};
    Offset position = 0;
    std::size_t removed = 0;
    offsets::reap_list(list, position, offsets::TextCursor(c.text), removed);
    EXPECT_EQ(removed, c.removed) << c.name;
  }
  // At the very end of the text a paragraph stays, a page break goes.
  for (const bool page_break : {false, true}) {
    std::vector<Element> list{paragraph_of({run_at(0, 3)}),
                              page_break ? container("page-break") : Element{udf_model::Paragraph{}}};
    Offset position = 0;
    std::size_t removed = 0;
    offsets::reap_list(list, position, offsets::TextCursor(U"ab\n"), removed);
    EXPECT_EQ(removed, page_break ? 1u : 0u);
  }
  // A page break with children counts one position and is not visited.
  std::vector<Element> list{container("page-break", {Element{udf_model::Paragraph{}}}), Element{udf_model::Paragraph{}}};
  Offset position = 0;
  std::size_t removed = 0;
  offsets::reap_list(list, position, offsets::TextCursor(U"x\n"), removed);
  EXPECT_EQ(removed, 0u);
  EXPECT_EQ(position, 2u);
}

// Random trees and ranges: the editor's passes (through the rule) remove
// exactly what the plain list passes remove, never empty a list, and one
// undo restores the tree exactly.
TEST(Cleanup, RandomTreesAndRanges) {
  std::uint64_t state = 12345;
  const auto next = [&](std::size_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((state >> 33) % n);
  };
  for (int round = 0; round < 300; ++round) {
    udf_model::Document doc = bare();
    Text t(doc);
    const auto leaf = [&]() -> Element {
      switch (next(4)) {
        case 0: return t.empty();
        case 1: return t.page_break();
        default: return t.para({U"xy\n"});
      }
    };
    const auto list = [&](std::size_t n) {
      std::vector<Element> out;
      for (std::size_t i = 0; i < n; ++i) out.push_back(leaf());
      return out;
    };
    std::vector<Element> top;
    if (next(2)) top.push_back(container("header", list(1 + next(2))));
    for (std::size_t i = 0, n = 1 + next(5); i < n; ++i) {
      switch (next(5)) {
        case 0: {
          std::vector<std::vector<std::vector<Element>>> rows;
          for (std::size_t r = 0, nr = 1 + next(2); r < nr; ++r) {
            rows.emplace_back();
            for (std::size_t c = 0, nc = 1 + next(2); c < nc; ++c) rows.back().push_back(list(1 + next(2)));
          }
          top.push_back(table_of(std::move(rows)));
          break;
        }
        case 1: top.push_back(container("section", list(1 + next(2)))); break;
        default: top.push_back(leaf()); break;
      }
    }
    if (next(2)) top.push_back(container("footer", list(1 + next(2))));
    doc.elements = std::move(top);
    Editor ed(doc);
    ShadowHistory shadow(ed);
    ed.set_caret(0);  // within the body, where undo keeps it
    const Snapshot before = ed.capture();
    const std::size_t length = ed.doc.text.size();
    Offset from = next(length + 1), to = next(length + 2);
    if (from > to) std::swap(from, to);

    std::vector<Element> plain = ed.doc.elements;
    Offset position = 0;
    std::size_t plain_removed = 0;
    offsets::drop_list(plain, position, from, to, ed.doc.text, plain_removed);

    ed.snapshot();
    const std::size_t removed = offsets::remove_runless_leaves_in(ed, from, to);
    EXPECT_EQ(removed, from < to ? plain_removed : 0u) << round;
    if (from < to && std::any_of(plain.begin(), plain.end(), [](const Element& e) { return !e.container(); })) {
      EXPECT_EQ(ed.doc.elements, plain) << round;
    }
    ed.splice_buffer(from, to, U"");
    ed.clamp_offsets(from, to);
    ed.prune_empty_runs();
    std::vector<Element> reaped = ed.doc.elements;
    position = 0;
    std::size_t reap_removed = 0;
    offsets::reap_list(reaped, position, offsets::TextCursor(ed.doc.text), reap_removed);
    EXPECT_EQ(offsets::reap_list(ed), reap_removed) << round;
    EXPECT_EQ(ed.doc.elements, reaped) << round;

    // No list is empty: every container and cell that had elements has some.
    const auto no_empty = [&](const auto& self, const std::vector<Element>& l) -> bool {
      if (l.empty()) return false;
      for (const Element& e : l) {
        if (const auto* tb = e.table()) {
          for (const auto& row : tb->rows)
            for (const auto& cell : row.cells)
              if (!self(self, cell.children)) return false;
        } else if (const auto* c = e.container(); c && c->name != "page-break") {
          if (!self(self, c->children)) return false;
        }
      }
      return true;
    };
    EXPECT_TRUE(no_empty(no_empty, ed.doc.elements)) << round;
    ed.undo();
    EXPECT_EQ(ed.capture(), before) << round;
    EXPECT_EQ(shadow.error(), "") << round;
  }
}

TEST(Cleanup, DeletingWithinAParagraphRemovesOnlyItsText) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"ab", U"cd\n"}), t.empty(), t.para({U"ef\n"})};
  Editor ed(doc);
  delete_range(ed, 1, 3);
  EXPECT_EQ(ed.doc.text, U"ad\n\nef\n");
  EXPECT_EQ(ed.doc.elements.size(), 3u);
}

}  // namespace
