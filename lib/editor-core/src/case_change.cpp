// Case change of the selection: title and sentence case, the mode mapping
// and the edit itself.
#include "editor_core/case_change.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "editor_core/case_mapping.h"
#include "editor_core/editor.h"
#include "editor_core/runs.h"
#include "editor_core/words.h"
#include "object_ranges.h"

namespace editor_core {

namespace {

// These are the code points with Unicode's White_Space property, so a no-break space starts a new
// word too, while the zero width space U+200B does not.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// Whatever follows white space uses up the word start, letter or not: "ISPARTA ili" becomes
// "Isparta İli", but "(ali" keeps its small a because the bracket took the capital's turn.
std::u32string tr_title(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  bool word_start = true;
  for (const char32_t c : text) {
    if (is_white_space(c)) {
      out.push_back(c);
      word_start = true;
    } else if (word_start) {
      append_tr_upper(out, c);
      word_start = false;
    } else {
      append_tr_lower(out, c);
    }
  }
  return out;
}

// Unlike in tr_title, a character that is_word_char rejects leaves the start pending, so the
// capital waits for the next word character. No space is needed after the mark: "a.b" becomes
// "A.B".
std::u32string tr_sentence(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  bool sentence_start = true;
  for (const char32_t c : text) {
    if (sentence_start && is_word_char(c)) {
      append_tr_upper(out, c);
      sentence_start = false;
    } else {
      append_tr_lower(out, c);
      if (c == U'.' || c == U'!' || c == U'?' || c == U'\n') sentence_start = true;
    }
  }
  return out;
}

// A mode value that matches no enumerator falls through to upper case instead of failing.
std::u32string map_case(std::uint8_t mode, std::u32string_view text) {
  switch (static_cast<CaseMode>(mode)) {
    case CaseMode::Lower:
      return tr_lower(text);
    case CaseMode::Title:
      return tr_title(text);
    case CaseMode::Sentence:
      return tr_sentence(text);
    case CaseMode::Toggle:
      return tr_toggle(text);
    case CaseMode::Upper:
    default:
      return tr_upper(text);
  }
}

namespace {
// The walk does not stop at a match, so the last run covering the offset wins. With no covering
// run `out` keeps its earlier value, which lets callers chain calls over several elements.
void char_data_in(const udf_model::Element& element, Offset offset, std::optional<CharData>& out) {
  element_ops::for_each_inline(element, [&](const udf_model::Inline& in) {
    const auto* run = in.run();
    if (run == nullptr || run->start > offset || offset >= in.end()) return;
    out = CharData{run->style, run->attrs};
  });
}
}  // namespace

namespace char_data_at {
void walk(const std::vector<udf_model::Element>& elements, Offset offset, std::optional<CharData>& out) {
  for (const udf_model::Element& element : elements) char_data_in(element, offset, out);
}
}  // namespace char_data_at

void Editor::change_case(std::uint8_t mode) {
  const auto [lo, hi] = selection_bounds();
  if (hi <= lo) return;
  // The selection may reach past the text, so its end is clamped before the substr.
  const Offset end = std::min<Offset>(hi, doc.text.size());
  if (end <= lo) return;
  const std::u32string_view selected = std::u32string_view(doc.text).substr(lo, end - lo);
  std::u32string mapped = map_case(mode, selected);
  if (mapped.size() == selected.size()) {
    // Returning before snapshot() keeps a change without effect from being recorded or marking the
    // document dirty.
    if (mapped == selected) return;
    // Every offset keeps its meaning: only the characters change.
    snapshot();
    splice_buffer(lo, end, mapped);
    dirty = true;
    typing_run = false;
    return;
  }

  // The length changes: rewrite each styled piece of each paragraph on its
  // own, so that no newline moves and every piece keeps its style. Element
  // inlines' characters are left out: splicing across one would delete the
  // picture, barcode or formula it stands for.
  const auto objects = detail::object_ranges(doc.elements, lo, end);
  std::vector<std::pair<Offset, Offset>> pieces;
  // The search needs the objects in ascending order and starts at the first one ending after a. A
  // piece [10, 20) with an object at [14, 15) yields [10, 14) and [15, 20).
  const auto add_piece = [&](Offset a, Offset b) {
    // Split [a, b) around the object characters.
    auto it = std::lower_bound(objects.begin(), objects.end(), std::pair<Offset, Offset>{a, 0},
                               [](const auto& x, const auto& y) { return x.second <= y.first; });
    Offset p = a;
    for (; it != objects.end() && it->first < b; ++it) {
      if (it->second <= p) continue;
      if (it->first > p) pieces.emplace_back(p, it->first);
      p = std::max(p, it->second);
    }
    if (p < b) pieces.emplace_back(p, b);
  };
  for (const ParaSpan& span : region_spans()) {
    Offset span_end = span.end;
    if (span.end > span.start && newline_at(doc.text, span.end - 1)) span_end = span.end - 1;
    const Offset a = std::max(span.start, lo);
    const Offset b = std::min(span_end, end);
    if (a >= b) continue;
    // The position of each segment is rebuilt by summing text lengths, which relies on the
    // segments covering [a, b) in order and without gaps.
    Offset p = a;
    for (const RunSegment& seg : runs_in_with(*this, a, b)) {
      const Offset n = seg.text.size();
      if (n == 0) continue;
      add_piece(p, p + n);
      p += n;
    }
  }
  if (pieces.empty()) return;

  snapshot();
  std::ptrdiff_t delta = 0;
  // Working from the back keeps the stored offsets valid: when [5, 6) grows by one, pieces ending
  // at or before 5 have not moved.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    const auto [a, b] = *it;
    // This must be a copy, not a view: the splice below changes doc.text, and the old size is
    // still needed for delta.
    const std::u32string before(std::u32string_view(doc.text).substr(a, b - a));
    const std::u32string after = map_case(mode, before);
    if (after == before) continue;
    // char_data_at over the elements whose extent holds `a`: a run
    // covering it lies in one of them, and the walk order is kept.
    std::optional<CharData> data;
    for (std::size_t i = 0; i < doc.elements.size(); ++i) {
      const auto extent = element_extent(i);
      if (!extent || a < extent->first || a >= extent->second) continue;
      char_data_in(doc.elements[i], a, data);
    }
    splice_text(a, b, after);
    // Only the style is put back over the new length; the attributes held in data are not applied
    // here.
    if (data) {
      const Offset new_end = a + after.size();
      apply_run_in_range(a, new_end, [&](udf_model::Inline::Run& run) { run.style = data->style; });
    }
    delta += static_cast<std::ptrdiff_t>(after.size()) - static_cast<std::ptrdiff_t>(before.size());
  }
  dirty = true;
  typing_run = false;
  // Signed arithmetic lets a shrinking text give a negative delta. With hi at 7 and one character
  // gained, the far end becomes 8, and it is never allowed below lo.
  const std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(hi) + delta;
  const Offset far = moved < static_cast<std::ptrdiff_t>(lo) ? lo : static_cast<Offset>(moved);
  const Offset new_anchor = clamp_to_region(lo);
  const Offset new_caret = clamp_to_region(std::min<Offset>(doc.text.size(), far));
  reset_selection_state();
  // Set after the reset, with the anchor at the low end, so a selection made backwards comes out
  // forwards here; the equal-length path leaves both ends alone.
  anchor = new_anchor;
  caret = new_caret;
}

}  // namespace editor_core
