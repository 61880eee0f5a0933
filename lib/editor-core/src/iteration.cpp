/*
 * Small helpers for walking and building the document's tables and paragraphs. One group reads
 * column spans and makes new cells and rows, whose runs are given text offsets counted up from a
 * base; the characters at those offsets are not written here. The other narrows lists of spans in
 * place, by region, by page break or by overlap with ranges, and keeps the order of what remains.
 */
#include "editor_core/iteration.h"

#include <algorithm>
#include <limits>

#include "base/number_text.h"

namespace editor_core {

using udf_model::Element;
using udf_model::Paragraph;
using udf_model::TableCell;

// A missing, unreadable or zero cellSpan counts as one column, so a cell is never narrower than
// that.
std::uint64_t cell_column_span(const TableCell& cell) {
  const auto it = cell.attrs.find("cellSpan");
  if (it == cell.attrs.end()) return 1;
  const auto value = base::parse_int<std::uint64_t>(it->second);
  return value && *value > 0 ? *value : 1;
}

// Both ends are included, and a last index behind the row's end is cut to the row. With spans 2, 1
// and 3, cells 0 to 1 give 3.
std::uint64_t merged_column_span(const std::vector<TableCell>& cells, std::size_t first, std::size_t last) {
  if (first > last) return 0;
  std::uint64_t total = 0;
  for (std::size_t i = first; i <= last && i < cells.size(); ++i) {
    const std::uint64_t span = cell_column_span(cells[i]);
    // Stops at the largest value instead of wrapping, as a cellSpan read from a document may be
    // arbitrarily large.
    total = span > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                      : total + span;
  }
  return total;
}

namespace {

Paragraph cell_paragraph() {
  Paragraph p;
  p.left_indent = 3.0f;
  p.right_indent = 1.0f;
  return p;
}

}  // namespace

TableCell cell_with_newline(Offset offset) {
  Paragraph p = cell_paragraph();
  udf_model::Inline::Run run;
  run.start = offset;
  run.length = 1;
  p.inlines.push_back(udf_model::Inline{std::move(run)});
  TableCell cell;
  cell.children.push_back(Element{std::move(p)});
  return cell;
}

TableCell runless_cell() {
  TableCell cell;
  cell.children.push_back(Element{cell_paragraph()});
  return cell;
}

std::vector<udf_model::TableRow> new_table_rows(std::size_t rows, std::size_t columns, Offset base, bool with_runs) {
  std::vector<udf_model::TableRow> out(rows);
  Offset next = base;
  for (auto& row : out) {
    row.cells.reserve(columns);
    for (std::size_t c = 0; c < columns; ++c) {
      row.cells.push_back(with_runs ? cell_with_newline(next) : runless_cell());
      // Offsets run on from row to row: with 3 columns and base 10 the second row starts at 13.
      // Cells without runs ignore them.
      next = add_sat(next, 1);
    }
  }
  return out;
}

std::vector<TableCell> new_row_cells(std::size_t count, Offset base) {
  std::vector<TableCell> cells;
  cells.reserve(count);
  for (std::size_t j = 0; j < count; ++j) cells.push_back(cell_with_newline(add_sat(base, j)));
  return cells;
}

std::vector<std::size_t> row_cell_counts(const udf_model::Table& table) {
  std::vector<std::size_t> counts;
  counts.reserve(table.rows.size());
  for (const auto& row : table.rows) counts.push_back(row.cells.size());
  return counts;
}

// None means there are no inlines, which differs from an end of 0. The largest end is taken, so
// the result does not rest on the order of the inlines.
std::optional<Offset> inline_end(const Paragraph& paragraph) {
  if (paragraph.inlines.empty()) return std::nullopt;
  Offset end = 0;
  for (const auto& in : paragraph.inlines) end = std::max(end, in.end());
  return end;
}

// 0 is everything outside headers and footers, 1 a header and 2 a footer; retain_region compares
// against these numbers.
std::uint8_t span_region(const ParaSpan& span) {
  if (span.kind != ParaSpan::kHeaderFooter) return 0;
  return span.header ? 1 : 2;
}

void retain_region(std::vector<ParaSpan>& spans, std::uint8_t region) {
  std::erase_if(spans, [&](const ParaSpan& s) { return span_region(s) != region; });
}

void retain_page_break_slots(std::vector<TopSpan>& spans, const std::vector<Element>& elements) {
  std::erase_if(spans, [&](const TopSpan& s) {
    // An index behind the list is dropped before it is used to read an element.
    if (s.index >= elements.size()) return true;
    const auto* c = elements[s.index].container();
    return c == nullptr || c->name != Element::Container::kPageBreak || !c->children.empty();
  });
}

void retain_overlapping(std::vector<ParaSpan>& spans, std::span<const std::pair<Offset, Offset>> ranges) {
  std::erase_if(spans, [&](const ParaSpan& s) {
    // Half-open ranges that only touch a span do not keep it. With no ranges at all, every span is
    // removed.
    return std::none_of(ranges.begin(), ranges.end(),
                        [&](const std::pair<Offset, Offset>& r) { return r.first < s.end && s.start < r.second; });
  });
}

}  // namespace editor_core
