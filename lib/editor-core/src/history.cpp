/*
 * Keeps the undo journal compact and accounts for the memory it holds. New steps enter through
 * History::append or append_attr, which fold them into a recent step where the result stays the
 * same and otherwise add them at the end. Either way recount carries a change in size into both
 * the entry's byte count and the history's total, using the estimates of step_bytes and
 * element_bytes. Attribute steps are replayed by swap_attribute_values, which leaves the step
 * holding its own inverse, so one routine serves both directions.
 */
#include "editor_core/history.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace editor_core {

using udf_model::AttrMap;
using udf_model::Element;

namespace {

// Rough heap use of standard containers: what the allocator is asked for,
// plus a node header for map entries.
std::size_t string_bytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }
std::size_t map_bytes(const AttrMap& attrs) {
  std::size_t total = 0;
  for (const auto& [key, value] : attrs) total += 32 + sizeof(std::pair<const std::string, std::string>) + string_bytes(key) + string_bytes(value);
  return total;
}

std::size_t value_bytes(const std::optional<std::string>& value) { return value ? string_bytes(*value) : 0; }

std::size_t list_bytes(const std::vector<Element>& list) {
  std::size_t total = list.capacity() * sizeof(Element);
  // element_bytes includes the element itself, which the capacity above has already counted, so
  // only its heap part is added. A list with room for 4 that holds 3 elements counts 4 slots plus
  // three heap parts.
  for (const Element& e : list) total += element_bytes(e) - sizeof(Element);
  return total;
}

// Limit on how many steps keeps_element and append go back, so that adding to a very long entry
// does not get slower with its length.
constexpr std::size_t kLookBack = 16;

// The ranges are half-open, so 2 to 4 and 4 to 6 are disjoint.
bool disjoint(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) { return a1 <= b0 || b1 <= a0; }

// Whether the top-level elements step `e` replaced are the same number as
// it put in (the indices of the elements behind them did not move).
bool in_place(const journal::Elements& e) { return e.removed.size() == e.inserted; }

}  // namespace

// Counts capacity rather than size, because reserved slots take memory too. Nested tables and
// containers are followed to any depth through list_bytes, which calls back here.
std::size_t element_bytes(const Element& e) {
  std::size_t total = sizeof(Element);
  if (const auto* p = e.paragraph()) {
    total += map_bytes(p->attrs) + p->tab_stops.capacity() * sizeof(udf_model::TabStop);
    total += p->inlines.capacity() * sizeof(udf_model::Inline);
    for (const auto& in : p->inlines) {
      if (const auto* r = in.run()) {
        total += string_bytes(r->style.family) + map_bytes(r->attrs);
      } else {
        total += string_bytes(in.element()->name) + map_bytes(in.element()->attrs);
      }
    }
  } else if (const auto* t = e.table()) {
    total += map_bytes(t->attrs) + t->rows.capacity() * sizeof(udf_model::TableRow);
    for (const auto& row : t->rows) {
      total += map_bytes(row.attrs) + row.cells.capacity() * sizeof(udf_model::TableCell);
      for (const auto& cell : row.cells) total += map_bytes(cell.attrs) + list_bytes(cell.children);
    }
  } else if (const auto* c = e.container()) {
    total += string_bytes(c->name) + map_bytes(c->attrs) + list_bytes(c->children);
  }
  return total;
}

// The size of Step covers the variant with its fixed fields; the visitor adds only what the
// alternative holds on the heap.
std::size_t step_bytes(const journal::Step& step) {
  return sizeof(journal::Step) + std::visit(
                                     [](const auto& s) -> std::size_t {
                                       using T = std::decay_t<decltype(s)>;
                                       if constexpr (std::is_same_v<T, journal::Text>) {
                                         return s.removed.capacity() * sizeof(char32_t);
                                       } else if constexpr (std::is_same_v<T, journal::Elements>) {
                                         return list_bytes(s.removed);
                                       } else if constexpr (std::is_same_v<T, journal::Page>) {
                                         return map_bytes(s.removed.attrs) +
                                                (s.removed.bg_image ? map_bytes(*s.removed.bg_image) : 0);
                                       } else if constexpr (std::is_same_v<T, journal::Styles>) {
                                         std::size_t total = s.removed.capacity() * sizeof(udf_model::NamedStyle);
                                         for (const auto& style : s.removed)
                                           total += string_bytes(style.name) + map_bytes(style.attrs) +
                                                    (style.resolver ? string_bytes(*style.resolver) : 0);
                                         return total;
                                       } else if constexpr (std::is_same_v<T, journal::Attr>) {
                                         std::size_t total = string_bytes(s.key) +
                                                             s.items.capacity() * sizeof(journal::Attr::Item);
                                         for (const auto& item : s.items) total += value_bytes(item.removed);
                                         return total;
                                       } else {
                                         // The remaining alternatives, Shift among them, are
                                         // counted as holding nothing on the heap.
                                         return 0;
                                       }
                                     },
                                     step);
}

// Visits an element's own map first, then those inside it in document order. Attr::Item::map is a
// position in exactly this order, so changing it would make recorded steps reach the wrong maps.
// The flag is true for the maps of paragraphs and runs and false for those of other elements,
// tables, rows, cells and containers.
void for_each_attr_map(Element& e, FnRef<void(AttrMap& attrs, bool text)> visit) {
  if (auto* p = e.paragraph()) {
    visit(p->attrs, true);
    for (auto& in : p->inlines) {
      if (auto* r = in.run())
        visit(r->attrs, true);
      else
        visit(in.element()->attrs, false);
    }
  } else if (auto* t = e.table()) {
    visit(t->attrs, false);
    for (auto& row : t->rows) {
      visit(row.attrs, false);
      for (auto& cell : row.cells) {
        visit(cell.attrs, false);
        for (auto& child : cell.children) for_each_attr_map(child, visit);
      }
    }
  } else if (auto* c = e.container()) {
    visit(c->attrs, false);
    for (auto& child : c->children) for_each_attr_map(child, visit);
  }
}

// Exchanges each item's stored value with the one now in the document, where an empty optional
// stands for a missing key. Calling it a second time on the same elements therefore brings back
// the state before the first call.
void swap_attribute_values(std::vector<Element>& elements, journal::Attr& step) {
  // The items of one element come together; its maps are listed once per
  // such group (changing a map's entries moves no map).
  std::vector<AttrMap*> maps;
  // No valid index has this value, so the first item always causes its element's maps to be
  // listed.
  std::size_t listed = std::numeric_limits<std::size_t>::max();
  for (auto it = step.items.rbegin(); it != step.items.rend(); ++it) {
    if (it->element != listed) {
      listed = it->element;
      maps.clear();
      if (listed < elements.size()) for_each_attr_map(elements[listed], [&](AttrMap& m, bool) { maps.push_back(&m); });
    }
    // Also covers an element index out of range: the list of maps is then empty and the item is
    // left as it is.
    if (it->map >= maps.size()) continue;
    AttrMap& attrs = *maps[it->map];
    std::optional<std::string> now;
    const auto found = attrs.find(step.key);
    if (found != attrs.end()) {
      now = std::move(found->second);
      if (it->removed)
        found->second = std::move(*it->removed);
      else
        attrs.erase(found);
    } else if (it->removed) {
      attrs.emplace(step.key, std::move(*it->removed));
    }
    it->removed = std::move(now);
  }
  // Items are applied last to first, and the list is turned round so that the next call again
  // starts with the newest change. If one key went from a to b to c, the items hold a, b; the walk
  // restores b and then a, leaving b, c, which is reversed to c, b. The next call then sets b
  // first and c last.
  std::reverse(step.items.begin(), step.items.end());
}

// An Attr step newer than the kept copy needs no check: undo replays it
// before the copy, which then puts back the whole element, and redo replays
// it after the copy's inverse, on the same state it saw during undo.
bool History::keeps_element(const HistoryEntry& entry, std::size_t index) {
  // Looks from the newest step back for an Elements step that already holds a copy of this
  // element. Finding none within the look-back counts as no, even if an older step has one.
  std::size_t seen = 0;
  for (auto it = entry.steps.rbegin(); it != entry.steps.rend() && seen < kLookBack; ++it, ++seen) {
    if (const auto* e = std::get_if<journal::Elements>(&*it)) {
      const bool covers = index >= e->first && index - e->first < e->inserted;
      // A step that changed the number of elements moved the indices behind it, so in older steps
      // the same index may mean another element. The search ends here even when the step covers
      // the index.
      if (!in_place(*e)) return false;
      if (covers) return true;
    } else if (const auto* s = std::get_if<journal::Shift>(&*it)) {
      if (index >= s->first && index < s->last) return false;
    }
  }
  return false;
}

namespace {

// Merges text change `next` into `prev` when the two touch, so that one
// change replaces the original text of both.
bool merge_text(journal::Text& prev, journal::Text& next) {
  // Both ranges are positions in the text between the two changes: a to a_end is what prev put in,
  // b to b_end what next took out. Ranges that only meet at an end count as touching, which lets
  // typing grow one step.
  const Offset a = prev.at, a_end = prev.at + prev.inserted;
  const Offset b = next.at, b_end = next.at + next.removed.size();
  if (b > a_end || b_end < a) return false;
  std::u32string removed;
  // Rebuilds the original text from up to three pieces: what next took from before prev's
  // insertion, what prev took, and what next took from behind it. Say "cd" in "abcdef" became "X",
  // and then "bX" became "Q". The pieces "b" and "cd" give a removed text of "bcd" at 1 with one
  // character inserted.
  if (b < a) removed.append(next.removed, 0, a - b);
  removed.append(prev.removed);
  if (b_end > a_end) removed.append(next.removed, a_end - b, std::u32string::npos);
  const Offset u0 = std::min(a, b), u1 = std::max(a_end, b_end);
  prev.at = u0;
  // The joined range is at least as long as what next removed, so the subtraction cannot wrap. In
  // the example above it is 2 - 2 + 1 = 1.
  prev.inserted = (u1 - u0) - next.removed.size() + next.inserted;
  prev.removed = std::move(removed);
  return true;
}

}  // namespace

void History::recount(HistoryEntry& entry, std::size_t before, std::size_t after) {
  // The subtraction is capped at the entry's own count, as an unsigned value would otherwise wrap
  // to a huge one.
  entry.bytes = entry.bytes - std::min(entry.bytes, before) + after;
  sub_bytes(before);
  add_bytes(after);
}

// Setting one key on many elements in a row gathers in a single step, as long as the last step has
// the same key. Only the last step is looked at, so the order among different changes is kept.
void History::append_attr(HistoryEntry& entry, std::string_view key, journal::Attr::Item item) {
  if (!entry.steps.empty()) {
    if (auto* last = std::get_if<journal::Attr>(&entry.steps.back()); last != nullptr && last->key == key) {
      // Counted as step_bytes counts it, without going over the items again.
      const std::size_t capacity = last->items.capacity();
      // Measured before the item is moved from. The item's own slot is paid for through the growth
      // in capacity, which is zero when there was room left.
      const std::size_t value = value_bytes(item.removed);
      last->items.push_back(std::move(item));
      recount(entry, 0, (last->items.capacity() - capacity) * sizeof(journal::Attr::Item) + value);
      return;
    }
  }
  journal::Attr step{std::string(key), {}};
  step.items.push_back(std::move(item));
  append(entry, std::move(step));
}

void History::append(HistoryEntry& entry, journal::Step step) {
  auto& steps = entry.steps;
  const auto account = [&](std::size_t before, std::size_t after) { recount(entry, before, after); };
  if (auto* text = std::get_if<journal::Text>(&step)) {
    std::size_t seen = 0;
    for (auto it = steps.rbegin(); it != steps.rend() && seen < kLookBack; ++it, ++seen) {
      auto* prev = std::get_if<journal::Text>(&*it);
      if (prev == nullptr) continue;  // text and tree changes are independent
      // Taken before the merge, which changes the removed text and with it the step's size.
      const std::size_t before = step_bytes(*it);
      if (merge_text(*prev, *text)) {
        account(before, step_bytes(*it));
        return;
      }
      // Only the nearest earlier text change may take this one in: an older one counts its offsets
      // in a text that the nearer change has since altered.
      break;
    }
  } else if (auto* shift = std::get_if<journal::Shift>(&step)) {
    std::size_t seen = 0;
    for (auto it = steps.rbegin(); it != steps.rend() && seen < kLookBack; ++it, ++seen) {
      if (auto* prev = std::get_if<journal::Shift>(&*it)) {
        std::int64_t sum;
        // Two shifts of the same elements add up, so +3 and then -1 become +2. If the sum would
        // overflow they stay separate steps. The size of the step does not change, so nothing is
        // recounted.
        if (prev->first == shift->first && prev->last == shift->last &&
            !__builtin_add_overflow(prev->delta, shift->delta, &sum)) {
          prev->delta = sum;
          return;
        }
        continue;  // shifts of other elements commute with this one
      }
      if (const auto* e = std::get_if<journal::Elements>(&*it)) {
        // A shift may not be moved back across a step that changed the indices or replaced
        // elements within the shifted range, since the result would then depend on the order of
        // the two.
        if (!in_place(*e) || !disjoint(e->first, e->first + e->inserted, shift->first, shift->last)) break;
      }
    }
  }
  // Measured before the step is moved into the list.
  const std::size_t bytes = step_bytes(step);
  steps.push_back(std::move(step));
  account(0, bytes);
}

}  // namespace editor_core
