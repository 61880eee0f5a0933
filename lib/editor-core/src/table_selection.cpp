// Table selection, Tab between cells and table properties (table_selection.h).
#include "editor_core/table_selection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/number_text.h"
#include "editor_core/tables.h"

namespace editor_core::tables {

namespace {

using udf_model::Element;
using udf_model::Table;

// The flag is set after the reset so that the reset cannot undo it. Callers that add extra ranges
// must likewise do so after this call.
void select_range(Editor& editor, Offset start, Offset end) {
  editor.anchor = editor.clamp_to_region(start);
  editor.caret = editor.clamp_to_region(end);
  editor.reset_selection_state();
  editor.whole_cells = true;
}

// [lo, hi - 1): everything but the final newline.
bool select_without_last(Editor& editor, const std::optional<std::pair<Offset, Offset>>& range) {
  // A range [10, 15) selects 10 to 14. A cell holding just its newline, [10, 11), gives an empty
  // selection at 10 and still counts as success.
  if (!range || range->second <= range->first) return false;
  select_range(editor, range->first, range->second - 1);
  return true;
}

// Only an exact start matches; an offset further inside the table finds nothing.
std::optional<std::size_t> table_starting_at(const Editor& editor, Offset start) {
  for (const TopSpan& s : editor.top_level_spans()) {
    if (s.start == start && s.index < editor.doc.elements.size() && editor.doc.elements[s.index].table()) {
      return s.index;
    }
  }
  return std::nullopt;
}

// Called last by the table property setters below, after their change_element call.
void changed(Editor& editor) {
  editor.typing_run = false;
  editor.dirty = true;
}

// Fixes the indents of cell paragraphs in one element, recursively.
bool normalize(Element& element) {
  // Only a paragraph with both indents zero counts as unset, so one with left 0 and right 2 is
  // kept. Paragraphs outside table cells are not touched.
  bool any = false;
  if (Table* t = element.table()) {
    for (auto& row : t->rows) {
      for (auto& cell : row.cells) {
        for (auto& child : cell.children) {
          if (auto* p = child.paragraph()) {
            if (p->left_indent == 0 && p->right_indent == 0) {
              p->left_indent = 3.0;
              p->right_indent = 1.0;
              any = true;
            }
          } else {
            // The call stands before the || because short-circuiting would otherwise skip the
            // remaining children after the first change.
            any = normalize(child) || any;
          }
        }
      }
    }
  } else if (auto* c = element.container()) {
    for (auto& child : c->children) any = normalize(child) || any;
  }
  return any;
}

// Must apply the same test as normalize: a looser one would record changes that do nothing, a
// stricter one would leave paragraphs unfixed.
bool needs_normalizing(const Element& element) {
  if (const Table* t = element.table()) {
    for (const auto& row : t->rows) {
      for (const auto& cell : row.cells) {
        for (const auto& child : cell.children) {
          const auto* p = child.paragraph();
          if (p ? (p->left_indent == 0 && p->right_indent == 0) : needs_normalizing(child)) return true;
        }
      }
    }
  } else if (const auto* c = element.container()) {
    return std::any_of(c->children.begin(), c->children.end(), needs_normalizing);
  }
  return false;
}

}  // namespace

bool select_cell(Editor& editor) {
  std::optional<ParaSpan> owner;
  for (const ParaSpan& s : editor.paragraph_spans()) {
    // The last span starting at or before the caret wins, so a caret on the border between two
    // cells belongs to the later one.
    if (s.start <= editor.caret) owner = s;
  }
  if (!owner || owner->kind != ParaSpan::kTableCell) return false;
  // A zero-width span [7, 7) would otherwise end at 6, before its start.
  select_range(editor, owner->start, std::max(owner->start, sub_sat(owner->end, 1)));
  return true;
}

bool select_row(Editor& editor) {
  const auto at = caret_cell(editor);
  if (!at) return false;
  return select_without_last(editor, row_range(editor, at->table, at->row));
}

bool select_row_at(Editor& editor, Offset table_start, std::size_t row) {
  const auto table = table_starting_at(editor, table_start);
  // The row is checked before the range is built; a row without any range is refused by
  // select_without_last.
  if (!table || row >= editor.doc.elements[*table].table()->rows.size()) return false;
  return select_without_last(editor, row_range(editor, *table, row));
}

// `cell` is the index within each row, not a visual column, so merged cells are not accounted for
// and rows with too few cells are left out.
bool select_column_in(Editor& editor, std::size_t table, std::size_t cell) {
  if (table >= editor.doc.elements.size() || !editor.doc.elements[table].table()) return false;
  std::vector<std::pair<Offset, Offset>> ranges;
  std::optional<std::size_t> current_row;
  for (const ParaSpan& s : editor.paragraph_spans()) {
    if (s.kind != ParaSpan::kTableCell || s.element != table || s.cell != cell) continue;
    // Spans come in row-major order, so one cell's paragraphs follow each other and are merged
    // into a single range per row. The empty optional differs from any row, which opens the first
    // range.
    if (current_row != s.row) {
      ranges.emplace_back(s.start, s.end);
      current_row = s.row;
    } else {
      ranges.back().second = std::max(ranges.back().second, s.end);
    }
  }
  if (ranges.empty()) return false;
  // Each row loses its own final newline: [10, 13) and [16, 20) become 10 to 12 as the main
  // selection and 16 to 19 as an extra range.
  for (auto& [start, end] : ranges) end = std::max(start, sub_sat(end, 1));
  select_range(editor, ranges.front().first, ranges.front().second);
  editor.extra_ranges.assign(ranges.begin() + 1, ranges.end());
  return true;
}

bool select_column(Editor& editor) {
  const auto at = caret_cell(editor);
  return at && select_column_in(editor, at->table, at->cell);
}

bool select_column_at(Editor& editor, Offset table_start, std::size_t cell) {
  const auto table = table_starting_at(editor, table_start);
  return table && select_column_in(editor, *table, cell);
}

bool select_table(Editor& editor) {
  const auto at = caret_cell(editor);
  if (!at) return false;
  return select_without_last(editor, table_range(editor, at->table));
}

// Lists the start of every cell and steps one entry from the caret's own. With starts 10, 12, 15
// and the caret in the second cell, forward gives 15 and backward 10. There is no wrapping: the
// first and last cells have no target on their outer side.
std::optional<Offset> cell_tab_target(const Editor& editor, bool forward) {
  const auto at = caret_cell(editor);
  if (!at) return std::nullopt;
  const auto own = cell_range(editor, at->table, at->row, at->cell);
  const Offset cur = own ? own->first : 0;
  // The first paragraph's start of every cell, row by row.
  std::vector<Offset> starts;
  std::optional<std::pair<std::size_t, std::size_t>> previous;
  for (const ParaSpan& s : editor.paragraph_spans()) {
    if (s.kind != ParaSpan::kTableCell || s.element != at->table) continue;
    const std::pair<std::size_t, std::size_t> here{s.row, s.cell};
    // Later paragraphs of the same cell repeat the pair and are skipped.
    if (previous != here) starts.push_back(s.start);
    previous = here;
  }
  const auto it = std::find(starts.begin(), starts.end(), cur);
  if (it == starts.end()) return std::nullopt;
  if (forward) {
    if (it + 1 == starts.end()) return std::nullopt;
    return *(it + 1);
  }
  if (it == starts.begin()) return std::nullopt;
  return *(it - 1);
}

// Returns 1 when the caret moved to another cell, 2 when a row was added, and 0 when nothing
// happened, as with a backward Tab in the first cell.
std::uint8_t cell_tab(Editor& editor, bool forward) {
  if (const auto target = cell_tab_target(editor, forward)) {
    editor.set_caret(*target);
    return 1;
  }
  // A missing target can also mean that the caret is outside a table, so that is checked again.
  // insert_row takes its own snapshot and puts the caret at the start of the new row.
  if (forward && caret_cell(editor)) {
    insert_row(editor, false);
    return 2;
  }
  return 0;
}

// The result is the offset that select_row_at and select_column_at expect as table_start.
std::optional<Offset> current_table_start(const Editor& editor) {
  const auto at = caret_cell(editor);
  if (!at) return std::nullopt;
  for (const TopSpan& s : editor.top_level_spans()) {
    if (s.index == at->table) return s.start;
  }
  return std::nullopt;
}

TableState table_state(const Editor& editor) {
  const auto at = caret_cell(editor);
  if (!at) return {};
  const auto& attrs = editor.doc.elements[at->table].table()->attrs;
  const auto it = attrs.find("fillMajorSpace");
  if (it != attrs.end()) {
    const auto value = base::parse_f32(it->second);
    // Text that does not parse, and values outside the open range 0 to 100, are reported as
    // NoWidth, just like a missing attribute.
    if (value && *value > 0 && *value < 100) return {TableState::Kind::Width, *value};
  }
  return {TableState::Kind::NoWidth, 0};
}

void set_table_border(Editor& editor, std::string_view mode) {
  const auto at = caret_cell(editor);
  if (!at) return;
  // Taken after the early return, so a call outside a table leaves no snapshot behind.
  editor.snapshot();
  editor.change_element(at->table, [&](Element& e) { e.table()->attrs["border"] = std::string(mode); });
  changed(editor);
}

// Applies to every cell of the table. No colour removes the colour attribute; no width, or one of
// zero or less, removes both width attributes.
void set_table_border_style(Editor& editor, std::optional<udf_model::Color> colour, std::optional<float> width) {
  const auto at = caret_cell(editor);
  if (!at) return;
  editor.snapshot();
  editor.change_element(at->table, [&](Element& e) {
    auto& rows = e.table()->rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      auto& cells = rows[r].cells;
      for (std::size_t k = 0; k < cells.size(); ++k) {
        auto& attrs = cells[k].attrs;
        if (colour) {
          attrs["borderColor"] = udf_model::color_to_udf_int(*colour);
        } else {
          attrs.erase("borderColor");
        }
        // The colour has already been applied at this point; only the cell's existing width
        // attributes are kept.
        if (width && !std::isfinite(*width)) continue;  // an unusable width changes nothing
        if (width && *width > 0) {
          // The last cell of a row adds 4 and the last row adds 8, so a 2 by 2 table gets 19 and
          // 23, then 27 and 31. "Last" goes by the row's own cell count, also in shorter rows.
          const int spec = 19 + (k + 1 == cells.size() ? 4 : 0) + (r + 1 == rows.size() ? 8 : 0);
          attrs["borderWidth"] = base::format_fixed(*width, 2);
          attrs["borderSpec"] = std::to_string(spec);
        } else {
          attrs.erase("borderWidth");
          attrs.erase("borderSpec");
        }
      }
    }
  });
  changed(editor);
}

void set_table_column_spans(Editor& editor, std::span<const float> weights) {
  const auto at = caret_cell(editor);
  if (!at) return;
  const Table& t = *editor.doc.elements[at->table].table();
  // One weight per column is required, with a column count of 0 treated as 1. A bad list is
  // refused whole, before the snapshot.
  if (weights.size() != std::max<std::size_t>(t.column_count, 1)) return;
  // NaN and infinities would pass a plain "<= 0" test.
  if (std::any_of(weights.begin(), weights.end(), [](float w) { return !std::isfinite(w) || w <= 0; })) return;
  std::string text;
  for (const float w : weights) {
    if (!text.empty()) text += ',';
    // Weights are written without decimals, so 120 and 80 become "120,80".
    text += base::format_fixed(w, 0);
  }
  editor.snapshot();
  editor.change_element(at->table, [&](Element& e) { e.table()->attrs["columnSpans"] = text; });
  changed(editor);
}

void set_table_preferred_width(Editor& editor, std::optional<float> percent) {
  const auto at = caret_cell(editor);
  if (!at) return;
  editor.snapshot();
  editor.change_element(at->table, [&](Element& e) {
    auto& attrs = e.table()->attrs;
    // Written with one decimal, so 50 is stored as "50.0". Anything else, including NaN, which
    // fails both comparisons, removes the attribute, and table_state then reports NoWidth.
    if (percent && *percent > 0 && *percent < 100) {
      attrs["fillMajorSpace"] = base::format_fixed(*percent, 1);
    } else {
      attrs.erase("fillMajorSpace");
    }
  });
  changed(editor);
}

void set_cell_background(Editor& editor, std::optional<udf_model::Color> colour) {
  const auto at = caret_cell(editor);
  if (!at) return;
  const Table& t = *editor.doc.elements[at->table].table();
  // The lambda below indexes without checks, so both indices are tested here, ahead of the
  // snapshot.
  if (at->row >= t.rows.size() || at->cell >= t.rows[at->row].cells.size()) return;
  editor.snapshot();
  editor.change_element(at->table, [&](Element& e) {
    auto& attrs = e.table()->rows[at->row].cells[at->cell].attrs;
    if (colour) {
      attrs["background"] = udf_model::color_to_udf_int(*colour);
    } else {
      attrs.erase("background");
    }
  });
  changed(editor);
}

// Takes no snapshot and does not call changed(); the result tells the caller whether any element
// was altered.
bool normalize_table_cells(Editor& editor) {
  bool any = false;
  for (std::size_t i = 0; i < editor.doc.elements.size(); ++i) {
    // Only elements that need it are changed, so that an unchanged document
    // records nothing.
    if (!needs_normalizing(editor.doc.elements[i])) continue;
    editor.change_element(i, [](Element& e) { normalize(e); });
    any = true;
  }
  return any;
}

}  // namespace editor_core::tables
