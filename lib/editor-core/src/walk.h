// Inline visits of the tree for the hot passes (shifts, clamps, bounds):
// templates, so that the per-inline work is inlined into the loop.
#pragma once

#include <variant>

#include "editor_core/spans.h"
#include "udf_model/document.h"

namespace editor_core::walk {

// Assumes the variant holds a Run or an Element: the second get_if is dereferenced without a test,
// so a third alternative would have to be handled here, in length and in start_ref.
inline Offset start(const udf_model::Inline& in) {
  if (const auto* r = std::get_if<udf_model::Inline::Run>(&in.node)) return r->start;
  return std::get_if<udf_model::Inline::Element>(&in.node)->start;
}
inline Offset length(const udf_model::Inline& in) {
  if (const auto* r = std::get_if<udf_model::Inline::Run>(&in.node)) return r->length;
  return std::get_if<udf_model::Inline::Element>(&in.node)->length;
}
inline Offset& start_ref(udf_model::Inline& in) {
  if (auto* r = std::get_if<udf_model::Inline::Run>(&in.node)) return r->start;
  return std::get_if<udf_model::Inline::Element>(&in.node)->start;
}

// Depth first in list order, down through table rows, cells and nested containers. A const element
// hands f const paragraphs. f is passed down as an lvalue, so one functor keeps its state over the
// whole walk. It must not grow or shrink a list being walked.
template <class E, class F>
void paragraphs(E& element, F&& f) {
  if (auto* p = element.paragraph()) {
    f(*p);
  } else if (auto* t = element.table()) {
    for (auto& row : t->rows)
      for (auto& cell : row.cells)
        for (auto& e : cell.children) paragraphs(e, f);
  } else if (auto* c = element.container()) {
    for (auto& e : c->children) paragraphs(e, f);
  }
}

template <class E, class F>
void inlines(E& element, F&& f) {
  paragraphs(element, [&](auto& p) {
    for (auto& in : p.inlines) f(in);
  });
}

}  // namespace editor_core::walk
