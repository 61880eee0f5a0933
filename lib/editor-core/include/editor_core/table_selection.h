// Table selection, moving between cells and table properties over an
// Editor: cell, row, column and table selections (whole cells), Tab and
// Shift+Tab, the ribbon's table state, border mode, border colour and width,
// column weights, preferred width, cell fill, and the save-time repair of
// cell paragraph indents.
//
// Selections leave out the final newline of what they select and set
// `whole_cells`. The setters act on the caret's table (or cell) whatever is
// selected, take one undo snapshot only when the caret is in a table and the
// value is acceptable, and end the typing run and mark the document dirty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "editor_core/editor.h"
#include "udf_model/color.h"

namespace editor_core::tables {

bool select_cell(Editor& editor);
bool select_row(Editor& editor);
// The row of the table whose top-level span starts exactly at `table_start`.
bool select_row_at(Editor& editor, Offset table_start, std::size_t row);
// Cell index `cell` of every row that has one (cell indices, not grid
// columns): the first row's range in anchor/caret, the others in
// extra_ranges, in row order.
bool select_column_in(Editor& editor, std::size_t table, std::size_t cell);
bool select_column(Editor& editor);
bool select_column_at(Editor& editor, Offset table_start, std::size_t cell);
bool select_table(Editor& editor);

// The start of the next (or previous) cell of the caret's table; none at the
// last (first) cell or outside a table.
std::optional<Offset> cell_tab_target(const Editor& editor, bool forward);
// Tab: 1 moved to the target, 2 added a row below the last cell and moved
// into it, 0 nothing.
std::uint8_t cell_tab(Editor& editor, bool forward);
// The start of the caret's table's top-level span.
std::optional<Offset> current_table_start(const Editor& editor);

// What the ribbon shows: outside a table, a table without a preferred
// width, or its width in percent.
struct TableState {
  enum class Kind : std::uint8_t { Outside, NoWidth, Width };
  Kind kind = Kind::Outside;
  float percent = 0;
  bool operator==(const TableState&) const = default;
};
TableState table_state(const Editor& editor);

void set_table_border(Editor& editor, std::string_view mode);
// Colour on every cell (none removes it); a width above 0 with the cells'
// edge sets, 0 or less or none removes both, a non-finite width leaves them.
void set_table_border_style(Editor& editor, std::optional<udf_model::Color> colour, std::optional<float> width);
// One finite weight above 0 per column, written as whole numbers (rounded,
// an exact half to the even neighbour, so a small weight may be written 0);
// anything else is refused as a whole.
void set_table_column_spans(Editor& editor, std::span<const float> weights);
// A percent strictly between 0 and 100 is written with one decimal; anything
// else removes the preferred width.
void set_table_preferred_width(Editor& editor, std::optional<float> percent);
void set_cell_background(Editor& editor, std::optional<udf_model::Color> colour);

// The repair the save runs before writing (and before the other save-time
// repairs): cell paragraphs with both side indents 0 get those of new cells
// (3 and 1 points), nested tables included. It takes no snapshot and leaves
// `dirty` and the selection alone; what it changes joins the newest undo
// entry (when there is one), as every change of the document does, and an
// unchanged document records nothing. True when something changed.
bool normalize_table_cells(Editor& editor);

}  // namespace editor_core::tables
