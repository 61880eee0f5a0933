/*
 * Edits a document while keeping enough history to step back and forth. snapshot() opens an undo
 * entry that holds no copy of the document; later changes append inverse steps to it, and undo()
 * or redo() lets replay() run those steps backwards while it builds the opposite entry. Steps hold
 * old state, so begin_element_change, record_page and record_styles must run before the change
 * they cover. Changes also have to keep the running cost, the per-element bounds and the layout
 * touch report in step with the document, because these are adjusted by differences and not
 * recomputed each time.
 */
#include "editor_core/editor.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "editor_core/offsets.h"
#include "walk.h"

namespace editor_core {

using udf_model::Element;
using udf_model::Inline;

namespace {

// Where size_t has 32 bits, a larger cost reads as the maximum instead of wrapping to a small
// number that would pass under a budget.
std::size_t size_sat(std::uint64_t v) {
  return v > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                     : static_cast<std::size_t>(v);
}

// Runs of top-level elements that moved uniformly, collected while a pass
// goes through the list and recorded as one shift each.
class ShiftRanges {
 public:
  explicit ShiftRanges(std::int64_t delta) : delta_(delta) {}
  // The range is half open. Callers pass rising indexes and call close before skipping an element
  // that has inlines but did not move, since replay shifts everything between first_ and last_.
  void uniform(std::size_t i) {
    if (!open_) {
      open_ = true;
      first_ = i;
    }
    last_ = i + 1;
  }
  // An element without inlines moves trivially: it may sit inside a run.
  void neutral(std::size_t i) {
    // With element 2 uniform, 3 neutral and 4 uniform, one Shift over [2, 5) results. A neutral
    // element cannot open a run, so a list without inlines records nothing.
    if (open_) last_ = i + 1;
  }
  template <class Record>
  void close(Record record) {
    // Closing with no open run is a no-op, so callers need not check first.
    if (open_) record(journal::Shift{first_, last_, delta_});
    open_ = false;
  }

 private:
  std::int64_t delta_;
  bool open_ = false;
  std::size_t first_ = 0, last_ = 0;
};

}  // namespace

Editor::Editor(udf_model::Document document) : doc(std::move(document)) {
  auto& list = doc.elements;
  const bool has_paragraph = std::any_of(list.begin(), list.end(), [](const Element& e) { return e.paragraph(); });
  if (!has_paragraph) {
    // The new paragraph goes in front of the first footer. Without a footer, find_if yields the
    // end and the paragraph is appended, which needs no newline.
    const auto footer = std::find_if(list.begin(), list.end(),
                                     [](const Element& e) { return e.is_container(Element::Container::kFooter); });
    const std::size_t index = static_cast<std::size_t>(footer - list.begin());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), offsets::empty_paragraph());
    if (index + 1 < list.size()) {
      // Something follows: the paragraph needs its newline in the text.
      const Offset p = std::min<Offset>(editor_core::top_level_spans(list)[index].start, doc.text.size());
      doc.text.insert(doc.text.begin() + static_cast<std::ptrdiff_t>(p), U'\n');
      // Starts have to follow the character just inserted at p. This is the free function on the
      // list, so the repair leaves no undo step.
      editor_core::shift_starts(list, p, 1);
    }
  }
  // Counted once, after the repair above. From here on cost_ is only adjusted by differences or
  // restored from a history entry.
  cost_ = snapshot_cost::text_bytes(doc.text) + static_cast<std::uint64_t>(snapshot_cost::walk(doc.elements));
}

std::size_t Editor::state_cost() const { return size_sat(cost_); }

// This copies the whole text and element tree, unlike snapshot(), which stores only the selection,
// region and cost.
Snapshot Editor::capture() const {
  return Snapshot{doc.page, doc.text, doc.elements, doc.styles, anchor, caret, region};
}

// ---------------------------------------------------------------------------
// Spans

const std::vector<ParaSpan>& Editor::paragraph_spans() const {
  // The reference returned points at the cache, so its contents are rewritten by the first call
  // after the cache is invalidated. A caller must not hold on to it across a change.
  if (!para_valid_ || recompute_spans_always) {
    paragraph_spans_into(doc.elements, para_spans_);
    // Paragraphs with equal starts still count as sorted, because only a start smaller than its
    // predecessor breaks the order.
    para_sorted_ = std::is_sorted(para_spans_.begin(), para_spans_.end(),
                                  [](const ParaSpan& a, const ParaSpan& b) { return a.start < b.start; });
    para_valid_ = true;
  }
  return para_spans_;
}

const std::vector<TopSpan>& Editor::top_level_spans() const {
  if (!top_valid_ || recompute_spans_always) {
    top_level_spans_into(doc.elements, top_spans_);
    top_valid_ = true;
  }
  return top_spans_;
}

Editor::Bounds Editor::bounds_of(const Element& e) {
  // Runs covering 4..9 and 12..15 give low 4 and high 15. The gap between them is invisible here,
  // so bounds can rule an element out but cannot prove that an inline overlaps a range. An end
  // that would overflow is held at the maximum offset.
  Editor::Bounds b;
  walk::inlines(e, [&](const Inline& in) {
    const Offset s = walk::start(in);
    b.none = false;
    b.low = std::min(b.low, s);
    b.high = std::max(b.high, add_sat(s, walk::length(in)));
  });
  return b;
}

void Editor::ensure_bounds() const {
  // While the flag is set, bounds_ runs parallel to doc.elements, one entry per index. Code that
  // changes elements must update the entry or clear the flag.
  if (bounds_valid_) return;
  bounds_.resize(doc.elements.size());
  for (std::size_t i = 0; i < doc.elements.size(); ++i) bounds_[i] = bounds_of(doc.elements[i]);
  bounds_valid_ = true;
}

void Editor::refresh_bounds(std::size_t index) {
  // With invalid bounds there is nothing to repair: the next ensure_bounds computes them all.
  if (bounds_valid_) bounds_[index] = bounds_of(doc.elements[index]);
}

// ---------------------------------------------------------------------------
// Recording

void Editor::record(journal::Step step) {
  // Both neighbouring states are stored as steps away from the current one. After an undo, a
  // change made without a new snapshot therefore has to be undone on the way to either side, so
  // the newest undo entry and the newest redo entry both get the step.
  if (!history_.undo.empty() && !history_.redo.empty()) {
    history_.append(history_.redo.back(), step);
    history_.append(history_.undo.back(), std::move(step));
  } else if (!history_.undo.empty()) {
    history_.append(history_.undo.back(), std::move(step));
  } else if (!history_.redo.empty()) {
    history_.append(history_.redo.back(), std::move(step));
  }
}

void Editor::add_tree_cost(std::uint64_t before, std::uint64_t after) {
  // The subtraction stops at zero, so an overestimated old cost cannot wrap the unsigned total.
  // The text buffer's bytes pass through here too.
  cost_ = cost_ - std::min(cost_, before) + after;
}

std::uint64_t Editor::begin_element_change(std::size_t index) {
  const Element& e = doc.elements[index];
  if (recording()) {
    // One full copy per entry is enough, since replay puts the whole element back whatever was
    // done to it later. The two entries are tested separately because one may hold the copy
    // already while the other does not.
    const bool for_undo = !history_.undo.empty() && !History::keeps_element(history_.undo.back(), index);
    const bool for_redo = !history_.redo.empty() && !History::keeps_element(history_.redo.back(), index);
    if (for_undo) history_.append(history_.undo.back(), journal::Elements{index, {e}, 1});
    if (for_redo) history_.append(history_.redo.back(), journal::Elements{index, {e}, 1});
  }
  // The caller hands this old cost to end_element_change, which exchanges it for the new one.
  return snapshot_cost::element(e);
}

std::size_t Editor::erase_attribute(std::size_t index, std::string_view key, std::string_view value) {
  if (index >= doc.elements.size()) return 0;
  Element& e = doc.elements[index];
  // An entry that keeps the whole element already needs no values.
  HistoryEntry* undo_entry =
      !history_.undo.empty() && !History::keeps_element(history_.undo.back(), index) ? &history_.undo.back() : nullptr;
  HistoryEntry* redo_entry =
      !history_.redo.empty() && !History::keeps_element(history_.redo.back(), index) ? &history_.redo.back() : nullptr;
  // Each erased entry lowers the element's cost by its key and value bytes
  // (the sums never come near saturating: those bytes are all in memory).
  std::uint64_t removed_cost = 0;
  std::size_t map = 0, erased = 0;
  for_each_attr_map(e, [&](udf_model::AttrMap& attrs, bool text) {
    // Maps that are not text are counted as well, so the recorded number stays the map's position
    // in the full traversal.
    const std::size_t at = map++;
    if (!text) return;
    // A key with a different value is left alone; both must match before the entry is taken out.
    const auto found = attrs.find(key);
    if (found == attrs.end() || found->second != value) return;
    auto node = attrs.extract(found);
    ++erased;
    removed_cost += node.key().size() + node.mapped().size();
    // The redo entry takes a copy first, because the undo line below moves the value out of the
    // node.
    if (redo_entry != nullptr) history_.append_attr(*redo_entry, key, {index, at, node.mapped()});
    if (undo_entry != nullptr) history_.append_attr(*undo_entry, key, {index, at, std::move(node.mapped())});
  });
  if (erased > 0) {
    touch_elements(index, 1, 1);
    add_tree_cost(removed_cost, 0);
    changed();
  }
  return erased;
}

void Editor::end_element_change(std::size_t index, std::uint64_t cost_before) {
  // Cost, bounds and touch report are all taken from the element as it now stands, so this must
  // follow the last edit. The index has to be the one given to begin_element_change.
  touch_elements(index, 1, 1);
  add_tree_cost(cost_before, snapshot_cost::element(doc.elements[index]));
  refresh_bounds(index);
  changed();
}

void Editor::record_page() {
  // The layout is told even when no history entry exists to record into.
  touch_all();
  if (recording()) record(journal::Page{doc.page});
}

void Editor::record_styles() {
  touch_all();
  if (recording()) record(journal::Styles{doc.styles});
}

// ---------------------------------------------------------------------------
// The layout touch report

void Editor::touch_elements(std::size_t index, std::size_t removed, std::size_t inserted) {
  // The report is a single range that grows to cover all changes so far, expressed in indexes of
  // the current list. If [2, 5) was touched and element 1 is now replaced by three, the old range
  // maps to [4, 7) and the union becomes [1, 7).
  LayoutTouch& t = touch_;
  t.any = true;
  const std::size_t behind = index + removed;
  // An index of the list before this change, as an index after it: behind
  // the replaced elements it moves by the change in count; inside them it
  // lands on the new ones' start (a range's end on their end).
  const auto map = [&](std::size_t i, bool is_end) {
    // An end equal to index lies before the change and stays put, while a start at index belongs
    // to what is replaced or pushed back.
    if (i < index || (i == index && is_end)) return i;
    if (i >= behind) return i - removed + inserted;
    return is_end ? index + inserted : index;
  };
  if (t.elements) {
    t.first = std::min(map(t.first, false), index);
    t.end = std::max(map(t.end, true), index + inserted);
  } else {
    t.first = index;
    t.end = index + inserted;
    t.elements = true;
  }
}

void Editor::touch_text(Offset from, Offset removed, Offset inserted) {
  LayoutTouch& t = touch_;
  t.any = true;
  const Offset new_end = add_sat(from, inserted);
  if (t.text) {
    Offset to = t.text_to;
    // Only the end needs mapping; a start behind the change is replaced by from through the min
    // below. With 10..20 touched, replacing 3 characters at 5 by 1 moves the end to 18 and gives
    // 5..18.
    if (to > from) to = to >= add_sat(from, removed) ? to - removed + inserted : new_end;
    t.text_from = std::min(t.text_from, from);
    t.text_to = std::max(to, new_end);
  } else {
    t.text_from = from;
    t.text_to = new_end;
    t.text = true;
  }
}

// ---------------------------------------------------------------------------
// Changing the document

void Editor::splice_buffer(Offset from, Offset to, std::u32string_view replacement) {
  std::u32string& text = doc.text;
  // Out-of-range positions are clamped, and a to below from becomes an empty range, which makes
  // the call a pure insertion.
  from = std::min<Offset>(from, text.size());
  to = std::clamp<Offset>(to, from, text.size());
  // This view points into the buffer itself, so its cost and its copy for undo must be taken
  // before text.replace runs. Inline starts are not moved here; shift_starts and clamp_offsets do
  // that.
  const std::u32string_view old(text.data() + from, to - from);
  add_tree_cost(snapshot_cost::text_bytes(old), snapshot_cost::text_bytes(replacement));
  if (recording()) record(journal::Text{from, std::u32string(old), replacement.size()});
  touch_text(from, to - from, replacement.size());
  text.replace(from, to - from, replacement);
}

void Editor::shift_starts(Offset at, std::ptrdiff_t delta) { shift_starts_in(0, doc.elements.size(), at, delta); }

// With at being 0 every start qualifies, so the elements in the range move whole. The end of the
// range is clamped to the list.
void Editor::shift_elements(std::size_t first, std::size_t last, std::ptrdiff_t delta) {
  shift_starts_in(first, std::min(last, doc.elements.size()), 0, delta);
}

// Elements that move as a whole are recorded as compact Shift runs, and only those moving in part
// or saturating are copied for undo. The bounds decide which case applies without visiting the
// inlines of elements that stay put.
void Editor::shift_starts_in(std::size_t first, std::size_t last, Offset at, std::ptrdiff_t delta) {
  if (delta == 0 || first >= last) return;
  ensure_bounds();
  ShiftRanges ranges(delta);
  const auto rec = [&](journal::Step s) { record(std::move(s)); };
  const Offset step = static_cast<Offset>(delta);  // modular: exact where nothing saturates
  // Negating the lowest possible delta directly would overflow, so one is added before and after:
  // -3 gives -(-2) + 1 = 3.
  const Offset magnitude = delta > 0 ? step : static_cast<Offset>(-(delta + 1)) + 1;
  for (std::size_t i = first; i < last; ++i) {
    Element& e = doc.elements[i];
    Bounds& b = bounds_[i];
    if (b.none) {  // no inline: moves trivially
      ranges.neutral(i);
      continue;
    }
    // An end exactly at `at` is not skipped, because an empty inline may start there and has to
    // move.
    if (b.high < at) {  // every start lies before `at`
      ranges.close(rec);
      continue;
    }
    // No start saturates, and (moving back) no end was saturated, so the
    // bounds move with the inlines.
    const bool fits = delta > 0 ? b.high <= kMaxOffset - magnitude : b.low >= magnitude && b.high < kMaxOffset;
    if (b.low >= at && fits) {  // every inline moves, none saturates
      walk::inlines(e, [&](Inline& in) { walk::start_ref(in) += step; });
      b.low += step;
      b.high += step;
      ranges.uniform(i);
      continue;
    }
    // Some inlines move and some do not, or a start saturates: the element
    // is kept whole for undo.
    bool moves = false;
    walk::inlines(std::as_const(e), [&](const Inline& in) { moves = moves || walk::start(in) >= at; });
    // The open run ends before this element whether or not it moves, otherwise replay would shift
    // it along with its neighbours.
    ranges.close(rec);
    if (!moves) continue;
    if (recording()) (void)begin_element_change(i);  // keeps the old copy; the cost does not change
    element_ops::shift_starts(e, at, delta);
    touch_elements(i, 1, 1);
    b = bounds_of(e);
  }
  // A run that reaches the last element is still open after the loop and would be missing from the
  // history.
  if (recording()) ranges.close(rec);
  changed();
}

void Editor::clamp_offsets(Offset from, Offset to) {
  if (from >= to) return;
  ensure_bounds();
  const Offset width = to - from;
  // A Shift holds a signed 64-bit delta. A wider range cannot be expressed that way, so its
  // elements all take the whole-copy path and the placeholder delta 0 is never recorded.
  const bool exact = width <= static_cast<Offset>(std::numeric_limits<std::int64_t>::max());
  ShiftRanges ranges(exact ? -static_cast<std::int64_t>(width) : 0);
  const auto rec = [&](journal::Step s) { record(std::move(s)); };
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    Element& e = doc.elements[i];
    Bounds& b = bounds_[i];
    if (b.none) {
      ranges.neutral(i);
      continue;
    }
    if (b.high <= from) {  // every inline ends before the range
      ranges.close(rec);
      continue;
    }
    // Behind the range and no end saturated (a saturated end would come back
    // shorter): every inline moves back by the width.
    if (b.low >= to && b.high < kMaxOffset && exact) {
      walk::inlines(e, [&](Inline& in) { walk::start_ref(in) -= width; });
      b.low -= width;
      b.high -= width;
      ranges.uniform(i);
      continue;
    }
    ranges.close(rec);
    // An element that reaches into the range may have inlines shortened as well as moved, which no
    // single delta can reverse, so a copy is kept.
    if (recording()) (void)begin_element_change(i);
    element_ops::clamp_offsets(e, from, to);
    touch_elements(i, 1, 1);
    b = bounds_of(e);
  }
  if (recording()) ranges.close(rec);
  changed();
}

void Editor::apply_run_in_range(Offset from, Offset to, FnRef<void(Inline::Run&)> action) {
  ensure_bounds();
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    // Ranges that merely touch do not overlap: an element ending at from or starting at to is
    // skipped.
    if (bounds_[i].none || bounds_[i].low >= to || bounds_[i].high <= from) continue;
    bool touched = false;
    element_ops::for_each_inline(doc.elements[i], [&](const Inline& in) {
      const Inline::Run* r = in.run();
      // The element is searched for a run that really overlaps before change_element is called, so
      // a gap between runs does not cause a needless undo copy. An empty run cannot satisfy the
      // strict comparison.
      if (r != nullptr && std::min(to, in.end()) > std::max(from, r->start)) touched = true;
    });
    if (touched) change_element(i, [&](Element& e) { element_ops::apply_run_in_range(e, from, to, action); });
  }
}

void Editor::apply_char_style_range(Offset from, Offset to, FnRef<void(udf_model::CharStyle&)> action) {
  apply_run_in_range(from, to, [&](Inline::Run& r) { action(r.style); });
}

namespace detail {
std::optional<std::pair<std::size_t, bool>> grow_target(const udf_model::Paragraph& p, Offset position, Offset count,
                                                        bool prefer_before);
void grow(udf_model::Paragraph& p, std::pair<std::size_t, bool> target, Offset position, Offset count);
udf_model::Paragraph* find_grow(Element& element, Offset position, Offset count, bool prefer_before,
                                std::pair<std::size_t, bool>& target);
}  // namespace detail

bool Editor::grow_run_in_elements(Offset position, Offset count, bool prefer_before) {
  ensure_bounds();
  const Offset behind = add_sat(position, count);
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    // A run that ends at or contains the position, or one starting behind the
    // new text, lies within the element's bounds.
    const Bounds& b = bounds_[i];
    // For position 10 and count 2, an element spanning 4..10 qualifies only with prefer_before,
    // while one spanning 12..20 qualifies through the second test, which looks at offset 12.
    const bool before = prefer_before && b.low < position && position <= b.high;
    if (b.none || (!before && !(b.low <= behind && behind <= b.high))) continue;
    std::pair<std::size_t, bool> target;
    // This first search changes nothing, so an element without a suitable run is not recorded.
    if (detail::find_grow(doc.elements[i], position, count, prefer_before, target) == nullptr) continue;
    change_element(i, [&](Element& e) {
      // The search is repeated on the element handed to the callback, so the paragraph and target
      // belong to the object being edited. The inputs are the same, so it finds a run again.
      udf_model::Paragraph* p = detail::find_grow(e, position, count, prefer_before, target);
      detail::grow(*p, target, position, count);
    });
    return true;
  }
  return false;
}

void Editor::prune_empty_runs() {
  // Elements are scanned first, so only those holding an empty run, image or barcode are changed
  // and kept for undo. Other inlines of zero length do not trigger a change.
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    bool touched = false;
    element_ops::for_each_inline(doc.elements[i], [&](const Inline& in) {
      if (in.length() != 0) return;
      if (in.is_run() || in.element()->name == "image" || in.element()->name == "barcode") touched = true;
    });
    if (touched) change_element(i, [](Element& e) { element_ops::prune_empty_runs(e); });
  }
}

void Editor::insert_elements(std::size_t index, std::vector<Element> elements) {
  replace_elements(index, 0, std::move(elements));
}

void Editor::remove_elements(std::size_t index, std::size_t count) { replace_elements(index, count, {}); }

void Editor::replace_elements(std::size_t index, std::size_t count, std::vector<Element> elements) {
  auto& list = doc.elements;
  // An index past the end appends, and a count reaching too far stops at the end of the list.
  index = std::min(index, list.size());
  count = std::min(count, list.size() - index);
  if (count == 0 && elements.empty()) return;
  const auto first = list.begin() + static_cast<std::ptrdiff_t>(index);
  const auto last = first + static_cast<std::ptrdiff_t>(count);
  std::uint64_t before = 0, after = 0;
  // Both costs are summed before the moves below, which leave the source elements hollow.
  for (auto it = first; it != last; ++it) before += snapshot_cost::element(*it);
  for (const Element& e : elements) after += snapshot_cost::element(e);
  add_tree_cost(before, after);
  const std::size_t inserted = elements.size();
  std::vector<Element> removed(std::make_move_iterator(first), std::make_move_iterator(last));
  const auto at = list.erase(first, last);
  list.insert(at, std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end()));
  // The old elements were moved out of the list, so history takes them over without a deep copy.
  // Only the number of new ones is stored, as replay reads their contents from the list.
  if (recording()) record(journal::Elements{index, std::move(removed), inserted});
  touch_elements(index, count, inserted);
  if (bounds_valid_) {
    const auto b = bounds_.begin() + static_cast<std::ptrdiff_t>(index);
    bounds_.erase(b, b + static_cast<std::ptrdiff_t>(count));
    // Placeholder entries first bring bounds_ back to the length of the list, then each new index
    // is computed.
    bounds_.insert(bounds_.begin() + static_cast<std::ptrdiff_t>(index), inserted, Bounds{});
    for (std::size_t i = index; i < index + inserted; ++i) refresh_bounds(i);
  }
  changed();
}

// ---------------------------------------------------------------------------
// History

void Editor::replay(HistoryEntry& entry, HistoryEntry& out) {
  auto& list = doc.elements;
  // Later steps were recorded against the result of earlier ones, so their positions only fit when
  // the newest is undone first. The inverses land in out in that same order, and replaying out
  // from its back makes the changes again in their original order.
  for (auto it = entry.steps.rbegin(); it != entry.steps.rend(); ++it) {
    std::visit(
        [&](auto& step) {
          using T = std::decay_t<decltype(step)>;
          if constexpr (std::is_same_v<T, journal::Text>) {
            touch_text(step.at, step.inserted, step.removed.size());
            std::u32string now = doc.text.substr(step.at, step.inserted);
            doc.text.replace(step.at, step.inserted, step.removed);
            // If "x" at 5 had been replaced by "ab", the step {5, "x", 2} restores "x" and leaves
            // {5, "ab", 1} as its inverse.
            out.steps.push_back(journal::Text{step.at, std::move(now), step.removed.size()});
          } else if constexpr (std::is_same_v<T, journal::Elements>) {
            touch_elements(step.first, step.inserted, step.removed.size());
            const auto first = list.begin() + static_cast<std::ptrdiff_t>(step.first);
            if (step.removed.size() == step.inserted) {
              // With equal counts the elements trade places, so nothing behind them in the list
              // moves, and step.removed then holds what the inverse needs.
              std::swap_ranges(first, first + static_cast<std::ptrdiff_t>(step.inserted), step.removed.begin());
              out.steps.push_back(journal::Elements{step.first, std::move(step.removed), step.inserted});
            } else {
              const auto last = first + static_cast<std::ptrdiff_t>(step.inserted);
              std::vector<Element> now(std::make_move_iterator(first), std::make_move_iterator(last));
              const auto at = list.erase(first, last);
              const std::size_t restored = step.removed.size();
              list.insert(at, std::make_move_iterator(step.removed.begin()),
                          std::make_move_iterator(step.removed.end()));
              out.steps.push_back(journal::Elements{step.first, std::move(now), restored});
            }
          } else if constexpr (std::is_same_v<T, journal::Shift>) {
            // The forward shift was exact, so the old starts come back exactly
            // (modular arithmetic undoes modular arithmetic).
            const Offset back = Offset{0} - static_cast<Offset>(step.delta);
            for (std::size_t i = step.first; i < step.last && i < list.size(); ++i) {
              walk::inlines(list[i], [&](Inline& in) { walk::start_ref(in) += back; });
            }
            // Negating through unsigned arithmetic avoids signed overflow for the lowest delta.
            const auto negated = static_cast<std::int64_t>(std::uint64_t{0} - static_cast<std::uint64_t>(step.delta));
            out.steps.push_back(journal::Shift{step.first, step.last, negated});
          } else if constexpr (std::is_same_v<T, journal::Page>) {
            touch_all();
            std::swap(doc.page, step.removed);
            out.steps.push_back(journal::Page{std::move(step.removed)});
          } else if constexpr (std::is_same_v<T, journal::Styles>) {
            touch_all();
            std::swap(doc.styles, step.removed);
            out.steps.push_back(journal::Styles{std::move(step.removed)});
          } else {
            for (const journal::Attr::Item& item : step.items) touch_elements(item.element, 1, 1);
            swap_attribute_values(list, step);
            out.steps.push_back(std::move(step));
          }
        },
        *it);
  }
  // Steps were pushed into out directly, so its size is summed here; undo() and redo() then add it
  // to the history total.
  out.bytes = 0;
  for (const auto& step : out.steps) out.bytes += step_bytes(step);
  // Starts and elements were changed without touching bounds_. The cost is not adjusted either:
  // the caller takes it from the entry.
  bounds_valid_ = false;
}

void Editor::snapshot() {
  if (history_probe != nullptr) history_probe->on_snapshot(*this);
  delete_run = 0;
  if (history_.group_depth > 0) {
    // Inside a group only the first call opens an entry, so everything up to the outermost close
    // is undone in one step.
    if (history_.group_snapshotted) return;
    history_.group_snapshotted = true;
  }
  HistoryEntry entry;
  entry.anchor = anchor;
  entry.caret = caret;
  entry.region = region;
  // The cost is stored with the state, which lets undo() restore it without walking the tree.
  entry.state_cost = cost_;
  history_.undo.push_back(std::move(entry));
  // A new snapshot abandons the redo branch, so its bytes have to leave the total before the
  // entries are dropped.
  for (const HistoryEntry& r : history_.redo) history_.sub_bytes(r.bytes);
  history_.redo.clear();
  const std::size_t cost = size_sat(cost_);
  history_.undo_cost = add_sat(history_.undo_cost, cost);
  // undo_costs mirrors undo entry for entry; pushes and pops must always be made on both.
  history_.undo_costs.push_back(cost);
  trim_history();
}

void Editor::trim_history() {
  auto& h = history_;
  const auto over = [&] {
    if (h.undo.size() > kUndoEntryLimit || h.undo_cost > kUndoCostBudget) return true;
#ifdef __wasm__
    if (h.bytes() > kModuleHistoryBytes) return true;
#endif
    return false;
  };
  // The oldest entries go first. That leaves the rest usable, since each is reached from the newer
  // state next to it. The newest entry stays even if it alone exceeds the budget, so the latest
  // change can still be undone.
  while (h.undo.size() > 1 && over()) {
    h.sub_bytes(h.undo.front().bytes);
    h.undo.pop_front();
    h.undo_cost = sub_sat(h.undo_cost, h.undo_costs.front());
    h.undo_costs.pop_front();
  }
}

void Editor::undo() {
  if (history_probe != nullptr) history_probe->on_undo(*this);
  auto& h = history_;
  if (h.undo.empty()) return;
  HistoryEntry entry = std::move(h.undo.back());
  h.undo.pop_back();
  h.undo_cost = sub_sat(h.undo_cost, h.undo_costs.back());
  h.undo_costs.pop_back();
  h.sub_bytes(entry.bytes);
  // The redo entry must note selection, region and cost now, before they are overwritten by those
  // of the entry being restored.
  HistoryEntry out;
  out.anchor = anchor;
  out.caret = caret;
  out.region = region;
  out.state_cost = cost_;
  replay(entry, out);
  anchor = entry.anchor;
  caret = entry.caret;
  region = entry.region;
  cost_ = entry.state_cost;
  h.add_bytes(out.bytes);
  h.redo.push_back(std::move(out));
  changed();
  if (history_probe != nullptr) history_probe->on_restored(*this);
  settle_after_restore();
}

void Editor::redo() {
  if (history_probe != nullptr) history_probe->on_redo(*this);
  auto& h = history_;
  if (h.redo.empty()) return;
  HistoryEntry entry = std::move(h.redo.back());
  h.redo.pop_back();
  h.sub_bytes(entry.bytes);
  HistoryEntry out;
  out.anchor = anchor;
  out.caret = caret;
  out.region = region;
  out.state_cost = cost_;
  replay(entry, out);
  // This is the cost of the state being left, which the new undo entry leads back to, so it is
  // read before cost_ is replaced below.
  const std::size_t cost = size_sat(cost_);
  h.undo_cost = add_sat(h.undo_cost, cost);
  h.undo_costs.push_back(cost);
  anchor = entry.anchor;
  caret = entry.caret;
  region = entry.region;
  cost_ = entry.state_cost;
  h.add_bytes(out.bytes);
  h.undo.push_back(std::move(out));
  changed();
  // The probe sees the state as it was stored, before the selection is clamped and the flags are
  // reset.
  if (history_probe != nullptr) history_probe->on_restored(*this);
  settle_after_restore();
}

void Editor::settle_after_restore() {
  // The selection and region come back as they were at the snapshot; the
  // region's container may be gone, and the selection must lie within it.
  clamp_selection_to_region();
  delete_run = 0;
  typing_run = false;
  dirty = true;
}

void Editor::open_group() {
  if (history_probe != nullptr) history_probe->on_open_group();
  // The depth stops at its maximum, as wrapping to zero would end the grouping with groups still
  // open.
  if (history_.group_depth != std::numeric_limits<std::uint32_t>::max()) ++history_.group_depth;
}

void Editor::close_group() {
  if (history_probe != nullptr) history_probe->on_close_group();
  const std::uint32_t before = history_.group_depth;
  if (before > 0) --history_.group_depth;
  // Only the outermost close ends the group; with two open, the first close leaves the shared
  // entry in use. A close without an open group leaves the depth at zero but still resets both
  // flags.
  if (before <= 1) {
    history_.group_snapshotted = false;
    typing_run = false;
  }
}

}  // namespace editor_core
