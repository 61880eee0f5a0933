// The caret index: the map between character offsets of the document text
// and places on laid-out pages. Caret display, mouse clicks, up and down
// moves, Home and End, and selection painting all ask it. It copies the
// numbers it needs out of a layout result, so it may outlive that result.
//
// A caret line is what the user sees as one line of text: the glyphs and
// inline objects that share a baseline on one page (within 0.01 pt), or one
// caret stop (an empty line, trailing white space). Glyphs of different
// table cells that happen to share a baseline make separate lines, one per
// cell. Lines are ordered by page, then by top; a line contains the offsets
// from its smallest to one past its largest, both ends inclusive, so at a
// soft wrap the first offset of the lower line belongs to the upper line
// (the first in order) and its caret is drawn at the upper line's end.
//
// Queries never fail: an index without lines answers every question with a
// neutral value (no caret, offset 0, or the offset asked about).
//
// An index made by CaretIndex::in_place reads its layout where it lies
// instead, and builds the lines of a page on the first query that needs
// them; it answers every query as the index built at once does.
//
// Copies of an index share its storage. When the last copy is dropped, the
// storage is kept (one index's at most, process-wide) for the next index
// built from a layout result to write into: the editor builds a new index
// after every relayout while it still holds the old one, and writing into
// memory already mapped is much cheaper than taking fresh memory for a long
// document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "layout/page.h"

namespace layout {

// The piece of a line that shows one character: a glyph or an inline object.
// The offset is a full Offset: caret stops and objects of a page carry
// offsets that a 32-bit glyph offset cannot hold.
struct GlyphSpan {
  Offset offset = 0;
  float x0 = 0, x1 = 0;
  friend bool operator==(const GlyphSpan&, const GlyphSpan&) = default;
};

// The glyphs of one page that share a baseline, in the order met.
struct LineGroup {
  float baseline = 0;
  float size = 0;  // the largest run size on it
  std::vector<GlyphSpan> spans;
  friend bool operator==(const LineGroup&, const LineGroup&) = default;
};

// Groups the glyphs that carry offsets by baseline: a run joins the first
// group, in order of creation, whose baseline lies within 0.01 of its own.
// Groups whose runs carry no offsets stay, without spans.
std::vector<LineGroup> group_glyphs_by_line(std::span<const GlyphRun> runs);

struct CaretLine {
  // By x0, ascending. A view into the index that built the line, valid as
  // long as that index or a copy of it lives.
  std::span<const GlyphSpan> spans;
  std::size_t page = 0;
  float top = 0, height = 0, baseline = 0;
  Offset start = 0, end = 0;  // contains start <= offset <= end
  float end_x = 0;            // the caret x at `end`
  float edge_x = 0;           // a caret stop's right x; else end_x
  bool in_cell = false;       // lies in a table cell of its page

  // Equal fields and equal spans, wherever they are stored.
  friend bool operator==(const CaretLine& a, const CaretLine& b);
};

struct CellRect {
  std::size_t page = 0;
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  Offset offset = 0;  // where the cell's content begins
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

struct CaretPlace {
  std::size_t page = 0;
  float x = 0, top = 0, height = 0, baseline = 0;
  friend bool operator==(const CaretPlace&, const CaretPlace&) = default;
};

struct HighlightRect {
  std::size_t page = 0;
  float x = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const HighlightRect&, const HighlightRect&) = default;
};

// The caret x of `offset` on `line`: its glyph's left edge, the line's end x
// at or past its end, and otherwise (a character drawn as part of a
// neighbour, or not drawn at all) a place spread evenly between the
// neighbouring glyphs.
float line_caret_x(const CaretLine& line, Offset offset);

// A selection range, either order.
using OffsetRange = std::pair<Offset, Offset>;

struct RelayoutReport;  // layout/relayout.h

class CaretIndex {
 public:
  CaretIndex();  // no lines, no cells
  explicit CaretIndex(const LayoutResult& layout);
  // The index of a relayout's result from the index of the result before
  // it: the lines of the pages it made anew are built, those of the pages
  // it reused are copied with their page and offsets moved. Equal to
  // CaretIndex(layout). Built whole when the report says the layout was.
  // Given the only copy of the previous index (moved in), the new one takes
  // over its storage and leaves the reused lines' spans in place.
  // Given an index made by in_place, the new one is made by in_place too,
  // taking over what was worked out of the reused pages.
  CaretIndex(const LayoutResult& layout, const CaretIndex& previous, const RelayoutReport& report);
  CaretIndex(const LayoutResult& layout, CaretIndex&& previous, const RelayoutReport& report);

  // An index that reads `layout` in place: at once it only works out which
  // pages hold which offsets (a pass over the glyphs without copying them);
  // the lines of a page are built on the first query that needs them, and
  // kept. `layout` must stay where it is, unchanged, as long as the index
  // or a copy of it is asked anything (an editor that keeps its layout and
  // index side by side and builds the index anew after each layout). Any
  // thread may ask (threads asking about a new page at once may each build
  // it; one build is kept). lines() builds every page.
  static CaretIndex in_place(const LayoutResult& layout);

  const std::vector<CaretLine>& lines() const;
  const std::vector<CellRect>& cells() const;  // page order

  // Where the caret of `offset` is drawn; none only without lines. An
  // offset on no line is drawn at the end of the line that reaches furthest
  // among those starting at or before it (the first line when none does).
  std::optional<CaretPlace> caret(Offset offset) const;

  // The offset under a point: the nearest glyph edge (or line end) on the
  // nearest line, where of lines at about the same vertical distance (within
  // half a point) the one nearer in x is taken. A point in a table cell
  // looks only at the lines of that cell (those in its rows and columns
  // whose text lies between its start and the next cell's) and gives the
  // cell's own offset when there is none. A point outside every cell that
  // lies on a line of a cell (within its height, and its extent give or take
  // half a point: text, or the caret stop after trailing spaces, reaching
  // past the cell's edge) takes that line; any other looks at the lines
  // outside cells. On a page without lines (or a page that does not exist)
  // the answer is 0.
  Offset hit_test(std::size_t page, float x, float y) const;

  // The offset nearest `x` on the line above or below the one containing
  // `offset`; the offset itself on the first line going up, the last going
  // down, or when no line contains it. Lines of a page that share a
  // baseline are one row for this (a line and the caret stop after its
  // trailing spaces, the cells of one table row): the move goes from row to
  // row, across pages, and lands on the row's line nearest in x.
  Offset vertical_move(Offset offset, bool down, float x) const;

  // The start or end of the line containing `offset`; the offset itself on
  // no line.
  Offset line_start(Offset offset) const;
  Offset line_end(Offset offset) const;

  // One rectangle per line piece the range covers, in line order.
  std::vector<HighlightRect> selection_rects(Offset a, Offset b) const;

  // The rectangles of a selection made of several ranges. When the ranges
  // reach two or more table cells (or one, with `whole_cells`), every cell
  // they reach is painted whole and the line pieces inside those cells are
  // left out; otherwise each range is painted as selection_rects does.
  std::vector<HighlightRect> selection_rects_cells(std::span<const OffsetRange> ranges, bool whole_cells) const;

  // The left and right x of the table cell under the point, if any.
  std::optional<std::pair<float, float>> cell_bounds_at(std::size_t page, float x, float y) const;

 private:
  struct Lookup;
  struct Lazy;
  // A line of an index made by in_place: a page and the line's position
  // among that page's lines.
  struct PageLine {
    std::size_t page = 0;
    std::uint32_t line = 0;
  };

  explicit CaretIndex(std::shared_ptr<const Lookup> lookup) : lookup_(std::move(lookup)) {}
  // in_place for a relayout's result from the index of the result before it:
  // what it worked out of the reused pages is taken over, moved.
  static CaretIndex in_place_after(const LayoutResult& layout, const Lazy& old, const RelayoutReport& report);
  // For an index made by in_place: an index over page `page` alone, sharing
  // this one's storage.
  CaretIndex page_index(std::size_t page) const;
  std::optional<PageLine> page_containing(Offset offset) const;
  std::optional<PageLine> page_furthest(Offset offset) const;
  // The lookup's position of `page`; none when it holds no such page.
  std::optional<std::size_t> slot(std::size_t page) const;

  // The first line, in order, that contains `offset`.
  std::optional<std::size_t> containing_line(Offset offset) const;
  std::optional<std::size_t> cell_at(std::size_t page, float x, float y) const;
  Offset hit_in_cell(std::size_t page, std::size_t cell, float x, float y) const;
  Offset hit_free(std::size_t page, float x, float y) const;
  std::optional<std::size_t> cell_line_under(std::size_t page, float x, float y) const;
  void append_rects(Offset lo, Offset hi, std::vector<HighlightRect>& out) const;
  // The offset nearest `x` on the line of row `row` nearest in x.
  Offset nearest_in_row(std::uint32_t row, float x) const;

  // The lines, cells and search structures: immutable once built, shared
  // by copies. An index made by in_place has `lazy_` instead.
  std::shared_ptr<const Lookup> lookup_;
  std::shared_ptr<const Lazy> lazy_;
};

}  // namespace layout
