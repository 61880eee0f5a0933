// Find and replace over the whole document text.
#include "editor_core/search.h"

#include <algorithm>
#include <iterator>
#include <optional>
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
  const std::size_t n = query.size();
  if (match_case) {
    for (std::size_t p = text.find(query); p != std::u32string_view::npos; p = text.find(query, p + n)) {
      out.emplace_back(p, p + n);
    }
    return out;
  }
  // Folded on the fly: one fold per character looked at, no folded copy of
  // the whole text.
  std::u32string q(query);
  for (char32_t& c : q) c = search_fold(c);
  const std::size_t last = text.size() - n;
  for (std::size_t p = 0; p <= last;) {
    if (search_fold(text[p]) != q[0]) {
      ++p;
      continue;
    }
    std::size_t i = 1;
    while (i < n && search_fold(text[p + i]) == q[i]) ++i;
    if (i == n) {
      out.emplace_back(p, p + n);
      p += n;
    } else {
      ++p;
    }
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

namespace {

// The matches replace-all changes: those without a newline or an object
// character. Refreshes the matches first.
std::vector<std::pair<Offset, Offset>> replace_targets(Editor& ed) {
  ed.refresh_matches();
  std::vector<std::pair<Offset, Offset>> targets;
  if (ed.search_matches.empty()) return targets;
  const auto objects = detail::object_ranges(ed.doc.elements, 0, kMaxOffset);
  for (const auto& [a, b] : ed.search_matches) {
    if (replaceable(ed.doc.text, objects, a, b)) targets.emplace_back(a, b);
  }
  return targets;
}

void after_replace_all(Editor& ed, Offset old_caret) {
  ed.typing_run = false;
  ed.dirty = true;
  ed.search_matches = find_matches(ed.doc.text, base::decode_utf8(ed.search_query), ed.search_match_case);
  ed.search_current.reset();
  ed.reset_selection_state();
  ed.anchor = ed.caret = std::min<Offset>(ed.doc.text.size(), old_caret);
}

// What the one pass of replace-all needs to know of the tree before it
// changes anything.
struct BatchPlan {
  // Per top-level element: whether it has inlines, and the smallest start
  // and largest end among them.
  struct Span {
    bool any = false;
    Offset low = 0;
    Offset high = 0;
  };
  std::vector<Span> spans;
  // Per match: the top-level element holding the run that takes the new
  // characters, and whether it is the run before them.
  std::vector<std::size_t> grow_element;
  std::vector<bool> prefer_before;
};

// The one pass gives exactly what replacing one match at a time gives
// (each: the new text grows one run, the old characters are cut out and
// the runs that became empty go) when the inlines, in walk order, are
// sorted and do not overlap, and no empty run, picture or barcode is in
// the tree: then the run each match's text joins is the only candidate,
// and the emptied inlines lie in the elements the pass rewrites. A cut that
// may clear the body wholesale is not modelled either. None otherwise.
std::optional<BatchPlan> plan_batch(const Editor& ed, const std::vector<std::pair<Offset, Offset>>& targets,
                                    Offset n) {
  const udf_model::Document& doc = ed.doc;
  struct Flat {
    Offset start;
    Offset end;
    bool run;
    std::size_t element;
  };
  std::vector<Flat> flat;
  BatchPlan plan;
  plan.spans.resize(doc.elements.size());
  bool ordered = true;
  Offset previous_end = 0;
  for (std::size_t i = 0; i < doc.elements.size() && ordered; ++i) {
    BatchPlan::Span& span = plan.spans[i];
    element_ops::for_each_inline(doc.elements[i], [&](const udf_model::Inline& in) {
      const Offset s = in.start(), length = in.length();
      if (!ordered) return;
      if (s < previous_end || s > doc.text.size() || length > doc.text.size() - s ||
          (length == 0 && (in.is_run() || in.element()->name == "image" || in.element()->name == "barcode"))) {
        ordered = false;
        return;
      }
      previous_end = s + length;
      if (!span.any) span.low = s;
      span.any = true;
      span.high = previous_end;
      flat.push_back(Flat{s, previous_end, in.is_run(), i});
    });
  }
  if (!ordered) return std::nullopt;

  // A cut from the body's start to its end clears the body wholesale. A
  // match holds no newline, so it can reach that far only in a body of one
  // paragraph, or, without a header or footer, as a deletion from offset 0.
  const Offset first = targets.front().first;
  if (const auto body = ed.body_caret_bounds()) {
    const auto text_at = [&](Offset at) { return doc.text.begin() + std::min<Offset>(at, doc.text.size()); };
    if (first <= body->first && std::find(text_at(body->first), text_at(body->second), U'\n') == text_at(body->second))
      return std::nullopt;
  } else if (n == 0 && first == 0) {
    return std::nullopt;
  }
  if (n == 0) return plan;
  plan.grow_element.reserve(targets.size());
  plan.prefer_before.reserve(targets.size());
  for (const auto& [a, b] : targets) {
    const bool prefer = a != 0 && !newline_at(doc.text, a - 1);
    auto it = std::lower_bound(flat.begin(), flat.end(), a, [](const Flat& f, Offset at) { return f.start < at; });
    std::optional<std::size_t> element;
    if (prefer && it != flat.begin()) {
      const Flat& before = *std::prev(it);
      if (before.run && a <= before.end) element = before.element;
    }
    for (; !element && it != flat.end() && it->start == a; ++it) {
      if (it->run) element = it->element;
    }
    if (!element) return std::nullopt;
    plan.grow_element.push_back(*element);
    plan.prefer_before.push_back(prefer);
  }
  return plan;
}

}  // namespace

namespace detail {
udf_model::Paragraph* find_grow(udf_model::Element& element, Offset position, Offset count, bool prefer_before,
                                std::pair<std::size_t, bool>& target);
void grow(udf_model::Paragraph& p, std::pair<std::size_t, bool> target, Offset position, Offset count);
}  // namespace detail

namespace {

// Replaces every target in one pass: one text splice, and per top-level
// element either the edits of the matches it touches, replayed on it
// alone, last match first, or one shift by what the matches before it
// changed in length.
void apply_batch(Editor& ed, const BatchPlan& plan, const std::vector<std::pair<Offset, Offset>>& targets,
                 std::u32string_view r) {
  const Offset n = r.size();
  const std::size_t m = targets.size();
  // before[k]: how far the matches before match k moved the text after them.
  std::vector<std::ptrdiff_t> before(m + 1, 0);
  for (std::size_t k = 0; k < m; ++k) {
    before[k + 1] = before[k] + static_cast<std::ptrdiff_t>(n) -
                    static_cast<std::ptrdiff_t>(targets[k].second - targets[k].first);
  }

  std::u32string middle;
  const Offset from = targets.front().first, to = targets.back().second;
  middle.reserve(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(to - from) + before[m] - before[0]));
  Offset at = from;
  for (const auto& [a, b] : targets) {
    middle.append(ed.doc.text, at, a - at);
    middle.append(r);
    at = b;
  }
  ed.splice_buffer(from, to, middle);

  std::size_t run_first = 0;
  std::ptrdiff_t run_delta = 0;
  const auto flush = [&](std::size_t end) {
    if (run_delta != 0 && run_first < end) ed.shift_elements(run_first, end, run_delta);
    run_first = end;
    run_delta = 0;
  };
  for (std::size_t i = 0; i < plan.spans.size(); ++i) {
    const BatchPlan::Span& span = plan.spans[i];
    if (!span.any) continue;  // nothing to move: it joins whatever stretch it sits in
    // The matches touching [low, high], ends included: one ending at `low`
    // or starting at `high` may still grow or move an inline here.
    const auto k0 = static_cast<std::size_t>(
        std::lower_bound(targets.begin(), targets.end(), span.low,
                         [](const std::pair<Offset, Offset>& t, Offset x) { return t.second < x; }) -
        targets.begin());
    const auto k1 = static_cast<std::size_t>(
        std::upper_bound(targets.begin(), targets.end(), span.high,
                         [](Offset x, const std::pair<Offset, Offset>& t) { return x < t.first; }) -
        targets.begin());
    if (k0 >= k1) {
      if (before[k0] != run_delta) {
        flush(i);
        run_delta = before[k0];
      }
      continue;
    }
    flush(i);
    ed.change_element(i, [&](udf_model::Element& e) {
      for (std::size_t k = k1; k-- > k0;) {
        const auto [a, b] = targets[k];
        if (n > 0) {
          element_ops::shift_starts(e, a, static_cast<std::ptrdiff_t>(n));
          std::pair<std::size_t, bool> target;
          if (plan.grow_element[k] == i) {
            if (udf_model::Paragraph* p = detail::find_grow(e, a, n, plan.prefer_before[k], target)) {
              detail::grow(*p, target, a, n);
            }
          }
        }
        element_ops::clamp_offsets(e, a + n, b + n);
        element_ops::prune_empty_runs(e);
      }
      if (before[k0] != 0) element_ops::shift_starts(e, 0, before[k0]);
    });
    run_first = i + 1;
  }
  flush(plan.spans.size());
}

// Replace-all by the one pass, or by one splice per match, last first.
// None, and nothing changed, when the pass was asked for and cannot run.
std::optional<std::size_t> replace_all_with(Editor& ed, std::u32string_view replacement, bool batched) {
  const auto targets = replace_targets(ed);
  if (targets.empty()) return 0;
  const std::u32string r = one_line(replacement);
  std::optional<BatchPlan> plan;
  if (batched) {
    plan = plan_batch(ed, targets, r.size());
    if (!plan) return std::nullopt;
  }
  const Offset old_caret = ed.caret;
  ed.snapshot();
  if (plan) {
    apply_batch(ed, *plan, targets, r);
  } else {
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) ed.splice_text(it->first, it->second, r);
  }
  after_replace_all(ed, old_caret);
  return targets.size();
}

}  // namespace

std::optional<std::size_t> replace_all_batched(Editor& ed, std::u32string_view replacement) {
  return replace_all_with(ed, replacement, true);
}

std::size_t replace_all_one_by_one(Editor& ed, std::u32string_view replacement) {
  return replace_all_with(ed, replacement, false).value_or(0);
}

std::size_t Editor::replace_all(std::u32string_view replacement) {
  if (const auto count = replace_all_batched(*this, replacement)) return *count;
  return replace_all_one_by_one(*this, replacement);
}

void Editor::clear_search() {
  search_query.clear();
  search_matches.clear();
  search_match_case = false;
  search_current.reset();
}

}  // namespace editor_core
