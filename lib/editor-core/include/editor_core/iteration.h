// Small selection and counting rules that editing operations apply inside
// their loops: column spans of merged cells, the cells of new tables and
// rows, cell counts, a paragraph's inline end, the span filters by region,
// by page-break slot and by overlap with the selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "editor_core/spans.h"
#include "udf_model/document.h"

namespace editor_core {

// A cell's column count: its "cellSpan" as an unsigned decimal (one leading
// "+" allowed) that fits 64 bits; missing, empty, malformed, overflowing and
// 0 all count as 1.
std::uint64_t cell_column_span(const udf_model::TableCell& cell);
// The sum over the cells first..last (inclusive; indices past the row are
// skipped), saturating at the largest 64-bit value; 0 when first > last.
std::uint64_t merged_column_span(const std::vector<udf_model::TableCell>& cells, std::size_t first,
                                 std::size_t last);

// A cell without attributes holding one paragraph (left indent 3 pt, right
// indent 1 pt, everything else 0 or empty) with one default-style run of
// length 1 at `offset`: the cell's newline.
udf_model::TableCell cell_with_newline(Offset offset);
// The same paragraph without inlines: it owns the cell's newline as a
// runless leaf.
udf_model::TableCell runless_cell();

// The rows of a new table of `rows` × `columns` cells, row by row. With runs
// each cell covers its newline at base + r × columns + c; otherwise cells are
// runless. Rows have no attributes.
std::vector<udf_model::TableRow> new_table_rows(std::size_t rows, std::size_t columns, Offset base,
                                                bool with_runs);
// The cells of an inserted row: cell_with_newline at base, base + 1, ...
std::vector<udf_model::TableCell> new_row_cells(std::size_t count, Offset base);

// The number of cells of each row, in row order.
std::vector<std::size_t> row_cell_counts(const udf_model::Table& table);

// The largest start + length over the paragraph's inlines (saturating);
// none without inlines.
std::optional<Offset> inline_end(const udf_model::Paragraph& paragraph);

// The region a span belongs to: 1 inside a header, 2 inside a footer, 0 (the
// body) for every other span.
std::uint8_t span_region(const ParaSpan& span);
// Keeps, in order and in place, the spans of `region`.
void retain_region(std::vector<ParaSpan>& spans, std::uint8_t region);

// Keeps, in order and in place, the top spans whose element is a childless
// "page-break" container.
void retain_page_break_slots(std::vector<TopSpan>& spans, const std::vector<udf_model::Element>& elements);

// Keeps, in order and in place, the spans that some range overlaps
// (range start < span end and span start < range end).
void retain_overlapping(std::vector<ParaSpan>& spans, std::span<const std::pair<Offset, Offset>> ranges);

}  // namespace editor_core
