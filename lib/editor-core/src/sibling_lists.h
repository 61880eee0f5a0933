// The element list that holds a table-cell or header/footer paragraph,
// inside its top-level element, for the edits that insert or remove
// paragraphs beside it.
#pragma once

#include <cstddef>
#include <vector>

#include "editor_core/spans.h"
#include "udf_model/document.h"

namespace editor_core {

// The list of a kind 1 or kind 2 span's paragraph within `top` (the element
// at span.element) and the paragraph's index in it; null when the path does
// not resolve or the span is a top-level one.
inline std::vector<udf_model::Element>* nested_list(udf_model::Element& top, const ParaSpan& span,
                                                    std::size_t& index) {
  if (span.kind == ParaSpan::kTableCell) {
    udf_model::Table* table = top.table();
    if (table == nullptr || span.row >= table->rows.size() || span.cell >= table->rows[span.row].cells.size())
      return nullptr;
    index = span.para;
    return &table->rows[span.row].cells[span.cell].children;
  }
  if (span.kind == ParaSpan::kHeaderFooter) {
    udf_model::Element::Container* box = top.container();
    if (box == nullptr) return nullptr;
    index = span.row;
    return &box->children;
  }
  return nullptr;
}

// B directly follows A in the same element list.
inline bool sibling_after(const ParaSpan& a, const ParaSpan& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ParaSpan::kTopLevel: return b.element == a.element + 1;
    case ParaSpan::kTableCell:
      return a.element == b.element && a.row == b.row && a.cell == b.cell && b.para == a.para + 1;
    case ParaSpan::kHeaderFooter: return a.element == b.element && b.row == a.row + 1;
    default: return false;
  }
}

}  // namespace editor_core
