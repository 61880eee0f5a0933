/*
 * Keeps the inlines of an element tree in step with the flat text they describe by offsets, and
 * reads styled text back from the two. Spans are half-open, and the walks descend through tables
 * and containers to paragraphs. An insertion first shifts the later starts, then grows one run
 * over the gap; a deletion clamps spans around the cut, then prunes the inlines left empty.
 * Reading clips runs to a range, sorts the pieces and gives uncovered text the default style.
 * Buffer and tree are changed by separate functions, so a caller has to do both.
 */
#include "editor_core/runs.h"

#include <algorithm>

#include "editor_core/editor.h"

namespace editor_core {

using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

namespace element_ops {

// The visitor may replace a paragraph's inlines, since the walk holds only the paragraph itself,
// but it must not add or remove elements in the lists being walked.
void for_each_paragraph_mut(Element& element, FnRef<void(Paragraph&)> visit) {
  if (Paragraph* p = element.paragraph()) {
    visit(*p);
  } else if (auto* t = element.table()) {
    for (auto& row : t->rows)
      for (auto& cell : row.cells)
        for (Element& e : cell.children) for_each_paragraph_mut(e, visit);
  } else if (auto* c = element.container()) {
    for (Element& e : c->children) for_each_paragraph_mut(e, visit);
  }
}

// Walk order is document order in the tree: rows top down, cells within a row, then the children
// of a cell. Callers that speak of the first or last run mean this order.
void for_each_inline(const Element& element, FnRef<void(const Inline&)> visit) {
  if (const Paragraph* p = element.paragraph()) {
    for (const Inline& in : p->inlines) visit(in);
  } else if (const auto* t = element.table()) {
    for (const auto& row : t->rows)
      for (const auto& cell : row.cells)
        for (const Element& e : cell.children) for_each_inline(e, visit);
  } else if (const auto* c = element.container()) {
    for (const Element& e : c->children) for_each_inline(e, visit);
  }
}

// The visitor may change an inline in place but must not insert or erase inlines, because the loop
// is iterating over that vector.
void for_each_inline_mut(Element& element, FnRef<void(Inline&)> visit) {
  for_each_paragraph_mut(element, [&](Paragraph& p) {
    for (Inline& in : p.inlines) visit(in);
  });
}

// Moves only inlines that start at or after `at`, keeping their lengths. One that starts earlier
// and reaches past `at` stays as it is; lengthening it is left to the grow step.
void shift_starts(Element& element, Offset at, std::ptrdiff_t delta) {
  for_each_inline_mut(element, [&](Inline& in) {
    const Offset s = in.start();
    if (s < at) return;
    // Adding one before negating keeps the smallest ptrdiff_t from overflowing: for delta -3 this
    // is -(-2) + 1 = 3. The saturating helpers keep the offset from wrapping.
    const Offset moved = delta >= 0 ? add_sat(s, static_cast<Offset>(delta))
                                    : sub_sat(s, static_cast<Offset>(-(delta + 1)) + 1);
    in.set_span(moved, in.length());
  });
}

void clamp_offsets(Element& element, Offset from, Offset to) {
  if (from >= to) return;
  const Offset width = to - from;
  // Offsets inside the cut collapse onto `from`, later ones move left by its width. Cutting [5, 8)
  // turns [3, 10) into [3, 7) and [6, 7) into the empty [5, 5), which stays in the tree until
  // prune_empty_runs.
  const auto map = [&](Offset x) { return x <= from ? x : (x < to ? from : x - width); };
  for_each_inline_mut(element, [&](Inline& in) {
    const Offset s = map(in.start());
    const Offset e = map(in.end());
    in.set_span(s, e - s);
  });
}

// Splits runs at the range's borders so that the action changes only the characters inside. With
// run [2, 10) and range [4, 7) the result is [2, 4), [4, 7), [7, 10), and the action gets the
// middle one.
void apply_run_in_range(Element& element, Offset from, Offset to, FnRef<void(Inline::Run&)> action) {
  for_each_paragraph_mut(element, [&](Paragraph& p) {
    bool touched = false;
    for (const Inline& in : p.inlines) {
      const Inline::Run* r = in.run();
      if (r != nullptr && std::min(to, in.end()) > std::max(from, r->start)) {
        touched = true;
        break;
      }
    }
    // A paragraph without an overlapping run keeps its inline vector, so pointers into it stay
    // valid; a touched one gets a new vector.
    if (!touched) return;
    std::vector<Inline> rebuilt;
    rebuilt.reserve(p.inlines.size() + 2);
    for (Inline& in : p.inlines) {
      Inline::Run* r = in.run();
      const Offset s = in.start(), e = in.end();
      // Non-run inlines and empty runs take this path too, so they keep their place in the order.
      if (r == nullptr || std::min(to, e) <= std::max(from, s)) {
        rebuilt.push_back(std::move(in));
        continue;
      }
      if (s < from) {
        Inline left = in;
        left.set_span(s, from - s);
        rebuilt.push_back(std::move(left));
      }
      const Offset mid_start = std::max(s, from), mid_end = std::min(e, to);
      std::optional<Inline> right;
      // The right part must be copied before the span is narrowed and the action runs, or it would
      // carry the changed style.
      if (to < e) {
        right = in;
        right->set_span(to, e - to);
      }
      in.set_span(mid_start, mid_end - mid_start);
      action(*in.run());
      rebuilt.push_back(std::move(in));
      if (right) rebuilt.push_back(std::move(*right));
    }
    p.inlines = std::move(rebuilt);
  });
}

// Inlines other than runs are kept at zero length unless they are named here. A paragraph that
// loses its last inline remains.
void prune_empty_runs(Element& element) {
  for_each_paragraph_mut(element, [](Paragraph& p) {
    std::erase_if(p.inlines, [](const Inline& in) {
      if (in.length() != 0) return false;
      if (in.is_run()) return true;
      const std::string& name = in.element()->name;
      return name == "image" || name == "barcode";
    });
  });
}

}  // namespace element_ops

// ---------------------------------------------------------------------------

namespace {

// The pieces point at runs inside the tree, so they are valid only while its inline vectors are
// left alone.
void walk_pieces(const Element& element, Offset start, Offset end, std::vector<RunPiece>& out) {
  element_ops::for_each_inline(element, [&](const Inline& in) {
    const Inline::Run* r = in.run();
    if (r == nullptr) return;
    const Offset s = std::max(start, r->start), e = std::min(end, in.end());
    if (s < e) out.push_back(RunPiece{s, e, r});
  });
}

}  // namespace

void runs_in_with_walk(const std::vector<Element>& elements, Offset start, Offset end, std::vector<RunPiece>& out) {
  for (const Element& e : elements) walk_pieces(e, start, end, out);
}

// Expects calls in ascending text order: a stretch with the same style and attributes as the last
// segment is appended to it. `chars` is indexed by document offset, and a range past its end is
// cut short.
void runs_in_with_push_seg(std::vector<RunSegment>& out, std::u32string_view chars, Offset from, Offset to,
                           const udf_model::CharStyle& style, const udf_model::AttrMap& attrs) {
  to = std::min<Offset>(to, chars.size());
  if (from >= to) return;
  const std::u32string_view piece = chars.substr(from, to - from);
  if (!out.empty() && out.back().style == style && out.back().attrs == attrs) {
    out.back().text.append(piece);
    return;
  }
  out.push_back(RunSegment{std::u32string(piece), style, attrs});
}

// Makes a run cover the character at `at`. A run ending there is lengthened by one; otherwise a
// one-character run is appended with the last run's style but not its attributes. Nothing else is
// shifted, and a paragraph without inlines stays so.
void close_paragraph_at(udf_model::Paragraph& para, Offset at) {
  if (para.inlines.empty()) return;
  udf_model::Inline::Run* ending = nullptr;
  const udf_model::Inline::Run* last_run = nullptr;
  for (auto it = para.inlines.rbegin(); it != para.inlines.rend(); ++it) {
    if (udf_model::Inline::Run* r = it->run()) {
      if (last_run == nullptr) last_run = r;
      if (ending == nullptr && it->end() == at) ending = r;
    }
  }
  if (ending != nullptr) {
    ending->length = add_sat(ending->length, 1);
    return;
  }
  udf_model::Inline::Run run;
  run.style = last_run ? last_run->style : udf_model::CharStyle::default_style();
  run.start = at;
  run.length = 1;
  para.inlines.push_back(udf_model::Inline{std::move(run)});
}

// Covers the range without gaps or repeats, and sorts `pieces` in place. For range [0, 10) with A
// on [2, 5) and B on [4, 8), the stretches are [0, 2) default, [2, 5) A, [5, 8) B and [8, 10)
// default: where runs overlap, the earlier start wins.
std::vector<RunSegment> segments_of_pieces(std::vector<RunPiece>& pieces, Offset start, Offset end,
                                           std::u32string_view chars) {
  std::vector<RunSegment> out;
  // The stable sort lets walk order decide between pieces with equal starts.
  std::stable_sort(pieces.begin(), pieces.end(), [](const RunPiece& a, const RunPiece& b) { return a.start < b.start; });
  const Offset limit = std::min<Offset>(chars.size(), end);
  Offset cursor = std::min(limit, start);
  static const udf_model::CharStyle kDefault = udf_model::CharStyle::default_style();
  static const udf_model::AttrMap kNoAttrs;
  for (const RunPiece& piece : pieces) {
    const Offset e = std::min(limit, piece.end);
    // The piece lies wholly in text already emitted; going on would move the cursor backwards.
    if (e <= cursor) continue;
    const Offset s = std::max(cursor, std::min(limit, piece.start));
    runs_in_with_push_seg(out, chars, cursor, s, kDefault, kNoAttrs);
    runs_in_with_push_seg(out, chars, s, e, piece.run->style, piece.run->attrs);
    cursor = e;
  }
  runs_in_with_push_seg(out, chars, cursor, limit, kDefault, kNoAttrs);
  return out;
}

std::vector<RunSegment> runs_in_with(const std::vector<Element>& elements, Offset start, Offset end,
                                     std::u32string_view chars) {
  if (start >= end) return {};
  std::vector<RunPiece> pieces;
  runs_in_with_walk(elements, start, end, pieces);
  return segments_of_pieces(pieces, start, end, chars);
}

std::vector<RunSegment> runs_in_with(const Editor& editor, Offset start, Offset end, std::u32string_view chars) {
  return runs_in_with(editor.doc.elements, start, end, chars);
}

std::vector<RunSegment> runs_in_with(const Editor& editor, Offset start, Offset end) {
  return runs_in_with(editor.doc.elements, start, end, editor.doc.text);
}

// Changes the text alone and moves no inline. `from` is clamped first because std::clamp needs its
// lower bound not above the upper one; a reversed range thus becomes an insertion at `from`.
void splice_buffer(std::u32string& text, Offset from, Offset to, std::u32string_view replacement) {
  from = std::min<Offset>(from, text.size());
  to = std::clamp<Offset>(to, from, text.size());
  text.replace(from, to - from, replacement);
}

void shift_starts(std::vector<Element>& elements, Offset at, std::ptrdiff_t delta) {
  for (Element& e : elements) element_ops::shift_starts(e, at, delta);
}

void clamp_offsets(std::vector<Element>& elements, Offset from, Offset to) {
  for (Element& e : elements) element_ops::clamp_offsets(e, from, to);
}

void apply_run_in_range(std::vector<Element>& elements, Offset from, Offset to, FnRef<void(Inline::Run&)> action) {
  for (Element& e : elements) element_ops::apply_run_in_range(e, from, to, action);
}

void apply_char_style_range(std::vector<Element>& elements, Offset from, Offset to,
                            FnRef<void(udf_model::CharStyle&)> action) {
  apply_run_in_range(elements, from, to, [&](Inline::Run& r) { action(r.style); });
}

// Unlike apply_run_in_range, this splits nothing: the visitor sees whole runs, which may reach
// beyond the range.
void for_each_run_in_range(const std::vector<Element>& elements, Offset from, Offset to,
                           FnRef<void(const Inline::Run&)> visitor) {
  for (const Element& e : elements) {
    element_ops::for_each_inline(e, [&](const Inline& in) {
      const Inline::Run* r = in.run();
      if (r != nullptr && std::max(from, r->start) < std::min(to, in.end())) visitor(*r);
    });
  }
}

namespace detail {

// The inline of `p` that grow_run_in_elements lengthens, and whether it is
// the run before the new text (true) or the one behind it.
std::optional<std::pair<std::size_t, bool>> grow_target(const Paragraph& p, Offset position, Offset count,
                                                        bool prefer_before) {
  // A run qualifies if it contains the position or ends exactly there. One starting at the
  // position does not, so an empty run there is passed over.
  if (prefer_before) {
    for (std::size_t i = p.inlines.size(); i-- > 0;) {
      const Inline& in = p.inlines[i];
      if (in.is_run() && in.start() < position && position <= in.end()) return std::pair{i, true};
    }
  }
  // Relies on the starts having been shifted already: a run that began at the position now begins
  // `count` later.
  const Offset behind = add_sat(position, count);
  for (std::size_t i = 0; i < p.inlines.size(); ++i) {
    const Inline& in = p.inlines[i];
    if (in.is_run() && in.start() == behind) return std::pair{i, false};
  }
  return std::nullopt;
}

void grow(Paragraph& p, std::pair<std::size_t, bool> target, Offset position, Offset count) {
  Inline::Run& run = *p.inlines[target.first].run();
  // The run behind is pulled back over the gap: with position 5 and count 3, [8, 12) becomes [5,
  // 12).
  if (!target.second) run.start = position;
  run.length = add_sat(run.length, count);
}

// Finds the first paragraph (walk order) inside `element` with a target.
Paragraph* find_grow(Element& element, Offset position, Offset count, bool prefer_before,
                     std::pair<std::size_t, bool>& target) {
  if (Paragraph* p = element.paragraph()) {
    if (p->inlines.empty()) return nullptr;
    if (auto t = grow_target(*p, position, count, prefer_before)) {
      // `target` is written only on success, so it means nothing when null is returned.
      target = *t;
      return p;
    }
    return nullptr;
  }
  if (auto* t = element.table()) {
    for (auto& row : t->rows)
      for (auto& cell : row.cells)
        for (Element& e : cell.children)
          if (Paragraph* p = find_grow(e, position, count, prefer_before, target)) return p;
  } else if (auto* c = element.container()) {
    for (Element& e : c->children)
      if (Paragraph* p = find_grow(e, position, count, prefer_before, target)) return p;
  }
  return nullptr;
}

}  // namespace detail

// Grows one run at most, so the new text is not covered twice. False means no run could take it
// and the tree is unchanged.
bool grow_run_in_elements(std::vector<Element>& elements, Offset position, Offset count, bool prefer_before) {
  for (Element& e : elements) {
    std::pair<std::size_t, bool> target;
    if (Paragraph* p = detail::find_grow(e, position, count, prefer_before, target)) {
      detail::grow(*p, target, position, count);
      return true;
    }
  }
  return false;
}

// Newlines become pieces of their own with empty text, and carriage returns are dropped wherever
// they stand: "a\r\n\nb" gives "a", newline, newline, "b".
std::vector<SplitPiece> split_keep_newlines(std::u32string_view text) {
  std::vector<SplitPiece> out;
  std::u32string piece;
  for (const char32_t c : text) {
    if (c == U'\n') {
      if (!piece.empty()) out.push_back(SplitPiece{false, std::move(piece)});
      // A moved-from string has no specified content, so it is cleared before reuse.
      piece.clear();
      out.push_back(SplitPiece{true, {}});
    } else if (c != U'\r') {
      piece.push_back(c);
    }
  }
  if (!piece.empty()) out.push_back(SplitPiece{false, std::move(piece)});
  return out;
}

namespace run_style_covering {

// A later covering run overwrites an earlier one. `style` keeps its old value if no run covers the
// position, and a run's end does not count as covered.
void walk(const std::vector<Element>& elements, Offset position, std::optional<udf_model::CharStyle>& style) {
  for (const Element& e : elements) {
    element_ops::for_each_inline(e, [&](const Inline& in) {
      const Inline::Run* r = in.run();
      if (r != nullptr && r->start <= position && position < in.end()) style = r->style;
    });
  }
}

}  // namespace run_style_covering

void prune_empty_runs(std::vector<Element>& elements) {
  for (Element& e : elements) element_ops::prune_empty_runs(e);
}

}  // namespace editor_core
