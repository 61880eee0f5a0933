// Caret placement, selection and movement. Every placement stays inside the
// current region; these run on every key and on every mouse move while
// dragging, so they use the cached spans and search them by offset.
#include <algorithm>

#include "editor_core/editor.h"
#include "editor_core/words.h"

namespace editor_core {

void Editor::reset_selection_state() {
  typing_run = false;
  delete_run = 0;
  typing_style.reset();
  extra_ranges.clear();
  whole_cells = false;
  cell_origin.reset();
}

Offset Editor::clamp_to_region(Offset offset) const {
  const Offset length = doc.text.size();
  if (const auto bounds = region_caret_bounds()) {
    // Within the text as well: a tree whose offsets point past it must not
    // put the caret there.
    return std::min(std::clamp(offset, bounds->first, bounds->second), length);
  }
  return std::min(offset, length);
}

Offset Editor::snap_off_terminator(Offset offset) const {
  if (offset == 0 || (region == kRegionHeader || region == kRegionFooter)) return offset;
  const auto bounds = region_caret_bounds();
  const Offset high = bounds ? bounds->second : doc.text.size();
  if (offset != high || !newline_at(doc.text, offset - 1)) return offset;
  // An empty last paragraph owns the position after the terminator.
  const std::vector<ParaSpan>& spans = paragraph_spans();
  const auto owns = [&](const ParaSpan& s) { return s.kind != ParaSpan::kHeaderFooter && s.start == offset; };
  if (para_sorted_) {
    auto it = std::lower_bound(spans.begin(), spans.end(), offset,
                               [](const ParaSpan& s, Offset v) { return s.start < v; });
    for (; it != spans.end() && it->start == offset; ++it)
      if (owns(*it)) return offset;
  } else if (std::any_of(spans.begin(), spans.end(), owns)) {
    return offset;
  }
  return offset - 1;
}

void Editor::set_caret(Offset offset) {
  const Offset p = snap_off_terminator(clamp_to_region(offset));
  anchor = caret = p;
  reset_selection_state();
}

void Editor::set_selection(Offset anchor_offset, Offset caret_offset) {
  anchor = clamp_to_region(anchor_offset);
  caret = clamp_to_region(caret_offset);
  reset_selection_state();
}

void Editor::extend_to(Offset offset) {
  const Offset c = clamp_to_region(offset);
  delete_run = 0;
  typing_run = false;
  const Offset a = cell_origin.value_or(anchor);
  cell_origin.reset();
  anchor = a;
  caret = c;
  typing_style.reset();
  whole_cells = false;
  extra_ranges.clear();

  const std::vector<ParaSpan>& spans = paragraph_spans();
  const auto ia = last_starting_at_or_before(spans, para_sorted_, a);
  const auto ic = last_starting_at_or_before(spans, para_sorted_, c);
  if (!ia || !ic) return;
  const ParaSpan& sa = spans[*ia];
  const ParaSpan& sc = spans[*ic];
  if (sa.kind != ParaSpan::kTableCell || sc.kind != ParaSpan::kTableCell || sa.element != sc.element ||
      sa.row == sc.row)
    return;

  // The rectangle of cells between the two, row by row and cell by cell.
  // Each cell's range runs from its first paragraph's start to just before
  // its final newline. A cell holding no paragraph of its own (only a nested
  // table) has no range here.
  const std::size_t r0 = std::min(sa.row, sc.row), r1 = std::max(sa.row, sc.row);
  const std::size_t c0 = std::min(sa.cell, sc.cell), c1 = std::max(sa.cell, sc.cell);
  // The spans of one top-level element are consecutive.
  const auto first = std::lower_bound(spans.begin(), spans.end(), sa.element,
                                      [](const ParaSpan& s, std::size_t e) { return s.element < e; });
  const auto last = std::upper_bound(first, spans.end(), sa.element,
                                     [](std::size_t e, const ParaSpan& s) { return e < s.element; });
  std::vector<std::pair<Offset, Offset>> ranges;
  for (auto it = first; it != last;) {
    // The spans of one cell are consecutive.
    const std::size_t row = it->row, cell = it->cell;
    Offset low = it->start, high = it->end;
    auto next = it + 1;
    for (; next != last && next->row == row && next->cell == cell; ++next) {
      low = std::min(low, next->start);
      high = std::max(high, next->end);
    }
    if (row >= r0 && row <= r1 && cell >= c0 && cell <= c1) ranges.emplace_back(low, std::max(low, sub_sat(high, 1)));
    it = next;
  }
  if (ranges.empty()) return;
  anchor = ranges.front().first;
  caret = ranges.front().second;
  extra_ranges.assign(ranges.begin() + 1, ranges.end());
  whole_cells = true;
  cell_origin = a;
}

void Editor::move_left(bool extend) {
  if (!extend && anchor != caret) {
    const Offset d = std::min(anchor, caret);
    if (extra_ranges.empty()) {
      // A selected marker collapses before it, at the end of the paragraph
      // before.
      const auto item = text_list_item_at(d);
      if (item && item->start == d && std::max(anchor, caret) == add_sat(d, item->length)) {
        set_caret(sub_sat(d, 1));
        return;
      }
    }
    set_caret(d);
    return;
  }
  if (!extend) {
    // Just after a marker: select it as a unit.
    const auto item = text_list_item_at(caret);
    if (item && caret == add_sat(item->start, item->length)) {
      caret = item->start;
      typing_style.reset();
      typing_run = false;
      return;
    }
  }
  Offset p = sub_sat(caret, 1);
  if (const auto item = text_list_item_at(p); item && item->start <= p && p < add_sat(item->start, item->length)) {
    p = item->start == 0 ? caret : item->start - 1;
  }
  if (extend) {
    extend_to(p);
  } else {
    set_caret(p);
  }
}

void Editor::move_right(bool extend) {
  if (!extend && anchor != caret) {
    set_caret(std::max(anchor, caret));
    return;
  }
  Offset p = std::min<Offset>(add_sat(caret, 1), doc.text.size());
  // Stepping into a marker jumps over it.
  if (const auto item = text_list_item_at(p); item && item->start <= p) p = std::max(p, add_sat(item->start, item->length));
  if (extend) {
    extend_to(p);
  } else {
    set_caret(p);
  }
}

void Editor::move_word_left(bool extend) {
  const Offset target = word_left_of(doc.text, caret);
  if (extend) {
    extend_to(target);
  } else {
    set_caret(target);
  }
}

void Editor::move_word_right(bool extend) {
  const Offset target = word_right_of(doc.text, caret);
  if (extend) {
    extend_to(target);
  } else {
    set_caret(target);
  }
}

void Editor::move_doc_start(bool extend) {
  if (extend) {
    extend_to(0);
  } else {
    set_caret(0);
  }
}

void Editor::move_doc_end(bool extend) {
  const Offset end = doc.text.size();
  if (extend) {
    extend_to(end);
  } else {
    set_caret(end);
  }
}

void Editor::select_word_at(Offset offset) {
  const std::u32string& text = doc.text;
  const Offset n = text.size();
  const Offset i = std::min(offset, n);
  const bool at = offset < n && is_word_char(text[i]);
  const bool before = i > 0 && is_word_char(text[i - 1]);
  if (at || before) {
    Offset start = i, end = i;
    while (start > 0 && is_word_char(text[start - 1])) --start;
    while (end < n && is_word_char(text[end])) ++end;
    reset_selection_state();
    anchor = clamp_to_region(start);
    caret = clamp_to_region(end);
  } else if (offset < n) {
    // A space or punctuation mark under the pointer is selected alone.
    reset_selection_state();
    anchor = clamp_to_region(i);
    caret = clamp_to_region(i + 1);
  } else {
    set_caret(i);
  }
}

void Editor::select_line_at(Offset offset) {
  const std::u32string& text = doc.text;
  const Offset n = text.size();
  const Offset i = std::min(offset, n);
  Offset start = i, end = i;
  while (start > 0 && text[start - 1] != U'\n') --start;
  while (end < n && text[end] != U'\n') ++end;
  reset_selection_state();
  anchor = clamp_to_region(start);
  caret = clamp_to_region(end);
}

std::pair<Offset, Offset> Editor::selection_bounds() const { return {std::min(anchor, caret), std::max(anchor, caret)}; }

std::vector<std::pair<Offset, Offset>> Editor::selection_ranges() const {
  std::vector<std::pair<Offset, Offset>> out;
  out.reserve(extra_ranges.size() + 1);
  out.push_back(selection_bounds());
  out.insert(out.end(), extra_ranges.begin(), extra_ranges.end());
  if (out.size() > 1) std::stable_sort(out.begin(), out.end());
  return out;
}

std::vector<RunSegment> Editor::selected_runs() const {
  const auto [low, high] = selection_bounds();
  return runs_in_with(*this, low, high);
}

std::u32string Editor::selected_text() const {
  std::u32string out;
  const std::u32string_view text = doc.text;
  for (const auto& [start, end] : selection_ranges()) {
    if (end <= start) continue;
    if (!out.empty()) out.push_back(U'\n');
    if (start < text.size()) out.append(text.substr(start, std::min<Offset>(end, text.size()) - start));
  }
  return out;
}

}  // namespace editor_core
