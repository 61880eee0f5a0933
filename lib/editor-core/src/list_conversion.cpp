// Lists change form: marker text at paragraph starts becomes the paragraph
// list attributes the layout numbers, and back; and the typing shortcut
// that turns "1. " or "- " at a paragraph start into a list item.
#include <algorithm>
#include <charconv>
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

namespace editor_core {

namespace {

using text_list::ListFormat;
using text_list::ListKind;

// One list level of indent, and also the hanging indent of an item. Conversion writes left_indent
// as this times the level, and text_level divides by it to get the level back.
constexpr float kStep = 18.0f;

std::u32string_view window(std::u32string_view chars, const ParaSpan& span) {
  // Both ends are cut to the text, and at most kMarkerScan characters are handed on, so a long
  // paragraph costs no more than a short one.
  const Offset start = std::min<Offset>(span.start, chars.size());
  const Offset end = std::min<Offset>({span.end, chars.size(), add_sat(start, text_list::kMarkerScan)});
  return chars.substr(start, end > start ? end - start : 0);
}

// left_indent / 18 rounded half away from zero, clamped to 1-4; NaN is 1.
std::int64_t text_level(float left_indent) {
  if (std::isnan(left_indent)) return 1;
  // 27 / 18 is 1.5 and gives level 2; 100 gives 6 and is cut to 4. The saturating cast is needed
  // because an infinite or huge indent does not fit an integer.
  return std::clamp<std::int64_t>(base::saturate_cast<std::int64_t>(std::round(double(left_indent) / kStep)), 1, 4);
}

// ListLevel as an unsigned decimal with one optional plus sign: 1 when
// missing, not a number or 0; at most 4 (a number too long for 64 bits is
// just large).
std::uint32_t attr_level(const udf_model::Paragraph& p) {
  const auto it = p.attrs.find("ListLevel");
  if (it == p.attrs.end()) return 1;
  std::string_view t = it->second;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 1;
  // from_chars would accept "2x" as far as the digit; asking for digits throughout makes such a
  // value level 1. What can still fail after this is a number too long for 64 bits.
  if (!std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return 1;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec == std::errc::result_out_of_range) return 4;
  if (end != t.data() + t.size() || value == 0) return 1;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 4));
}

// The format a NumberType shows, read by containment.
ListFormat format_of_number_type(std::string_view type) {
  ListKind kind{ListKind::Decimal, 0};
  if (type.find("CHAR_SMALL") != std::string_view::npos) kind.tag = ListKind::LowerAlpha;
  else if (type.find("CHAR_BIG") != std::string_view::npos) kind.tag = ListKind::UpperAlpha;
  else if (type.find("ROMAN_SMALL") != std::string_view::npos) kind.tag = ListKind::LowerRoman;
  else if (type.find("ROMAN_BIG") != std::string_view::npos) kind.tag = ListKind::UpperRoman;
  // The spelling PARANTHESE is the one matched in the stored value. An empty type passes all the
  // tests and gives decimal numbers with a full stop.
  return ListFormat{type.find("PARANTHESE") != std::string_view::npos ? U')' : U'.', kind};
}

bool near_step(const udf_model::TabStop& t) { return std::fabs(t.position - kStep) <= 0.5f; }

void set_or_remove(udf_model::AttrMap& attrs, const char* key, std::string value) {
  if (value.empty()) {
    if (auto it = attrs.find(key); it != attrs.end()) attrs.erase(it);
  } else {
    attrs.insert_or_assign(std::string(key), std::move(value));
  }
}

}  // namespace

// Reads the whole region first and collects what to change, then applies everything at once, so no
// offset goes stale while paragraphs are still being examined. Without a range all paragraphs of
// the region are candidates. Returns the number of paragraphs converted.
std::size_t Editor::convert_lists_in(bool to_text, std::optional<std::pair<Offset, Offset>> range) {
  const std::vector<ParaSpan> list = region_spans();
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!range || (list[i].end > range->first && list[i].start < range->second)) candidates.push_back(i);
  }
  std::optional<std::size_t> caret_para;
  Offset distance = 0;
  for (std::size_t i = list.size(); i > 0; --i) {
    if (list[i - 1].start <= caret) {
      caret_para = i - 1;
      // Markers change at the front of a paragraph, so the caret is remembered by its distance
      // from the end. With a paragraph from 10 to 20 and the caret at 15, dropping "1. " leaves 10
      // to 17 and the distance of 5 puts the caret at 12.
      distance = list[i - 1].end > caret ? list[i - 1].end - caret : 0;
      break;
    }
  }

  // Every marker of the region read once, and each item's list start found
  // by one forward pass, instead of a walk back per item.
  std::vector<std::optional<text_list::ParsedMarker>> markers;
  // For each paragraph the index of the first item of its list, or its own index if it starts one.
  // An item continues the list only if it follows its neighbour as a sibling and agrees in
  // delimiter and bullet.
  std::vector<std::size_t> run_first;
  if (!to_text) {
    markers.reserve(list.size());
    run_first.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      markers.push_back(text_list::parse_marker(window(doc.text, list[i])));
      run_first[i] = i;
      if (i == 0 || !markers[i] || !markers[i - 1] || !sibling_after(list[i - 1], list[i])) continue;
      const auto& a = markers[i - 1]->format;
      const auto& b = markers[i]->format;
      if (a.delim == b.delim && a.kind.is_bullet() == b.kind.is_bullet() && a.kind.bullet == b.kind.bullet)
        run_first[i] = run_first[i - 1];
    }
  }

  struct Change {
    bool bullet = false;
    bool numbered = false;
    std::string number_type;
    std::int64_t level = 1;
  };
  std::vector<MarkerEdit> edits;
  std::vector<Change> changes;
  std::vector<std::size_t> collected;
  for (const std::size_t i : candidates) {
    const ParaSpan& span = list[i];
    const udf_model::Paragraph* p = paragraph_ref(doc.elements, span);
    if (p == nullptr) continue;
    if (!to_text) {
      const auto& marker = markers[i];
      if (!marker) continue;
      // Safe to dereference: run_first reaches back only over paragraphs that have a marker, and
      // this one has been checked.
      const text_list::ParsedMarker& first = *markers[run_first[i]];
      // A marker such as "i." can be a letter or a roman numeral, so the first item of the list
      // decides for the others. Only if this marker has no value in that kind is it judged by
      // itself.
      ListKind kind = text_list::guess_kind(first);
      if (!text_list::value_in(*marker, kind)) kind = text_list::guess_kind(*marker);
      const bool bullet = marker->format.kind.is_bullet();
      Change c{bullet, !bullet, {}, text_level(p->left_indent)};
      if (!bullet)
        c.number_type = text_list::number_type_for(ListFormat{marker->format.delim, kind}, !marker->levels.empty());
      // edits and changes must grow together, since the properties for edit k are later taken from
      // changes[k].
      edits.push_back(MarkerEdit{span, marker->consumed, {}});
      changes.push_back(std::move(c));
    } else {
      if (!p->numbered && !p->bulleted) continue;
      // A paragraph flagged both as numbered and as bulleted is treated as numbered.
      const ListFormat format = p->bulleted && !p->numbered
                                    ? ListFormat{U' ', ListKind{ListKind::Bullet, U'\u2022'}}
                                    : format_of_number_type([&] {
                                        const auto it = p->attrs.find("NumberType");
                                        return it == p->attrs.end() ? std::string_view() : std::string_view(it->second);
                                      }());
      // Each item gets the marker for 1 at first; the renumbering below puts in the real numbers
      // once all markers are in the text.
      edits.push_back(MarkerEdit{span, 0, format.marker(1)});
      changes.push_back(Change{false, false, {}, attr_level(*p)});
      collected.push_back(i);
    }
  }
  const std::size_t converted = edits.size();

  // The group takes in the snapshot, the marker edits and the renumbering. It is closed before the
  // early return, so opening and closing stay paired even when nothing was converted.
  open_group();
  if (converted != 0) {
    snapshot();
    const auto props = [&](std::size_t k, udf_model::Paragraph& q) {
      const Change& c = changes[k];
      if (!to_text) {
        q.bulleted = c.bullet;
        q.numbered = c.numbered;
        if (c.numbered) set_or_remove(q.attrs, "NumberType", c.number_type);
        set_or_remove(q.attrs, "ListLevel", c.level > 1 ? std::to_string(c.level) : std::string());
        // Takes out the stop that the way to text adds below, so converting back and forth does
        // not pile up tab stops.
        std::erase_if(q.tab_stops, near_step);
        q.hanging = kStep;
        q.first_line_indent = 0.0f;
        q.left_indent = kStep * static_cast<float>(c.level);
        return;
      }
      q.bulleted = q.numbered = false;
      set_or_remove(q.attrs, "NumberType", {});
      set_or_remove(q.attrs, "ListLevel", {});
      q.hanging = kStep;
      q.left_indent = kStep * static_cast<float>(c.level);
      if (std::none_of(q.tab_stops.begin(), q.tab_stops.end(), near_step)) {
        udf_model::TabStop stop;
        stop.position = kStep;
        q.tab_stops.push_back(stop);
      }
    };
    rewrite_list_markers(edits, MarkerProps(props));
  }
  // Each converted list renumbered once, from the last list up.
  std::sort(collected.begin(), collected.end());
  std::optional<std::size_t> done_from;
  for (std::size_t n = collected.size(); n > 0; --n) {
    // Items are taken from the highest index down, and done_from is where the last renumbered list
    // began. With 3, 4, 5 and 8, where 3 to 5 are one list, 8 and 5 cause a renumbering while 4
    // and 3 are skipped.
    if (done_from && collected[n - 1] >= *done_from) continue;
    if (const auto first = renumber_text_list(collected[n - 1])) done_from = first;
  }
  close_group();

  if (converted == 0) return 0;
  typing_run = false;
  dirty = true;
  // Read again because the edits moved the offsets; the paragraph's index in the region is what
  // still identifies it.
  const std::vector<ParaSpan>& now = region_spans();
  reset_selection_state();
  if (caret_para && *caret_para < now.size()) {
    const ParaSpan& s = now[*caret_para];
    // The comparison keeps the unsigned subtraction from wrapping. A caret that stood inside a
    // removed marker ends up at the paragraph's start.
    const Offset at = std::max(s.start, s.end >= distance ? s.end - distance : 0);
    anchor = caret = snap_off_terminator(clamp_to_region(at));
  } else {
    anchor = caret = snap_off_terminator(clamp_to_region(caret));
  }
  return converted;
}

std::size_t Editor::convert_all_lists(bool to_text) { return convert_lists_in(to_text, std::nullopt); }

// Acts only when the text from the paragraph's start to the caret is just a marker and one space,
// and the paragraph is not a list item yet. All tests come before the snapshot, so returning false
// changes nothing.
bool Editor::autocorrect_list_at_caret() {
  const auto owner = region_owner(caret);
  if (!owner) return false;
  const udf_model::Paragraph* p = paragraph_ref(doc.elements, *owner);
  if (p == nullptr || p->numbered || p->bulleted) return false;
  if (caret < owner->start || caret > doc.text.size()) return false;
  const std::u32string_view t = std::u32string_view(doc.text).substr(owner->start, caret - owner->start);
  if (t.size() < 2 || t.back() != U' ') return false;
  const std::u32string_view head = t.substr(0, t.size() - 1);
  const bool bullet = head == U"*" || head == U"-" || head == U"\u2022";
  bool number = false;
  // At least two characters are required because all_of is true for no digits, and a lone "."
  // would otherwise count as a number.
  if (!bullet && head.size() >= 2 && head.back() == U'.') {
    const std::u32string_view digits = head.substr(0, head.size() - 1);
    number = std::all_of(digits.begin(), digits.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
  }
  if (!bullet && !number) return false;
  snapshot();
  const Offset start = owner->start;
  remove_text_range(start, caret);
  change_paragraph(*owner, [&](udf_model::Paragraph& q) {
    // Written as a negated comparison so that NaN is also replaced. A paragraph that already has a
    // hanging indent keeps its indents; otherwise the left indent is raised to at least 36.
    if (!(q.hanging > 0.0f)) {
      q.hanging = kStep;
      if (!(q.left_indent >= 36.0f)) q.left_indent = 36.0f;
    }
    q.bulleted = bullet;
    q.numbered = number;
  });
  reset_selection_state();
  anchor = caret = start;
  typing_run = false;
  dirty = true;
  return true;
}

// A code that gives no format makes a numbered item without a NumberType, which
// format_of_number_type reads as plain decimal.
void apply_paste_list(udf_model::Paragraph& paragraph, std::u32string_view code, std::uint8_t level) {
  const auto format = ListFormat::from_code(code);
  if (format && format->kind.is_bullet()) {
    paragraph.bulleted = true;
    paragraph.numbered = false;
  } else {
    paragraph.bulleted = false;
    paragraph.numbered = true;
    set_or_remove(paragraph.attrs, "NumberType", format ? text_list::number_type_for(*format, false) : std::string());
  }
  // Level 0 becomes 1 and 9 becomes 4. Level 1 is stored by leaving ListLevel out, which
  // attr_level reads as 1.
  const unsigned clamped = std::clamp<unsigned>(level, 1, 4);
  set_or_remove(paragraph.attrs, "ListLevel", clamped > 1 ? std::to_string(clamped) : std::string());
}

}  // namespace editor_core
