// The document pass: a whole document into pages. It fixes the page size
// and the body band between header and footer, walks the top-level elements
// in order (paragraphs line by line, tables row by row, page breaks), then
// decorates the finished pages with page numbers, header and footer copies,
// the court-system verification footer and the background image.
//
// The pass reads the document and the faces and returns a new result; it
// never changes the document and never fails. Attribute values that are
// missing or unreadable take their defaults; content taller or wider than
// the band overflows the page rather than being cut. Two runs over the same
// document, faces and options give equal results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layout/font_resolver.h"
#include "layout/options.h"
#include "layout/page.h"
#include "udf_model/document.h"
#include "udf_model/paper.h"

namespace layout {

// Paper sizes and the bound on page lengths live in the model, which the
// editor shares; these are the layout's names for them.
using PageSize = udf_model::PageSize;
using udf_model::paper_size;
inline constexpr float kMaxPageLength = udf_model::kMaxPageLength;

// A table has at most this many grid columns, the most its column count can
// say, however its cells' spans add up; so its column lists stay bounded.
inline constexpr std::size_t kMaxGridColumns = 65535;

LayoutResult layout_document_with(const udf_model::Document& document, const FontResolver& resolver,
                                  const LayoutOptions& options);

}  // namespace layout
