#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <vector>

#include "caret_pages.h"
#include "layout/caret_index.h"

namespace {

using caret_test::one_page;
using caret_test::stop_at;
using caret_test::text_run;
using layout::CaretIndex;
using layout::CaretPlace;
using layout::HighlightRect;
using layout::LayoutResult;
using layout::Offset;
using layout::Page;

// Two lines of a wrapped paragraph at size 10: A holds offsets 0-4 (x 0 to
// 50) on baseline 20, B offsets 5-14 (x 0 to 100) on baseline 40. A line of
// size 10 reaches 8.3 above and 2.2 below its baseline: A covers y 11.7 to
// 22.2, B 31.7 to 42.2.
Page two_lines() {
  Page page;
  page.runs.push_back(text_run(20, 0, 5));
  page.runs.push_back(text_run(40, 5, 10));
  return page;
}

TEST(CaretIndex, WithoutLinesEveryQueryGivesItsNeutralAnswer) {
  LayoutResult no_pages;
  LayoutResult blank = one_page(Page{});
  Page markers_only;  // list markers and the like carry no offsets
  markers_only.runs.push_back(text_run(20, layout::kNoOffset, 1));
  markers_only.runs.back().glyphs.front().offset = layout::kNoOffset;
  LayoutResult unplaceable = one_page(markers_only);

  for (const LayoutResult* layout : {&no_pages, &blank, &unplaceable}) {
    const CaretIndex index = layout->caret_index();
    EXPECT_TRUE(index.lines().empty());
    EXPECT_EQ(index.caret(3), std::nullopt);
    EXPECT_EQ(index.hit_test(0, 10, 10), 0u);
    EXPECT_EQ(index.vertical_move(3, true, 10), 3u);
    EXPECT_EQ(index.vertical_move(3, false, 10), 3u);
    EXPECT_EQ(index.line_start(3), 3u);
    EXPECT_EQ(index.line_end(3), 3u);
    EXPECT_TRUE(index.selection_rects(0, 10).empty());
    EXPECT_EQ(index.cell_bounds_at(0, 10, 10), std::nullopt);
  }
  const CaretIndex defaulted;
  EXPECT_EQ(defaulted.caret(0), std::nullopt);
  EXPECT_EQ(defaulted.hit_test(5, 1, 1), 0u);
}

TEST(GroupGlyphsByLine, JoinsTheFirstGroupWithinAHundredthOfAPoint) {
  std::vector<layout::GlyphRun> runs = {text_run(100, 0, 1), text_run(100.015f, 1, 1, 10, 10, 14),
                                        text_run(100.007f, 2, 1, 20, 10, 12), text_run(100.005f, 3, 1, 30)};
  // A run whose glyphs carry no offsets still opens its group.
  runs.push_back(text_run(50, 9, 2));
  for (auto& g : runs.back().glyphs) g.offset = layout::kNoOffset;

  const auto groups = layout::group_glyphs_by_line(runs);
  ASSERT_EQ(groups.size(), 3u);
  // 100.007 lies within 0.01 of both earlier groups and joins the first.
  EXPECT_EQ(groups[0].baseline, 100);
  EXPECT_EQ(groups[0].size, 12);
  EXPECT_EQ(groups[0].spans, (std::vector<layout::GlyphSpan>{{0, 0, 10}, {2, 20, 30}, {3, 30, 40}}));
  EXPECT_EQ(groups[1].baseline, 100.015f);
  EXPECT_EQ(groups[1].size, 14);
  EXPECT_TRUE(groups[2].spans.empty());
}

TEST(CaretIndex, BuildsLinesFromGlyphsObjectsAndCaretStops) {
  Page page;
  // Out of x order, and with a second glyph for offset 4 (a ligature's
  // second character drawn again): the end x follows the last in x order.
  page.runs.push_back(text_run(60, 3, 2, 100));
  page.runs.push_back(text_run(60, 0, 3, 70));
  page.runs.push_back(text_run(60, 4, 1, 130, 5));
  page.runs.push_back(text_run(20.005f, 10, 2));  // joins the image's line below
  page.runs.push_back(text_run(20.02f, 12, 1, 50, 10, 12));
  // A picture 30 tall reaching 2 below baseline 20: its line rises to 28.
  page.images.push_back({"", std::nullopt, 20, -8, 15, 30, 9, 2});
  page.caret_stops.push_back(stop_at(5, 70, 12, 80, 20, 300));

  const CaretIndex index = one_page(page).caret_index();
  ASSERT_EQ(index.lines().size(), 4u);
  const auto& image_line = index.lines()[0];
  EXPECT_EQ(image_line.baseline, 20.005f);  // the first run's baseline
  EXPECT_FLOAT_EQ(image_line.top, 20.005f - 28);
  EXPECT_FLOAT_EQ(image_line.height, 28 + 2.2f);  // 10 × 0.22 > the picture's 2
  EXPECT_EQ(image_line.start, 9u);
  EXPECT_EQ(image_line.end, 12u);
  EXPECT_EQ(image_line.spans.size(), 3u);

  const auto& size12 = index.lines()[1];
  EXPECT_FLOAT_EQ(size12.height, 12.6f);
  EXPECT_FLOAT_EQ(size12.top, 20.02f - 9.96f);

  const auto& text = index.lines()[2];
  EXPECT_FLOAT_EQ(text.top, 60 - 8.3f);
  EXPECT_EQ(text.start, 0u);
  EXPECT_EQ(text.end, 5u);
  EXPECT_EQ(text.end_x, 135);
  EXPECT_EQ(text.edge_x, 135);
  ASSERT_EQ(text.spans.size(), 6u);
  EXPECT_EQ(text.spans.front().x0, 70);
  EXPECT_FALSE(text.in_cell);

  const auto& stop = index.lines()[3];
  EXPECT_EQ(stop.start, 20u);
  EXPECT_EQ(stop.end, 20u);
  EXPECT_EQ(stop.end_x, 5);
  EXPECT_EQ(stop.edge_x, 300);
  EXPECT_EQ(stop.top, 70);
  EXPECT_TRUE(stop.spans.empty());
}

TEST(CaretIndex, OrdersLinesByPageThenTopAndMarksLinesInCells) {
  Page first;
  first.caret_stops.push_back(stop_at(0, 50, 10, 58, 7));
  first.runs.push_back(text_run(20, 0, 3));
  first.runs.push_back(text_run(90, 8, 2, 210));  // centre 220: in the cell
  first.cells.push_back({200, 300, 80, 100, 8});
  // Lowered text of the line above the table, its baseline a little above
  // the cell's top: not in the cell.
  first.runs.push_back(text_run(79.8f, 5, 2, 210, 10, 6));
  Page second;
  second.runs.push_back(text_run(20, 11, 2));
  LayoutResult layout;
  layout.pages = {first, second};

  const CaretIndex index = layout.caret_index();
  ASSERT_EQ(index.lines().size(), 5u);
  std::vector<std::pair<std::size_t, Offset>> order;
  for (const auto& line : index.lines()) order.push_back({line.page, line.start});
  EXPECT_EQ(order, (std::vector<std::pair<std::size_t, Offset>>{{0, 0}, {0, 7}, {0, 5}, {0, 8}, {1, 11}}));
  EXPECT_FALSE(index.lines()[0].in_cell);
  EXPECT_FALSE(index.lines()[2].in_cell);
  EXPECT_TRUE(index.lines()[3].in_cell);
  ASSERT_EQ(index.cells().size(), 1u);
  EXPECT_EQ(index.cells()[0], (layout::CellRect{0, 200, 300, 80, 100, 8}));
}

TEST(CaretIndex, LinesWithEqualTopsKeepTheirOrderAndTopsThatAreNotNumbersGoLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float text_top = 20.0f - 10.0f * 0.83f;  // of the size-10 line on baseline 20
  Page page;
  page.runs.push_back(text_run(20, 0, 3));
  // Text lines come before caret stops; the two zeros are one top.
  page.caret_stops.push_back(stop_at(0, nan, 10, 30, 20));
  page.caret_stops.push_back(stop_at(0, 0.0f, 10, 30, 22));
  page.caret_stops.push_back(stop_at(0, -0.0f, 10, 30, 21));
  page.caret_stops.push_back(stop_at(0, 5, 10, 30, 23));
  page.caret_stops.push_back(stop_at(0, text_top, 10, 30, 24));
  page.caret_stops.push_back(stop_at(0, nan, 10, 30, 25));
  const CaretIndex index = one_page(page).caret_index();
  std::vector<Offset> starts;
  for (const auto& line : index.lines()) starts.push_back(line.start);
  EXPECT_EQ(starts, (std::vector<Offset>{22, 21, 23, 0, 24, 20, 25}));
}

TEST(LineCaretX, GlyphEdgesLineEndAndEvenSpreadBetweenNeighbours) {
  layout::CaretLine line;
  // Offsets 3 and 7 drawn, 4 to 6 not; offset 9 twice (x 60 and 50).
  const std::vector<layout::GlyphSpan> spans = {{3, 10, 15}, {7, 30, 35}, {9, 50, 55}, {9, 60, 65}};
  line.spans = spans;
  line.start = 3;
  line.end = 10;
  line.end_x = 65;
  struct Case {
    Offset offset;
    float x;
  };
  const Case cases[] = {
      {3, 10},     // its own glyph
      {4, 15},     // right after a glyph: its right edge
      {5, 22.5f},  // 15 + (30 - 15) × 2 / 4
      {6, 26.25f},
      {8, 35},     // right after 7
      {9, 50},     // the first in x order
      {10, 65},    // the end
      {12, 65},    // past the end
      {1, 10},     // before every glyph: the first glyph's left edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_FLOAT_EQ(layout::line_caret_x(line, c.offset), c.x);
  }
  // The right edge after repeated offsets is the last one's in x order.
  const std::vector<layout::GlyphSpan> repeated = {{2, 0, 5}, {2, 20, 25}, {6, 40, 45}};
  line.spans = repeated;
  line.end = 7;
  EXPECT_FLOAT_EQ(layout::line_caret_x(line, 3), 25);
  EXPECT_FLOAT_EQ(layout::line_caret_x(line, 4), 25 + 15 * 2 / 4.0f);
  // No glyph on either side.
  layout::CaretLine stop;
  stop.start = stop.end = 8;
  stop.end_x = 40;
  EXPECT_EQ(layout::line_caret_x(stop, 5), 0.0f);
  EXPECT_EQ(layout::line_caret_x(stop, 8), 40);
}

TEST(CaretIndex, CaretIsDrawnOnTheFirstLineHoldingTheOffset) {
  LayoutResult layout = one_page(two_lines());
  Page later;
  later.caret_stops.push_back(stop_at(30, 10, 12, 20, 15));
  layout.pages.push_back(later);
  const CaretIndex index = layout.caret_index();

  struct Case {
    Offset offset;
    CaretPlace place;
  };
  const Case cases[] = {
      {2, {0, 20, 11.7f, 10.5f, 20}},
      {5, {0, 50, 11.7f, 10.5f, 20}},  // the wrap: end of the upper line
      {6, {0, 10, 31.7f, 10.5f, 40}},
      {15, {0, 100, 31.7f, 10.5f, 40}},
      // Past every line: the line reaching furthest, the later one of the
      // two that end at 15.
      {40, {1, 30, 10, 12, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    const auto place = index.caret(c.offset);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->page, c.place.page);
    EXPECT_FLOAT_EQ(place->x, c.place.x);
    EXPECT_FLOAT_EQ(place->top, c.place.top);
    EXPECT_FLOAT_EQ(place->height, c.place.height);
    EXPECT_FLOAT_EQ(place->baseline, c.place.baseline);
  }

  // An offset before every line: the first line's end.
  Page late_start;
  late_start.runs.push_back(text_run(20, 10, 3));
  late_start.runs.push_back(text_run(40, 13, 3));
  const auto before = one_page(late_start).caret_index().caret(4);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->x, 30);
  EXPECT_EQ(before->baseline, 20);
}

// A click on page 0 at (x, y) and the offset it should give.
struct HitCase {
  const char* name;
  float x, y;
  Offset expected;
};

void expect_hits(const CaretIndex& index, std::span<const HitCase> cases) {
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(index.hit_test(0, c.x, c.y), c.expected);
  }
}

TEST(CaretIndex, HitTestFindsTheNearestLineAndEdge) {
  Page page = two_lines();
  page.caret_stops.push_back(stop_at(100, 50, 10, 58, 16));  // an empty line below B
  const CaretIndex index = one_page(page).caret_index();
  const HitCase cases[] = {
      {"middle of a glyph: its left edge wins the tie", 25, 15, 2},
      {"just right of the middle", 25.1f, 15, 3},
      {"right of the line: its end", 80, 15, 5},
      {"left of the line", -30, 15, 0},
      {"above the page's lines", 35, -100, 3},
      {"A 4.8 away, B 4.7: within half a point, not nearer in x, A stays", 25, 27, 2},
      {"A 4.8 away, B 4.7 and nearer in x", 75, 27, 12},
      {"A 4.3 away, B 5.2", 75, 26.5f, 5},
      {"B clearly nearer", 75, 28, 12},
      {"the empty line's stop: its end", 300, 55, 16},
      {"below everything: the stop", 0, 900, 16},
  };
  expect_hits(index, cases);
  // Within half a point vertically, the line nearer in x wins: at x 75 A
  // is 25 away and B holds x; at y 27, B is 4.7 away and A 4.8.
  Page short_upper;
  short_upper.runs.push_back(text_run(20, 0, 2));    // x 0 to 20
  short_upper.runs.push_back(text_run(40, 2, 10));   // x 0 to 100
  const CaretIndex wide = one_page(short_upper).caret_index();
  EXPECT_EQ(wide.hit_test(0, 75, 27), 9u);
  EXPECT_EQ(wide.hit_test(0, 75, 26.5f), 2u);  // A: 4.3 away, B 5.2 is more than half a point further

  EXPECT_EQ(index.hit_test(1, 10, 10), 0u);  // no such page
}

TEST(CaretIndex, HitTestOutsideCellsIgnoresLinesInCells) {
  Page page;
  page.runs.push_back(text_run(20, 0, 5));             // body line, x 0 to 50
  page.runs.push_back(text_run(60, 10, 3, 200));       // in the cell
  page.cells.push_back({190, 300, 45, 70, 10});
  const CaretIndex index = one_page(page).caret_index();
  // Right beside the cell, level with its line, but outside the cell.
  EXPECT_EQ(index.hit_test(0, 310, 60), 5u);

  // A page holding only lines in cells offers them all.
  Page cells_only;
  cells_only.runs.push_back(text_run(60, 10, 3, 200));
  cells_only.cells.push_back({190, 300, 45, 70, 10});
  EXPECT_EQ(one_page(cells_only).caret_index().hit_test(0, 400, 60), 13u);
}

// A two-by-two table: the first row's cells at y 0 to 30, the second's at
// 30 to 80. Cell (1,1) holds two lines (offsets 0-3 and 4-6, then its
// newline at 7); cell (1,2) one line (8-10, newline 11); cell (2,1) is
// empty (its stop at 12); cell (2,2) holds one line at baseline 70 (13-15),
// well below the top of its row.
Page table_page() {
  Page page;
  page.cells = {{0, 100, 0, 30, 0}, {100, 200, 0, 30, 8}, {0, 100, 30, 80, 12}, {100, 200, 30, 80, 13}};
  page.runs.push_back(text_run(10, 0, 4, 5));
  page.runs.push_back(text_run(10, 8, 3, 105));  // shares the first line's baseline
  page.runs.push_back(text_run(22, 4, 3, 5));
  page.caret_stops.push_back(stop_at(5, 31, 10, 39, 12, 95));
  page.runs.push_back(text_run(70, 13, 3, 105));
  page.runs.push_back(text_run(100, 17, 4));  // body text below the table
  return page;
}

TEST(CaretIndex, HitTestInACellStaysInThatCell) {
  const CaretIndex index = one_page(table_page()).caret_index();
  const HitCase cases[] = {
      {"on the first cell's first line", 26, 8, 2},
      {"right of the second line, inside the cell", 95, 22, 7},
      {"the neighbour cell on the same baseline", 131, 8, 11},
      {"left part of the neighbour cell: its glyphs only", 101, 8, 8},
      {"the empty cell: its stop", 50, 40, 12},
      {"the cell's line, far below the point", 150, 35, 16},
      {"below the table", 25, 100, 19},
  };
  expect_hits(index, cases);

  // A cell whose content lies in other rows gives its own offset.
  Page page;
  page.cells = {{0, 100, 0, 30, 40}, {0, 100, 30, 60, 44}};
  page.runs.push_back(text_run(45, 44, 3, 5));
  EXPECT_EQ(one_page(page).caret_index().hit_test(0, 50, 10), 40u);

  // The stop after the first cell's trailing space reaches past its right
  // edge, and the second cell's line starts within half a point of it. Each
  // is nearer to a point in the other cell than that cell's own lines, yet
  // neither is taken for a click there.
  Page overflow;
  overflow.cells = {{0, 100, 0, 30, 0}, {100, 200, 0, 30, 10}};
  overflow.runs.push_back(text_run(10, 0, 4, 60));
  overflow.caret_stops.push_back(stop_at(100.4f, 1, 12, 10, 5));
  overflow.runs.push_back(text_run(22, 5, 3, 5));
  overflow.runs.push_back(text_run(27, 10, 2, 100.2f));
  const CaretIndex spill = one_page(overflow).caret_index();
  EXPECT_EQ(spill.hit_test(0, 150, 5), 12u);
  EXPECT_EQ(spill.hit_test(0, 95, 28), 8u);

  // In a cell as elsewhere, of two lines about as near vertically the one
  // nearer in x wins: a click on a wrapped line's first glyph is not taken
  // by the stop after its trailing space, which starts a little higher.
  Page wrapped;
  wrapped.cells = {{0, 100, 0, 40, 0}};
  wrapped.runs.push_back(text_run(10, 0, 4, 5));
  wrapped.caret_stops.push_back(stop_at(50, 0, 13, 10, 5));
  wrapped.runs.push_back(text_run(25, 5, 3, 5));
  EXPECT_EQ(one_page(wrapped).caret_index().hit_test(0, 6, 8), 0u);

  // A stop outside the cell's columns gives the cell's offset.
  Page misplaced;
  misplaced.cells = {{0, 100, 0, 30, 40}};
  misplaced.caret_stops.push_back(stop_at(150, 5, 10, 13, 41, 90));
  EXPECT_EQ(one_page(misplaced).caret_index().hit_test(0, 50, 10), 40u);
}

// A table's last column, x 100 to 200, rows y 10 to 40 and 40 to 70, and
// body text below it or not. The first cell's first line starts with raised
// text whose caret box reaches above the table, and wraps after trailing
// spaces whose caret stop lies a point past the cell's right edge.
TEST(CaretIndex, TextOfACellReachingPastItsEdgesIsStillTheCells) {
  for (const bool body : {false, true}) {
    SCOPED_TRACE(body ? "with body text" : "table only");
    Page page;
    page.cells = {{100, 200, 10, 40, 0}, {100, 200, 40, 70, 20}};
    page.runs.push_back(text_run(13, 0, 4, 105));   // raised: top 4.7
    page.runs.push_back(text_run(20, 4, 5, 145));   // to x 195, then spaces
    page.caret_stops.push_back(stop_at(201, 10, 14, 20, 10));
    page.runs.push_back(text_run(34, 10, 5, 105));
    page.runs.push_back(text_run(55, 20, 4, 105));
    if (body) page.runs.push_back(text_run(90, 30, 5));
    const CaretIndex index = one_page(page).caret_index();
    for (const auto& line : index.lines()) EXPECT_EQ(line.in_cell, line.start < 30) << line.start;
    const HitCase cases[] = {
        {"on the stop past the edge", 201, 17, 10},
        {"within half a point of it", 201.4f, 12, 10},
        {"on the raised text above the table", 116, 7, 1},
        {"beside the stop", 203, 17, body ? Offset{35} : Offset{10}},
        {"beside the second row", 250, 55, body ? Offset{35} : Offset{24}},
    };
    expect_hits(index, cases);
  }
}

TEST(CaretIndex, CellsSharingABaselineMakeOneLineEach) {
  const CaretIndex index = one_page(table_page()).caret_index();
  // The second line of the first cell is drawn on that line, not on the
  // first line that the neighbour cell's text shares a baseline with.
  const auto place = index.caret(5);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->baseline, 22);
  EXPECT_EQ(place->x, 15);
  EXPECT_EQ(index.hit_test(0, place->x, place->baseline), 5u);
  EXPECT_EQ(index.line_start(5), 4u);
  EXPECT_EQ(index.line_end(1), 4u);
  // A selection inside the first cell stays in it.
  const auto rects = index.selection_rects(1, 6);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].x, 15);
  EXPECT_EQ(rects[0].width, 30);
  EXPECT_EQ(rects[1].x, 5);
  EXPECT_EQ(rects[1].width, 20);
}

TEST(CaretIndex, VerticalMovesStepBetweenRowsOfLines) {
  const CaretIndex plain = one_page(two_lines()).caret_index();
  EXPECT_EQ(plain.vertical_move(2, true, 20), 7u);
  EXPECT_EQ(plain.vertical_move(7, false, 20), 2u);
  EXPECT_EQ(plain.vertical_move(2, false, 20), 2u);  // first line, up
  EXPECT_EQ(plain.vertical_move(9, true, 20), 9u);   // last line, down
  EXPECT_EQ(plain.vertical_move(99, true, 20), 99u);
  // The wrap offset belongs to the upper line: Down from it reaches B.
  EXPECT_EQ(plain.vertical_move(5, true, 50), 10u);
  EXPECT_EQ(plain.vertical_move(5, true, 500), 15u);  // B's end is nearest

  // A line that wraps after a space has a caret stop past the space, a
  // little above the line's glyphs. It is the same row: Up from the next
  // line lands on the glyphs above, not on the stop beside them.
  Page wrapped;
  wrapped.runs.push_back(text_run(20, 0, 5));  // "hello", then a space at 5
  wrapped.caret_stops.push_back(stop_at(55, 10, 12, 20, 6));
  wrapped.runs.push_back(text_run(40, 6, 5));
  const CaretIndex index = one_page(wrapped).caret_index();
  EXPECT_EQ(index.vertical_move(8, false, 20), 2u);
  EXPECT_EQ(index.vertical_move(2, true, 20), 8u);
  EXPECT_EQ(index.vertical_move(8, false, 70), 6u);  // beyond the glyphs: the stop is nearer
  EXPECT_EQ(index.vertical_move(2, false, 20), 2u);  // the stop is no line above
  EXPECT_EQ(index.vertical_move(6, true, 55), 11u);  // nor is the glyph line below it

  // Table rows: from the first cell's first line Down goes to its second
  // line, not sideways into the neighbour cell, and then into the next row.
  const CaretIndex table = one_page(table_page()).caret_index();
  EXPECT_EQ(table.vertical_move(1, true, 15), 5u);
  EXPECT_EQ(table.vertical_move(5, true, 15), 12u);
  EXPECT_EQ(table.vertical_move(9, true, 115), 7u);  // the next row is the first cell's second line
  EXPECT_EQ(table.vertical_move(5, false, 115), 9u);
  EXPECT_EQ(table.vertical_move(12, true, 130), 15u);
}

TEST(CaretIndex, LineStartAndEnd) {
  const CaretIndex index = one_page(two_lines()).caret_index();
  EXPECT_EQ(index.line_start(3), 0u);
  EXPECT_EQ(index.line_end(3), 5u);
  EXPECT_EQ(index.line_start(5), 0u);  // the wrap offset is on the upper line
  EXPECT_EQ(index.line_start(8), 5u);
  EXPECT_EQ(index.line_end(8), 15u);
  EXPECT_EQ(index.line_start(70), 70u);
  EXPECT_EQ(index.line_end(70), 70u);
}

TEST(CaretIndex, SelectionRectsCoverEachLinePiece) {
  Page page = two_lines();
  page.caret_stops.push_back(stop_at(0, 50, 10, 58, 16));
  const CaretIndex index = one_page(page).caret_index();
  const std::vector<HighlightRect> both = {{0, 30, 11.7f, 20, 10.5f}, {0, 0, 31.7f, 40, 10.5f}};
  for (const auto& [a, b] : {std::pair<Offset, Offset>{3, 9}, {9, 3}}) {
    const auto rects = index.selection_rects(a, b);
    ASSERT_EQ(rects.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(rects[i].page, both[i].page);
      EXPECT_FLOAT_EQ(rects[i].x, both[i].x);
      EXPECT_FLOAT_EQ(rects[i].top, both[i].top);
      EXPECT_FLOAT_EQ(rects[i].width, both[i].width);
      EXPECT_FLOAT_EQ(rects[i].height, both[i].height);
    }
  }
  EXPECT_TRUE(index.selection_rects(4, 4).empty());
  EXPECT_EQ(index.selection_rects(5, 6).size(), 1u);  // the wrap offset adds nothing to A
  EXPECT_EQ(index.selection_rects(0, 30).size(), 2u);  // caret stops have no width to paint
}

TEST(CaretIndex, SelectionsReachingCellsPaintThemWhole) {
  const CaretIndex index = one_page(table_page()).caret_index();
  auto cell_rect = [](float x0, float x1, float y0, float y1) { return HighlightRect{0, x0, y0, x1 - x0, y1 - y0}; };
  struct Case {
    const char* name;
    std::vector<layout::OffsetRange> ranges;
    bool whole_cells;
    std::size_t text_rects;  // line pieces outside the cells painted whole
    std::vector<HighlightRect> cells;
  };
  const Case cases[] = {
      {"ranges in two cells: both whole", {{0, 3}, {8, 10}}, false, 0,
       {cell_rect(0, 100, 0, 30), cell_rect(100, 200, 0, 30)}},
      {"a range from a cell into the next reaches only the next one's start", {{2, 9}}, false, 3, {}},
      {"one cell and the body below: plain", {{13, 19}}, false, 2, {}},
      {"two cells and body text", {{12, 19}}, false, 1, {cell_rect(0, 100, 30, 80), cell_rect(100, 200, 30, 80)}},
      {"within one cell: plain rectangles", {{1, 6}}, false, 2, {}},
      {"one cell with whole cells asked", {{0, 2}}, true, 0, {cell_rect(0, 100, 0, 30)}},
      {"several ranges", {{0, 1}, {0, 2}, {8, 9}}, false, 0, {cell_rect(0, 100, 0, 30), cell_rect(100, 200, 0, 30)}},
      {"an empty range hits nothing without whole cells", {{8, 8}, {1, 2}}, false, 1, {}},
      {"an empty range at a cell with whole cells", {{8, 8}}, true, 0, {cell_rect(100, 200, 0, 30)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rects = index.selection_rects_cells(c.ranges, c.whole_cells);
    ASSERT_EQ(rects.size(), c.text_rects + c.cells.size());
    for (std::size_t i = 0; i < c.cells.size(); ++i) EXPECT_EQ(rects[c.text_rects + i], c.cells[i]) << i;
  }
  // The body line below the table survives next to the whole cells.
  const auto mixed = index.selection_rects_cells(std::vector<layout::OffsetRange>{{12, 19}}, false);
  EXPECT_EQ(mixed.front().top, 100 - 8.3f);

  // Cells are counted by their offsets: two rectangles starting at the same
  // offset are one cell.
  Page twice;
  twice.cells = {{0, 100, 0, 30, 5}, {100, 200, 0, 30, 5}};
  twice.runs.push_back(text_run(10, 5, 3, 5));
  const auto once = one_page(twice).caret_index().selection_rects_cells(std::vector<layout::OffsetRange>{{5, 6}}, false);
  ASSERT_EQ(once.size(), 1u);
  EXPECT_EQ(once[0].width, 10);
}

TEST(CaretIndex, CellBoundsAtAPoint) {
  const CaretIndex index = one_page(table_page()).caret_index();
  EXPECT_EQ(index.cell_bounds_at(0, 150, 40), (std::pair<float, float>{100, 200}));
  EXPECT_EQ(index.cell_bounds_at(0, 100, 30), (std::pair<float, float>{0, 100}));  // edges count; the first wins
  EXPECT_EQ(index.cell_bounds_at(0, 250, 40), std::nullopt);
  EXPECT_EQ(index.cell_bounds_at(1, 150, 40), std::nullopt);
}

}  // namespace
