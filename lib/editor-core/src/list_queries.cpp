// Read-only questions about text lists in the current region: the marker at
// an offset, the caret paragraph's marker and format, and the markers that
// belong to one list.
#include <algorithm>

#include "editor_core/editor.h"

namespace editor_core {

namespace {

using text_list::ListFormat;
using text_list::ParsedMarker;

// The first characters of a paragraph, where a marker would be.
std::u32string_view window(std::u32string_view chars, const ParaSpan& span) {
  const Offset start = std::min<Offset>(span.start, chars.size());
  const Offset end = std::min<Offset>({span.end, chars.size(), add_sat(start, text_list::kMarkerScan)});
  return chars.substr(start, end > start ? end - start : 0);
}

// Consecutive siblings of one element list: top-level paragraphs, the
// paragraphs of one cell, the children of one header or footer.
bool adjacent(const ParaSpan& before, const ParaSpan& after) {
  if (before.kind != after.kind) return false;
  switch (after.kind) {
    case ParaSpan::kTopLevel: return after.element == before.element + 1;
    case ParaSpan::kTableCell:
      return after.element == before.element && after.row == before.row && after.cell == before.cell &&
             after.para == before.para + 1;
    default: return after.element == before.element && after.row == before.row + 1;
  }
}

// Both bullets with the same character, or both numbered.
bool same_bullet(const ParsedMarker& a, const ParsedMarker& b) {
  return a.format.kind.is_bullet() == b.format.kind.is_bullet() && a.format.kind.bullet == b.format.kind.bullet;
}

}  // namespace

std::u32string_view Editor::marker_window(const ParaSpan& span) const { return window(doc.text, span); }

std::optional<TextListItem> Editor::text_list_item_at(Offset offset) const {
  const auto index = region_index_at(offset);
  if (!index) return std::nullopt;
  const ParaSpan& span = region_spans()[*index];
  const std::size_t length = text_list::marker_length(marker_window(span));
  if (length == 0) return std::nullopt;
  return TextListItem{*index, span.start, length};
}

std::uint8_t Editor::text_list_marker_kind() const {
  const auto owner = region_owner(caret);
  if (!owner) return 0;
  const auto marker = text_list::parse_marker(marker_window(*owner));
  if (!marker) return 0;
  return marker->format.kind.is_bullet() ? 1 : 2;
}

std::optional<ListFormat> Editor::resolve_list_format(const std::vector<ParaSpan>& list, std::size_t index,
                                                      std::u32string_view chars) {
  if (index >= list.size()) return std::nullopt;
  const auto own = text_list::parse_marker(window(chars, list[index]));
  if (!own) return std::nullopt;
  // Back to the first item of the run of adjacent siblings whose markers
  // share the delimiter and the bullet (or are all numbered).
  std::optional<ParsedMarker> first;
  for (std::size_t i = index; i > 0 && adjacent(list[i - 1], list[i]); --i) {
    auto previous = text_list::parse_marker(window(chars, list[i - 1]));
    if (!previous || previous->format.delim != own->format.delim || !same_bullet(*previous, *own)) break;
    first = std::move(previous);
  }
  // The list's start decides the numbering when the item reads in it: "i."
  // after "h." is the letter i, "v." after "iv." Roman five.
  text_list::ListKind kind = text_list::guess_kind(first ? *first : *own);
  if (!text_list::value_in(*own, kind)) kind = text_list::guess_kind(*own);
  return ListFormat{own->format.delim, kind};
}

std::optional<ListFormat> Editor::current_text_list_format() const {
  const auto index = region_index_at(caret);
  if (!index) return std::nullopt;
  return resolve_list_format(region_spans(), *index, doc.text);
}

std::vector<std::pair<Offset, Offset>> Editor::linked_list_markers() const {
  std::vector<std::pair<Offset, Offset>> out;
  const std::pair<Offset, Offset> bounds = selection_bounds();
  const Offset low = bounds.first, high = bounds.second;
  if (low == high) return out;
  const std::vector<ParaSpan>& list = region_spans();
  const auto selected = [&](const ParaSpan& s) { return s.start == low && s.end > low; };
  auto it = list.end();
  if (region_sorted_) {
    for (it = std::lower_bound(list.begin(), list.end(), low,
                               [](const ParaSpan& s, Offset v) { return s.start < v; });
         it != list.end() && it->start == low && !selected(*it); ++it) {
    }
    if (it != list.end() && !selected(*it)) it = list.end();
  } else {
    it = std::find_if(list.begin(), list.end(), selected);
  }
  if (it == list.end()) return out;
  const std::size_t index = static_cast<std::size_t>(it - list.begin());
  const auto own = text_list::parse_marker(marker_window(list[index]));
  if (!own || high != add_sat(low, own->consumed)) return out;
  const bool bullet = own->format.kind.is_bullet();
  // The markers of the same category on both sides, adjacency aside.
  const auto marker_of = [&](std::size_t i) -> std::optional<std::pair<Offset, Offset>> {
    const auto m = text_list::parse_marker(marker_window(list[i]));
    if (!m || m->format.kind.is_bullet() != bullet) return std::nullopt;
    return std::pair{list[i].start, add_sat(list[i].start, m->consumed)};
  };
  std::size_t from = index;
  while (from > 0 && marker_of(from - 1)) --from;
  for (std::size_t i = from; i < list.size(); ++i) {
    const auto range = marker_of(i);
    if (!range) break;
    out.push_back(*range);
  }
  return out;
}

}  // namespace editor_core
