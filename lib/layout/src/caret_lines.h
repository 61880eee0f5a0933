// Building the caret lines and cell rectangles of a layout result.
#pragma once

#include <vector>

#include "layout/caret_index.h"

namespace layout::detail {

// The lines of every page, ordered by page and then by top (stably), and
// every page's cells with their page index.
void build_caret_lines(const LayoutResult& layout, std::vector<CaretLine>& lines, std::vector<CellRect>& cells);

}  // namespace layout::detail
