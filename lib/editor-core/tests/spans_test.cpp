// Ranges of top-level elements and paragraphs, and paragraph paths.
#include "editor_core/spans.h"

#include <gtest/gtest.h>

#include "build.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;

TEST(Spans, BlankDocumentHasOneMadeUpPosition) {
  const auto doc = udf_model::Document::blank();
  EXPECT_EQ(top_level_spans(doc.elements), (std::vector<TopSpan>{{0, 0, 1, true}}));
  const auto spans = paragraph_spans(doc.elements);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].kind, ParaSpan::kTopLevel);
  EXPECT_EQ(spans[0].start, 0u);
  EXPECT_EQ(spans[0].end, 1u);
  EXPECT_TRUE(spans[0].no_runs);
}

// Header "H\n", body "ab\n", an empty paragraph, a page break, a table with a
// runless cell, a cell with text and a cell holding a nested table before
// its paragraph, then a footer "F\n".
udf_model::Document mixed() {
  udf_model::Document doc = bare();
  Text t(doc);
  Element header = container("header", {t.para({U"H\n"})});        // [0,2)
  Element body = t.para({U"a", U"b\n"});                            // [2,5)
  Element empty = t.empty();                                        // 5
  Element page_break = t.page_break();                              // 6
  Element runless = Element{Paragraph{}};                           // made up at 7
  doc.text.push_back(U'\n');
  Element cell_text = t.para({U"cd\n"});                            // [8,11)
  Element inner = table_of({{{t.para({U"x\n"})}}});                  // [11,13)
  Element after_inner = t.para({U"y\n"});                           // [13,15)
  Element table = table_of({{{runless}, {cell_text}, {inner, after_inner}}});
  Element footer = container("footer", {t.para({U"F\n"})});          // [15,17)
  doc.elements = {header, body, empty, page_break, table, footer};
  return doc;
}

TEST(Spans, TopLevelSpansOfEveryKind) {
  const auto doc = mixed();
  EXPECT_EQ(top_level_spans(doc.elements), (std::vector<TopSpan>{{0, 0, 2, false},
                                                                  {1, 2, 5, false},
                                                                  {2, 5, 6, true},
                                                                  {3, 6, 7, false},  // page break: made up, not empty
                                                                  {4, 7, 15, false},
                                                                  {5, 15, 17, false}}));
}

TEST(Spans, ParagraphSpansNameEveryAddressableParagraph) {
  const auto doc = mixed();
  const auto spans = paragraph_spans(doc.elements);
  struct Expected {
    std::uint8_t kind;
    bool header;
    std::size_t element, row, cell, para;
    Offset start, end;
    bool no_runs;
  };
  const Expected expected[] = {
      {2, true, 0, 0, 0, 0, 0, 2, false},   // header paragraph
      {0, false, 1, 0, 0, 0, 2, 5, false},  // body
      {0, false, 2, 0, 0, 0, 5, 6, true},   // empty paragraph; the page break has none
      {1, false, 4, 0, 0, 0, 7, 8, true},   // runless cell paragraph at the table's cursor
      {1, false, 4, 0, 1, 0, 8, 11, false},
      {1, false, 4, 0, 2, 1, 13, 15, false},  // after the nested table, whose paragraph has none
      {2, false, 5, 0, 0, 0, 15, 17, false},  // footer
  };
  ASSERT_EQ(spans.size(), std::size(expected));
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto& e = expected[i];
    const ParaSpan want{e.kind, e.header, e.element, e.row, e.cell, e.para, e.start, e.end, e.no_runs};
    EXPECT_EQ(spans[i], want) << "span " << i;
    EXPECT_NE(paragraph_ref(doc.elements, spans[i]), nullptr) << "span " << i;
  }
}

TEST(Spans, RunlessCellsTakeConsecutiveMadeUpPositions) {
  udf_model::Document doc = bare();
  Text t(doc);
  Element before = t.para({U"ab\n"});
  doc.text += U"\n\n\n";
  Element table = table_of({{{Element{Paragraph{}}}, {Element{Paragraph{}}}}, {{Element{Paragraph{}}}}});
  Element after = t.para({U"z\n"});
  doc.elements = {before, table, after};
  const auto spans = paragraph_spans(doc.elements);
  ASSERT_EQ(spans.size(), 5u);
  for (std::size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(spans[i].start, 2 + i);
    EXPECT_EQ(spans[i].end, 3 + i);
    EXPECT_TRUE(spans[i].no_runs);
  }
  EXPECT_EQ(top_level_spans(doc.elements)[1], (TopSpan{1, 3, 6, false}));

  // A table with no paragraph anywhere still takes one position.
  doc.elements[1] = table_of({});
  EXPECT_EQ(top_level_spans(doc.elements)[1], (TopSpan{1, 3, 4, false}));
}

TEST(Spans, PathsThatDoNotResolve) {
  const auto doc = mixed();
  const auto at = [&](std::uint8_t kind, std::size_t element, std::size_t row = 0, std::size_t cell = 0,
                      std::size_t para = 0) {
    ParaSpan s;
    s.kind = kind;
    s.element = element;
    s.row = row;
    s.cell = cell;
    s.para = para;
    return paragraph_ref(doc.elements, s);
  };
  EXPECT_EQ(at(0, 6), nullptr);       // past the list
  EXPECT_EQ(at(0, 4), nullptr);       // a table is not a paragraph
  EXPECT_EQ(at(1, 1), nullptr);       // a paragraph is not a table
  EXPECT_EQ(at(1, 4, 1), nullptr);    // no such row
  EXPECT_EQ(at(1, 4, 0, 3), nullptr); // no such cell
  EXPECT_EQ(at(1, 4, 0, 2, 2), nullptr);
  EXPECT_EQ(at(1, 4, 0, 2, 0), nullptr);  // the nested table
  EXPECT_EQ(at(2, 0, 1), nullptr);
  EXPECT_EQ(at(2, 3), nullptr);       // a page break has no children
  EXPECT_EQ(at(2, 1), nullptr);       // not a container
  EXPECT_NE(at(9, 1), nullptr);       // an unknown kind names a top-level paragraph
  // Kind 2 accepts any container name.
  udf_model::Document other = mixed();
  other.elements[0].container()->name = "section";
  EXPECT_NE(paragraph_ref(other.elements, ParaSpan{2, true, 0, 0, 0, 0, 0, 0, false}), nullptr);
  EXPECT_TRUE(paragraph_spans(other.elements).front().kind != ParaSpan::kHeaderFooter);
}

}  // namespace
