// Table editing over an Editor: inserting tables, rows and columns, deleting
// them, splitting merged cells and placing the caret into a cell.
//
// Every operation works on the table that holds the caret (the caret's cell:
// the last paragraph span starting at or before the caret, when it lies in a
// table cell). It keeps the table's text one row-major range, takes one undo
// snapshot only once its guards pass (a refused operation leaves no entry),
// and after a change ends the typing run and marks the document dirty.
// Indices from the caller are range-checked; sizes are bounded before any
// arithmetic, so a wrong argument from the page does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "editor_core/editor.h"

namespace editor_core::tables {

// The largest table the table command makes; larger requests are cut to
// these (and 0 counts as 1).
inline constexpr std::uint64_t kMaxInsertRows = 1000;
inline constexpr std::uint64_t kMaxInsertColumns = 200;

// The caret's cell: top-level index of the table, row and cell.
struct CellRef {
  std::size_t table = 0;
  std::size_t row = 0;
  std::size_t cell = 0;
  bool operator==(const CellRef&) const = default;
};
std::optional<CellRef> caret_cell(const Editor& editor);

// The text range [start, end) of a cell, a row or a whole table (the smallest
// start and largest end of their paragraph spans); none without spans.
std::optional<std::pair<Offset, Offset>> cell_range(const Editor& editor, std::size_t table, std::size_t row,
                                                    std::size_t cell);
std::optional<std::pair<Offset, Offset>> row_range(const Editor& editor, std::size_t table, std::size_t row);
std::optional<std::pair<Offset, Offset>> table_range(const Editor& editor, std::size_t table);

// The table command: a rows × columns table (each cut to the limits above)
// after the caret's top-level element, in the body only; one undo entry.
void insert_table(Editor& editor, std::uint64_t rows, std::uint64_t columns);
// The same without a snapshot and without the limits (a paste checks its
// own); refuses, returning false, what the 16-bit column count or the
// address space cannot hold. With runs each cell's newline is under a
// default-style run.
bool insert_table_internal_opts(Editor& editor, std::uint64_t rows, std::uint64_t columns, bool with_runs);

// Rows, columns and split cells change the text with one splice and the
// offsets with one pass, however many rows the table has.
//
// A row of as many cells as the caret's row, above or below it.
void insert_row(Editor& editor, bool above);
// The caret's row; never the table's last row.
void delete_row(Editor& editor);
// A new cell at the caret's cell index in every row (cell indices, not grid
// columns); nothing at the largest column count. A row with fewer cells
// takes it at its end; its newline goes after all the text that precedes
// it in row-major order, also in rows and cells without text.
void insert_column(Editor& editor, bool left);
// The caret's cell index out of every row; a merged cell there shrinks by
// one column instead, a row's last cell stays.
void delete_column(Editor& editor);
// The same two column operations done the plain way, one newline insertion
// or one text removal per row: slower, but simple enough to check the
// one-pass forms above against.
namespace reference {
void insert_column(Editor& editor, bool left);
void delete_column(Editor& editor);
}  // namespace reference

// Splits the caret's merged cell into as many cells as it spans (at most the
// table's column count); the content stays in the first. False when the
// cell spans one column.
bool split_cell(Editor& editor);
// Merges the cells of one row that the selection touches (a selection that
// runs to the very start of the next cell takes that cell too) into the
// first of them, whose span becomes their total and whose paragraphs are
// joined. False, and nothing changes, for one cell or cells of several rows.
bool merge_cells(Editor& editor);
// Joins the paragraphs of one cell into one: the first keeps its
// properties, the others' runs follow in order; a newline goes only where a
// paragraph follows. No snapshot of its own.
void join_cell_paragraphs(Editor& editor, std::size_t table, std::size_t row, std::size_t cell);
// Removes the caret's table and its text.
void delete_table(Editor& editor);
// Anchor and caret at the start of a cell (row and cell clamped to the
// table's last); nothing when the element is no table or the cell has no text.
void caret_into_cell(Editor& editor, std::size_t table, std::size_t row, std::size_t cell);

}  // namespace editor_core::tables
