// Tables: one w:tbl becomes a UDF table with its rows, cells (paragraphs and
// nested tables), border mode, column count and column widths.
#pragma once

#include "base/result.h"
#include "docx_import/context.h"
#include "docx_import/xml.h"
#include "udf_model/document.h"

namespace docx_import {

// Tables open inside each other at most; one more is refused with an error.
inline constexpr std::uint32_t kMaxTableDepth = 64;

// Reads from just after a w:tbl start tag up to and including its own end
// tag. Every w:tc becomes one cell (merged cells are not carried over, so
// rows may differ in length); a cell without blocks gets one empty
// paragraph, and cell paragraphs without side indents get 3 pt left and
// 1 pt right. `border` is "borderCell" or "borderNone" from the table's own
// w:tblBorders, else its style, else the default table style; cells that all
// name only invisible sides make it "borderNone". `columnSpans` holds the
// first row's w:tcW values when they fit the column count and are all
// positive. Nested tables and cell paragraphs are counted here; the caller
// counts this table.
base::Result<udf_model::Element> convert_block(PartReader& reader, ConvertContext& ctx);

}  // namespace docx_import
