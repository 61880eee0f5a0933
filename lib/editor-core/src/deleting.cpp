// How characters leave the document: Backspace, Delete, the word deletes,
// the selection, and the range deletion under them, which never removes a
// table cell's, header's or footer's final newline and joins the paragraphs
// whose separator went.
#include <algorithm>
#include <tuple>

#include "editor_core/editor.h"
#include "editor_core/iteration.h"
#include "editor_core/offsets.h"
#include "editor_core/words.h"
#include "sibling_lists.h"

namespace editor_core {

using udf_model::CharStyle;
using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

namespace {

// The range of the cell a kind 1 span lies in: the smallest start and the
// largest end of its paragraphs' spans.
std::optional<std::pair<Offset, Offset>> cell_range(const std::vector<ParaSpan>& spans, const ParaSpan& in) {
  std::optional<std::pair<Offset, Offset>> range;
  for (const ParaSpan& s : spans) {
    if (s.kind != ParaSpan::kTableCell || s.element != in.element || s.row != in.row || s.cell != in.cell) continue;
    if (!range) {
      range = std::pair{s.start, s.end};
    } else {
      range->first = std::min(range->first, s.start);
      range->second = std::max(range->second, s.end);
    }
  }
  return range;
}

// The last span starting at or before the offset, over the whole tree.
std::optional<ParaSpan> owner_in(const std::vector<ParaSpan>& spans, Offset offset) {
  for (std::size_t i = spans.size(); i > 0; --i)
    if (spans[i - 1].start <= offset) return spans[i - 1];
  return std::nullopt;
}

// An end moved back over the newline just before it.
Offset before_newline(std::u32string_view text, Offset end) {
  return end > 0 && newline_at(text, end - 1) ? end - 1 : end;
}

// Whether [from, to) of the text holds a newline. A range without one
// stays inside one paragraph: it cannot reach a cell's, header's or footer's
// final newline, nor any paragraph's start.
bool holds_newline(std::u32string_view text, Offset from, Offset to) {
  const Offset a = std::min<Offset>(from, text.size()), b = std::min<Offset>(to, text.size());
  return a < b && text.substr(a, b - a).find(U'\n') != std::u32string_view::npos;
}

// Whether the position lies inside a top-level table but in no paragraph
// span of its cells: in a table nested in a cell, whose paragraphs have no
// spans.
bool in_nested_table(const std::vector<Element>& elements, const std::vector<TopSpan>& tops,
                     const std::vector<ParaSpan>& spans, Offset at) {
  for (const TopSpan& t : tops) {
    if (t.start > at) break;
    if (at >= t.end || elements[t.index].table() == nullptr) continue;
    for (const ParaSpan& s : spans) {
      if (s.kind != ParaSpan::kTableCell || s.element != t.index) continue;
      if (s.no_runs ? s.start == at : s.start <= at && at < s.end) return false;
    }
    return true;
  }
  return false;
}

bool begins_with_paragraph(const udf_model::Table& table) {
  return !table.rows.empty() && !table.rows[0].cells.empty() && !table.rows[0].cells[0].children.empty() &&
         table.rows[0].cells[0].children[0].paragraph() != nullptr;
}

// The start of the first table inside the cell of `in` (a kind 1 span) that
// starts at or after the position.
std::optional<Offset> nested_table_start(const std::vector<Element>& elements, const ParaSpan& in, Offset at) {
  if (in.element >= elements.size()) return std::nullopt;
  const udf_model::Table* table = elements[in.element].table();
  if (table == nullptr || in.row >= table->rows.size() || in.cell >= table->rows[in.row].cells.size())
    return std::nullopt;
  std::optional<Offset> first;
  for (const Element& e : table->rows[in.row].cells[in.cell].children) {
    if (e.table() == nullptr) continue;
    Offset low = kMaxOffset, high = 0;
    element_offset_span::walk(e, low, high);
    if (low != kMaxOffset && low >= at) first = first ? std::min(*first, low) : low;
  }
  return first;
}

}  // namespace

void Editor::backspace() {
  if (list_marker_backspace()) return;
  if (anchor != caret || !extra_ranges.empty()) {
    snapshot();
    delete_selection_internal();
    typing_run = false;
    dirty = true;
    return;
  }
  const Offset c = caret;
  // Paragraph and cell starts follow a newline: elsewhere no span is needed.
  const bool line_start = c == 0 || newline_at(doc.text, c - 1);
  const auto owner = line_start ? region_owner(c) : std::nullopt;
  if (owner && owner->start == c) {
    const Paragraph* para = paragraph_ref(doc.elements, *owner);
    if (para != nullptr && (para->bulleted || para->numbered)) {
      // The first Backspace at a list item's start ends the list there.
      snapshot();
      change_paragraph(*owner, [](Paragraph& p) {
        p.bulleted = false;
        p.numbered = false;
      });
      typing_run = false;
      dirty = true;
      return;
    }
  }
  if (c == 0) return;
  // At the start of the region nothing happens, also in the body below a
  // header, where the character before is the header's final newline.
  if (const auto bounds = region_caret_bounds(); bounds && c <= bounds->first) return;
  if (owner && owner->kind == ParaSpan::kTableCell) {
    const auto range = cell_range(paragraph_spans(), *owner);
    if (!range || c <= range->first) return;
  }
  // A paragraph start in a table nested in a cell, or the start of a table
  // whose first cell begins with one, is a cell start too, which no span
  // marks: nothing happens, as above.
  if (line_start && in_nested_table(doc.elements, top_level_spans(), paragraph_spans(), c)) return;
  if (line_start && deletion_end(c - 1, c) < c) {
    // A newline the range deletion keeps (the last cell's, at the start of
    // the paragraph after a table): the caret only moves back over it, and
    // nothing is recorded.
    anchor = caret = c - 1;
    typing_run = false;
    delete_run = 0;
    return;
  }
  if (delete_run != 1) snapshot();
  delete_range_internal(c - 1, c);
  anchor = caret = c - 1;
  delete_run = 1;
  typing_run = false;
  dirty = true;
}

void Editor::delete_forward() {
  if (anchor != caret && extra_ranges.empty()) {
    const auto [lo, hi] = selection_bounds();
    const auto item = text_list_item_at(lo);
    if (item && item->start == lo && add_sat(item->start, item->length) == hi && list_marker_backspace()) return;
  }
  if (anchor != caret || !extra_ranges.empty()) {
    snapshot();
    delete_selection_internal();
    typing_run = false;
    dirty = true;
    return;
  }
  const Offset c = caret;
  if (c >= doc.text.size()) return;
  if (const auto bounds = region_caret_bounds(); bounds && c >= bounds->second) return;
  // Only a newline can be a cell's final one.
  if (const auto owner = newline_at(doc.text, c) ? region_owner(c) : std::nullopt;
      owner && owner->kind == ParaSpan::kTableCell) {
    const auto range = cell_range(paragraph_spans(), *owner);
    if (!range || c + 1 >= range->second) return;
  }
  // Nor a newline that the range deletion keeps (before a page break, or
  // that of the paragraph after a table that ends the text).
  if (newline_at(doc.text, c) && deletion_end(c, c + 1) <= c) return;
  if (delete_run != 2) snapshot();
  delete_range_internal(c, c + 1);
  anchor = caret = c;
  delete_run = 2;
  typing_run = false;
  dirty = true;
}

void Editor::delete_word_back() {
  if (anchor != caret || !extra_ranges.empty()) {
    snapshot();
    delete_selection_internal();
  } else {
    const Offset c = caret;
    Offset w = word_left_of(doc.text, c);
    // Never past the start of the region or of the caret's cell, where
    // Backspace stops too; from a paragraph outside the table never into
    // the cell before it.
    if (const auto bounds = region_caret_bounds()) w = std::max(w, bounds->first);
    const auto owner = holds_newline(doc.text, w, c) ? region_owner(c) : std::nullopt;
    if (owner && owner->kind == ParaSpan::kTableCell) {
      if (const auto range = cell_range(paragraph_spans(), *owner)) w = std::max(w, range->first);
    } else if (owner && w < c) {
      const auto at_w = owner_in(paragraph_spans(), w);
      if (at_w && at_w->kind == ParaSpan::kTableCell) w = std::max(w, owner->start);
    }
    if (w >= c) return;
    snapshot();
    delete_range_internal(w, c);
    anchor = caret = w;
  }
  typing_run = false;
  dirty = true;
}

void Editor::delete_word_forward() {
  if (anchor != caret || !extra_ranges.empty()) {
    snapshot();
    delete_selection_internal();
  } else {
    const Offset c = caret;
    const Offset w = word_right_of(doc.text, c);
    if (w <= c) return;
    snapshot();
    delete_range_internal(c, w);
    anchor = caret = c;
  }
  typing_run = false;
  dirty = true;
}

void Editor::delete_selection_internal() {
  if (!extra_ranges.empty()) {
    std::vector<std::pair<Offset, Offset>> ranges = selection_ranges();
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Offset lowest = kMaxOffset;
    for (const auto& [a, b] : ranges) {
      lowest = std::min(lowest, a);
      if (b > a) delete_range_internal(a, b);
    }
    anchor = caret = std::min<Offset>(lowest, doc.text.size());
    extra_ranges.clear();
    whole_cells = false;
    cell_origin.reset();
    return;
  }
  if (anchor == caret) return;
  const auto [lo, hi] = selection_bounds();
  const std::vector<ParaSpan> spans = paragraph_spans();
  std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> cells;
  for (const ParaSpan& s : spans) {
    if (s.kind != ParaSpan::kTableCell || !(s.start < hi && s.end > lo)) continue;
    const auto key = std::tuple{s.element, s.row, s.cell};
    if (std::find(cells.begin(), cells.end(), key) == cells.end()) cells.push_back(key);
  }
  const auto last = owner_in(spans, hi == 0 ? 0 : hi - 1);
  const auto first = owner_in(spans, lo);
  if (last && first && last->kind == ParaSpan::kTableCell && first->kind == ParaSpan::kTableCell &&
      last->element == first->element && cells.size() >= 2) {
    // Over several cells of one table: empty the selected part of each
    // cell; the cells and their final newlines stay.
    std::vector<std::pair<Offset, Offset>> parts;
    for (const auto& [element, row, cell] : cells) {
      ParaSpan key;
      key.kind = ParaSpan::kTableCell;
      key.element = element;
      key.row = row;
      key.cell = cell;
      const auto range = cell_range(spans, key);
      if (!range) continue;
      const Offset a = std::max(range->first, lo), b = std::min(before_newline(doc.text, range->second), hi);
      if (b > a) parts.emplace_back(a, b);
    }
    std::sort(parts.begin(), parts.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    for (const auto& [a, b] : parts) delete_range_internal(a, b);
    anchor = caret = std::min<Offset>(lo, doc.text.size());
  } else {
    delete_range_internal(lo, hi);
    anchor = caret = std::min<Offset>(lo, doc.text.size());
  }
  whole_cells = false;
  cell_origin.reset();
}

Offset Editor::deletion_end(Offset from, Offset to) const {
  // The limit: a range never takes the final newline of the cell, header or
  // footer it starts in, nor reaches from outside into one.
  std::optional<Offset> limit;
  if (holds_newline(doc.text, from, to)) {
    const std::vector<ParaSpan>& spans = paragraph_spans();
    const auto index = last_starting_at_or_before(spans, para_sorted_, from);
    const std::optional<ParaSpan> f = index ? std::optional<ParaSpan>(spans[*index]) : std::nullopt;
    // A position its owner's span does not hold may lie in an inner table.
    const bool held = f && (f->no_runs ? f->start == from : from < f->end);
    if (!held && in_nested_table(doc.elements, top_level_spans(), spans, from)) {
      // Paragraphs of a table inside a cell have no spans, so no join can
      // mend one that lost its newline: the range keeps to the paragraph.
      const std::size_t nl = doc.text.find(U'\n', from);
      limit = nl == std::u32string::npos ? from : static_cast<Offset>(nl);
    } else if (f && f->kind == ParaSpan::kTableCell) {
      const auto range = cell_range(spans, *f);
      limit = !range || range->second == 0 ? 0 : before_newline(doc.text, range->second);
      // Nor does it reach into a table later in the same cell.
      if (const auto nested = nested_table_start(doc.elements, *f, from))
        limit = std::min(*limit, before_newline(doc.text, *nested));
    } else if (f && f->kind == ParaSpan::kHeaderFooter) {
      Offset low = kMaxOffset, high = 0;
      if (f->element < doc.elements.size()) element_offset_span::walk(doc.elements[f->element], low, high);
      if (low != kMaxOffset) limit = high == 0 ? 0 : before_newline(doc.text, high);
    } else {
      std::optional<Offset> m;
      for (const ParaSpan& s : spans)
        if (s.kind != ParaSpan::kTopLevel && s.start >= from) m = m ? std::min(*m, s.start) : s.start;
      // A table starts with its first cell's first paragraph, unless that
      // cell begins with a table of its own (whose paragraphs have no spans)
      // or holds nothing: then the range stops at the table's own start.
      for (std::size_t i = f ? f->element + 1 : 0; i < doc.elements.size(); ++i) {
        const udf_model::Table* table = doc.elements[i].table();
        if (table == nullptr) continue;
        if (!begins_with_paragraph(*table)) {
          const TopSpan& t = top_level_spans()[i];
          if (t.start >= from) m = m ? std::min(*m, t.start) : t.start;
        }
        break;
      }
      if (m) limit = *m == 0 ? 0 : before_newline(doc.text, *m);
    }
  }
  Offset end = limit ? std::min(*limit, to) : to;
  // A page break right after the range keeps the newline before it: the
  // paragraph that newline ends (or the one the range joins to it) would
  // otherwise run into the page break without one, since a page break is
  // no paragraph to join with.
  if (end > from && newline_at(doc.text, end - 1) && (end >= doc.text.size() || newline_at(doc.text, end))) {
    for (const TopSpan& t : top_level_spans()) {
      if (t.start > end) break;
      const Element::Container* box = doc.elements[t.index].container();
      if (t.start == end && box != nullptr && box->name == Element::Container::kPageBreak && box->children.empty()) {
        --end;
        break;
      }
    }
  }
  // A paragraph after a table at the end of the text keeps its newline: it
  // is where the caret goes past the table, and a range over the whole of it
  // would drop it and leave the table last. Its newline alone may go once
  // some of its text stays.
  const std::size_t n = doc.elements.size();
  if (end > from && end == doc.text.size() && newline_at(doc.text, end - 1) && n >= 2 &&
      doc.elements[n - 1].paragraph() != nullptr && doc.elements[n - 2].table() != nullptr) {
    const std::vector<TopSpan>& tops = top_level_spans();
    if (tops.size() == n && from <= tops.back().start) --end;
  }
  return end;
}

void Editor::delete_range_internal(Offset from, Offset to) {
  const auto body = body_caret_bounds();
  if (body && region == kRegionBody && from <= body->first && to >= body->second) {
    // The whole body between the headers and the footers: one empty
    // paragraph and its newline stay. Every header and footer with children
    // is kept, in order; the footers' text follows the new paragraph's
    // newline.
    const auto [lo, body_high] = *body;
    // The body's own final newline goes with it: the new paragraph's newline
    // takes its place, so that no character is left without an owner.
    const Offset hi = newline_at(doc.text, body_high) ? body_high + 1 : body_high;
    std::vector<Element> kept_headers, kept_footers;
    for (const Element& e : doc.elements) {
      const Element::Container* box = e.container();
      if (box == nullptr || box->children.empty()) continue;
      if (box->name == Element::Container::kHeader) kept_headers.push_back(e);
      if (box->name == Element::Container::kFooter) {
        kept_footers.push_back(e);
        element_ops::shift_starts(kept_footers.back(), hi,
                                  static_cast<std::ptrdiff_t>(lo) - static_cast<std::ptrdiff_t>(hi) + 1);
      }
    }
    std::vector<Element> next = std::move(kept_headers);
    next.push_back(offsets::empty_paragraph());
    for (Element& e : kept_footers) next.push_back(std::move(e));
    splice_buffer(lo, hi, U"\n");
    replace_elements(0, doc.elements.size(), std::move(next));
    anchor = caret = std::min<Offset>(lo, doc.text.size());
    return;
  }
  if (!body && from == 0 && to >= doc.text.size()) {
    const bool nested = std::any_of(doc.elements.begin(), doc.elements.end(), [](const Element& e) {
      const Element::Container* box = e.container();
      return box != nullptr && !box->children.empty();
    });
    if (!nested) {
      splice_buffer(0, doc.text.size(), U"");
      std::vector<Element> one;
      one.push_back(offsets::empty_paragraph());
      replace_elements(0, doc.elements.size(), std::move(one));
      return;
    }
  }

  const Offset end = deletion_end(from, to);
  if (from >= end) return;

  // A cut without a newline holds no run-less leaf's position and leaves
  // every such position on its newline: the clean-up passes have nothing
  // to do (both walk the whole tree).
  if (!holds_newline(doc.text, from, end)) {
    splice_buffer(from, end, U"");
    clamp_offsets(from, end);
    prune_empty_runs();
    return;
  }
  // Within one paragraph that reaches past the range, every character is
  // its own: no run-less leaf's position and no whole paragraph lies in the
  // range, and the leaves after it keep their newlines through the cut.
  // The clean-up passes (each a walk of the whole tree) have nothing to do
  // then, unless a join drops a run-less paragraph.
  bool inside_one = false;
  if (para_sorted_ && !recompute_spans_always) {
    const std::vector<ParaSpan>& spans = paragraph_spans();
    if (const auto index = last_starting_at_or_before(spans, true, from)) {
      const ParaSpan& f = spans[*index];
      inside_one = !f.no_runs && f.end <= doc.text.size() && end <= f.end && (f.start < from || f.end > end);
    }
  }
  const std::size_t removed = inside_one ? 0 : offsets::remove_runless_leaves_in(*this, from, end);
  std::size_t separators = 0;
  for (const ParaSpan& s : paragraph_spans()) {
    if (s.end <= s.start || s.end > doc.text.size()) continue;
    const Offset nl = s.end - 1;
    if (nl >= from && nl < end && doc.text[nl] == U'\n') ++separators;
  }
  // The spans after the cut are the spans before it with the range
  // collapsed: a paragraph that keeps an inline keeps its path, and its
  // contiguous inlines' smallest start and largest end collapse with them;
  // a run-less paragraph's made-up position is its newline's. Not after
  // the first pass removed a leaf: the made-up positions behind it moved
  // already, ahead of their newlines.
  const bool keep = separators > 0 && removed == 0 && !recompute_spans_always;
  std::vector<ParaSpan> kept;
  if (keep) kept = paragraph_spans();
  splice_buffer(from, end, U"");
  clamp_offsets(from, end);
  prune_empty_runs();
  bool joins_only = true;
  if (separators > 0) {
    if (!keep) {
      merge_paragraphs_after_delete(from);
    } else {
      const Offset width = end - from;
      const auto collapse = [&](Offset x) { return x < from ? x : x < end ? from : x - width; };
      for (ParaSpan& s : kept) {
        s.start = collapse(s.start);
        s.end = s.no_runs ? s.start + 1 : collapse(s.end);
      }
      joins_only = merge_paragraphs_with(from, std::move(kept));
    }
  }
  if (!inside_one || !joins_only) offsets::reap_list(*this);
}

namespace {

// The spans after paragraph `b` left its list: the later siblings move up.
void drop_from_spans(std::vector<ParaSpan>& spans, std::size_t index) {
  const ParaSpan b = spans[index];
  spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(index));
  for (std::size_t k = index; k < spans.size(); ++k) {
    ParaSpan& s = spans[k];
    switch (b.kind) {
      case ParaSpan::kTopLevel:
        if (s.element > b.element) --s.element;
        break;
      case ParaSpan::kTableCell:
        if (s.kind == b.kind && s.element == b.element && s.row == b.row && s.cell == b.cell && s.para > b.para)
          --s.para;
        break;
      default:
        if (s.kind == b.kind && s.element == b.element && s.row > b.row) --s.row;
        break;
    }
  }
}

}  // namespace

void Editor::merge_paragraphs_after_delete(Offset p) { (void)merge_paragraphs_with(p, paragraph_spans()); }

bool Editor::merge_paragraphs_with(Offset p, std::vector<ParaSpan> spans) {
  // The spans are kept through the joins, whose effect on them is known;
  // other changes compute them afresh.
  //
  // Only paragraphs at the deletion can need work: before it every
  // paragraph but the text's last leaf ended with its newline and no
  // run-less position overlapped the next paragraph, and the cut moved the
  // others as a whole. With sorted spans the scan starts at the last span
  // ending before p and stops once a span starts past p + 1.
  const auto sorted = [&] {
    return std::is_sorted(spans.begin(), spans.end(),
                          [](const ParaSpan& x, const ParaSpan& y) { return x.start < y.start; });
  };
  bool windowed = sorted();
  const auto first_index = [&]() -> std::size_t {
    if (!windowed) return 0;
    const auto it = std::lower_bound(spans.begin(), spans.end(), p,
                                     [](const ParaSpan& s, Offset v) { return s.start < v; });
    std::size_t i = static_cast<std::size_t>(it - spans.begin());
    // Back over the spans that end at or after p - 1 (the paragraph the cut
    // began in and a run-less chain before it).
    while (i > 0 && spans[i - 1].end + 1 >= p) --i;
    return i == 0 ? 0 : i - 1;
  };
  std::size_t from = first_index();
  bool joins_only = true;
  for (;;) {
    if (spans.size() < 2) return joins_only;
    bool changed_any = false;
    bool fresh = true;  // the kept spans still equal a new computation
    for (std::size_t i = from; i + 1 < spans.size() && !changed_any; ++i) {
      const ParaSpan a = spans[i];
      const ParaSpan b = spans[i + 1];
      if (windowed && a.start > add_sat(p, 1)) break;
      if (!sibling_after(a, b)) continue;
      const bool ends_with_newline = a.end > 0 && a.end <= doc.text.size() && doc.text[a.end - 1] == U'\n';
      if (a.end == b.start && !ends_with_newline) {
        const Paragraph* second = paragraph_ref(doc.elements, b);
        const Paragraph* first = paragraph_ref(doc.elements, a);
        if (second == nullptr || first == nullptr) return false;
        if (a.kind != ParaSpan::kTopLevel) {
          std::size_t ia = 0, ib = 0;
          Element& top = doc.elements[a.element];
          const std::vector<Element>* list = nested_list(top, a, ia);
          if (list == nullptr || nested_list(top, b, ib) != list || ib >= list->size()) return false;
        }
        const Paragraph taken = *second;
        // A with runs ends where B ended: over B's runs, or over the newline
        // B owned, which A's last run takes.
        fresh = !a.no_runs && (!b.no_runs || newline_at(doc.text, a.end));
        if (a.kind == ParaSpan::kTopLevel) {
          change_paragraph(a, [&](Paragraph& para) { merge_two_paragraphs(doc.text, para, taken); });
          remove_elements(b.element, 1);
        } else {
          change_element(a.element, [&](Element& top) {
            std::size_t ia = 0, ib = 0;
            std::vector<Element>* list = nested_list(top, a, ia);
            nested_list(top, b, ib);
            if (Paragraph* para = (*list)[ia].paragraph()) merge_two_paragraphs(doc.text, *para, taken);
            list->erase(list->begin() + static_cast<std::ptrdiff_t>(ib));
          });
        }
        if (fresh) {
          spans[i].end = std::max(a.end, b.end);
          drop_from_spans(spans, i + 1);
        }
        from = i == 0 ? 0 : i - 1;
        changed_any = true;
      } else if (b.start < a.end && a.no_runs) {
        // The run-less paragraph's own position went: drop it, or the one
        // of an unbroken run-less chain before it that sat at the deletion.
        std::size_t target = i;
        if (a.start != p) {
          for (std::size_t k = i; k > 0; --k) {
            const ParaSpan& before = spans[k - 1];
            if (!before.no_runs || !sibling_after(before, spans[k])) break;
            if (before.start == p) {
              target = k - 1;
              break;
            }
          }
        }
        const ParaSpan t = spans[target];
        const Paragraph* para = paragraph_ref(doc.elements, t);
        if (para == nullptr || !para->inlines.empty()) return false;
        if (t.kind == ParaSpan::kTopLevel) {
          if (doc.elements.size() < 2) return false;
          remove_elements(t.element, 1);
        } else {
          std::size_t it = 0;
          const std::vector<Element>* list = nested_list(doc.elements[t.element], t, it);
          if (list == nullptr || list->size() < 2 || it >= list->size()) return false;
          change_element(t.element, [&](Element& top) {
            std::size_t ix = 0;
            std::vector<Element>* l = nested_list(top, t, ix);
            l->erase(l->begin() + static_cast<std::ptrdiff_t>(ix));
          });
        }
        // The made-up positions after it move: computed afresh.
        fresh = false;
        joins_only = false;
        changed_any = true;
      }
    }
    if (!changed_any) return joins_only;
    if (!fresh || recompute_spans_always) {
      spans = paragraph_spans();
      windowed = sorted();
      from = first_index();
    }
  }
}

void Editor::merge_two_paragraphs(std::u32string_view chars, Paragraph& first, const Paragraph& second) {
  const bool adopt_newline = second.inlines.empty() && !first.inlines.empty();
  first.inlines.insert(first.inlines.end(), second.inlines.begin(), second.inlines.end());
  if (!adopt_newline) return;
  const Offset end = inline_end(first).value_or(0);
  if (!newline_at(chars, end)) return;
  Inline& last = first.inlines.back();
  if (Inline::Run* run = last.run(); run != nullptr && last.end() == end) {
    run->length = add_sat(run->length, 1);
    return;
  }
  const Inline::Run* styled = nullptr;
  for (auto it = first.inlines.rbegin(); it != first.inlines.rend() && styled == nullptr; ++it) styled = it->run();
  Inline::Run run;
  run.style = styled ? styled->style : CharStyle::default_style();
  run.start = end;
  run.length = 1;
  first.inlines.push_back(Inline{std::move(run)});
}

void Editor::remove_text_range(Offset start, Offset end) {
  if (start >= end) return;
  splice_buffer(start, end, U"");
  clamp_offsets(start, end);
  prune_empty_runs();
}

}  // namespace editor_core
