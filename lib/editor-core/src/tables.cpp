// Table editing over an Editor (tables.h). Every change goes through the
// Editor's members for changing the document, so undo restores it exactly.
#include "editor_core/tables.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "editor_core/iteration.h"
#include "editor_core/runs.h"

namespace editor_core::tables {

namespace {

using udf_model::Element;
using udf_model::Paragraph;
using udf_model::Table;

const Table* table_at(const Editor& editor, std::size_t index) {
  if (index >= editor.doc.elements.size()) return nullptr;
  return editor.doc.elements[index].table();
}

// The range of the cells of one table that `match` (row, cell) accepts: the
// spans of their paragraphs, widened by the text of nested tables, which
// has no spans of its own but lies inside the cell's range.
template <class Match>
std::optional<std::pair<Offset, Offset>> range_of(const Editor& editor, std::size_t table, Match match) {
  std::optional<std::pair<Offset, Offset>> out;
  auto widen = [&](Offset start, Offset end) {
    if (!out) {
      out = std::pair{start, end};
    } else {
      out->first = std::min(out->first, start);
      out->second = std::max(out->second, end);
    }
  };
  for (const ParaSpan& s : editor.paragraph_spans()) {
    if (s.kind != ParaSpan::kTableCell || s.element != table || !match(s.row, s.cell)) continue;
    widen(s.start, s.end);
  }
  const Table* t = table_at(editor, table);
  if (t == nullptr) return out;
  for (std::size_t r = 0; r < t->rows.size(); ++r) {
    for (std::size_t c = 0; c < t->rows[r].cells.size(); ++c) {
      if (!match(r, c)) continue;
      for (const Element& child : t->rows[r].cells[c].children) {
        if (child.paragraph() != nullptr) continue;
        Offset low = kMaxOffset, high = 0;
        element_offset_span::walk(child, low, high);
        if (low != kMaxOffset) widen(low, high);
      }
    }
  }
  return out;
}

// Ends a change: the next typed character starts an undo entry of its own.
void changed(Editor& editor) {
  editor.typing_run = false;
  editor.dirty = true;
}

void place(Editor& editor, Offset offset) {
  editor.reset_selection_state();
  editor.anchor = editor.caret = offset;
}

using Range = std::pair<Offset, Offset>;
// The range of every cell of one table (none for a cell without text), in
// one pass over the spans: [row][cell].
using CellRanges = std::vector<std::vector<std::optional<Range>>>;

void widen_range(std::optional<Range>& range, Offset start, Offset end) {
  if (!range) {
    range = Range{start, end};
  } else {
    range->first = std::min(range->first, start);
    range->second = std::max(range->second, end);
  }
}

CellRanges cell_ranges_of(const Editor& editor, std::size_t table) {
  CellRanges out;
  const Table* t = table_at(editor, table);
  if (t == nullptr) return out;
  out.resize(t->rows.size());
  for (std::size_t r = 0; r < t->rows.size(); ++r) out[r].resize(t->rows[r].cells.size());
  for (const ParaSpan& s : editor.paragraph_spans()) {
    if (s.kind != ParaSpan::kTableCell || s.element != table || s.row >= out.size() || s.cell >= out[s.row].size()) {
      continue;
    }
    widen_range(out[s.row][s.cell], s.start, s.end);
  }
  for (std::size_t r = 0; r < t->rows.size(); ++r) {
    for (std::size_t c = 0; c < t->rows[r].cells.size(); ++c) {
      for (const Element& child : t->rows[r].cells[c].children) {
        if (child.paragraph() != nullptr) continue;
        Offset low = kMaxOffset, high = 0;
        element_offset_span::walk(child, low, high);
        if (low != kMaxOffset) widen_range(out[r][c], low, high);
      }
    }
  }
  return out;
}

std::optional<Range> row_range_from(const std::vector<std::optional<Range>>& row) {
  std::optional<Range> out;
  for (const auto& range : row) {
    if (range) widen_range(out, range->first, range->second);
  }
  return out;
}

std::optional<Range> table_range_from(const CellRanges& ranges) {
  std::optional<Range> out;
  for (const auto& row : ranges) {
    for (const auto& range : row) {
      if (range) widen_range(out, range->first, range->second);
    }
  }
  return out;
}

// Where each row's new cell of a column insertion gets its newline: the end
// of everything that precedes the new cell in row-major order (the cells
// before it in its row, else the rows before it, else the table's start),
// so that the table's text stays one row-major range also with rows and
// cells that have no text. The new cell's index is c (left) or c + 1,
// a row's end when it has fewer cells.
std::vector<Offset> column_offsets(const CellRanges& ranges, Offset table_start, Offset length, std::size_t c,
                                   bool left) {
  std::vector<Offset> offsets(ranges.size());
  Offset previous_end = table_start;
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    const std::size_t index = std::min(left ? c : c + 1, ranges[r].size());
    Offset o = previous_end;
    for (std::size_t k = 0; k < ranges[r].size(); ++k) {
      if (!ranges[r][k]) continue;
      if (k < index) o = std::max(o, ranges[r][k]->second);
      previous_end = std::max(previous_end, ranges[r][k]->second);
    }
    offsets[r] = std::min(o, length);
  }
  return offsets;
}

// Inserts one newline at each offset (all inside the table's text, which
// ends at `end`) with one text splice and one pass over the offsets: the
// elements behind the table move as a block, each inline of the table by
// the number of newlines at or before its start. `build` then gets the
// table and where each offset's newline now is (equal offsets keep their
// order), and adds the cells that own them.
template <class Build>
void splice_newlines(Editor& editor, std::size_t table, Offset end, const std::vector<Offset>& offsets, Build build) {
  const std::size_t n = offsets.size();
  if (n == 0) return;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  std::vector<Offset> sorted(n), placed(n);
  for (std::size_t k = 0; k < n; ++k) {
    sorted[k] = offsets[order[k]];
    placed[order[k]] = sorted[k] + k;
  }
  const std::u32string& text = editor.doc.text;
  end = std::clamp<Offset>(std::max(end, sorted.back()), sorted.front(), text.size());
  const Offset from = sorted.front();
  std::u32string piece;
  piece.reserve(end - from + n);
  Offset copied = from;
  for (const Offset o : sorted) {
    piece.append(text, copied, o - copied);
    piece.push_back(U'\n');
    copied = o;
  }
  piece.append(text, copied, end - copied);
  editor.splice_buffer(from, end, piece);
  // Behind the table first: the table's own inlines all start before `end`
  // (an empty one at `end` moves with what follows, by all n).
  editor.shift_starts(end, static_cast<std::ptrdiff_t>(n));
  editor.change_element(table, [&](Element& e) {
    element_ops::for_each_inline_mut(e, [&](udf_model::Inline& in) {
      const Offset start = in.start();
      if (start >= end) return;
      const auto before = static_cast<Offset>(std::upper_bound(sorted.begin(), sorted.end(), start) - sorted.begin());
      in.set_span(start + before, in.length());
    });
    build(*e.table(), placed);
  });
}

// Removes the disjoint ranges (all inside the table's text, which ends at
// `end`) with one text splice and one pass over the offsets. `build` first
// drops the cells (or rows) that owned them from the table; the remaining
// inlines of the table move back by the width removed before them, the
// elements behind the table by all of it. Whole cells go, so no run is left
// empty.
template <class Build>
void cut_ranges(Editor& editor, std::size_t table, Offset end, std::vector<Range> cut, Build build) {
  std::sort(cut.begin(), cut.end());
  const std::u32string& text = editor.doc.text;
  std::vector<Offset> ends, removed_through;  // each range's end and the width removed up to it
  std::u32string piece;
  Offset width = 0;
  if (!cut.empty()) {
    const Offset from = std::min<Offset>(cut.front().first, text.size());
    const Offset to = std::min<Offset>(cut.back().second, text.size());
    Offset copied = from;
    for (const auto& [start, stop] : cut) {
      const Offset a = std::clamp<Offset>(start, copied, to);
      const Offset b = std::clamp<Offset>(stop, a, to);
      piece.append(text, copied, a - copied);
      width += b - a;
      ends.push_back(b);
      removed_through.push_back(width);
      copied = b;
    }
    piece.append(text, copied, to - copied);
    editor.splice_buffer(from, to, piece);
  }
  editor.change_element(table, [&](Element& e) {
    build(*e.table());
    if (width == 0) return;
    element_ops::for_each_inline_mut(e, [&](udf_model::Inline& in) {
      const Offset start = in.start();
      if (start >= end) return;
      const auto k = std::upper_bound(ends.begin(), ends.end(), start) - ends.begin();
      if (k > 0) in.set_span(start - removed_through[static_cast<std::size_t>(k - 1)], in.length());
    });
  });
  if (width == 0) return;
  editor.shift_starts(end, -static_cast<std::ptrdiff_t>(width));
}

}  // namespace

std::optional<CellRef> caret_cell(const Editor& editor) {
  const std::vector<ParaSpan>& spans = editor.paragraph_spans();
  const ParaSpan* owner = nullptr;
  for (const ParaSpan& s : spans) {
    if (s.start <= editor.caret) owner = &s;
  }
  if (owner == nullptr || owner->kind != ParaSpan::kTableCell) return std::nullopt;
  if (table_at(editor, owner->element) == nullptr) return std::nullopt;
  return CellRef{owner->element, owner->row, owner->cell};
}

std::optional<std::pair<Offset, Offset>> cell_range(const Editor& editor, std::size_t table, std::size_t row,
                                                    std::size_t cell) {
  return range_of(editor, table, [&](std::size_t r, std::size_t c) { return r == row && c == cell; });
}

std::optional<std::pair<Offset, Offset>> row_range(const Editor& editor, std::size_t table, std::size_t row) {
  return range_of(editor, table, [&](std::size_t r, std::size_t) { return r == row; });
}

std::optional<std::pair<Offset, Offset>> table_range(const Editor& editor, std::size_t table) {
  return range_of(editor, table, [](std::size_t, std::size_t) { return true; });
}

void caret_into_cell(Editor& editor, std::size_t table, std::size_t row, std::size_t cell) {
  const Table* t = table_at(editor, table);
  if (t == nullptr || t->rows.empty()) return;
  row = std::min(row, t->rows.size() - 1);
  if (!t->rows[row].cells.empty()) cell = std::min(cell, t->rows[row].cells.size() - 1);
  const auto range = cell_range(editor, table, row, cell);
  if (!range || (range->first == 0 && range->second == 0)) return;
  place(editor, std::min<Offset>(range->first, editor.doc.text.size()));
}

bool insert_table_internal_opts(Editor& editor, std::uint64_t rows, std::uint64_t columns, bool with_runs) {
  rows = std::max<std::uint64_t>(rows, 1);
  columns = std::max<std::uint64_t>(columns, 1);
  // The column count is 16-bit in the file, and the cells' newlines must be
  // countable in this build's offsets.
  if (columns > std::numeric_limits<std::uint16_t>::max()) return false;
  if (rows > std::numeric_limits<Offset>::max() / columns) return false;
  const std::uint64_t cells64 = rows * columns;
  if (cells64 >= std::numeric_limits<Offset>::max() - editor.doc.text.size() - 2) return false;
  const auto cells = static_cast<Offset>(cells64);

  // The insertion point: after the caret's top-level element.
  std::size_t i = editor.doc.elements.empty() ? 0 : editor.doc.elements.size() - 1;
  Offset p = editor.doc.text.size();
  for (const TopSpan& s : editor.top_level_spans()) {
    if (s.start <= editor.caret) {
      i = s.index;
      p = s.end;
    }
  }

  // The paragraph before the table is always closed by a newline.
  const Offset length = editor.doc.text.size();
  if (p > length) {
    editor.insert_newlines(length, p - length);
  } else if (p != 0 && p == length && editor.doc.text.back() != U'\n' && i < editor.doc.elements.size() &&
             editor.doc.elements[i].paragraph() != nullptr) {
    const Paragraph& para = *editor.doc.elements[i].paragraph();
    std::optional<std::size_t> last;
    for (std::size_t k = 0; k < para.inlines.size(); ++k) {
      const auto* run = std::get_if<udf_model::Inline::Run>(&para.inlines[k].node);
      if (run != nullptr && add_sat(run->start, run->length) == p) last = k;
    }
    if (last) {
      editor.insert_newlines(p, 1);
      editor.change_element(i, [&](Element& e) {
        std::get<udf_model::Inline::Run>(e.paragraph()->inlines[*last].node).length += 1;
      });
      p += 1;
    }
  }

  editor.insert_newlines(p, cells);
  Table table;
  table.column_count = static_cast<std::uint16_t>(columns);
  table.rows = new_table_rows(static_cast<std::size_t>(rows), static_cast<std::size_t>(columns), p, with_runs);
  table.attrs["border"] = "borderCell";
  const std::size_t at = std::min(i + 1, editor.doc.elements.size());
  std::vector<Element> inserted;
  inserted.push_back(Element{std::move(table)});
  editor.insert_elements(at, std::move(inserted));

  // A table is always followed by a paragraph.
  if (at + 1 >= editor.doc.elements.size() || editor.doc.elements[at + 1].paragraph() == nullptr) {
    editor.insert_newlines(p + cells, 1);
    std::vector<Element> after;
    after.push_back(Element{Paragraph{}});
    editor.insert_elements(at + 1, std::move(after));
  }
  place(editor, p);
  return true;
}

void insert_table(Editor& editor, std::uint64_t rows, std::uint64_t columns) {
  // Tables are body content: the header and footer bands draw none.
  if (editor.region == Editor::kRegionHeader || editor.region == Editor::kRegionFooter) return;
  rows = std::clamp<std::uint64_t>(rows, 1, kMaxInsertRows);
  columns = std::clamp<std::uint64_t>(columns, 1, kMaxInsertColumns);
  editor.snapshot();
  insert_table_internal_opts(editor, rows, columns, false);
  changed(editor);
}

void insert_row(Editor& editor, bool above) {
  const auto at = caret_cell(editor);
  if (!at) return;
  const Table& t = *table_at(editor, at->table);
  if (at->row >= t.rows.size() || t.rows[at->row].cells.empty()) return;
  const std::size_t n = t.rows[at->row].cells.size();
  // The caret's row always has text: the caret lies in one of its cells.
  const CellRanges ranges = cell_ranges_of(editor, at->table);
  const auto range = row_range_from(ranges[at->row]);
  const auto whole = table_range_from(ranges);
  if (!range || !whole) return;
  const Offset length = editor.doc.text.size();
  const Offset q = std::min<Offset>(above ? range->first : range->second, length);
  editor.snapshot();
  const std::size_t index = above ? at->row : at->row + 1;
  splice_newlines(editor, at->table, std::min(whole->second, length), std::vector<Offset>(n, q),
                  [&](Table& table, const std::vector<Offset>&) {
                    udf_model::TableRow row;
                    row.cells = new_row_cells(n, q);
                    auto& rows = table.rows;
                    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(index, rows.size())), std::move(row));
                  });
  place(editor, q);
  changed(editor);
}

void delete_row(Editor& editor) {
  const auto at = caret_cell(editor);
  if (!at) return;
  const Table& t = *table_at(editor, at->table);
  if (t.rows.size() < 2 || at->row >= t.rows.size()) return;
  const CellRanges ranges = cell_ranges_of(editor, at->table);
  const auto whole = table_range_from(ranges);
  std::vector<Range> cut;
  if (const auto range = row_range_from(ranges[at->row])) cut.push_back(*range);
  editor.snapshot();
  const Offset length = editor.doc.text.size();
  cut_ranges(editor, at->table, whole ? std::min(whole->second, length) : length, std::move(cut), [&](Table& table) {
    table.rows.erase(table.rows.begin() + static_cast<std::ptrdiff_t>(at->row));
  });
  caret_into_cell(editor, at->table, at->row, at->cell);
  changed(editor);
}

namespace {

// Puts a new cell into every row beside column c (left of it or right of
// it; past the end in a shorter row), each cell starting with the newline
// placed for its row.
void add_column_cells(Table& table, std::size_t c, bool left, const std::vector<Offset>& placed) {
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    auto& cells = table.rows[r].cells;
    const std::size_t index = std::min(left ? c : c + 1, cells.size());
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(index), cell_with_newline(placed[r]));
  }
  table.column_count = static_cast<std::uint16_t>(table.column_count + 1);
}

}  // namespace

void insert_column(Editor& editor, bool left) {
  const auto at = caret_cell(editor);
  if (!at) return;
  const Table& t = *table_at(editor, at->table);
  if (t.rows.empty() || t.column_count == std::numeric_limits<std::uint16_t>::max()) return;
  const std::size_t c = at->cell;
  const CellRanges ranges = cell_ranges_of(editor, at->table);
  const auto whole = table_range_from(ranges);
  if (!whole) return;

  const Offset length = editor.doc.text.size();
  const std::vector<Offset> offsets = column_offsets(ranges, whole->first, length, c, left);

  editor.snapshot();
  splice_newlines(editor, at->table, std::min(whole->second, length), offsets,
                  [&](Table& table, const std::vector<Offset>& placed) {
    add_column_cells(table, c, left, placed);
  });
  caret_into_cell(editor, at->table, at->row, left ? c + 1 : c);
  changed(editor);
}

void delete_column(Editor& editor) {
  const auto at = caret_cell(editor);
  if (!at) return;
  const Table& t = *table_at(editor, at->table);
  if (t.rows.empty() || t.column_count < 2) return;
  const std::size_t c = at->cell;
  const CellRanges ranges = cell_ranges_of(editor, at->table);
  const auto whole = table_range_from(ranges);

  // Per row: the target cell shrinks (merged), is removed, or stays (the
  // row's only cell).
  std::vector<std::pair<std::size_t, std::size_t>> shrink, remove;  // (row, cell)
  std::vector<std::pair<Offset, Offset>> cut;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const auto& cells = t.rows[r].cells;
    if (cells.empty()) continue;
    const std::size_t target = std::min(c, cells.size() - 1);
    if (cell_column_span(cells[target]) > 1) {
      shrink.emplace_back(r, target);
    } else if (cells.size() > 1) {
      remove.emplace_back(r, target);
      if (const auto& range = ranges[r][target]) cut.push_back(*range);
    }
  }

  editor.snapshot();
  const Offset end = whole ? std::min<Offset>(whole->second, editor.doc.text.size()) : editor.doc.text.size();
  cut_ranges(editor, at->table, end, std::move(cut), [&](Table& table) {
    for (const auto& [r, k] : shrink) {
      auto& attrs = table.rows[r].cells[k].attrs;
      const std::uint64_t span = cell_column_span(table.rows[r].cells[k]) - 1;
      if (span >= 2) {
        attrs["cellSpan"] = std::to_string(span);
      } else {
        attrs.erase("cellSpan");
      }
    }
    for (auto it = remove.rbegin(); it != remove.rend(); ++it) {
      auto& cells = table.rows[it->first].cells;
      cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(it->second));
    }
    if (table.column_count > 0) table.column_count = static_cast<std::uint16_t>(table.column_count - 1);
  });
  caret_into_cell(editor, at->table, at->row, c);
  changed(editor);
}

namespace reference {

void insert_column(Editor& editor, bool left) {
  const auto at = caret_cell(editor);
  if (!at) return;
  const Table& t = *table_at(editor, at->table);
  if (t.rows.empty() || t.column_count == std::numeric_limits<std::uint16_t>::max()) return;
  const std::size_t c = at->cell;
  const auto whole = table_range(editor, at->table);
  if (!whole) return;

  const Offset length = editor.doc.text.size();
  const std::vector<Offset> offsets = column_offsets(cell_ranges_of(editor, at->table), whole->first, length, c, left);

  editor.snapshot();
  // The newlines go in highest first so that the lower offsets stay valid;
  // after all of them, row r's cell sits behind the newlines of the rows
  // whose offsets sort before its own.
  std::vector<std::size_t> order(offsets.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  std::vector<Offset> final_offset(offsets.size());
  for (std::size_t k = 0; k < order.size(); ++k) final_offset[order[k]] = offsets[order[k]] + k;
  for (auto it = order.rbegin(); it != order.rend(); ++it) editor.insert_newlines(offsets[*it], 1);

  editor.change_element(at->table, [&](Element& e) {
    Table& table = *e.table();
    add_column_cells(table, c, left, final_offset);
  });
  caret_into_cell(editor, at->table, at->row, left ? c + 1 : c);
  changed(editor);
}

void delete_column(Editor& editor) {
  const auto at = caret_cell(editor);
  if (!at) return;
  const Table& t = *table_at(editor, at->table);
  if (t.rows.empty() || t.column_count < 2) return;
  const std::size_t c = at->cell;

  // Per row: the target cell shrinks (merged), is removed, or stays (the
  // row's only cell).
  std::vector<std::pair<std::size_t, std::size_t>> shrink, remove;  // (row, cell)
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const auto& cells = t.rows[r].cells;
    if (cells.empty()) continue;
    const std::size_t target = std::min(c, cells.size() - 1);
    if (cell_column_span(cells[target]) > 1) {
      shrink.emplace_back(r, target);
    } else if (cells.size() > 1) {
      remove.emplace_back(r, target);
    }
  }
  std::vector<std::pair<Offset, Offset>> ranges;
  for (const auto& [r, k] : remove) {
    if (const auto range = cell_range(editor, at->table, r, k)) ranges.push_back(*range);
  }

  editor.snapshot();
  std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [start, end] : ranges) editor.remove_text_range(start, end);
  editor.change_element(at->table, [&](Element& e) {
    Table& table = *e.table();
    for (const auto& [r, k] : shrink) {
      auto& attrs = table.rows[r].cells[k].attrs;
      const std::uint64_t span = cell_column_span(table.rows[r].cells[k]) - 1;
      if (span >= 2) {
        attrs["cellSpan"] = std::to_string(span);
      } else {
        attrs.erase("cellSpan");
      }
    }
    for (const auto& [r, k] : remove) {
      auto& cells = table.rows[r].cells;
      cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (table.column_count > 0) table.column_count = static_cast<std::uint16_t>(table.column_count - 1);
  });
  caret_into_cell(editor, at->table, at->row, c);
  changed(editor);
}

}  // namespace reference

bool split_cell(Editor& editor) {
  const auto at = caret_cell(editor);
  if (!at) return false;
  const Table& t = *table_at(editor, at->table);
  if (at->row >= t.rows.size() || at->cell >= t.rows[at->row].cells.size()) return false;
  const std::uint64_t n =
      std::min<std::uint64_t>(cell_column_span(t.rows[at->row].cells[at->cell]), std::max<std::uint16_t>(t.column_count, 1));
  if (n < 2) return false;
  // The caret's cell always has text: the caret lies in it.
  const CellRanges ranges = cell_ranges_of(editor, at->table);
  const auto& range = ranges[at->row][at->cell];
  const auto whole = table_range_from(ranges);
  if (!range || !whole) return false;
  const Offset length = editor.doc.text.size();
  const Offset q = std::min<Offset>(range->second, length);
  editor.snapshot();
  splice_newlines(editor, at->table, std::min(whole->second, length),
                  std::vector<Offset>(static_cast<std::size_t>(n - 1), q), [&](Table& table, const std::vector<Offset>&) {
                    auto& cells = table.rows[at->row].cells;
                    cells[at->cell].attrs.erase("cellSpan");
                    std::vector<udf_model::TableCell> fresh = new_row_cells(static_cast<std::size_t>(n - 1), q);
                    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(at->cell + 1),
                                 std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
                  });
  caret_into_cell(editor, at->table, at->row, at->cell);
  changed(editor);
  return true;
}

void join_cell_paragraphs(Editor& editor, std::size_t table, std::size_t row, std::size_t cell) {
  const Table* t = table_at(editor, table);
  if (t == nullptr || row >= t->rows.size() || cell >= t->rows[row].cells.size()) return;
  const auto& children = t->rows[row].cells[cell].children;
  // The ends of the cell's paragraphs in document order, and whether the
  // next element in the cell is a paragraph (only then can they join).
  std::vector<std::pair<Offset, bool>> ends;
  for (const ParaSpan& s : editor.paragraph_spans()) {
    if (s.kind != ParaSpan::kTableCell || s.element != table || s.row != row || s.cell != cell) continue;
    const bool joins = s.para + 1 < children.size() && children[s.para + 1].paragraph() != nullptr;
    ends.emplace_back(s.end, joins);
  }
  if (ends.size() < 2) return;
  const bool mixed = std::any_of(children.begin(), children.end(), [](const Element& e) { return !e.paragraph(); });
  const bool last_runless = children.back().paragraph() != nullptr && children.back().paragraph()->inlines.empty();
  ends.pop_back();
  std::sort(ends.begin(), ends.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Offset> removed;
  for (const auto& [end, joins] : ends) {
    if (end == 0 || !joins) continue;
    editor.remove_text_range(end - 1, end);
    removed.push_back(end - 1);
  }
  if (mixed) {
    // A nested table stays between its neighbours: the general repair joins
    // what lost its separator.
    for (const Offset position : removed) editor.merge_paragraphs_after_delete(position);
    return;
  }
  const std::u32string& text = editor.doc.text;
  editor.change_element(table, [&](Element& e) {
    auto& elements = e.table()->rows[row].cells[cell].children;
    Paragraph base = std::move(*elements.front().paragraph());
    for (std::size_t k = 1; k < elements.size(); ++k) {
      auto& more = elements[k].paragraph()->inlines;
      base.inlines.insert(base.inlines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    if (last_runless) {
      // The last paragraph's newline had no run: bring it under one.
      const std::optional<Offset> m = inline_end(base);
      if (m && *m < text.size() && text[*m] == U'\n') {
        auto* run = base.inlines.empty() ? nullptr : std::get_if<udf_model::Inline::Run>(&base.inlines.back().node);
        if (run != nullptr && add_sat(run->start, run->length) == *m) {
          run->length += 1;
        } else {
          udf_model::Inline::Run fresh;
          fresh.start = *m;
          fresh.length = 1;
          base.inlines.push_back(udf_model::Inline{std::move(fresh)});
        }
      }
    }
    elements.clear();
    elements.push_back(Element{std::move(base)});
  });
}

bool merge_cells(Editor& editor) {
  const auto [lo, hi] = editor.selection_bounds();
  if (lo >= hi) return false;
  const std::vector<ParaSpan>& spans = editor.paragraph_spans();
  auto owner = [&](Offset offset) -> std::optional<ParaSpan> {
    std::optional<ParaSpan> out;
    for (const ParaSpan& s : spans) {
      if (s.start <= offset) out = s;
    }
    if (out && out->kind != ParaSpan::kTableCell) return std::nullopt;
    return out;
  };
  const auto first = owner(lo);
  const auto last = owner(hi - 1);
  if (!first || !last || first->element != last->element || first->row != last->row) return false;
  std::size_t a = first->cell;
  std::size_t b = last->cell;
  if (a == b) {
    // A selection up to the very start of the next cell takes that cell.
    const auto beyond = owner(hi);
    if (beyond && beyond->element == first->element && beyond->row == first->row) b = beyond->cell;
  }
  const Table* t = table_at(editor, first->element);
  if (t == nullptr || first->row >= t->rows.size()) return false;
  const auto& cells = t->rows[first->row].cells;
  if (a == b || a >= cells.size() || b >= cells.size()) return false;
  if (a > b) std::swap(a, b);
  const std::size_t table = first->element;
  const std::size_t row = first->row;

  editor.snapshot();
  const std::uint64_t total = merged_column_span(cells, a, b);
  editor.change_element(table, [&](Element& e) {
    auto& row_cells = e.table()->rows[row].cells;
    auto& target = row_cells[a].children;
    for (std::size_t k = a + 1; k <= b; ++k) {
      auto& moved = row_cells[k].children;
      target.insert(target.end(), std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    }
    if (total > 1) row_cells[a].attrs["cellSpan"] = std::to_string(total);
    row_cells.erase(row_cells.begin() + static_cast<std::ptrdiff_t>(a + 1),
                    row_cells.begin() + static_cast<std::ptrdiff_t>(b + 1));
  });
  join_cell_paragraphs(editor, table, row, a);
  caret_into_cell(editor, table, row, a);
  changed(editor);
  return true;
}

void delete_table(Editor& editor) {
  const auto at = caret_cell(editor);
  if (!at) return;
  const auto range = table_range(editor, at->table);
  editor.snapshot();
  if (range) editor.remove_text_range(range->first, range->second);
  editor.remove_elements(at->table, 1);

  // Typed text needs a top-level paragraph: one goes before the first footer
  // (else at the end), with a newline of its own when something follows.
  const auto& list = editor.doc.elements;
  if (std::none_of(list.begin(), list.end(), [](const Element& e) { return e.paragraph() != nullptr; })) {
    const auto footer = std::find_if(list.begin(), list.end(),
                                     [](const Element& e) { return e.is_container(Element::Container::kFooter); });
    const auto index = static_cast<std::size_t>(footer - list.begin());
    if (index < list.size()) {
      const Offset p = std::min<Offset>(editor.top_level_spans()[index].start, editor.doc.text.size());
      editor.insert_newlines(p, 1);
    }
    std::vector<Element> empty;
    empty.push_back(Element{Paragraph{}});
    editor.insert_elements(index, std::move(empty));
  }
  place(editor, std::min<Offset>(range ? range->first : editor.caret, editor.doc.text.size()));
  changed(editor);
}

}  // namespace editor_core::tables
