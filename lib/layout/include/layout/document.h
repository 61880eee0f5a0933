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

namespace layout {

// Portrait paper size of a `media_size` code, in points. Codes 0 to 9 name
// fixed sizes (1 is A4); every other code gives A4.
struct PageSize {
  float width = 0;
  float height = 0;
  friend bool operator==(const PageSize&, const PageSize&) = default;
};
PageSize paper_size(std::uint8_t media_size);

// Page margins and header and footer offsets are kept within this many
// points of zero, so that no value from a file can make page geometry
// infinite (a margin of 1e300 would be infinite as a 32-bit length).
inline constexpr float kMaxPageLength = 1.0e6f;

// A table has at most this many grid columns, the most its column count can
// say, however its cells' spans add up; so its column lists stay bounded.
inline constexpr std::size_t kMaxGridColumns = 65535;

LayoutResult layout_document_with(const udf_model::Document& document, const FontResolver& resolver,
                                  const LayoutOptions& options);

}  // namespace layout
