// The invariants every editing operation keeps, checked from the outside:
// for tests of this library and of every operation built on it.
#pragma once

#include <string>

#include "editor_core/editor.h"

namespace editor_core::testing {

struct InvariantOptions {
  // A document as read may hold table cells without any element; such cells
  // are then not reported.
  bool allow_empty_cells = false;
};

// Describes the first broken invariant, or gives an empty text:
//  - leaves in document order cover increasing, disjoint ranges within the
//    text, a paragraph's inlines contiguous; a character that no inline
//    covers is a newline (a runless leaf owns one such position);
//  - every paragraph but the text's last leaf ends with "\n", its only one;
//  - no element list is empty (the top level, headers and footers, cells),
//    and the top level holds a paragraph;
//  - no text run is empty; "image" and "barcode" inlines cover one character;
//  - anchor and caret lie within the text;
//  - the undo costs are one per entry, their total is their saturating sum,
//    the entry limit and the budget hold (but for a single entry);
//  - the kept state cost equals the formula, the cached spans (also the
//    region's) equal spans computed afresh, and so does the region's caret
//    range.
std::string check_invariants(const Editor& editor, const InvariantOptions& options = {});

// Only the history, cost and span cache part of the above, which holds for
// any tree, also one no producer should make.
std::string check_bookkeeping(const Editor& editor);

// Only the document part of the above.
std::string check_document(const udf_model::Document& doc, const InvariantOptions& options = {});

}  // namespace editor_core::testing
