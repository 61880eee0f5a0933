/*
 * Derives text ranges from the offsets stored in the inlines, and finds a paragraph again from the
 * path in its span. A running position passes through the elements in order, so that a paragraph
 * without inlines still gets a range of one position right behind what precedes it. The paragraph
 * pass first builds the top-level spans, then splits tables, headers and footers from their own
 * start onwards. Nothing is kept between calls, so spans describe the elements only as they were
 * when computed.
 */
#include "editor_core/spans.h"

#include <algorithm>

#include "walk.h"

namespace editor_core {

using udf_model::Element;
using udf_model::Paragraph;

namespace element_offset_span {

// The caller seeds low with kMaxOffset and high with 0. An element without inlines leaves both
// untouched, which is how own_span recognises that there is no range.
void walk(const Element& element, Offset& low, Offset& high) {
  if (const Paragraph* p = element.paragraph()) {
    for (const auto& in : p->inlines) {
      // Name lookup before :: ignores functions, so walk here is a scope and not this function.
      const Offset s = walk::start(in);
      low = std::min(low, s);
      high = std::max(high, add_sat(s, walk::length(in)));
    }
  } else if (const auto* t = element.table()) {
    for (const auto& row : t->rows)
      for (const auto& cell : row.cells)
        for (const Element& e : cell.children) walk(e, low, high);
  } else if (const auto* c = element.container()) {
    for (const Element& e : c->children) walk(e, low, high);
  }
}

}  // namespace element_offset_span

namespace {

// A paragraph's own range, or none (low stays kMaxOffset).
bool own_span(const Element& element, Offset& low, Offset& high) {
  low = kMaxOffset;
  high = 0;
  element_offset_span::walk(element, low, high);
  return low != kMaxOffset;
}

// The paragraphs directly in one list (a cell's elements or a container's
// children), from `cursor` on.
template <class Push>
void list_spans(const std::vector<Element>& list, Offset& cursor, Push push) {
  // A paragraph without inlines takes one position: with the cursor at 10 it gets [10, 11) and the
  // next starts at 11. A nested table or container with inlines is not pushed, but moves the
  // cursor to its end.
  for (std::size_t k = 0; k < list.size(); ++k) {
    const Element& e = list[k];
    Offset low, high;
    const bool has = own_span(e, low, high);
    if (e.paragraph() != nullptr) {
      if (has) {
        push(k, low, high, false);
        cursor = high;
      } else {
        const Offset end = add_sat(cursor, 1);
        push(k, cursor, end, true);
        cursor = end;
      }
    } else if (has) {
      cursor = high;
    }
  }
}

}  // namespace

namespace leaf_walk_end {

// `end` is both the position reached so far and the result, so the leaves must be visited in
// document order.
void walk(const Element& element, Offset& end) {
  if (element.paragraph() != nullptr) {
    Offset low, high;
    if (own_span(element, low, high)) {
      end = std::max(end, high);
    } else {
      end = add_sat(end, 1);
    }
  } else if (const auto* t = element.table()) {
    for (const auto& row : t->rows)
      for (const auto& cell : row.cells)
        for (const Element& e : cell.children) walk(e, end);
  } else if (const auto* c = element.container()) {
    for (const Element& e : c->children) walk(e, end);
  }
}

}  // namespace leaf_walk_end

// Pushes exactly one span per element, in order, so out[i].index is i.
void top_level_spans_into(const std::vector<Element>& elements, std::vector<TopSpan>& out) {
  out.clear();
  out.reserve(elements.size());
  Offset p = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    TopSpan span;
    span.index = i;
    if (e.table() != nullptr) {
      // The table starts at p and not at its first inline, since leading cells may have none. With
      // p = 10 and the cells empty, [11, 14), empty, `end` goes 11, 14, 15 and the span is [10,
      // 15).
      Offset end = p;
      leaf_walk_end::walk(e, end);
      span.start = p;
      span.end = std::max(add_sat(p, 1), end);
    } else {
      Offset low, high;
      if (own_span(e, low, high)) {
        span.start = low;
        span.end = high;
      } else {
        span.start = p;
        span.end = add_sat(p, 1);
        // A container without inlines gets the same one-position range, but is not marked empty.
        span.empty = e.paragraph() != nullptr;
      }
    }
    p = span.end;
    out.push_back(span);
  }
}

std::vector<TopSpan> top_level_spans(const std::vector<Element>& elements) {
  std::vector<TopSpan> out;
  top_level_spans_into(elements, out);
  return out;
}

void paragraph_spans_into(const std::vector<Element>& elements, std::vector<ParaSpan>& out) {
  out.clear();
  std::vector<TopSpan> tops;
  top_level_spans_into(elements, tops);
  for (const TopSpan& top : tops) {
    const Element& e = elements[top.index];
    if (e.paragraph() != nullptr) {
      ParaSpan span;
      span.element = top.index;
      span.start = top.start;
      span.end = top.end;
      span.no_runs = top.empty;
      out.push_back(span);
    } else if (const auto* t = e.table()) {
      // One cursor serves all cells of the table, so a cell without inlines continues where the
      // previous cell ended.
      Offset cursor = top.start;
      for (std::size_t r = 0; r < t->rows.size(); ++r) {
        for (std::size_t c = 0; c < t->rows[r].cells.size(); ++c) {
          list_spans(t->rows[r].cells[c].children, cursor, [&](std::size_t k, Offset s, Offset end, bool no_runs) {
            ParaSpan span;
            span.kind = ParaSpan::kTableCell;
            span.element = top.index;
            span.row = r;
            span.cell = c;
            span.para = k;
            span.start = s;
            span.end = end;
            span.no_runs = no_runs;
            out.push_back(span);
          });
        }
      }
    } else if (const auto* box = e.container()) {
      const bool header = box->name == Element::Container::kHeader;
      // Other containers have a top-level span but yield no paragraph spans.
      if (!header && box->name != Element::Container::kFooter) continue;
      Offset cursor = top.start;
      list_spans(box->children, cursor, [&](std::size_t k, Offset s, Offset end, bool no_runs) {
        ParaSpan span;
        span.kind = ParaSpan::kHeaderFooter;
        span.header = header;
        span.element = top.index;
        // The child index goes into row, not para; paragraph_ref reads it back from there.
        span.row = k;
        span.start = s;
        span.end = end;
        span.no_runs = no_runs;
        out.push_back(span);
      });
    }
  }
}

std::vector<ParaSpan> paragraph_spans(const std::vector<Element>& elements) {
  std::vector<ParaSpan> out;
  paragraph_spans_into(elements, out);
  return out;
}

// Each index is checked against the current elements, so a path that no longer fits gives null, as
// does one that leads to something other than a paragraph.
const Paragraph* paragraph_ref(const std::vector<Element>& elements, const ParaSpan& path) {
  if (path.element >= elements.size()) return nullptr;
  const Element& top = elements[path.element];
  switch (path.kind) {
    case ParaSpan::kTableCell: {
      const auto* t = top.table();
      if (t == nullptr || path.row >= t->rows.size()) return nullptr;
      const auto& row = t->rows[path.row];
      if (path.cell >= row.cells.size()) return nullptr;
      const auto& children = row.cells[path.cell].children;
      if (path.para >= children.size()) return nullptr;
      return children[path.para].paragraph();
    }
    case ParaSpan::kHeaderFooter: {
      const auto* c = top.container();
      if (c == nullptr || path.row >= c->children.size()) return nullptr;
      return c->children[path.row].paragraph();
    }
    default:
      return top.paragraph();
  }
}

Paragraph* paragraph_mut(std::vector<Element>& elements, const ParaSpan& path) {
  // The cast is valid because the elements came in as non-const.
  return const_cast<Paragraph*>(paragraph_ref(elements, path));
}

}  // namespace editor_core
