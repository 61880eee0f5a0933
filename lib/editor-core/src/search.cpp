// Find and replace over the whole document text.
#include "editor_core/search.h"

#include <algorithm>
#include <string>

#include "base/unicode.h"
#include "base/utf8.h"
#include "editor_core/editor.h"
#include "object_ranges.h"

namespace editor_core {

char32_t search_fold(char32_t c) {
  if (c == U'I') return U'\u0131';
  if (c == U'\u0130') return U'i';
  namespace uc = base::unicode;
  if (c < uc::detail::kDirectEnd && (uc::detail::kDirectTable[c].flags & uc::detail::kLowerExpands) == 0) {
    return uc::detail::kDirectTable[c].lower;
  }
  const uc::CaseMapping lower = uc::to_lower(c);
  return lower.size > 0 ? lower.chars[0] : c;
}

std::vector<std::pair<Offset, Offset>> find_matches(std::u32string_view text, std::u32string_view query,
                                                    bool match_case) {
  std::vector<std::pair<Offset, Offset>> out;
  if (query.empty() || query.size() > text.size()) return out;
  std::u32string q(query);
  std::u32string folded;
  std::u32string_view t = text;
  if (!match_case) {
    for (char32_t& c : q) c = search_fold(c);
    folded.resize(text.size());
    std::transform(text.begin(), text.end(), folded.begin(), search_fold);
    t = folded;
  }
  const std::size_t n = q.size();
  std::size_t p = 0;
  while (true) {
    p = t.find(q, p);
    if (p == std::u32string_view::npos) break;
    out.emplace_back(p, p + n);
    p += n;
  }
  return out;
}

namespace {

// The replacement on one line: a line break becomes a space ("\r\n" one).
std::u32string one_line(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
    out.push_back(c == U'\n' || c == U'\r' ? U' ' : c);
  }
  return out;
}

// Whether replacing [a, b) would cut structure or delete an object.
bool replaceable(std::u32string_view text, const std::vector<std::pair<Offset, Offset>>& objects, Offset a,
                 Offset b) {
  if (b > text.size()) return false;
  if (text.substr(a, b - a).find(U'\n') != std::u32string_view::npos) return false;
  return !detail::touches_object(objects, a, b);
}

}  // namespace

std::size_t Editor::search(std::string_view query, bool match_case) {
  search_query = std::string(query);
  search_match_case = match_case;
  search_matches = find_matches(doc.text, base::decode_utf8(query), match_case);
  search_current.reset();
  return search_matches.size();
}

void Editor::refresh_matches() {
  if (search_query.empty()) return;
  std::optional<std::pair<Offset, Offset>> current;
  if (search_current && *search_current < search_matches.size()) current = search_matches[*search_current];
  search_matches = find_matches(doc.text, base::decode_utf8(search_query), search_match_case);
  search_current.reset();
  if (!current) return;
  const auto it = std::lower_bound(search_matches.begin(), search_matches.end(), *current);
  if (it != search_matches.end() && *it == *current) search_current = static_cast<std::size_t>(it - search_matches.begin());
}

namespace {

std::pair<Offset, Offset> select_match(Editor& ed, std::size_t index) {
  const auto [start, end] = ed.search_matches[index];
  const Offset a = ed.clamp_to_region(start);
  const Offset c = ed.clamp_to_region(end);
  ed.reset_selection_state();
  ed.anchor = a;
  ed.caret = c;
  ed.search_current = index;
  return {std::min(a, c), std::max(a, c)};
}

}  // namespace

std::optional<std::pair<Offset, Offset>> Editor::find_next() {
  refresh_matches();
  if (search_matches.empty()) return std::nullopt;
  const Offset from = std::max(anchor, caret);
  const auto it = std::lower_bound(search_matches.begin(), search_matches.end(), from,
                                   [](const std::pair<Offset, Offset>& m, Offset at) { return m.first < at; });
  const std::size_t index = it == search_matches.end() ? 0 : static_cast<std::size_t>(it - search_matches.begin());
  return select_match(*this, index);
}

std::optional<std::pair<Offset, Offset>> Editor::find_prev() {
  refresh_matches();
  if (search_matches.empty()) return std::nullopt;
  const Offset from = std::min(anchor, caret);
  // Matches do not overlap, so their ends ascend like their starts.
  const auto it = std::upper_bound(search_matches.begin(), search_matches.end(), from,
                                   [](Offset at, const std::pair<Offset, Offset>& m) { return at < m.second; });
  const std::size_t index = it == search_matches.begin() ? search_matches.size() - 1
                                                         : static_cast<std::size_t>(it - search_matches.begin()) - 1;
  return select_match(*this, index);
}

bool Editor::replace_current(std::u32string_view replacement) {
  refresh_matches();
  const auto [s, e] = selection_bounds();
  const bool is_match = s < e && std::binary_search(search_matches.begin(), search_matches.end(),
                                                    std::pair<Offset, Offset>{s, e});
  if (!is_match || !replaceable(doc.text, detail::object_ranges(doc.elements, s, e), s, e)) {
    find_next();
    return false;
  }
  const std::u32string r = one_line(replacement);
  snapshot();
  splice_text(s, e, r);
  typing_run = false;
  dirty = true;
  search_matches = find_matches(doc.text, base::decode_utf8(search_query), search_match_case);
  search_current.reset();
  reset_selection_state();
  anchor = caret = std::min<Offset>(doc.text.size(), s + r.size());
  find_next();
  return true;
}

std::size_t Editor::replace_all(std::u32string_view replacement) {
  refresh_matches();
  if (search_matches.empty()) return 0;
  const auto objects = detail::object_ranges(doc.elements, 0, kMaxOffset);
  std::vector<std::pair<Offset, Offset>> targets;
  for (const auto& [a, b] : search_matches) {
    if (replaceable(doc.text, objects, a, b)) targets.emplace_back(a, b);
  }
  if (targets.empty()) return 0;
  const std::u32string r = one_line(replacement);
  const Offset old_caret = caret;
  snapshot();
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) splice_text(it->first, it->second, r);
  typing_run = false;
  dirty = true;
  search_matches = find_matches(doc.text, base::decode_utf8(search_query), search_match_case);
  search_current.reset();
  reset_selection_state();
  anchor = caret = std::min<Offset>(doc.text.size(), old_caret);
  return targets.size();
}

void Editor::clear_search() {
  search_query.clear();
  search_matches.clear();
  search_match_case = false;
  search_current.reset();
}

}  // namespace editor_core
