// Editing text lists: markers are ordinary characters at a paragraph's
// start, written and removed through the text primitives, so that undo,
// the run styles and the tree clean-up treat them like typed text.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "editor_core/editor.h"
#include "sibling_lists.h"
#include "walk.h"

namespace editor_core {

namespace {

using text_list::ListFormat;
using text_list::ListKind;
using text_list::ParsedMarker;

constexpr float kStep = 18.0f;  // indent of one level, hanging and tab stop
constexpr std::int64_t kMaxTextLevel = 4;

// left_indent / 18 rounded half away from zero, saturating; a NaN indent
// counts as level 1, infinities saturate.
std::int64_t raw_level(float left_indent) {
  if (std::isnan(left_indent)) return 1;
  return base::saturate_cast<std::int64_t>(std::round(static_cast<double>(left_indent) / kStep));
}
// The result is 1 to 4 whatever the indent: 0 still counts as level 1, and 90 (raw level 5) as
// level 4. renumber_text_list relies on this when it indexes its counters.
std::int64_t item_level(float left_indent) { return std::clamp<std::int64_t>(raw_level(left_indent), 1, kMaxTextLevel); }

// Cuts the view at the paragraph's end, so a marker cannot be pieced together from the next
// paragraph. A span beyond the text gives an empty view instead of an exception.
std::u32string_view window(std::u32string_view chars, const ParaSpan& span) {
  const Offset start = std::min<Offset>(span.start, chars.size());
  const Offset end = std::min<Offset>({span.end, chars.size(), add_sat(start, text_list::kMarkerScan)});
  return chars.substr(start, end > start ? end - start : 0);
}

std::optional<ParsedMarker> marker_of(std::u32string_view chars, const ParaSpan& span) {
  return text_list::parse_marker(window(chars, span));
}

// The last entry whose start is at or before the offset.
std::optional<std::size_t> index_at(const std::vector<ParaSpan>& list, Offset offset) {
  for (std::size_t i = list.size(); i > 0; --i) {
    if (list[i - 1].start <= offset) return i - 1;
  }
  return std::nullopt;
}

bool is_blank(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\u00A0' || (c >= U'\u2000' && c <= U'\u200A') || c == U'\u202F' ||
         c == U'\u205F' || c == U'\u3000';
}

// Half a unit of tolerance lets apply_text_list find its own tab stop again, both to avoid adding
// a second one and to remove it with the list.
bool near_step(const udf_model::TabStop& t) { return std::fabs(t.position - kStep) <= 0.5f; }

}  // namespace

// ---- apply and clear ----

std::size_t Editor::apply_text_list(std::optional<ListFormat> format) {
  auto [low, high] = selection_bounds();
  // A bare caret is widened to one character, so the overlap test below finds the paragraph it
  // stands in. Paragraphs that start exactly at high stay out.
  high = std::max(high, add_sat(low, 1));
  const std::vector<ParaSpan> list = region_spans();
  struct Item {
    ParaSpan span;
    Offset marker = 0;  // length, 0 none
    std::optional<ListFormat> format;
  };
  std::vector<Item> items;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!(list[i].start < high && list[i].end > low)) continue;
    const auto m = marker_of(doc.text, list[i]);
    items.push_back({list[i], m ? m->consumed : 0, m ? resolve_list_format(list, i, doc.text) : std::nullopt});
  }
  if (items.empty()) return 0;
  std::size_t with_marker = 0;
  bool all_same = true;
  for (const Item& it : items) {
    if (it.marker != 0) ++with_marker;
    // One item without a marker or with another format is enough to make this an application
    // rather than a removal.
    if (it.marker == 0 || !format || it.format != format) all_same = false;
  }
  // Applying the format that all selected items already have takes it off again, so the same
  // command works as a toggle.
  const bool removal = !format || all_same;
  // Leaves before the group is opened, so clearing where there is no list makes no undo step.
  if (!format && with_marker == 0) return 0;

  std::vector<MarkerEdit> edits;
  edits.reserve(items.size());
  for (std::size_t n = 0; n < items.size(); ++n) {
    const Item& it = items[n];
    if (removal) {
      // Paragraphs without a marker get no edit, so a removal leaves their indents and tab stops
      // alone.
      if (it.marker != 0) edits.push_back(MarkerEdit{it.span, it.marker, {}});
    } else {
      // Numbers follow the order in the selection, starting at 1, whatever list surrounds it; the
      // third selected paragraph gets "3.".
      edits.push_back(MarkerEdit{it.span, it.marker, format->marker(static_cast<std::uint32_t>(n + 1))});
    }
  }
  open_group();
  snapshot();
  // Runs once for each edited paragraph from within rewrite_list_markers. The paragraph's own list
  // flags are cleared both ways, since the marker in the text now carries the list.
  const auto geometry = [&](std::size_t, udf_model::Paragraph& p) {
    if (removal) {
      p.bulleted = p.numbered = false;
      p.hanging = 0.0f;
      p.left_indent = 0.0f;
      std::erase_if(p.tab_stops, near_step);
      return;
    }
    p.bulleted = p.numbered = false;
    p.hanging = kStep;
    p.left_indent = kStep;
    if (std::none_of(p.tab_stops.begin(), p.tab_stops.end(), near_step)) {
      udf_model::TabStop stop;
      stop.position = kStep;
      stop.align = udf_model::TabStop::kLeft;
      stop.leader = 0;
      p.tab_stops.push_back(stop);
      // Keeps the stops ordered by position after the new one was added at the end; equal
      // positions keep their order.
      std::stable_sort(p.tab_stops.begin(), p.tab_stops.end(),
                       [](const udf_model::TabStop& a, const udf_model::TabStop& b) {
                         return a.position < b.position;
                       });
    }
  };
  rewrite_list_markers(edits, MarkerProps(geometry));
  close_group();
  typing_run = false;
  dirty = true;
  // Clearing counts the markers removed; applying, or toggling off, counts all paragraphs in the
  // selection.
  return removal && !format ? with_marker : items.size();
}

// When all selected items already resolve to this format, the call removes the markers, as
// apply_text_list toggles.
std::size_t Editor::insert_text_list(bool numbered) {
  return apply_text_list(numbered ? ListFormat{U'.', ListKind{ListKind::Decimal, 0}}
                                  : ListFormat{U' ', ListKind{ListKind::Bullet, U'\u2022'}});
}

std::size_t Editor::insert_text_list_fmt(const ListFormat& format) { return apply_text_list(format); }

std::size_t Editor::clear_text_list() { return apply_text_list(std::nullopt); }

// ---- levels and renumbering ----

bool Editor::text_list_indent(std::int32_t delta) {
  const auto item = text_list_item_at(caret);
  // Works only with the caret directly before or directly behind the marker; anywhere else the
  // answer is false and nothing changes.
  if (!item || (caret != item->start && caret != add_sat(item->start, item->length))) return false;
  const ParaSpan span = region_spans()[item->index];
  const udf_model::Paragraph* p = paragraph_ref(doc.elements, span);
  if (p == nullptr) return false;
  const std::int64_t level = item_level(p->left_indent);
  const std::int64_t next = std::clamp<std::int64_t>(level + delta, 1, kMaxTextLevel);
  // At a limit nothing is edited. Moving out at level 1 still answers true, moving in at level 4
  // answers false.
  if (next == level) return delta < 0;
  open_group();
  snapshot();
  // The indent has to change before the renumbering, which reads each item's level from
  // left_indent.
  change_paragraph(span, [&](udf_model::Paragraph& q) { q.left_indent = kStep * static_cast<float>(next); });
  renumber_text_list(item->index);
  // The marker may have a new length, as when "3." becomes "2.1.", so its end is looked up again
  // before the caret goes behind it.
  const auto after = text_list_item_at(span.start);
  reset_selection_state();
  anchor = caret = after ? add_sat(after->start, after->length) : span.start;
  close_group();
  typing_run = false;
  dirty = true;
  return true;
}

// Rewrites the markers of the whole run around the index and answers the index of the run's first
// item, or nothing when the paragraph at the index has no marker.
std::optional<std::size_t> Editor::renumber_text_list(std::size_t index) {
  const std::vector<ParaSpan> list = region_spans();
  if (index >= list.size() || !marker_of(doc.text, list[index])) return std::nullopt;
  // The run grows both ways as long as neighbours are siblings and carry markers; a paragraph
  // without one splits the list in two.
  std::size_t first = index, last = index;
  while (first > 0 && sibling_after(list[first - 1], list[first]) && marker_of(doc.text, list[first - 1])) --first;
  while (last + 1 < list.size() && sibling_after(list[last], list[last + 1]) && marker_of(doc.text, list[last + 1]))
    ++last;

  ListFormat numbering{U'.', ListKind{ListKind::Decimal, 0}};
  ListFormat bullet{U' ', ListKind{ListKind::Bullet, U'\u2022'}};
  bool have_numbering = false, have_bullet = false;
  // The formats come from the first numbered and the first bulleted item between the run's start
  // and the index. Items after the index adapt to them and have no say; the defaults above serve
  // when one sort is absent.
  for (std::size_t i = first; i <= index; ++i) {
    const auto m = marker_of(doc.text, list[i]);
    if (m->format.kind.is_bullet()) {
      if (!have_bullet) bullet = m->format, have_bullet = true;
    } else if (!have_numbering) {
      if (const auto f = resolve_list_format(list, i, doc.text)) numbering = *f, have_numbering = true;
    }
  }

  struct Change {
    Offset start, old_length;
    std::u32string text;
  };
  // All new texts are worked out before anything is written, because the spans and marker lengths
  // refer to the old text.
  std::vector<Change> changes;
  changes.reserve(last - first + 1);
  std::array<std::uint32_t, 10> counters{};
  for (std::size_t i = first; i <= last; ++i) {
    const auto m = marker_of(doc.text, list[i]);
    const udf_model::Paragraph* p = paragraph_ref(doc.elements, list[i]);
    const auto level = static_cast<std::size_t>(item_level(p != nullptr ? p->left_indent : 0.0f));
    // Bullets leave the counters alone, so a number after a bullet goes on from the number before
    // it.
    if (m->format.kind.is_bullet()) {
      changes.push_back({list[i].start, m->consumed, text_list::level_marker(bullet, counters, level)});
      continue;
    }
    if (counters[level] < UINT32_MAX) ++counters[level];
    // Deeper counters restart and skipped outer ones become 1. Decimal items at levels 1, 2, 2, 1
    // read "1.", "1.1.", "1.2.", "2."; a run that opens at level 3 starts with "1.1.1.".
    for (std::size_t k = level + 1; k < counters.size(); ++k) counters[k] = 0;
    for (std::size_t k = 1; k < level; ++k) {
      if (counters[k] == 0) counters[k] = 1;
    }
    changes.push_back({list[i].start, m->consumed, text_list::level_marker(numbering, counters, level)});
  }
  std::vector<MarkerEdit> edits;
  edits.reserve(last - first + 1);
  for (std::size_t i = first; i <= last; ++i) {
    Change& c = changes[i - first];
    edits.push_back(MarkerEdit{list[i], c.old_length, std::move(c.text)});
  }
  rewrite_list_markers(edits);
  return first;
}

// Replaces many markers in one pass: check the shapes, splice the text once, then move the
// inlines. The edits use old offsets. Any shape the pass cannot reproduce goes to the slower
// marker-by-marker path, and that choice falls before the text is touched.
void Editor::rewrite_list_markers(const std::vector<MarkerEdit>& edits, std::optional<MarkerProps> props) {
  // The reference: each marker through the text primitives, last first.
  const auto one_by_one = [&] {
    // Going from last to first keeps the offsets of the edits still to come valid.
    for (std::size_t n = edits.size(); n > 0; --n) {
      const MarkerEdit& e = edits[n - 1];
      replace_list_marker(e.span.start, e.old_length, e.text);
      if (props) change_paragraph(e.span, [&](udf_model::Paragraph& p) { (*props)(n - 1, p); });
    }
  };
  if (edits.empty()) return;
  if (markers_one_by_one) return one_by_one();

  // The markers that change, in the old offsets; `delta` is the growth of
  // the text before the marker.
  struct Work {
    Offset start, old_length, new_length;
    std::int64_t delta;
  };
  std::vector<Work> work;
  std::int64_t total = 0;
  bool ok = true;
  // Deleting a marker that spans the whole body would replace the body by
  // a fresh empty paragraph: that case keeps the marker-by-marker path.
  const auto body = region == kRegionBody ? body_caret_bounds() : std::nullopt;
  for (std::size_t i = 0; i < edits.size() && ok; ++i) {
    const MarkerEdit& e = edits[i];
    const Offset s = e.span.start, l = e.old_length;
    const udf_model::Paragraph* p = paragraph_ref(doc.elements, e.span);
    // In document order, one per paragraph, the marker inside its paragraph
    // before the newline.
    ok = p != nullptr && (i == 0 || s >= edits[i - 1].span.end) && e.span.end <= doc.text.size() && s < e.span.end &&
         l < e.span.end - s;
    if (!ok) break;
    // A marker that already reads right adds no work, though its paragraph still gets its props
    // further down.
    if (l != 0 && std::u32string_view(doc.text).substr(s, l) == e.text) continue;
    // The shapes the one-pass mapping reproduces: the paragraph starts after
    // a newline with a non-empty text run that takes the new characters,
    // and only text runs start inside the old marker.
    const bool whole_body = l != 0 && body && s <= body->first && s + l >= body->second;
    ok = !whole_body && (s == 0 || doc.text[s - 1] == U'\n') && !p->inlines.empty() && p->inlines.front().is_run() &&
         walk::start(p->inlines.front()) == s && walk::length(p->inlines.front()) != 0;
    // Stops at the first inline at or past the marker's end, as only those starting inside the
    // marker matter here.
    for (std::size_t k = 1; ok && k < p->inlines.size(); ++k) {
      const Offset a = walk::start(p->inlines[k]);
      if (a <= s || (a < s + l && !p->inlines[k].is_run())) ok = false;
      if (a >= s + l) break;
    }
    // The growth is stored before this marker's own is added. If two markers each go from "9." to
    // "10.", the first has delta 0, the second 1, and total ends at 2.
    work.push_back(Work{s, l, e.text.size(), total});
    total += static_cast<std::int64_t>(e.text.size()) - static_cast<std::int64_t>(l);
  }
  if (!ok) return one_by_one();

  // The elements whose inlines move by the mapping below; the shift moves
  // every later one, which must all start behind them.
  const auto element_of = [&](Offset s) {
    for (const MarkerEdit& e : edits)
      if (e.span.start == s) return e.span.element;
    return std::size_t{0};
  };
  std::size_t first_el = 0, last_el = 0;
  Offset at = 0;
  if (!work.empty()) {
    first_el = element_of(work.front().start);
    last_el = element_of(work.back().start);
    ensure_bounds();
    for (std::size_t i = 0; i < doc.elements.size() && ok; ++i) {
      const Bounds& b = bounds_[i];
      if (b.none) continue;
      if (i < first_el) ok = b.high <= work.front().start;
    }
    // Afterwards `at` is one past the highest inline start in the mapped elements. shift_starts
    // moves what begins from there on, so the mapped elements are not moved twice.
    for (std::size_t i = first_el; i <= last_el && ok; ++i)
      walk::inlines(std::as_const(doc.elements[i]),
                    [&](const udf_model::Inline& in) { at = std::max(at, add_sat(walk::start(in), 1)); });
    for (std::size_t i = last_el + 1; i < doc.elements.size() && ok; ++i)
      if (!bounds_[i].none) ok = bounds_[i].low >= at;
    if (!ok) return one_by_one();
  }

  // Offsets saturate at both ends: a shift to the left stops at 0 instead of wrapping round.
  const auto moved = [](Offset x, std::int64_t d) -> Offset {
    if (d < 0) return x < static_cast<Offset>(-d) ? 0 : x - static_cast<Offset>(-d);
    return add_sat(x, static_cast<Offset>(d));
  };
  // Where an old offset lands: before a marker it moves with the text
  // before it, inside or at the end of one it goes behind the new marker.
  const auto map = [&](Offset x) {
    // Finds the first marker whose old end is not before x. With one marker at 10 growing from 3
    // to 4 characters, 10 stays 10, 11 to 13 become 14, and 14 becomes 15.
    const auto it = std::lower_bound(work.begin(), work.end(), x,
                                     [](const Work& w, Offset v) { return add_sat(w.start, w.old_length) < v; });
    if (it == work.end()) return moved(x, total);
    if (x <= it->start) return moved(x, it->delta);
    return moved(add_sat(it->start, it->new_length), it->delta);
  };

  if (!work.empty()) {
    // One splice covers everything from the first changed marker to the end of the last, with the
    // text in between copied over unchanged.
    const Offset r0 = work.front().start, r1 = work.back().start + work.back().old_length;
    std::u32string replacement;
    replacement.reserve(static_cast<std::size_t>(static_cast<std::int64_t>(r1 - r0) + total));
    Offset from = r0;
    std::size_t w = 0;
    for (const MarkerEdit& e : edits) {
      if (w == work.size()) break;
      // Edits whose marker stays the same have no entry in work, so their text is copied along
      // with the stretch around them.
      if (e.span.start != work[w].start) continue;
      replacement.append(doc.text, from, work[w].start - from);
      replacement += e.text;
      from = work[w].start + work[w].old_length;
      ++w;
    }
    splice_buffer(r0, r1, replacement);
    shift_starts(at, static_cast<std::ptrdiff_t>(total));
  }

  // Elements whose inlines all move by one amount are shifted in place and
  // recorded as shifts (runs of elements with the same amount as one step);
  // the others are changed whole.
  std::optional<journal::Shift> open_shift;
  // Ends the current run of shifts and records it as a single step if recording is on.
  const auto close_shift = [&] {
    if (open_shift && recording()) record(*open_shift);
    open_shift.reset();
  };
  std::size_t k = 0;
  // When no marker changes, kMaxOffset and 0 are neutral here, and the range is that of the edits
  // alone.
  const std::size_t low_el = std::min(edits.front().span.element, work.empty() ? kMaxOffset : first_el);
  const std::size_t high_el = std::max(edits.back().span.element, work.empty() ? 0 : last_el);
  for (std::size_t i = low_el; i <= high_el && i < doc.elements.size(); ++i) {
    const bool remap = !work.empty() && i >= first_el && i <= last_el;
    while (k < edits.size() && edits[k].span.element < i) ++k;
    const bool has_edit = props && k < edits.size() && edits[k].span.element == i;
    if (!remap && !has_edit) continue;
    if (remap && !has_edit) {
      // An element can move as a block when the start and end of each inline shift by the same
      // amount. A run that holds a growing marker keeps its start while its end moves, so its
      // element takes the other path.
      bool uniform = true, any = false;
      std::int64_t amount = 0;
      walk::inlines(std::as_const(doc.elements[i]), [&](const udf_model::Inline& in) {
        const Offset a = walk::start(in), b = add_sat(a, walk::length(in));
        const auto da = static_cast<std::int64_t>(map(a) - a), db = static_cast<std::int64_t>(map(b) - b);
        if (da != db || (any && da != amount) || b == kMaxOffset) uniform = false;
        amount = da;
        any = true;
      });
      if (uniform) {
        if (!any) {
          if (open_shift) open_shift->last = i + 1;  // nothing to move: the run of shifts goes on
          continue;
        }
        // A recorded shift has one amount, so a different one, 0 included, closes the run first.
        if (open_shift && open_shift->delta != amount) close_shift();
        if (amount != 0) {
          const auto step = static_cast<Offset>(amount);  // modular: exact, nothing saturates here
          walk::inlines(doc.elements[i], [&](udf_model::Inline& in) { walk::start_ref(in) += step; });
          // The cached bounds are moved by hand, because this branch does not go through
          // change_element.
          bounds_[i].low += step;
          bounds_[i].high += step;
          if (!open_shift) open_shift = journal::Shift{i, i + 1, amount};
          open_shift->last = i + 1;
        }
        continue;
      }
    }
    // Pending shifts are recorded before the element is changed, so the journal keeps the steps in
    // the order they were made.
    close_shift();
    change_element(i, [&](udf_model::Element& element) {
      if (remap) {
        walk::inlines(element, [&](udf_model::Inline& in) {
          const Offset a = walk::start(in);
          const Offset b = add_sat(a, walk::length(in));
          // A run starting at the marker keeps its start and so covers the new characters. One
          // lying wholly inside the old marker has both ends mapped behind the new one and becomes
          // empty.
          const Offset na = map(a), nb = map(b);
          in.set_span(na, nb > na ? nb - na : 0);
        });
      }
      // An element can hold several edited paragraphs, so all edits from k on that belong to it
      // are applied within the one change.
      for (std::size_t j = k; has_edit && j < edits.size() && edits[j].span.element == i; ++j) {
        if (udf_model::Paragraph* p = paragraph_mut(doc.elements, edits[j].span)) (*props)(j, *p);
      }
    });
  }
  close_shift();
  changed();
  // With no marker changed, the caret and selection stay where they were.
  if (work.empty()) return;
  // Pure insertions cannot empty a run, so the clean-up is needed only if old marker text went
  // away.
  if (std::any_of(work.begin(), work.end(), [](const Work& w) { return w.old_length != 0; })) prune_empty_runs();
  reset_selection_state();
  // The first changed marker has no growth before it, so its old start is still right in the new
  // text.
  anchor = caret = add_sat(work.front().start, work.front().new_length);
}

void Editor::replace_list_marker(Offset start, Offset old_length, std::u32string_view text) {
  // Skips the edit when the text already matches. Comparing with size minus start avoids an
  // overflow in start + old_length.
  if (old_length != 0 && start <= doc.text.size() && old_length <= doc.text.size() - start &&
      std::u32string_view(doc.text).substr(start, old_length) == text)
    return;
  reset_selection_state();
  anchor = caret = start;
  insert_raw(text);
  if (old_length == 0) return;
  reset_selection_state();
  // The new text went in first and pushed the old marker along: with "10." and a TAB inserted at
  // 20, the old marker now starts at 24 and is selected there for deletion.
  anchor = add_sat(start, text.size());
  caret = add_sat(anchor, old_length);
  delete_selection_internal();
}

// ---- Enter and Backspace ----

bool Editor::continue_text_list() {
  // Expects the paragraph break to be made already, with the caret at the start of the new
  // paragraph, and looks at the paragraph before it for a marker. False means that nothing was
  // changed.
  const std::vector<ParaSpan> list = region_spans();
  const auto k = index_at(list, caret);
  if (!k || *k == 0 || caret != list[*k].start) return false;
  const std::size_t p = *k - 1;
  const ParaSpan ps = list[p], ks = list[*k];
  const Offset p_end = std::min<Offset>(ps.end, doc.text.size());
  const std::u32string_view p_text =
      std::u32string_view(doc.text).substr(std::min<Offset>(ps.start, p_end), p_end - std::min<Offset>(ps.start, p_end));
  const auto marker = text_list::parse_marker(p_text);
  if (!marker) return false;
  const udf_model::Paragraph* pp = paragraph_ref(doc.elements, ps);
  if (pp == nullptr) return false;

  const bool k_empty = ks.end == add_sat(ks.start, 1) && ks.start < doc.text.size() && doc.text[ks.start] == U'\n';
  std::u32string_view rest = p_text.substr(std::min(marker->consumed, p_text.size()));
  // The newline has to go first, since is_blank does not count it and no item would ever look
  // blank.
  if (!rest.empty() && rest.back() == U'\n') rest.remove_suffix(1);
  const bool p_blank = std::all_of(rest.begin(), rest.end(), is_blank);

  // An empty new paragraph after an item with nothing but blanks behind its marker means Enter on
  // an empty item: it moves out one level, or at level 1 leaves the list.
  if (k_empty && p_blank) {
    const std::int64_t level = item_level(pp->left_indent);
    open_group();
    if (level > 1 && caret > 0 && doc.text[caret - 1] == U'\n') {
      // The empty item moves up a level instead of ending the list.
      reset_selection_state();
      // Selects just the newline before the caret, so the deletion takes back the break and joins
      // the two paragraphs. The spans are then fetched again, because the old ones no longer fit.
      anchor = caret - 1;
      delete_selection_internal();
      const auto again = region_spans();
      if (p < again.size()) {
        change_paragraph(again[p], [&](udf_model::Paragraph& q) { q.left_indent = kStep * static_cast<float>(level - 1); });
      }
      renumber_text_list(p);
      const auto after = text_list_item_at(ps.start);
      reset_selection_state();
      anchor = caret = after ? add_sat(after->start, after->length) : ps.start;
    } else {
      // The list ends: the marker goes, both paragraphs lose the geometry;
      // the caret stays in the new paragraph.
      const Offset new_start = ks.start - std::min<Offset>(marker->consumed, ks.start);
      reset_selection_state();
      anchor = ps.start;
      caret = add_sat(ps.start, marker->consumed);
      delete_selection_internal();
      for (const ParaSpan& s : {ps, ks}) {
        change_paragraph(s, [](udf_model::Paragraph& q) { q.left_indent = q.hanging = 0.0f; });
      }
      reset_selection_state();
      anchor = caret = new_start;
    }
    close_group();
    typing_run = false;
    dirty = true;
    return true;
  }

  const auto fmt = resolve_list_format(list, p, doc.text);
  if (!fmt) return false;
  const auto value = text_list::value_in(*marker, fmt->kind);
  // An item "4." is followed by 5; a label that does not read under the list's kind gives 1. The
  // largest value stays as it is instead of wrapping to 0.
  const std::uint32_t next = value ? (*value < UINT32_MAX ? *value + 1 : *value) : 1;
  // pp points into the element tree, which the insertion below changes, so the values are copied
  // out first.
  const float hanging = pp->hanging, left = pp->left_indent;
  const std::vector<udf_model::TabStop> stops = pp->tab_stops;
  open_group();
  reset_selection_state();
  anchor = caret = ks.start;
  insert_raw(fmt->marker(next));
  // The new item takes over the indent before the renumbering, so it is counted on the same level
  // as its predecessor.
  change_paragraph(ks, [&](udf_model::Paragraph& q) {
    q.hanging = hanging;
    q.left_indent = left;
    q.tab_stops = stops;
  });
  // Later items move up: after Enter behind "2.", the new item is "3." and the former "3." becomes
  // "4.".
  renumber_text_list(*k);
  const auto after = text_list_item_at(ks.start);
  reset_selection_state();
  anchor = caret = after ? add_sat(after->start, after->length) : ks.start;
  close_group();
  typing_run = false;
  dirty = true;
  return true;
}

// Works in two presses. The first, with the caret directly behind a marker, only selects the
// marker; the second, with exactly that selection, moves the item out one level or removes the
// marker.
bool Editor::list_marker_backspace() {
  if (!extra_ranges.empty()) return false;
  if (anchor != caret) {
    const auto [low, high] = selection_bounds();
    const auto item = text_list_item_at(low);
    if (!item || item->start != low || add_sat(item->start, item->length) != high) return false;
    const ParaSpan span = region_spans()[item->index];
    const udf_model::Paragraph* p = paragraph_ref(doc.elements, span);
    if (p != nullptr && raw_level(p->left_indent) > 1) {
      reset_selection_state();
      // text_list_indent accepts only a caret at an edge of the marker, so the selection collapses
      // to its end first.
      anchor = caret = high;
      text_list_indent(-1);
      return true;
    }
    open_group();
    snapshot();
    reset_selection_state();
    anchor = caret = low;
    // With the selection collapsed to a caret, this clears one paragraph's marker and not those of
    // its neighbours.
    apply_text_list(std::nullopt);
    // Once this paragraph has no marker, the items behind it form a run of their own: taking the
    // marker off "2." turns the following "3." into "1.".
    if (item->index + 1 < region_spans().size()) renumber_text_list(item->index + 1);
    reset_selection_state();
    anchor = caret = span.start;
    close_group();
    typing_run = false;
    dirty = true;
    return true;
  }
  const auto item = text_list_item_at(caret);
  if (!item || caret != add_sat(item->start, item->length)) return false;
  // The anchor stays behind the marker while the caret goes to its start, which leaves the marker
  // selected for the next press. No text changes here.
  caret = item->start;
  typing_style.reset();
  typing_run = false;
  return true;
}

}  // namespace editor_core
