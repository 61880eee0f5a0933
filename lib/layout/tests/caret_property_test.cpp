// The caret index over laid-out generated documents:
//  1. Clicking where an offset's caret is drawn gives that offset back, or
//     one whose caret is drawn at the same place (a wrap offset and the end
//     of its line, an empty paragraph's stop).
//  2. Down then Up returns to the starting row and, within a glyph, to the
//     starting column, wherever the row below has a glyph edge near it.
//  3. The selection rectangles of a range cover exactly the glyphs and
//     objects of the range: every one inside it lies in a rectangle of its
//     line, no other lies in one.
//  4. Every table cell gives its own rectangle, to cell_bounds_at and as a
//     whole-cell selection, and a click in it stays inside its text.
// Left out, because the layout draws them where no click can single them
// out: offsets drawn between two glyph edges (the second of two spaces),
// lines whose glyphs do not follow the text from left to right (text after
// a right tab stop pulled back over the text before it), the caret stop
// after a justified line's trailing spaces, which justification does not
// move and so lies inside the line's glyphs, and offsets of a cell drawn in
// the next cell (after trailing spaces or a split word that reach past the
// cell's edge).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "layout/caret_index.h"
#include "laid_out_documents.h"

namespace {

using layout::CaretIndex;
using layout::CaretLine;
using layout::Offset;

const std::vector<caret_test::LaidOut>& documents() {
  static const std::vector<caret_test::LaidOut> docs = caret_test::laid_out_documents();
  return docs;
}

// Whether `offset` has a glyph edge of its own on the line that draws it:
// a glyph starting there or one ending there, or the line's end.
bool has_own_edge(const CaretLine& line, Offset offset) {
  if (offset == line.end) return true;
  return std::any_of(line.spans.begin(), line.spans.end(),
                     [&](const layout::GlyphSpan& s) { return s.offset == offset || s.offset + 1 == offset; });
}

const CaretLine* line_of(const CaretIndex& index, Offset offset) {
  for (const CaretLine& line : index.lines()) {
    if (line.start <= offset && offset <= line.end) return &line;
  }
  return nullptr;
}

bool same_place(const std::optional<layout::CaretPlace>& a, const std::optional<layout::CaretPlace>& b) {
  return a && b && a->page == b->page && std::fabs(a->x - b->x) < 0.01f && a->top == b->top;
}

bool on_cell_edge(const CaretIndex& index, std::size_t page, float x) {
  return std::any_of(index.cells().begin(), index.cells().end(),
                     [&](const layout::CellRect& c) { return c.page == page && c.x0 == x; });
}

// Whether the line's glyphs follow the text from left to right.
bool in_text_order(const CaretLine& line) {
  return std::is_sorted(line.spans.begin(), line.spans.end(),
                        [](const layout::GlyphSpan& a, const layout::GlyphSpan& b) { return a.offset < b.offset; });
}

// Whether a caret stop lies inside the glyphs of a line beside it (whose
// baseline may be raised or lowered from the stop's).
bool stop_inside_text(const CaretIndex& index, const CaretLine& stop) {
  if (!stop.spans.empty()) return false;
  return std::any_of(index.lines().begin(), index.lines().end(), [&](const CaretLine& l) {
    return l.page == stop.page && l.top < stop.top + stop.height && stop.top < l.top + l.height && !l.spans.empty() &&
           l.spans.front().x0 < stop.end_x && stop.end_x < l.end_x;
  });
}

// Whether the caret of `offset` is drawn in a table cell whose text begins
// after it.
bool drawn_in_later_cell(const CaretIndex& index, Offset offset) {
  const auto place = index.caret(offset);
  for (const layout::CellRect& c : index.cells()) {
    if (c.page == place->page && c.x0 <= place->x && place->x <= c.x1 && c.y0 <= place->baseline &&
        place->baseline <= c.y1) {
      return c.offset > offset;
    }
  }
  return false;
}

// Whether `offset` can be singled out by a click where its caret is drawn.
bool clickable(const CaretIndex& index, const CaretLine& line, Offset offset) {
  return has_own_edge(line, offset) && in_text_order(line) && !stop_inside_text(index, line) &&
         !drawn_in_later_cell(index, offset);
}

// Whether `offset` lies on a line of the given row within `tolerance` of x.
bool on_row_near(const CaretIndex& index, std::size_t page, float baseline, Offset offset, float x, float tolerance) {
  return std::any_of(index.lines().begin(), index.lines().end(), [&](const CaretLine& l) {
    return l.page == page && l.baseline == baseline && l.start <= offset && offset <= l.end &&
           std::fabs(layout::line_caret_x(l, offset) - x) <= tolerance;
  });
}

TEST(CaretProperties, ClickingACaretPlaceGivesItsOffsetBack) {
  for (const auto& doc : documents()) {
    SCOPED_TRACE(doc.name);
    const CaretIndex& index = doc.index;
    std::size_t checked = 0;
    for (Offset o = 0; o <= doc.text.size(); ++o) {
      const CaretLine* line = line_of(index, o);
      if (line == nullptr || !clickable(index, *line, o)) continue;
      const auto place = index.caret(o);
      ASSERT_TRUE(place);
      const float y = place->top + place->height / 2;
      Offset hit = index.hit_test(place->page, place->x, y);
      // A cell's first glyph sits on the edge it shares with the cell
      // before, which a click exactly there hits: click just inside.
      if (hit != o && on_cell_edge(index, place->page, place->x)) hit = index.hit_test(place->page, place->x + 0.01f, y);
      if (hit != o) {
        ASSERT_TRUE(same_place(index.caret(hit), place))
            << "offset " << o << " drawn at page " << place->page << " x " << place->x << " y " << place->top
            << ", click gives " << hit;
      }
      ++checked;
    }
    EXPECT_GT(checked, doc.text.size() / 2);
  }
}

TEST(CaretProperties, DownThenUpReturnsToTheStartingColumn) {
  for (const auto& doc : documents()) {
    SCOPED_TRACE(doc.name);
    const CaretIndex& index = doc.index;
    std::size_t round_trips = 0;
    for (Offset o = 0; o <= doc.text.size(); o += 3) {
      const auto place = index.caret(o);
      const CaretLine* line = line_of(index, o);
      if (!place || line == nullptr || !clickable(index, *line, o)) continue;
      const Offset below = index.vertical_move(o, true, place->x);
      const auto place_below = index.caret(below);
      // Only where the line below has an edge near the column (not past its
      // end, not a wrap offset drawn back on the upper line).
      if (below == o || !place_below || std::fabs(place_below->x - place->x) > 4) continue;
      if (place_below->page == place->page && place_below->top <= place->top) continue;
      const Offset back = index.vertical_move(below, false, place_below->x);
      EXPECT_TRUE(on_row_near(index, place->page, place->baseline, back, place->x, 8))
          << o << " -> " << below << " -> " << back;
      ++round_trips;
    }
    EXPECT_GT(round_trips, doc.text.size() / 20);
  }
}

TEST(CaretProperties, SelectionRectanglesCoverExactlyTheRange) {
  std::mt19937 rng(13);
  for (const auto& doc : documents()) {
    SCOPED_TRACE(doc.name);
    const CaretIndex& index = doc.index;
    for (int round = 0; round < 60; ++round) {
      std::uniform_int_distribution<Offset> any(0, doc.text.size());
      Offset a = any(rng);
      Offset b = std::min<Offset>(doc.text.size(), a + std::uniform_int_distribution<Offset>(0, 400)(rng));
      if (round % 2) std::swap(a, b);
      const auto rects = index.selection_rects(a, b);
      const Offset lo = std::min(a, b), hi = std::max(a, b);
      for (const CaretLine& line : index.lines()) {
        if (!in_text_order(line)) continue;
        for (const layout::GlyphSpan& s : line.spans) {
          const float centre = (s.x0 + s.x1) / 2;
          bool covered = false;
          for (const auto& r : rects) {
            if (r.page != line.page || r.top != line.top || r.height != line.height) continue;
            covered = covered || (r.x - 0.01f <= s.x0 && s.x1 <= r.x + r.width + 0.01f && r.x < centre &&
                                  centre < r.x + r.width);
          }
          ASSERT_EQ(covered, lo <= s.offset && s.offset < hi)
              << "glyph " << s.offset << " on page " << line.page << " at " << s.x0 << ", range " << lo << ".." << hi;
        }
      }
    }
  }
}

TEST(CaretProperties, TableCellsGiveTheirRectangles) {
  std::size_t cells = 0;
  for (const auto& doc : documents()) {
    SCOPED_TRACE(doc.name);
    const CaretIndex& index = doc.index;
    const auto& all = index.cells();
    for (std::size_t i = 0; i < all.size(); ++i) {
      const layout::CellRect& c = all[i];
      const float cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2;
      EXPECT_EQ(index.cell_bounds_at(c.page, cx, cy), (std::pair<float, float>{c.x0, c.x1}));
      const layout::OffsetRange at_start[] = {{c.offset, c.offset}};
      const auto rects = index.selection_rects_cells(at_start, true);
      ASSERT_FALSE(rects.empty());
      EXPECT_EQ(rects.back(), (layout::HighlightRect{c.page, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0}));
      // A click in the cell lands in its text: from its start to the next
      // cell's start on the page, or on its page's next line past the table.
      const Offset hit = index.hit_test(c.page, cx, cy);
      EXPECT_GE(hit, c.offset);
      if (i + 1 < all.size() && all[i + 1].page == c.page && all[i + 1].offset > c.offset) {
        EXPECT_LT(hit, all[i + 1].offset);
      }
      ++cells;
    }
  }
  EXPECT_GT(cells, 20u);
}

}  // namespace
