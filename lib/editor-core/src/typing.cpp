// How text enters the document: typing, Enter, plain paste, the paragraph
// split under them, and page breaks with the slot escape that keeps typed
// text off a page break's own position.
#include <algorithm>
#include <cmath>
#include <string>

#include "editor_core/editor.h"
#include "editor_core/offsets.h"
#include "sibling_lists.h"

namespace editor_core {

using udf_model::CharStyle;
using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

namespace {

Inline plain_run(Offset start, Offset length, const CharStyle& style) {
  Inline::Run run;
  run.style = style;
  run.start = start;
  run.length = length;
  return Inline{std::move(run)};
}

bool has_newline(std::u32string_view text) { return text.find(U'\n') != std::u32string_view::npos; }

std::u32string without_returns(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text)
    if (c != U'\r') out.push_back(c);
  return out;
}

Element page_break() {
  Element::Container box;
  box.name = std::string(Element::Container::kPageBreak);
  return Element{std::move(box)};
}

}  // namespace

void Editor::insert(std::u32string_view text) {
  if (text.empty()) return;
  const bool single = text.size() == 1 && text[0] != U'\n';
  const bool has_selection = anchor != caret || !extra_ranges.empty();
  const bool joins = single && typing_run && anchor == caret && can_undo();
  if (!joins) snapshot();

  const std::u32string typed = without_returns(text);
  bool placed = false;
  if (!joins && anchor != caret && extra_ranges.empty() && !typed.empty() && !has_newline(typed)) {
    // Typing over a selection inside one paragraph: the new characters take
    // the style at the selection's start, then the old ones go.
    const auto [lo, hi] = selection_bounds();
    const auto first = region_owner(lo), last = region_owner(hi - 1);
    const bool one_line = hi <= doc.text.size() &&
                          std::find(doc.text.begin() + static_cast<std::ptrdiff_t>(lo),
                                    doc.text.begin() + static_cast<std::ptrdiff_t>(hi), U'\n') ==
                              doc.text.begin() + static_cast<std::ptrdiff_t>(hi);
    if (first && last && first->same_path(*last) && one_line) {
      const Offset n = typed.size();
      insert_plain(lo, typed);
      delete_range_internal(lo + n, hi + n);
      anchor = caret = lo + n;
      if (typing_style) {
        const CharStyle style = *typing_style;
        apply_run_in_range(lo, lo + n, [&](Inline::Run& r) { r.style = style; });
      }
      placed = true;
    }
  }
  if (!placed) {
    if (has_selection) delete_selection_internal();
    const Offset p = escape_page_break_slot(snap_off_terminator(caret));
    anchor = caret = p;
    insert_raw(typed);
    if (typing_style && caret > p) {
      const CharStyle style = *typing_style;
      apply_run_in_range(p, caret, [&](Inline::Run& r) { r.style = style; });
    }
  }
  typing_run = single;
  dirty = true;
}

void Editor::press_enter() {
  // Only a paragraph of one position (its newline) can be an empty item:
  // the caret then sits after a newline (or at 0) and before one (or at
  // the end). Elsewhere no span pass is needed.
  const Offset c = caret;
  const bool may_be_empty =
      (c == 0 || newline_at(doc.text, c - 1)) && (c >= doc.text.size() || newline_at(doc.text, c));
  if (anchor == caret && may_be_empty) {
    if (const auto owner = region_owner(caret)) {
      const Paragraph* para = paragraph_ref(doc.elements, *owner);
      if (para != nullptr && owner->end - owner->start == 1 && owner->end > owner->start &&
          (para->bulleted || para->numbered)) {
        snapshot();
        change_paragraph(*owner, [](Paragraph& p) {
          p.bulleted = false;
          p.numbered = false;
          if (std::abs(p.hanging - 18.0) < 0.01) {
            p.left_indent = 0;
            p.hanging = 0;
          }
        });
        typing_run = false;
        dirty = true;
        return;
      }
    }
  }
  insert(U"\n");
}

void Editor::insert_styled(const std::vector<RunSegment>& segments) {
  if (std::none_of(segments.begin(), segments.end(), [](const RunSegment& s) { return !s.text.empty(); })) return;
  snapshot();
  if (anchor != caret || !extra_ranges.empty()) delete_selection_internal();
  // As typing does: never behind the body's final newline, never on a page
  // break's own position.
  const Offset p = escape_page_break_slot(snap_off_terminator(caret));
  anchor = caret = p;
  for (const RunSegment& segment : segments) {
    if (segment.text.empty()) continue;
    const Offset r = caret;
    insert_raw(segment.text);
    if (caret > r) {
      apply_run_in_range(r, caret, [&](Inline::Run& run) {
        run.style = segment.style;
        run.attrs = segment.attrs;
      });
    }
  }
  typing_run = false;
  dirty = true;
}

void Editor::insert_raw(std::u32string_view text) {
  for (const SplitPiece& piece : split_keep_newlines(text)) {
    if (piece.newline) {
      const std::size_t before = doc.text.size();
      split_paragraph(caret);
      if (doc.text.size() > before) anchor = caret = add_sat(caret, 1);
    } else {
      insert_plain(caret, piece.text);
      anchor = caret = add_sat(caret, piece.text.size());
    }
  }
}

void Editor::insert_plain(Offset position, std::u32string_view text) {
  const Offset n = text.size();
  if (n == 0) return;
  const Offset p = std::min<Offset>(position, doc.text.size());
  // At a paragraph's start the characters join the run that follows,
  // elsewhere the run before. Every paragraph starts at 0 or after the
  // newline that ends what precedes it, so the character before answers
  // without a span pass: only a paragraph start sits behind a newline.
  const bool prefer_before = p != 0 && !newline_at(doc.text, p - 1);
  splice_buffer(p, p, text);
  const bool followed_by_newline = newline_at(doc.text, p + n);
  shift_starts(p, static_cast<std::ptrdiff_t>(n));
  if (grow_run_in_elements(p, n, prefer_before)) return;

  const std::vector<ParaSpan>& spans = paragraph_spans();
  for (const ParaSpan& s : spans) {
    if (!s.no_runs || s.start != p) continue;
    // The paragraph's own newline joins the new run.
    const ParaSpan path = s;
    change_paragraph(path, [&](Paragraph& para) {
      para.inlines.insert(para.inlines.begin(),
                          plain_run(p, followed_by_newline ? n + 1 : n, CharStyle::default_style()));
    });
    return;
  }
  std::optional<ParaSpan> target;
  if (!prefer_before) {
    for (const ParaSpan& s : spans)
      if (s.start == p + n) {
        target = s;
        break;
      }
  }
  if (!target) {
    for (std::size_t i = spans.size(); i > 0; --i)
      if (spans[i - 1].start <= p) {
        target = spans[i - 1];
        break;
      }
  }
  if (!target) return;  // no paragraph at all: the characters stay without a run
  change_paragraph(*target, [&](Paragraph& para) {
    auto at = std::find_if(para.inlines.begin(), para.inlines.end(), [&](const Inline& in) { return in.start() > p; });
    para.inlines.insert(at, plain_run(p, n, CharStyle::default_style()));
  });
}

void Editor::split_paragraph(Offset p) {
  const auto owner = region_owner(p);
  const Paragraph* old = owner ? paragraph_ref(doc.elements, *owner) : nullptr;
  if (old == nullptr) {
    insert_plain(p, U"\n");
    return;
  }
  // The owner must hold the position: one in a paragraph without a span (in
  // a table inside a cell) is past the owner's end, and splitting the owner
  // there would tear it apart. Such a paragraph cannot be split.
  const bool holds = owner->no_runs ? p == owner->start
                                    : owner->start <= p && (p < owner->end || (p == owner->end &&
                                                                                !newline_at(doc.text, p - 1)));
  if (!holds) return;
  const ParaSpan path = *owner;
  Paragraph left, right;
  left.inlines.clear();
  bool covered = false;
  for (const Inline& in : old->inlines) {
    const Offset s = in.start(), e = in.end();
    if (!in.is_run()) {
      if (s < p) {
        left.inlines.push_back(in);
      } else {
        right.inlines.push_back(in);
        right.inlines.back().set_span(add_sat(s, 1), in.length());
      }
    } else if (e <= p) {
      left.inlines.push_back(in);
    } else if (s >= p) {
      right.inlines.push_back(in);
      right.inlines.back().set_span(add_sat(s, 1), in.length());
    } else {
      // Split inside the run: the left half covers the new newline.
      left.inlines.push_back(in);
      left.inlines.back().set_span(s, p + 1 - s);
      right.inlines.push_back(in);
      right.inlines.back().set_span(p + 1, e - p);
      covered = true;
    }
  }
  if (!covered && !left.inlines.empty()) {
    close_paragraph_at(left, p);
  } else if (!covered && left.inlines.empty() && path.kind == ParaSpan::kHeaderFooter) {
    // Elsewhere a split at a paragraph's start leaves the left half without
    // runs, its newline at the made-up position. A header or footer is
    // measured from its runs, though: a run-less paragraph starting the
    // footer would leave its newline outside it, inside the body's range,
    // where the next Backspace or typed text tears the body's last paragraph.
    // So here the left half gets a run for its newline, in the style the
    // paragraph starts with.
    const Inline::Run* first_run = nullptr;
    for (const Inline& in : right.inlines)
      if ((first_run = in.run()) != nullptr) break;
    left.inlines.push_back(plain_run(p, 1, first_run ? first_run->style : CharStyle::default_style()));
  }
  // Both halves keep every paragraph property.
  const bool had_inlines = !old->inlines.empty();
  {
    Paragraph props = *old;
    props.inlines.clear();
    std::vector<Inline> l = std::move(left.inlines), r = std::move(right.inlines);
    left = props;
    right = std::move(props);
    left.inlines = std::move(l);
    right.inlines = std::move(r);
  }
  bool has_sibling = false;
  if (path.kind == ParaSpan::kTopLevel) {
    has_sibling = path.element + 1 < doc.elements.size();
  } else {
    std::size_t index = 0;
    if (auto* list = nested_list(doc.elements[path.element], path, index)) has_sibling = index + 1 < list->size();
  }
  const bool second_newline = had_inlines && right.inlines.empty() && has_sibling;

  splice_buffer(p, p, U"\n");
  shift_starts(p, 1);
  if (second_newline) {
    splice_buffer(p + 1, p + 1, U"\n");
    shift_starts(p + 1, 1);
  }
  if (path.kind == ParaSpan::kTopLevel) {
    std::vector<Element> two;
    two.push_back(Element{std::move(left)});
    two.push_back(Element{std::move(right)});
    replace_elements(path.element, 1, std::move(two));
  } else {
    change_element(path.element, [&](Element& top) {
      std::size_t index = 0;
      std::vector<Element>* list = nested_list(top, path, index);
      if (list == nullptr || index >= list->size()) return;
      (*list)[index] = Element{std::move(left)};
      list->insert(list->begin() + static_cast<std::ptrdiff_t>(index) + 1, Element{std::move(right)});
    });
  }
}

void Editor::splice_text(Offset start, Offset end, std::u32string_view text) {
  const Offset n = text.size();
  if (end > start) {
    if (n > 0 && !has_newline(text)) {
      insert_plain(start, text);
      delete_range_internal(start + n, end + n);
      return;
    }
    delete_range_internal(start, end);
  }
  Offset p = start;
  for (const SplitPiece& piece : split_keep_newlines(text)) {
    if (piece.newline) {
      split_paragraph(p);
      p = add_sat(p, 1);
    } else {
      insert_plain(p, piece.text);
      p = add_sat(p, piece.text.size());
    }
  }
}

void Editor::insert_newlines(Offset position, Offset count) {
  if (count == 0) return;
  splice_buffer(position, position, std::u32string(count, U'\n'));
  shift_starts(position, static_cast<std::ptrdiff_t>(count));
}

void Editor::insert_page_break() {
  // A page break belongs to the body's page flow; the header and footer
  // have no place for one.
  if (region == kRegionHeader || region == kRegionFooter) return;
  const Offset c = caret;
  const Offset snapped = snap_off_terminator(c);
  {
    const std::vector<ParaSpan>& spans = paragraph_spans();
    const auto index = last_starting_at_or_before(spans, para_sorted_, c);
    if (index && spans[*index].kind == ParaSpan::kTableCell) {
      insert(U"\n");
      return;
    }
    // A caret left in a header's or footer's text while the body is edited.
    if (index && spans[*index].kind == ParaSpan::kHeaderFooter) return;
  }
  snapshot();
  const Offset p = escape_page_break_slot(snapped);
  split_paragraph(p);
  const Offset q = p + 1;  // the start of the paragraph the split made
  const std::vector<TopSpan>& tops = top_level_spans();
  std::optional<std::size_t> at;
  for (std::size_t i = tops.size(); i > 0; --i)
    if (tops[i - 1].start <= q) {
      at = i - 1;
      break;
    }
  if (!at) {
    anchor = caret = std::min<Offset>(doc.text.size(), q);
  } else {
    const std::size_t index = *at;
    splice_buffer(q, q, U"\n");
    shift_starts(q, 1);
    std::vector<Element> one;
    one.push_back(page_break());
    insert_elements(index, std::move(one));
    anchor = caret = std::min<Offset>(doc.text.size(), p + 2);
  }
  typing_run = false;
  dirty = true;
}

Offset Editor::escape_page_break_slot(Offset p) {
  if (region == kRegionHeader || region == kRegionFooter) return p;
  const bool any = std::any_of(doc.elements.begin(), doc.elements.end(),
                               [](const Element& e) { return e.is_container(Element::Container::kPageBreak); });
  if (!any) return p;
  if (p > doc.text.size() || (p > 0 && doc.text[p - 1] != U'\n')) return p;
  std::optional<std::size_t> slot;
  for (const TopSpan& t : top_level_spans()) {
    const Element::Container* box = doc.elements[t.index].container();
    if (box == nullptr || box->name != Element::Container::kPageBreak || !box->children.empty()) continue;
    if (t.start == p) {
      slot = t.index;
      break;
    }
  }
  if (!slot) return p;
  const std::size_t n = *slot + 1;
  if (n >= doc.elements.size()) {
    // The page break ends the document: the new paragraph after it needs
    // the page break's own newline, which a last leaf may lack.
    if (!newline_at(doc.text, p)) {
      splice_buffer(p, p, U"\n");
      shift_starts(p, 1);
    }
    std::vector<Element> one;
    one.push_back(offsets::empty_paragraph());
    insert_elements(doc.elements.size(), std::move(one));
    return p + 1;
  }
  if (doc.elements[n].paragraph() != nullptr) return p + 1;
  splice_buffer(p + 1, p + 1, U"\n");
  shift_starts(p + 1, 1);
  std::vector<Element> one;
  one.push_back(offsets::empty_paragraph());
  insert_elements(n, std::move(one));
  return p + 1;
}

}  // namespace editor_core
