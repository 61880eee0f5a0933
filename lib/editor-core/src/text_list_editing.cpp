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
#include <vector>

#include "base/numeric.h"
#include "editor_core/editor.h"
#include "sibling_lists.h"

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
std::int64_t item_level(float left_indent) { return std::clamp<std::int64_t>(raw_level(left_indent), 1, kMaxTextLevel); }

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

bool near_step(const udf_model::TabStop& t) { return std::fabs(t.position - kStep) <= 0.5f; }

}  // namespace

// ---- apply and clear ----

std::size_t Editor::apply_text_list(std::optional<ListFormat> format) {
  auto [low, high] = selection_bounds();
  high = std::max(high, add_sat(low, 1));
  const std::vector<ParaSpan> list = region_spans();
  struct Item {
    std::size_t index;
    ParaSpan span;
    Offset marker = 0;  // length, 0 none
    std::optional<ListFormat> format;
  };
  std::vector<Item> items;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!(list[i].start < high && list[i].end > low)) continue;
    const auto m = marker_of(doc.text, list[i]);
    items.push_back({i, list[i], m ? m->consumed : 0, m ? resolve_list_format(list, i, doc.text) : std::nullopt});
  }
  if (items.empty()) return 0;
  std::size_t with_marker = 0;
  bool all_same = true;
  for (const Item& it : items) {
    if (it.marker != 0) ++with_marker;
    if (it.marker == 0 || !format || it.format != format) all_same = false;
  }
  const bool removal = !format || all_same;
  if (!format && with_marker == 0) return 0;

  open_group();
  snapshot();
  for (std::size_t n = items.size(); n > 0; --n) {
    const Item& it = items[n - 1];
    const Offset start = it.span.start;
    if (removal) {
      if (it.marker == 0) continue;
      reset_selection_state();
      anchor = start;
      caret = add_sat(start, it.marker);
      delete_selection_internal();
      if (const auto owner = region_owner(start)) {
        change_paragraph(*owner, [](udf_model::Paragraph& p) {
          p.bulleted = p.numbered = false;
          p.hanging = 0.0f;
          p.left_indent = 0.0f;
          std::erase_if(p.tab_stops, near_step);
        });
      }
    } else {
      const std::u32string marker = format->marker(static_cast<std::uint32_t>(n));
      reset_selection_state();
      anchor = caret = start;
      insert_raw(marker);
      if (it.marker != 0) {
        reset_selection_state();
        anchor = add_sat(start, marker.size());
        caret = add_sat(anchor, it.marker);
        delete_selection_internal();
      }
      if (const auto owner = region_owner(start)) {
        change_paragraph(*owner, [](udf_model::Paragraph& p) {
          p.bulleted = p.numbered = false;
          p.hanging = kStep;
          p.left_indent = kStep;
          if (std::none_of(p.tab_stops.begin(), p.tab_stops.end(), near_step)) {
            udf_model::TabStop stop;
            stop.position = kStep;
            stop.align = udf_model::TabStop::kLeft;
            stop.leader = 0;
            p.tab_stops.push_back(stop);
            std::stable_sort(p.tab_stops.begin(), p.tab_stops.end(),
                             [](const udf_model::TabStop& a, const udf_model::TabStop& b) {
                               return a.position < b.position;
                             });
          }
        });
      }
    }
  }
  close_group();
  typing_run = false;
  dirty = true;
  return removal && !format ? with_marker : items.size();
}

std::size_t Editor::insert_text_list(bool numbered) {
  return apply_text_list(numbered ? ListFormat{U'.', ListKind{ListKind::Decimal, 0}}
                                  : ListFormat{U' ', ListKind{ListKind::Bullet, U'\u2022'}});
}

std::size_t Editor::insert_text_list_fmt(const ListFormat& format) { return apply_text_list(format); }

std::size_t Editor::clear_text_list() { return apply_text_list(std::nullopt); }

// ---- levels and renumbering ----

bool Editor::text_list_indent(std::int32_t delta) {
  const auto item = text_list_item_at(caret);
  if (!item || (caret != item->start && caret != add_sat(item->start, item->length))) return false;
  const ParaSpan span = region_spans()[item->index];
  const udf_model::Paragraph* p = paragraph_ref(doc.elements, span);
  if (p == nullptr) return false;
  const std::int64_t level = item_level(p->left_indent);
  const std::int64_t next = std::clamp<std::int64_t>(level + delta, 1, kMaxTextLevel);
  if (next == level) return delta < 0;
  open_group();
  snapshot();
  change_paragraph(span, [&](udf_model::Paragraph& q) { q.left_indent = kStep * static_cast<float>(next); });
  renumber_text_list(item->index);
  const auto after = text_list_item_at(span.start);
  reset_selection_state();
  anchor = caret = after ? add_sat(after->start, after->length) : span.start;
  close_group();
  typing_run = false;
  dirty = true;
  return true;
}

std::optional<std::size_t> Editor::renumber_text_list(std::size_t index) {
  const std::vector<ParaSpan> list = region_spans();
  if (index >= list.size() || !marker_of(doc.text, list[index])) return std::nullopt;
  std::size_t first = index, last = index;
  while (first > 0 && sibling_after(list[first - 1], list[first]) && marker_of(doc.text, list[first - 1])) --first;
  while (last + 1 < list.size() && sibling_after(list[last], list[last + 1]) && marker_of(doc.text, list[last + 1]))
    ++last;

  ListFormat numbering{U'.', ListKind{ListKind::Decimal, 0}};
  ListFormat bullet{U' ', ListKind{ListKind::Bullet, U'\u2022'}};
  bool have_numbering = false, have_bullet = false;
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
  std::vector<Change> changes;
  changes.reserve(last - first + 1);
  std::array<std::uint32_t, 10> counters{};
  for (std::size_t i = first; i <= last; ++i) {
    const auto m = marker_of(doc.text, list[i]);
    const udf_model::Paragraph* p = paragraph_ref(doc.elements, list[i]);
    const auto level = static_cast<std::size_t>(item_level(p != nullptr ? p->left_indent : 0.0f));
    if (m->format.kind.is_bullet()) {
      changes.push_back({list[i].start, m->consumed, text_list::level_marker(bullet, counters, level)});
      continue;
    }
    if (counters[level] < UINT32_MAX) ++counters[level];
    for (std::size_t k = level + 1; k < counters.size(); ++k) counters[k] = 0;
    for (std::size_t k = 1; k < level; ++k) {
      if (counters[k] == 0) counters[k] = 1;
    }
    changes.push_back({list[i].start, m->consumed, text_list::level_marker(numbering, counters, level)});
  }
  for (std::size_t n = changes.size(); n > 0; --n) {
    const Change& c = changes[n - 1];
    replace_list_marker(c.start, c.old_length, c.text);
  }
  return first;
}

void Editor::replace_list_marker(Offset start, Offset old_length, std::u32string_view text) {
  if (old_length != 0 && start <= doc.text.size() && old_length <= doc.text.size() - start &&
      std::u32string_view(doc.text).substr(start, old_length) == text)
    return;
  reset_selection_state();
  anchor = caret = start;
  insert_raw(text);
  if (old_length == 0) return;
  reset_selection_state();
  anchor = add_sat(start, text.size());
  caret = add_sat(anchor, old_length);
  delete_selection_internal();
}

// ---- Enter and Backspace ----

bool Editor::continue_text_list() {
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
  if (!rest.empty() && rest.back() == U'\n') rest.remove_suffix(1);
  const bool p_blank = std::all_of(rest.begin(), rest.end(), is_blank);

  if (k_empty && p_blank) {
    const std::int64_t level = item_level(pp->left_indent);
    open_group();
    if (level > 1 && caret > 0 && doc.text[caret - 1] == U'\n') {
      // The empty item moves up a level instead of ending the list.
      reset_selection_state();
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
  const std::uint32_t next = value ? (*value < UINT32_MAX ? *value + 1 : *value) : 1;
  const float hanging = pp->hanging, left = pp->left_indent;
  const std::vector<udf_model::TabStop> stops = pp->tab_stops;
  open_group();
  reset_selection_state();
  anchor = caret = ks.start;
  insert_raw(fmt->marker(next));
  change_paragraph(ks, [&](udf_model::Paragraph& q) {
    q.hanging = hanging;
    q.left_indent = left;
    q.tab_stops = stops;
  });
  renumber_text_list(*k);
  const auto after = text_list_item_at(ks.start);
  reset_selection_state();
  anchor = caret = after ? add_sat(after->start, after->length) : ks.start;
  close_group();
  typing_run = false;
  dirty = true;
  return true;
}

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
      anchor = caret = high;
      text_list_indent(-1);
      return true;
    }
    open_group();
    snapshot();
    reset_selection_state();
    anchor = caret = low;
    apply_text_list(std::nullopt);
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
  caret = item->start;
  typing_style.reset();
  typing_run = false;
  return true;
}

}  // namespace editor_core
