// Where things are in the text: the range of every top-level element and of
// every addressable paragraph, and the resolution of a paragraph's path.
//
// The walk order is depth-first document order: top-level elements in order;
// in a table every row, in it every cell, in it every element; in a container
// every child. A paragraph's range runs from its smallest inline start to its
// largest inline end; a paragraph without inlines owns one made-up position,
// the end of what precedes it. All arithmetic saturates, so trees whose
// offsets point past the text, overlap or come unsorted give odd ranges,
// never a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "udf_model/document.h"

namespace editor_core {

using udf_model::Offset;

inline constexpr Offset kMaxOffset = std::numeric_limits<Offset>::max();

// One paragraph of the tree: its path and its text range.
struct ParaSpan {
  static constexpr std::uint8_t kTopLevel = 0;
  static constexpr std::uint8_t kTableCell = 1;
  static constexpr std::uint8_t kHeaderFooter = 2;

  std::uint8_t kind = kTopLevel;
  bool header = false;        // kind 2: inside "header" rather than "footer"
  std::size_t element = 0;    // the top-level element: the paragraph, its table or its container
  std::size_t row = 0;        // kind 1: the table row; kind 2: the child index in the container
  std::size_t cell = 0;       // kind 1: the cell in the row
  std::size_t para = 0;       // kind 1: the element index in the cell
  Offset start = 0;           // end exclusive
  Offset end = 0;
  bool no_runs = false;       // no inlines: the range is the made-up one

  // The same paragraph path (the first six fields).
  bool same_path(const ParaSpan& other) const {
    return kind == other.kind && header == other.header && element == other.element && row == other.row &&
           cell == other.cell && para == other.para;
  }
  bool operator==(const ParaSpan&) const = default;
};

// One top-level element and its text range.
struct TopSpan {
  std::size_t index = 0;
  Offset start = 0;
  Offset end = 0;
  bool empty = false;  // a paragraph without inlines (the range is made up)
  bool operator==(const TopSpan&) const = default;
};

namespace element_offset_span {
// Lowers `low` to the smallest inline start and raises `high` to the largest
// inline end anywhere inside the element. Start with low = kMaxOffset and
// high = 0: low still kMaxOffset afterwards means the element has no span.
void walk(const udf_model::Element& element, Offset& low, Offset& high);
}  // namespace element_offset_span

namespace leaf_walk_end {
// Advances `end` over the element's paragraphs: a paragraph with a span
// raises it to the span's end, one without takes one position.
void walk(const udf_model::Element& element, Offset& end);
}  // namespace leaf_walk_end

std::vector<TopSpan> top_level_spans(const std::vector<udf_model::Element>& elements);
// The same into `out` (cleared first), reusing its storage.
void top_level_spans_into(const std::vector<udf_model::Element>& elements, std::vector<TopSpan>& out);

// Every top-level paragraph, every paragraph directly in a cell of a
// top-level table and every paragraph directly in a top-level "header" or
// "footer", in document order. Deeper paragraphs have no span.
std::vector<ParaSpan> paragraph_spans(const std::vector<udf_model::Element>& elements);
void paragraph_spans_into(const std::vector<udf_model::Element>& elements, std::vector<ParaSpan>& out);

// The paragraph at a span's path, or null when an index is out of range or
// an element on the way has the wrong kind. Kind 2 accepts a container of
// any name; kinds other than 1 and 2 name a top-level paragraph.
udf_model::Paragraph* paragraph_mut(std::vector<udf_model::Element>& elements, const ParaSpan& path);
const udf_model::Paragraph* paragraph_ref(const std::vector<udf_model::Element>& elements, const ParaSpan& path);

// Saturating offset arithmetic.
constexpr Offset add_sat(Offset a, Offset b) { return b > kMaxOffset - a ? kMaxOffset : a + b; }
constexpr Offset sub_sat(Offset a, Offset b) { return b > a ? 0 : a - b; }

}  // namespace editor_core
