// The default tab grid, hyperlinks on runs, the address typed before the
// caret, the click that selects a list marker and small caret helpers.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/utf8.h"
#include "editor_core/case_change.h"
#include "editor_core/editor.h"
#include "editor_core/offsets.h"
#include "run_walk.h"

namespace editor_core {

namespace {

// Grid positions run from one step to kGridEnd: 15 stops of 36 end exactly at 540.
constexpr float kGridStep = 36.0f;
constexpr float kGridEnd = 540.0f;
// The smallest step extend_tab_grid accepts. It also rules out zero and negative steps, which
// would break the division there or keep its loop from ending.
constexpr float kMinStep = 6.0f;
constexpr std::string_view kLinkKey = "urlLinkData";

udf_model::TabStop left_stop(float position) {
  udf_model::TabStop stop;
  stop.position = position;
  return stop;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Narrows the view from both ends without copying, so the result is valid only as long as the
// caller's text. Text that is all white space comes back empty.
std::u32string_view trim(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

// A text shorter than the prefix is simply unequal, since substr stops at the end of the text. The
// comparison is case-sensitive.
bool starts_with(std::u32string_view text, std::u32string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Fills in the grid only for a paragraph with no stops of its own; extend_tab_grid handles the
// opposite case. Every refusal returns before snapshot(), so a false result leaves the document
// and its state untouched.
bool Editor::apply_word_tab_grid() {
  const auto owner = region_owner(caret);
  if (!owner) return false;
  const udf_model::Paragraph* para = paragraph_ref(doc.elements, *owner);
  if (para == nullptr || !para->tab_stops.empty()) return false;
  snapshot();
  change_paragraph(*owner, [](udf_model::Paragraph& p) {
    p.tab_stops.clear();
    for (int i = 1; i <= 15; ++i) p.tab_stops.push_back(left_stop(kGridStep * static_cast<float>(i)));
  });
  typing_run = false;
  dirty = true;
  return true;
}

bool Editor::extend_tab_grid(float step) {
  if (!std::isfinite(step) || step < kMinStep) return false;
  const auto owner = region_owner(caret);
  if (!owner) return false;
  const udf_model::Paragraph* para = paragraph_ref(doc.elements, *owner);
  if (para == nullptr || para->tab_stops.empty()) return false;
  float largest = para->tab_stops.front().position;
  // The stops are not assumed to be sorted, so all of them are compared.
  for (const auto& stop : para->tab_stops) largest = std::max(largest, stop.position);
  // The first multiple beyond the largest stop, but never below 0: far
  // below zero adding the step to a float changes nothing, and the grid
  // would never reach its end.
  float next = step * (std::floor(largest / step) + 1.0f);
  // With stops ending at 100 and a step of 36, next is 108. With the largest at -50 it would be
  // -36 and is raised to 0. The negated test also catches NaN.
  if (!(next >= 0.0f)) next = 0.0f;
  if (next > kGridEnd) return false;
  snapshot();
  change_paragraph(*owner, [&](udf_model::Paragraph& p) {
    for (float at = next; at <= kGridEnd; at += step) p.tab_stops.push_back(left_stop(at));
  });
  typing_run = false;
  dirty = true;
  return true;
}

// Sets the link on the selected runs, or removes it when the address is blank after trimming. An
// empty selection changes nothing.
void Editor::apply_hyperlink(std::u32string_view url) {
  const auto [lo, hi] = selection_bounds();
  if (hi <= lo) return;
  const std::string address = base::encode_utf8(trim(url));
  snapshot();
  apply_run_in_range(lo, hi, [&](udf_model::Inline::Run& run) {
    if (address.empty()) {
      const auto it = run.attrs.find(kLinkKey);
      if (it != run.attrs.end()) run.attrs.erase(it);
    } else {
      run.attrs.insert_or_assign(std::string(kLinkKey), address);
    }
  });
  typing_run = false;
  dirty = true;
}

// Expects the caret just after a typed space or newline and links the word before that character.
// With the caret at 13 and a nine-character word, end is 12 and start is 3, so the separator stays
// outside the link.
bool Editor::autolink_at_caret() {
  const Offset c = caret;
  if (c < 2) return false;
  const auto typed = char_at(doc.text, c - 1);
  if (!typed || (*typed != U' ' && *typed != U'\n')) return false;
  const Offset end = c - 1;
  Offset start = end;
  while (start > 0 && !is_white_space(doc.text[start - 1])) --start;
  const std::u32string_view word = std::u32string_view(doc.text).substr(start, end - start);
  const bool www = starts_with(word, U"www.");
  if (!www && !starts_with(word, U"http://") && !starts_with(word, U"https://")) return false;
  // Only the stored address gains the scheme; the visible text keeps what was typed.
  const std::string address = (www ? std::string("http://") : std::string()) + base::encode_utf8(word);
  snapshot();
  apply_run_in_range(start, end, [&](udf_model::Inline::Run& run) {
    run.attrs.insert_or_assign(std::string(kLinkKey), address);
  });
  typing_run = false;
  dirty = true;
  return true;
}

// An empty result means either that no character data was found at the offset or that the
// character has no link.
std::string Editor::url_at(Offset offset) const {
  std::optional<CharData> data;
  char_data_at::walk(doc.elements, offset, data);
  if (!data) return {};
  const auto it = data->attrs.find(kLinkKey);
  return it == data->attrs.end() ? std::string() : it->second;
}

// Returns true only when a marker was selected. The marker range is half-open: start 10 and length
// 3 cover 10 to 12, and a click at 13 just places the caret.
bool Editor::click_caret(Offset offset) {
  if (const auto item = text_list_item_at(offset);
      item && item->start <= offset && offset - item->start < item->length) {
    reset_selection_state();
    // The caret goes to the marker's start and the anchor to its end, so the selection runs
    // backwards.
    caret = item->start;
    anchor = add_sat(item->start, item->length);
    return true;
  }
  set_caret(offset);
  return false;
}

// First makes sure the elements cover the whole text, then pulls the caret back, because the limit
// depends on the text after any newline is inserted.
void Editor::clamp_caret_before_final_newline() {
  const auto& tops = top_level_spans();
  const Offset reached = tops.empty() ? 0 : tops.back().end;
  if (reached < doc.text.size()) {
    // A paragraph for the text no element reaches. Behind a footer it would
    // land in the footer's flow: it goes before the first footer then, with
    // a newline of its own at the footer's start.
    const auto& list = doc.elements;
    const auto footer = std::find_if(list.begin(), list.end(), [](const udf_model::Element& e) {
      return e.is_container(udf_model::Element::Container::kFooter);
    });
    const std::size_t index = static_cast<std::size_t>(footer - list.begin());
    const bool before_footer = footer != list.end();
    insert_elements(index, {offsets::empty_paragraph()});
    if (before_footer) {
      // The spans are read again because the insertion changed the element list; index now names
      // the new paragraph.
      const Offset p = std::min<Offset>(top_level_spans()[index].start, doc.text.size());
      splice_buffer(p, p, U"\n");
      shift_starts(p, 1);
    }
  }
  // A document typed from blank may end without its last paragraph's
  // newline: then the end itself is a place for the paste.
  const bool final_newline = !doc.text.empty() && doc.text.back() == U'\n';
  // "ab" with a final newline has size 3 and limit 2; without the newline the limit is also 2.
  // Testing for the newline first keeps an empty text from computing 0 - 1.
  const Offset limit = final_newline ? doc.text.size() - 1 : doc.text.size();
  if (caret > limit) caret = anchor = limit;
}

// Without a selection the caret's effective style answers. With one, nullopt comes back when the
// runs differ in family and also when no run overlaps the range.
std::optional<std::string> Editor::selection_family() const {
  const auto [lo, hi] = selection_bounds();
  if (hi <= lo) return effective_caret_style().family;
  std::optional<std::string> first;
  bool mixed = false;
  detail::runs_overlapping(*this, lo, hi, [&](const udf_model::Inline::Run& run) {
    if (!first) {
      first = run.style.family;
    } else if (run.style.family != *first) {
      mixed = true;
    }
  });
  if (mixed) return std::nullopt;
  return first;
}

}  // namespace editor_core
