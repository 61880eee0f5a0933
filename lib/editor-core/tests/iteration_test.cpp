// The small rules editing operations apply inside their loops.
#include "editor_core/iteration.h"

#include <gtest/gtest.h>

#include <limits>

#include "build.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using udf_model::TableCell;

// A null span leaves the attribute out altogether, which is a different case from "" where it is
// present but empty.
TableCell span_cell(const char* span) {
  TableCell cell;
  if (span != nullptr) cell.attrs["cellSpan"] = span;
  return cell;
}

TEST(Iteration, CellSpans) {
  struct Case {
    const char* span;
    std::uint64_t columns;
  };
  // Digits with an optional leading plus count. Zero, a minus, a blank, a trailing letter or no
  // digits at all fall back to 1. The largest 64-bit value is still taken, while the next number
  // up no longer fits and gives 1.
  const Case cases[] = {{"2", 2},  {nullptr, 1}, {"0", 1},   {"+3", 3}, {"-3", 1},  {"3a", 1},
                        {"", 1},   {"+", 1},     {" 2", 1},  {"18446744073709551615", 18446744073709551615ull},
                        {"18446744073709551616", 1}};
  for (const auto& c : cases) EXPECT_EQ(cell_column_span(span_cell(c.span)), c.columns) << (c.span ? c.span : "-");

  // These cells count as 2, 1 and 1 columns, the last because "0" falls back to 1.
  const std::vector<TableCell> row{span_cell("2"), span_cell(nullptr), span_cell("0")};
  // Both indices are included: 2 + 1 + 1 = 4.
  EXPECT_EQ(merged_column_span(row, 0, 2), 4u);
  EXPECT_EQ(merged_column_span(row, 1, 1), 1u);
  // A first index behind the last selects no cells, so the sum is 0 and not the fallback 1.
  EXPECT_EQ(merged_column_span(row, 2, 1), 0u);
  EXPECT_EQ(merged_column_span(row, 1, 9), 2u);  // indices past the row are skipped
  const std::vector<TableCell> huge{span_cell("18446744073709551615"), span_cell("5")};
  // The sum stops at the maximum. Wrapping around would give 4.
  EXPECT_EQ(merged_column_span(huge, 0, 1), std::numeric_limits<std::uint64_t>::max());
}

TEST(Iteration, NewCells) {
  // Each cell takes one newline character, so the six cells use offsets 10 to 15, counted row by
  // row.
  const auto with_runs = new_table_rows(2, 3, 10, true);
  ASSERT_EQ(with_runs.size(), 2u);
  Offset expected = 10;
  for (const auto& row : with_runs) {
    ASSERT_EQ(row.cells.size(), 3u);
    EXPECT_TRUE(row.attrs.empty());
    for (const auto& cell : row.cells) {
      EXPECT_EQ(cell, cell_with_newline(expected++));
    }
  }
  const TableCell cell = cell_with_newline(7);
  EXPECT_TRUE(cell.attrs.empty());
  ASSERT_EQ(cell.children.size(), 1u);
  const auto& p = *cell.children[0].paragraph();
  EXPECT_EQ(p.left_indent, 3.0f);
  EXPECT_EQ(p.right_indent, 1.0f);
  udf_model::Paragraph plain;
  plain.left_indent = 3.0f;
  plain.right_indent = 1.0f;
  plain.inlines = {run_at(7, 1)};
  EXPECT_EQ(p, plain);

  // Without runs the cells keep the same indents, but their paragraphs have no inlines, so the
  // start offset 10 appears nowhere.
  for (const auto& row : new_table_rows(2, 3, 10, false))
    for (const auto& c : row.cells) {
      plain.inlines.clear();
      EXPECT_EQ(c.children, std::vector<Element>{Element{plain}});
      EXPECT_TRUE(c.attrs.empty());
    }
  const auto inserted = new_row_cells(3, 20);
  ASSERT_EQ(inserted.size(), 3u);
  // The third cell lies two newlines after the start: 20 + 2 = 22.
  EXPECT_EQ(inserted[2], cell_with_newline(22));
}

TEST(Iteration, CountsAndEnds) {
  const Element t = table_of({{{}, {}, {}}, {}, {{}}});
  // A row without cells still gets its own entry, so positions in the result match row indices.
  EXPECT_EQ(row_cell_counts(*t.table()), (std::vector<std::size_t>{3, 0, 1}));
  EXPECT_EQ(inline_end(udf_model::Paragraph{}), std::nullopt);
  // The furthest end counts, not the last inline's: the run ends at 5 + 3 = 8, although the object
  // listed after it starts at 2.
  EXPECT_EQ(inline_end(*paragraph_of({run_at(5, 3), object_at("image", 2)}).paragraph()), 8u);
  // The end is held at kMaxOffset where start + length would pass it.
  EXPECT_EQ(inline_end(*paragraph_of({run_at(kMaxOffset - 1, 5)}).paragraph()), kMaxOffset);
}

TEST(Iteration, SpanFilters) {
  // The four spans follow each other without gaps from 0 to 10, so each inner boundary belongs to
  // the end of one span and the start of the next.
  std::vector<ParaSpan> spans;
  const auto add = [&](std::uint8_t kind, bool header, Offset start, Offset end) {
    ParaSpan s;
    s.kind = kind;
    s.header = header;
    s.start = start;
    s.end = end;
    spans.push_back(s);
  };
  add(2, true, 0, 2);    // header
  add(0, false, 2, 5);   // body
  add(1, false, 5, 8);   // cell: body
  add(2, false, 8, 10);  // footer
  for (std::uint8_t region : {0, 1, 2}) {
    auto kept = spans;
    retain_region(kept, region);
    for (const auto& s : kept) EXPECT_EQ(span_region(s), region);
    // Region 0 keeps the plain body paragraph and the table cell; the header and the footer each
    // make up a region of their own.
    EXPECT_EQ(kept.size(), region == 0 ? 2u : 1u);
  }

  struct Case {
    std::vector<std::pair<Offset, Offset>> ranges;
    std::vector<Offset> starts;  // of the spans kept
  };
  // Ranges and spans are half-open. [4, 6) meets [2, 5) at 4 and [5, 8) at 5, while the empty
  // range at 8 only touches the end of one span and the start of another.
  const Case cases[] = {
      {{{4, 6}}, {2, 5}},           // the last character of one, the first of the next
      {{{5, 6}}, {5}},              // a span ending at the range start is not touched
      {{{9, 9}}, {8}},              // an empty range inside a span picks it
      {{{8, 8}}, {}},               // one at the boundary picks neither side
      {{}, {}},                     // no range drops every span
      {{{0, 1}, {9, 12}}, {0, 8}},  // in their order
  };
  for (const auto& c : cases) {
    // The filter works in place, so each case starts from a fresh copy of the spans.
    auto kept = spans;
    retain_overlapping(kept, c.ranges);
    std::vector<Offset> starts;
    for (const auto& s : kept) starts.push_back(s.start);
    EXPECT_EQ(starts, c.starts);
  }
}

TEST(Iteration, PageBreakSlots) {
  // Only a page-break without children is a slot: the second one holds a paragraph, and the
  // section is empty but has another name.
  const std::vector<Element> list{paragraph_of({run_at(0, 2)}), container("page-break"),
                                  container("page-break", {Element{udf_model::Paragraph{}}}), container("section")};
  auto tops = top_level_spans(list);
  retain_page_break_slots(tops, list);
  ASSERT_EQ(tops.size(), 1u);
  // The index still points into the element list, not into the shortened list of spans.
  EXPECT_EQ(tops[0].index, 1u);
}

}  // namespace
