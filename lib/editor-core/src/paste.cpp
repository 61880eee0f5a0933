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
#include "sibling_lists.h"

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
  if (start >= end) return {};
  std::vector<RunPiece> pieces;
  for (const Inline& in : para.inlines) {
    const Inline::Run* r = in.run();
    if (r == nullptr) continue;
    const Offset s = std::max(start, r->start), e = std::min(end, in.end());
    if (s < e) pieces.push_back(RunPiece{s, e, r});
  }
  return segments_of_pieces(pieces, start, end, chars);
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

// Gives `p` the pasted paragraph's properties and list form.
void apply_pasted(Paragraph& p, const PastePara& para) {
  para.props->apply_to(p);
  if (para.list) apply_paste_list(p, para.list->code, para.list->level);
}

Inline run_of(Offset start, Offset length, udf_model::CharStyle style, udf_model::AttrMap attrs) {
  Inline::Run run;
  run.style = std::move(style);
  run.start = start;
  run.length = length;
  run.attrs = std::move(attrs);
  return Inline{std::move(run)};
}

// The paragraphs that pasting `paras` at `p` into `old` makes, with the
// result the paragraph-by-paragraph path gives (insert, restyle, split),
// and the pasted text (the paragraphs' texts joined by newlines). `old`
// must be well formed around `p` (see paste_paragraphs_at_once); with
// `tail`, `old` has no inlines and the first pasted text brings a default
// run for its newline. None when a piece holds a line break.
std::optional<std::vector<Paragraph>> build_pasted(const Paragraph& old, Offset p,
                                                   std::span<const PastePara* const> paras, bool props_on_first,
                                                   bool tail, std::u32string& pasted) {
  pasted.clear();
  for (std::size_t i = 0; i < paras.size(); ++i) {
    if (i > 0) pasted.push_back(U'\n');
    for (const RunSegment& seg : paras[i]->segments) {
      if (seg.text.find_first_of(U"\n\r") != std::u32string::npos) return std::nullopt;
      pasted += seg.text;
    }
  }
  const Offset total = pasted.size();

  // The part before the caret and the part behind it (a run across the
  // caret cut in two), behind it moved by the pasted length.
  Paragraph first = old;
  first.inlines.clear();
  std::vector<Inline> behind;
  for (const Inline& in : old.inlines) {
    const Offset s = in.start(), e = in.end();
    if (e <= p || (!in.is_run() && s < p)) {
      first.inlines.push_back(in);
    } else if (s >= p) {
      behind.push_back(in);
      behind.back().set_span(s + total, in.length());
    } else {
      first.inlines.push_back(in);
      first.inlines.back().set_span(s, p - s);
      behind.push_back(in);
      behind.back().set_span(p + total, e - p);
    }
  }
  if (props_on_first && !paras.empty() && paras[0]->props) apply_pasted(first, *paras[0]);

  std::vector<Paragraph> built;
  built.reserve(paras.size());
  built.push_back(std::move(first));
  Offset cursor = p;
  bool any_text = false;
  for (std::size_t i = 0; i < paras.size(); ++i) {
    if (i > 0) {
      close_paragraph_at(built.back(), cursor);
      cursor += 1;
      Paragraph next = built.back();
      next.inlines.clear();
      if (paras[i]->props) apply_pasted(next, *paras[i]);
      built.push_back(std::move(next));
    }
    for (const RunSegment& seg : paras[i]->segments) {
      if (seg.text.empty()) continue;
      udf_model::CharStyle style = seg.style;
      style.size = base::finite_or(style.size, 0.0f);
      built.back().inlines.push_back(run_of(cursor, seg.text.size(), std::move(style), seg.attrs));
      cursor += seg.text.size();
      any_text = true;
    }
  }
  Paragraph& last = built.back();
  last.inlines.insert(last.inlines.end(), std::make_move_iterator(behind.begin()), std::make_move_iterator(behind.end()));
  if (tail && any_text) last.inlines.push_back(run_of(cursor, 1, udf_model::CharStyle::default_style(), {}));
  if (total == 0) last.inlines = old.inlines;  // nothing went in: no run is cut
  return built;
}

// Whether a paragraph's inlines are sorted, do not overlap, are cut by `p`
// only where a run is, and end with a run over the newline at `end` - 1.
bool well_formed_around(const Paragraph& para, Offset start, Offset end, Offset p, std::u32string_view text) {
  if (p < start || p >= end || !newline_at(text, end - 1) || para.inlines.empty()) return false;
  Offset previous = start;
  for (const Inline& in : para.inlines) {
    if (in.start() < previous || in.end() < in.start()) return false;
    if (!in.is_run() && in.start() < p && p < in.end()) return false;
    previous = in.end();
  }
  return previous == end && para.inlines.back().is_run();
}

// The pasted paragraphs built at once and spliced in with one text splice,
// one offset shift and one replacement of the caret's paragraph: pasting a
// long fragment piece by piece would cost a pass over the document per
// piece. False, with nothing changed, where the result needs the piece by
// piece path: a paragraph of the header or footer, a tree that is not well
// formed around the caret, text holding line breaks.
bool paste_paragraphs_at_once(Editor& ed, std::span<const PastePara* const> paras, bool props_on_first,
                              std::optional<ParaSpan> owner) {
  if (paras.empty()) return true;
  const Offset p = ed.caret;
  if (!owner) owner = ed.region_owner(p);
  if (!owner || (owner->kind != ParaSpan::kTopLevel && owner->kind != ParaSpan::kTableCell)) return false;
  const Paragraph* old = paragraph_ref(ed.doc.elements, *owner);
  if (old == nullptr) return false;
  const std::u32string_view text = ed.doc.text;

  // How the caret's paragraph ends: its runs cover its newline (the part
  // behind the caret moves behind the pasted text); or it has no inlines,
  // and the first pasted text brings a default run for its newline; or it
  // has no inlines at the very end of the text, and nothing follows it.
  bool tail = false;
  if (old->inlines.empty()) {
    if (!owner->no_runs || p != owner->start) return false;
    if (newline_at(text, p)) {
      tail = true;
    } else if (owner->kind != ParaSpan::kTopLevel || p != text.size() ||
               owner->element + 1 != ed.doc.elements.size()) {
      return false;
    }
  } else if (owner->no_runs || !well_formed_around(*old, owner->start, owner->end, p, text)) {
    return false;
  }
  std::u32string pasted;
  auto built = build_pasted(*old, p, paras, props_on_first, tail, pasted);
  if (!built) return false;
  const Offset total = pasted.size();
  if (total > kMaxOffset - text.size()) return false;

  std::vector<Element> elements;
  elements.reserve(built->size());
  for (Paragraph& para : *built) elements.push_back(Element{std::move(para)});
  const ParaSpan path = *owner;
  if (total > 0) {
    ed.splice_buffer(p, p, pasted);
    ed.shift_starts(p, static_cast<std::ptrdiff_t>(total));
  }
  if (path.kind == ParaSpan::kTopLevel) {
    ed.replace_elements(path.element, 1, std::move(elements));
  } else {
    ed.change_element(path.element, [&](Element& top) {
      std::size_t index = 0;
      std::vector<Element>* list = nested_list(top, path, index);
      if (list == nullptr || index >= list->size()) return;
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
      list->insert(list->begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(elements.begin()),
                   std::make_move_iterator(elements.end()));
    });
  }
  ed.anchor = ed.caret = p + total;
  return true;
}

// Fills a table just made at the caret (every cell one paragraph with one
// run over its newline, the caret in its first cell) with the pasted rows
// at once: one splice of the table's text, one shift of what follows and
// one replacement of the table, instead of a pass over the document per
// cell. The caret ends behind the table. False, with nothing changed, when
// the table is not as made or a piece holds a line break.
bool fill_new_table_at_once(Editor& ed, std::size_t index, const PasteBlock::Table& pasted, std::size_t rows,
                            std::size_t columns, const udf_model::AttrMap& attrs) {
  const udf_model::Table* table = ed.doc.elements[index].table();
  if (table == nullptr || table->rows.size() != rows) return false;
  // The made table's text: one newline per cell from the caret on.
  const std::optional<std::pair<Offset, Offset>> range =
      std::pair{ed.caret, ed.caret + static_cast<Offset>(rows * columns)};
  udf_model::Table filled = *table;
  for (const auto& [key, value] : attrs) filled.attrs[key] = value;
  std::u32string text;
  std::u32string piece;
  std::vector<const PastePara*> list;
  for (std::size_t r = 0; r < rows; ++r) {
    if (filled.rows[r].cells.size() != columns) return false;
    for (std::size_t k = 0; k < columns; ++k) {
      udf_model::TableCell& cell = filled.rows[r].cells[k];
      if (cell.children.size() != 1 || cell.children[0].paragraph() == nullptr) return false;
      Paragraph& para = *cell.children[0].paragraph();
      if (para.inlines.size() != 1 || !para.inlines[0].is_run() || para.inlines[0].length() != 1 ||
          para.inlines[0].start() != range->first + r * columns + k)
        return false;
      const Offset q = range->first + text.size();
      para.inlines[0].set_span(q, 1);
      if (r < pasted.rows.size() && k < pasted.rows[r].size() && !pasted.rows[r][k].empty()) {
        list.clear();
        for (const PastePara& p : pasted.rows[r][k]) list.push_back(&p);
        auto built = build_pasted(para, q, list, false, false, piece);
        if (!built) return false;
        cell.children.clear();
        for (Paragraph& b : *built) cell.children.push_back(Element{std::move(b)});
        text += piece;
      }
      text.push_back(U'\n');
    }
  }
  const Offset old_end = range->second;
  if (text.size() > kMaxOffset - ed.doc.text.size()) return false;
  ed.splice_buffer(range->first, old_end, text);
  ed.shift_starts(old_end, static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(old_end - range->first));
  ed.change_element(index, [&](Element& e) { *e.table() = std::move(filled); });
  ed.anchor = ed.caret = range->first + text.size();
  return true;
}

// The table that starts at the caret (its first cell's first run there),
// found without the spans, which every change drops.
std::optional<std::size_t> table_starting_at(const Editor& ed, Offset at) {
  for (std::size_t i = ed.doc.elements.size(); i-- > 0;) {
    const udf_model::Table* t = ed.doc.elements[i].table();
    if (t == nullptr || t->rows.empty() || t->rows[0].cells.empty() || t->rows[0].cells[0].children.empty())
      continue;
    const Paragraph* p = t->rows[0].cells[0].children[0].paragraph();
    if (p != nullptr && !p->inlines.empty() && p->inlines[0].start() == at) return i;
  }
  return std::nullopt;
}

// The span of the top-level paragraph at `index`, which starts at `start`
// (right behind a table), from its own inlines.
std::optional<ParaSpan> top_paragraph_span(const Editor& ed, std::size_t index, Offset start) {
  if (index >= ed.doc.elements.size() || ed.doc.elements[index].paragraph() == nullptr) return std::nullopt;
  ParaSpan span;
  span.element = index;
  if (const auto extent = ed.element_extent(index)) {
    if (extent->first != start) return std::nullopt;
    span.start = extent->first;
    span.end = extent->second;
  } else {
    span.start = start;
    span.end = add_sat(start, 1);
    span.no_runs = true;
  }
  return span;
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
  if (!paste_per_segment) {
    std::vector<const PastePara*> list;
    list.reserve(paragraphs.size());
    for (const PastePara& para : paragraphs) list.push_back(&para);
    if (paste_paragraphs_at_once(*this, list, false, std::nullopt)) return;
  }
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const PastePara& para = paragraphs[i];
    if (i > 0) {
      insert_raw(U"\n");
      if (para.props) {
        if (const auto owner = region_owner(caret)) {
          change_paragraph(*owner, [&](Paragraph& p) { apply_pasted(p, para); });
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
  // The caret's paragraph when a table just filled at once tells it, and
  // whether the last step left the caret in a top-level paragraph: the
  // spans, which every change drops, are then not needed to know.
  std::optional<ParaSpan> known_owner;
  bool top_level_caret = false;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const PasteBlock& block = blocks[b];
    if (previous_table && block.para() != nullptr && !paste_per_segment) {
      // A run of paragraph blocks goes in at once.
      std::vector<const PastePara*> run;
      for (std::size_t k = b; k < blocks.size() && blocks[k].para() != nullptr; ++k) run.push_back(blocks[k].para());
      const auto owner = known_owner ? known_owner : region_owner(caret);
      const bool joins = !owner || owner->end - owner->start >= 2;
      if (paste_paragraphs_at_once(*this, run, !joins, owner)) {
        b += run.size() - 1;
        previous_table = false;
        top_level_caret = owner && owner->kind == ParaSpan::kTopLevel;
        continue;
      }
    }
    if (const PastePara* para = block.para()) {
      if (!previous_table) insert_raw(U"\n");
      const auto owner = region_owner(caret);
      // After a table or at the start, text pasted into a paragraph that
      // already holds text joins it and the paragraph keeps its properties.
      const bool joins = previous_table && (!owner || owner->end - owner->start >= 2);
      if (!joins && para->props && owner) {
        change_paragraph(*owner, [&](Paragraph& p) { apply_pasted(p, *para); });
      }
      insert_paras_at_caret(std::span<const PastePara>(para, 1));
      previous_table = false;
      top_level_caret = false;
      continue;
    }
    const PasteBlock::Table& table = *block.table();
    previous_table = true;
    known_owner.reset();
    const auto owner = top_level_caret ? std::nullopt : region_owner(caret);
    top_level_caret = false;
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
    // The new table holds the caret in its first cell.
    const auto made = table_starting_at(*this, caret);
    if (!made) continue;
    // Column weights follow the table command's rule: one finite weight
    // above 0 per column, written as whole numbers.
    udf_model::AttrMap attrs;
    if (table.widths.size() == columns &&
        std::all_of(table.widths.begin(), table.widths.end(), [](float w) { return std::isfinite(w) && w > 0.0f; })) {
      std::string spans;
      for (const float w : table.widths) {
        if (!spans.empty()) spans += ',';
        base::append_fixed(spans, w, 0);
      }
      attrs["columnSpans"] = std::move(spans);
    }
    if (table.border_attr) attrs["border"] = *table.border_attr;
    if (!paste_per_segment && fill_new_table_at_once(*this, *made, table, rows, columns, attrs)) {
      known_owner = top_paragraph_span(*this, *made + 1, caret);
      top_level_caret = known_owner.has_value();
      continue;
    }
    if (!attrs.empty()) {
      change_element(*made, [&](Element& e) {
        for (const auto& [key, value] : attrs) e.table()->attrs[key] = value;
      });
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
