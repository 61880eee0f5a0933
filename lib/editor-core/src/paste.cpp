// Fragment paste: paragraphs and tables copied in the editor, or read from
// another program's HTML, inserted at the caret with their styles,
// paragraph properties, list forms and table layout.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "base/number_text.h"
#include "base/numeric.h"
#include "editor_core/editor.h"
#include "editor_core/tables.h"

namespace editor_core {

using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

PasteProps PasteProps::of(const Paragraph& p) {
  PasteProps out;
  out.tab_stops = p.tab_stops;
  out.left_indent = p.left_indent;
  out.right_indent = p.right_indent;
  out.first_line_indent = p.first_line_indent;
  out.space_above = p.space_above;
  out.space_below = p.space_below;
  out.line_spacing = p.line_spacing;
  out.hanging = p.hanging;
  out.bulleted = p.bulleted;
  out.numbered = p.numbered;
  out.page_break_before = p.page_break_before;
  out.alignment = p.alignment;
  return out;
}

void PasteProps::apply_to(Paragraph& p) const {
  // Pasted values come from other programs and from bytes the page built:
  // a NaN or an infinity would reach the layout and the file.
  const auto length = [](float v) { return base::finite_or(v, 0.0f); };
  p.tab_stops = tab_stops;
  for (udf_model::TabStop& stop : p.tab_stops) stop.position = length(stop.position);
  p.left_indent = length(left_indent);
  p.right_indent = length(right_indent);
  p.first_line_indent = length(first_line_indent);
  p.space_above = length(space_above);
  p.space_below = length(space_below);
  p.line_spacing = length(line_spacing);
  p.hanging = length(hanging);
  p.bulleted = bulleted;
  p.numbered = numbered;
  p.page_break_before = page_break_before;
  p.alignment = alignment <= Paragraph::kAlignJustified ? alignment : Paragraph::kAlignLeft;
}

namespace {

// The styled pieces of [start, end) of one paragraph, as runs_in_with gives
// them for a well-formed tree, from the paragraph's own runs: a copy of a
// long document asks for every paragraph, and a walk of the whole tree for
// each would make it quadratic.
std::vector<RunSegment> paragraph_segments(const Paragraph& para, Offset start, Offset end,
                                           std::u32string_view chars) {
  std::vector<RunSegment> out;
  if (start >= end) return out;
  std::vector<RunPiece> pieces;
  for (const Inline& in : para.inlines) {
    const Inline::Run* r = in.run();
    if (r == nullptr) continue;
    const Offset s = std::max(start, r->start), e = std::min(end, in.end());
    if (s < e) pieces.push_back(RunPiece{s, e, r});
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const RunPiece& a, const RunPiece& b) { return a.start < b.start; });
  const Offset limit = std::min<Offset>(chars.size(), end);
  Offset cursor = std::min(limit, start);
  static const udf_model::CharStyle kDefault = udf_model::CharStyle::default_style();
  static const udf_model::AttrMap kNoAttrs;
  for (const RunPiece& piece : pieces) {
    const Offset e = std::min(limit, piece.end);
    if (e <= cursor) continue;
    const Offset s = std::max(cursor, std::min(limit, piece.start));
    runs_in_with_push_seg(out, chars, cursor, s, kDefault, kNoAttrs);
    runs_in_with_push_seg(out, chars, s, e, piece.run->style, piece.run->attrs);
    cursor = e;
  }
  runs_in_with_push_seg(out, chars, cursor, limit, kDefault, kNoAttrs);
  return out;
}

// Rows × columns of a table block as it would be made, in 64 bits.
bool table_fits(const PasteBlock::Table& table) {
  std::uint64_t columns = 1;
  for (const auto& row : table.rows) columns = std::max<std::uint64_t>(columns, row.size());
  const std::uint64_t rows = std::max<std::uint64_t>(table.rows.size(), 1);
  if (columns > std::numeric_limits<std::uint16_t>::max()) return false;
  // columns ≤ 65,535, so the product only overflows for absurd row counts.
  if (rows > kMaxPasteTableCells) return false;
  return rows * columns <= kMaxPasteTableCells;
}

// A table block as paragraph blocks, cell by cell and row by row.
void flatten_table(const PasteBlock::Table& table, std::vector<PasteBlock>& out) {
  for (const auto& row : table.rows)
    for (const auto& cell : row)
      for (const PastePara& para : cell) out.push_back(PasteBlock{para});
}

}  // namespace

namespace detail {
std::vector<RunSegment> paragraph_segments_of(const Paragraph& para, Offset start, Offset end,
                                              std::u32string_view chars) {
  return paragraph_segments(para, start, end, chars);
}
}  // namespace detail

PastePara Editor::paste_para(const ParaSpan& span, Offset start, Offset end, bool no_runs,
                             std::u32string_view chars) const {
  PastePara out;
  const Paragraph* para = paragraph_ref(doc.elements, span);
  if (para != nullptr) out.props = PasteProps::of(*para);
  if (no_runs || end <= start) return out;
  out.segments = para != nullptr ? paragraph_segments(*para, start, end, chars) : runs_in_with(*this, start, end, chars);
  for (RunSegment& seg : out.segments) std::erase(seg.text, U'\n');
  std::erase_if(out.segments, [](const RunSegment& s) { return s.text.empty(); });
  return out;
}

void Editor::insert_paras_at_caret(std::span<const PastePara> paragraphs) {
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const PastePara& para = paragraphs[i];
    if (i > 0) {
      insert_raw(U"\n");
      if (para.props) {
        if (const auto owner = region_owner(caret)) {
          change_paragraph(*owner, [&](Paragraph& p) {
            para.props->apply_to(p);
            if (para.list) apply_paste_list(p, para.list->code, para.list->level);
          });
        }
      }
    }
    for (const RunSegment& segment : para.segments) {
      if (segment.text.empty()) continue;
      const Offset r = caret;
      insert_raw(segment.text);
      if (caret > r) {
        apply_run_in_range(r, caret, [&](Inline::Run& run) {
          run.style = segment.style;
          // Like every pasted length, a size that is not a number becomes 0.
          run.style.size = base::finite_or(run.style.size, 0.0f);
          run.attrs = segment.attrs;
        });
      }
    }
  }
}

void Editor::insert_fragment_blocks(const std::vector<PasteBlock>& given) {
  if (given.empty()) return;
  // Refused before the snapshot: a hostile fragment leaves no entry.
  bool any_table = false;
  for (const PasteBlock& block : given) {
    if (const PasteBlock::Table* t = block.table()) {
      if (!table_fits(*t)) return;
      any_table = true;
    }
  }
  // Tables are body content: in the header or footer a table pastes as its
  // cells' paragraphs.
  std::vector<PasteBlock> flattened;
  const bool in_band = region == kRegionHeader || region == kRegionFooter;
  if (in_band && any_table) {
    for (const PasteBlock& block : given) {
      if (const PasteBlock::Table* t = block.table()) {
        flatten_table(*t, flattened);
      } else {
        flattened.push_back(block);
      }
    }
  }
  const std::vector<PasteBlock>& blocks = in_band && any_table ? flattened : given;

  snapshot();
  if (anchor != caret || !extra_ranges.empty()) delete_selection_internal();
  clamp_caret_before_final_newline();
  anchor = caret = escape_page_break_slot(caret);

  bool previous_table = true;
  for (const PasteBlock& block : blocks) {
    if (const PastePara* para = block.para()) {
      if (!previous_table) insert_raw(U"\n");
      const auto owner = region_owner(caret);
      // After a table or at the start, text pasted into a paragraph that
      // already holds text joins it and the paragraph keeps its properties.
      const bool joins = previous_table && (!owner || owner->end - owner->start >= 2);
      if (!joins && para->props && owner) {
        change_paragraph(*owner, [&](Paragraph& p) {
          para->props->apply_to(p);
          if (para->list) apply_paste_list(p, para->list->code, para->list->level);
        });
      }
      insert_paras_at_caret(std::span<const PastePara>(para, 1));
      previous_table = false;
      continue;
    }
    const PasteBlock::Table& table = *block.table();
    previous_table = true;
    const auto owner = region_owner(caret);
    if (owner && owner->kind == ParaSpan::kTableCell) {
      // Into the table that holds the caret: the pasted cells overwrite the
      // cells from the caret's on, as far as the table reaches.
      const udf_model::Table* target = doc.elements[owner->element].table();
      std::vector<std::tuple<std::size_t, std::size_t, const std::vector<PastePara>*>> targets;
      if (target != nullptr) {
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
          const std::size_t row = owner->row + r;
          if (row >= target->rows.size()) break;
          for (std::size_t k = 0; k < table.rows[r].size(); ++k) {
            const std::size_t cell = owner->cell + k;
            if (cell >= target->rows[row].cells.size()) break;
            targets.emplace_back(row, cell, &table.rows[r][k]);
          }
        }
      }
      if (!targets.empty()) {
        const std::size_t index = owner->element;
        for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
          const auto [row, cell, paras] = *it;
          if (const auto range = tables::cell_range(*this, index, row, cell); range && range->second - range->first > 1)
            delete_range_internal(range->first, range->second - 1);
          tables::caret_into_cell(*this, index, row, cell);
          insert_paras_at_caret(*paras);
        }
        tables::caret_into_cell(*this, index, owner->row, owner->cell);
        continue;
      }
    }
    std::size_t columns = 1;
    for (const auto& row : table.rows) columns = std::max(columns, row.size());
    const std::size_t rows = std::max<std::size_t>(table.rows.size(), 1);
    if (!tables::insert_table_internal_opts(*this, rows, columns, true)) continue;
    if (const auto cell = tables::caret_cell(*this)) {
      // Column weights follow the table command's rule: one finite weight
      // above 0 per column, written as whole numbers.
      const bool usable = table.widths.size() == columns &&
                          std::all_of(table.widths.begin(), table.widths.end(),
                                      [](float w) { return std::isfinite(w) && w > 0.0f; });
      if (usable || table.border_attr) {
        std::string spans;
        if (usable) {
          for (const float w : table.widths) {
            if (!spans.empty()) spans += ',';
            base::append_fixed(spans, w, 0);
          }
        }
        change_element(cell->table, [&](Element& e) {
          udf_model::Table& t = *e.table();
          if (usable) t.attrs["columnSpans"] = spans;
          if (table.border_attr) t.attrs["border"] = *table.border_attr;
        });
      }
    }
    for (std::size_t r = 0; r < rows; ++r) {
      if (r >= table.rows.size()) {
        anchor = caret = add_sat(caret, columns);
        continue;
      }
      for (std::size_t k = 0; k < columns; ++k) {
        if (k < table.rows[r].size() && !table.rows[r][k].empty()) insert_paras_at_caret(table.rows[r][k]);
        anchor = caret = add_sat(caret, 1);
      }
    }
  }
  typing_run = false;
  dirty = true;
}

}  // namespace editor_core
