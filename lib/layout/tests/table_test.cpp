// Table layout: the grid and column widths, spans, backgrounds, border kinds
// and side masks, rows placed whole with the header row repeated, guides,
// and cells whose content the layout does not draw.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "layout/document.h"

namespace {

using doc_test::DocBuilder;
using doc_test::lay;
using layout::BorderBox;
using udf_model::Element;

// A 612 × 792 page with a 400 pt content band from x = 100 and a body band
// from y = 50 to 750: 70 lines of 10 pt.
constexpr float kLeft = 100;
constexpr float kTop = 50;
constexpr float kBottom = 750;

DocBuilder page_builder() {
  DocBuilder b;
  udf_model::PageFormat& f = b.doc().page;
  f.media_size = 3;
  f.left_margin = kLeft;
  f.right_margin = 112;
  f.top_margin = kTop;
  f.bottom_margin = 792 - kBottom;
  return b;
}

// One size-10 paragraph per cell; "" makes a cell without children.
udf_model::Table make_table(DocBuilder& b, const std::vector<std::vector<std::string>>& rows) {
  udf_model::Table t;
  for (const auto& texts : rows) {
    udf_model::TableRow& row = t.rows.emplace_back();
    for (const std::string& text : texts) {
      udf_model::TableCell& cell = row.cells.emplace_back();
      if (!text.empty()) cell.children.push_back(Element{b.make_paragraph(text)});
    }
  }
  return t;
}

udf_model::Table& add_table(DocBuilder& b, const std::vector<std::vector<std::string>>& rows) {
  return *b.push(Element{make_table(b, rows)}).table();
}

std::vector<std::vector<std::string>> grid(std::size_t rows, std::size_t columns, const std::string& prefix = "c") {
  std::vector<std::vector<std::string>> out(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) out[r].push_back(prefix + std::to_string(r) + std::to_string(c));
  }
  return out;
}

std::vector<float> cell_widths(const layout::Page& page) {
  std::vector<float> out;
  for (const auto& c : page.cells) out.push_back(c.x1 - c.x0);
  return out;
}

void expect_floats(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3) << i;
}

TEST(TableGrid, ColumnSpansAndWidthPercentages) {
  const float third = 400.0f / 3;
  const struct {
    const char* spans;  // nullptr: no attribute
    std::vector<float> widths;
  } cases[] = {
      {"1,2,1", {100, 200, 100}},
      {" 1 , x ,2,1", {100, 200, 100}},  // pieces that are not numbers are dropped
      {"1,2", {third, third, third}},
      {"0,0,0", {third, third, third}},
      {"1,2,1,1", {third, third, third}},
      {"-1,3,2", {1, 300, 200}},  // a negative column still gives its cell 1 pt
      {nullptr, {third, third, third}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spans ? c.spans : "(none)");
    DocBuilder b = page_builder();
    udf_model::Table& t = add_table(b, grid(1, 3));
    if (c.spans) t.attrs["columnSpans"] = c.spans;
    const auto r = lay(b.doc());
    expect_floats(cell_widths(r.pages[0]), c.widths);
    ASSERT_EQ(r.pages[0].table_guides.size(), 1u);
    EXPECT_FLOAT_EQ(r.pages[0].table_guides[0].x->front(), kLeft);
    EXPECT_NEAR(r.pages[0].table_guides[0].x->back(), kLeft + 400, 1e-3);
  }

  const struct {
    const char* fill;
    bool optimized;
    float x, width;
  } fills[] = {
      {"50", true, kLeft + 100, 200}, {"50", false, kLeft, 400}, {"0", true, kLeft, 400},
      {"100", true, kLeft, 400},      {"x", true, kLeft, 400},   {" 50", true, kLeft, 400},
      {"0.1", true, kLeft + 199.5f, 1},  // at least 1 pt wide
  };
  for (const auto& f : fills) {
    SCOPED_TRACE(std::string(f.fill) + (f.optimized ? " optimized" : ""));
    DocBuilder b = page_builder();
    add_table(b, grid(1, 2)).attrs["fillMajorSpace"] = f.fill;
    layout::LayoutOptions options;
    options.optimized = f.optimized;
    const auto r = lay(b.doc(), options);
    ASSERT_EQ(r.pages[0].table_guides.size(), 1u);
    const auto& edges = *r.pages[0].table_guides[0].x;
    EXPECT_NEAR(edges.front(), f.x, 1e-3);
    EXPECT_NEAR(edges.back() - edges.front(), f.width, 1e-3);
  }
}

TEST(TableGrid, CellSpans) {
  const struct {
    const char* span;
    std::vector<float> widths;  // of the row's two cells, in a 3-column grid
  } cases[] = {
      {"2", {800.0f / 3, 400.0f / 3}}, {"+2", {800.0f / 3, 400.0f / 3}}, {"0", {400.0f / 3, 400.0f / 3}},
      {"", {400.0f / 3, 400.0f / 3}},  {"x", {400.0f / 3, 400.0f / 3}},  {"-2", {400.0f / 3, 400.0f / 3}},
      {"4294967296", {400.0f / 3, 400.0f / 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.span);
    DocBuilder b = page_builder();
    udf_model::Table& t = add_table(b, {{"a", "b"}});
    t.column_count = 3;
    t.rows[0].cells[0].attrs["cellSpan"] = c.span;
    const auto r = lay(b.doc());
    expect_floats(cell_widths(r.pages[0]), c.widths);
  }

  // The grid is as wide as the widest row, here wider than the column count.
  DocBuilder b = page_builder();
  udf_model::Table& t = add_table(b, {{"a", "b"}, {"c"}});
  t.column_count = 2;
  t.rows[0].cells[0].attrs["cellSpan"] = "2";  // row 0: 2 + 1 = 3 columns
  t.rows[1].cells[0].attrs["cellSpan"] = "3";  // row 1: c takes all three
  const auto r = lay(b.doc());
  ASSERT_EQ(r.pages[0].table_guides.size(), 1u);
  EXPECT_EQ(r.pages[0].table_guides[0].x->size(), 4u);
  expect_floats(cell_widths(r.pages[0]), {800.0f / 3, 400.0f / 3, 400});
  // First and last column flags follow the spans.
  constexpr int L = BorderBox::kLeft, T = BorderBox::kTop, R = BorderBox::kRight, B = BorderBox::kBottom;
  ASSERT_EQ(r.pages[0].borders.size(), 3u);
  EXPECT_EQ(r.pages[0].borders[0].sides, R | B | T | L);
  EXPECT_EQ(r.pages[0].borders[1].sides, R | B | T);
  EXPECT_EQ(r.pages[0].borders[2].sides, R | B | L);
}

TEST(TableGrid, CraftedSpansAndCountsStayBounded) {
  // Spans adding up to far more columns than any table can have: the grid
  // stops at the largest column count, and laying out stays quick.
  DocBuilder b = page_builder();
  udf_model::Table& t = add_table(b, grid(200, 4));
  for (auto& row : t.rows) {
    for (auto& cell : row.cells) cell.attrs["cellSpan"] = "4294967295";
  }
  t.column_count = 65535;
  const auto r = lay(b.doc());
  for (const layout::Page& p : r.pages) {
    for (const auto& g : p.table_guides) EXPECT_EQ(g.x->size(), layout::kMaxGridColumns + 1);
  }
  // The first cell of each row takes the whole grid; the others lie beyond
  // it, 1 pt wide where the row ends.
  const auto& cells = r.pages[0].cells;
  EXPECT_NEAR(cells[0].x1 - cells[0].x0, 400, 1e-2);
  for (std::size_t i : {1u, 2u, 3u}) {
    EXPECT_FLOAT_EQ(cells[i].x1 - cells[i].x0, 1.0f);
    EXPECT_NEAR(cells[i].x0, kLeft + 400 + static_cast<float>(i - 1), 1e-2);
  }
}

TEST(TableCells, BackgroundsOnlyWhenOptimized) {
  const struct {
    const char* background;
    bool optimized;
    std::optional<std::uint32_t> fill;
  } cases[] = {
      {"-65536", true, 0xFF0000},  {"-65536", false, std::nullopt}, {"-1", true, std::nullopt},
      {"16777215", true, std::nullopt}, {"red", true, std::nullopt}, {"0", true, 0x000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.background);
    DocBuilder b = page_builder();
    add_table(b, {{"a"}}).rows[0].cells[0].attrs["background"] = c.background;
    layout::LayoutOptions options;
    options.optimized = c.optimized;
    const auto r = lay(b.doc(), options);
    if (c.fill) {
      ASSERT_EQ(r.pages[0].shading.size(), 1u);
      EXPECT_EQ(r.pages[0].shading[0], (layout::Fill{kLeft, kTop, 400, 10, *c.fill}));
    } else {
      EXPECT_TRUE(r.pages[0].shading.empty());
    }
  }
}

// The side mask of each cell of a 3 × 3 table, row by row.
std::vector<int> sides_of(const char* border) {
  DocBuilder b = page_builder();
  udf_model::Table& t = add_table(b, grid(3, 3));
  if (border) t.attrs["border"] = border;
  const auto r = lay(b.doc());
  std::vector<int> out(9, 0);
  std::size_t next = 0;
  for (const auto& box : r.pages[0].borders) {
    while (next < 9 && std::abs(r.pages[0].cells[next].x0 - box.x) + std::abs(r.pages[0].cells[next].y0 - box.y) > 1e-3)
      ++next;
    if (next < 9) out[next++] = box.sides;
  }
  return out;
}

TEST(TableBorders, KindsAndSideMasks) {
  constexpr int L = BorderBox::kLeft, T = BorderBox::kTop, R = BorderBox::kRight, B = BorderBox::kBottom;
  const struct {
    const char* border;
    std::vector<int> sides;
  } cases[] = {
      {"borderNone", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"borderTable", {L | T, T, R | T, L, 0, R, L | B, B, R | B}},
      {"borderRow", {B | T | L, B | T, B | T | R, B | L, B, B | R, B | L, B, B | R}},
      {"borderCell", {R | B | T | L, R | B | T, R | B | T, R | B | L, R | B, R | B, R | B | L, R | B, R | B}},
      {nullptr, {R | B | T | L, R | B | T, R | B | T, R | B | L, R | B, R | B, R | B | L, R | B, R | B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.border ? c.border : "(none)");
    EXPECT_EQ(sides_of(c.border), c.sides);
  }

  // Stroke width and colour are each cell's own.
  DocBuilder b = page_builder();
  udf_model::Table& t = add_table(b, {{"a", "b", "c"}});
  t.attrs["borderWidth"] = "5";  // not read: cells carry their own
  t.rows[0].cells[0].attrs = {{"borderWidth", "2.5"}, {"borderColor", "-16776961"}};
  t.rows[0].cells[1].attrs = {{"borderWidth", "0"}, {"borderColor", "x"}};
  t.rows[0].cells[2].attrs = {{"borderWidth", " 2"}};
  const auto r = lay(b.doc());
  ASSERT_EQ(r.pages[0].borders.size(), 3u);
  EXPECT_EQ(r.pages[0].borders[0].width, 2.5f);
  EXPECT_EQ(r.pages[0].borders[0].color, 0x0000FFu);
  EXPECT_EQ(r.pages[0].borders[1].width, 0.75f);
  EXPECT_EQ(r.pages[0].borders[1].color, 0u);
  EXPECT_EQ(r.pages[0].borders[2].width, 0.75f);
  EXPECT_NEAR(r.pages[0].borders[2].x, kLeft + 800.0f / 3, 1e-3);
  EXPECT_NEAR(r.pages[0].borders[2].w, 400.0f / 3, 1e-3);
  EXPECT_EQ(r.pages[0].borders[2].y, kTop);
  EXPECT_EQ(r.pages[0].borders[2].h, 10);
  EXPECT_EQ(r.pages[0].borders[2].sides, R | B | T);
}

TEST(TableRows, MoveWholeAndRepeatTheHeaderRow) {
  DocBuilder b = page_builder();
  b.lines(66);  // 660 pt: 40 pt of the band are left
  udf_model::Table& t = add_table(b, grid(4, 2));
  t.rows[0].attrs["rowType"] = "headerRow";
  // Row 2 holds three paragraphs in its first cell: 30 pt.
  t.rows[2].cells[0].children.push_back(Element{b.make_paragraph("x")});
  t.rows[2].cells[0].children.push_back(Element{b.make_paragraph("y")});
  const auto r = lay(b.doc());
  ASSERT_EQ(r.pages.size(), 2u);

  // Page 1: header row at 710, row 1 at 720; row 2 (30 pt) does not fit in
  // the 20 pt left and moves whole.
  const layout::Page& p1 = r.pages[0];
  ASSERT_EQ(p1.table_guides.size(), 1u);
  const auto& g1 = p1.table_guides[0];
  ASSERT_EQ(g1.rows.size(), 2u);
  EXPECT_EQ(g1.rows[0], (layout::TableGuideRow{0, 710, 720}));
  EXPECT_EQ(g1.rows[1], (layout::TableGuideRow{1, 720, 730}));
  EXPECT_FLOAT_EQ(g1.y_top, 710);
  EXPECT_FLOAT_EQ(g1.y_bot, kBottom);

  // Page 2: the header copy at the band top, then rows 2 and 3.
  const layout::Page& p2 = r.pages[1];
  ASSERT_EQ(p2.table_guides.size(), 1u);
  const auto& g2 = p2.table_guides[0];
  ASSERT_EQ(g2.rows.size(), 2u);
  EXPECT_EQ(g2.rows[0], (layout::TableGuideRow{2, kTop + 10, kTop + 40}));
  EXPECT_EQ(g2.rows[1], (layout::TableGuideRow{3, kTop + 40, kTop + 50}));
  EXPECT_FLOAT_EQ(g2.y_top, kTop);
  EXPECT_FLOAT_EQ(g2.y_bot, kTop + 50);
  // The copy draws its text without offsets, and has no cell boxes, caret
  // stops or line marks of its own.
  std::vector<std::string> header_texts;
  for (const auto& run : p2.runs) {
    if (run.baseline < kTop + 10) {
      header_texts.push_back(doc_test::run_text(run));
      for (const auto& g : run.glyphs) EXPECT_EQ(g.offset, layout::kNoOffset);
    }
  }
  EXPECT_EQ(header_texts, (std::vector<std::string>{"c00", "c01"}));
  EXPECT_EQ(p2.cells.size(), 4u);
  for (const auto& c : p2.cells) EXPECT_GE(c.y0, kTop + 10);
  for (const auto& m : p2.line_marks) EXPECT_GE(m.baseline, kTop + 10);
  // Borders: the copy gets top, right and bottom (left on the first column);
  // the moved row below it draws no top edge; the last row closes the table.
  ASSERT_EQ(p2.borders.size(), 6u);
  constexpr int L = BorderBox::kLeft, T = BorderBox::kTop, R = BorderBox::kRight, B = BorderBox::kBottom;
  const std::vector<int> expected = {T | R | B | L, T | R | B, R | B | L, R | B, R | B | L, R | B};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(p2.borders[i].sides, expected[i]) << i;
  EXPECT_FLOAT_EQ(p2.borders[2].y, kTop + 10);
}

TEST(TableRows, HeaderRowByNameAndOnlyAfterItIsPlaced) {
  for (const char* name : {"header", "headerRow2", "Header", "head"}) {
    SCOPED_TRACE(name);
    DocBuilder b = page_builder();
    b.lines(69);  // 10 pt left: the header row fits, the next row does not
    udf_model::Table& t = add_table(b, grid(2, 1));
    t.rows[0].attrs["rowName"] = name;
    const auto r = lay(b.doc());
    ASSERT_EQ(r.pages.size(), 2u);
    const bool repeated = std::string_view(name).starts_with("header");
    EXPECT_EQ(doc_test::has_run(r.pages[1], "c00"), repeated);
  }
  // A header row that is not the first: rows before it are not preceded by
  // a copy, later pages are.
  DocBuilder b = page_builder();
  b.lines(69);
  udf_model::Table& t = add_table(b, grid(3, 1));
  t.rows[1].attrs["rowType"] = "headerRow";
  const auto r = lay(b.doc());
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(doc_test::run_texts(r.pages[1]), (std::vector<std::string>{"c10", "c20"}));
}

TEST(TableRows, EmptyRowsAreDroppedAndTallRowsOverflowAnEmptyPage) {
  DocBuilder b = page_builder();
  udf_model::Table& t = add_table(b, {{"a"}, {""}, {}, {"b"}});
  const auto r = lay(b.doc());
  const auto& guide = r.pages[0].table_guides.at(0);
  ASSERT_EQ(guide.rows.size(), 2u);
  EXPECT_EQ(guide.rows[0], (layout::TableGuideRow{0, kTop, kTop + 10}));
  EXPECT_EQ(guide.rows[1], (layout::TableGuideRow{3, kTop + 10, kTop + 20}));
  // Row 3 is the last row: under kind 1 it closes the table.
  t.attrs["border"] = "borderTable";
  EXPECT_EQ(lay(b.doc()).pages[0].borders.back().sides, BorderBox::kLeft | BorderBox::kRight | BorderBox::kBottom);

  // A row of 100 lines, taller than the 70-line band, between two short rows.
  DocBuilder tall = page_builder();
  tall.paragraph("before");
  udf_model::Table& tt = add_table(tall, {{"a"}, {"b"}, {"c"}});
  for (int i = 0; i < 99; ++i) tt.rows[1].cells[0].children.push_back(Element{tall.make_paragraph("x")});
  const auto rt = lay(tall.doc());
  ASSERT_EQ(rt.pages.size(), 3u);
  EXPECT_EQ(rt.pages[1].table_guides.at(0).rows.at(0), (layout::TableGuideRow{1, kTop, kTop + 1000}));
  EXPECT_FLOAT_EQ(rt.pages[1].table_guides[0].y_bot, kBottom);  // the overflow is not the guide's
  EXPECT_EQ(rt.pages[2].table_guides.at(0).rows.at(0), (layout::TableGuideRow{2, kTop, kTop + 10}));
}

TEST(TableGuides, OnePerPageTheTableCovers) {
  DocBuilder b = page_builder();
  b.lines(60);
  add_table(b, grid(100, 2));
  b.paragraph("after");
  const auto r = lay(b.doc());
  ASSERT_EQ(r.pages.size(), 3u);
  const float start = kTop + 600;
  const struct {
    float top, bottom;
    std::size_t first_row, rows;
  } expected[] = {{start, kBottom, 0, 10}, {kTop, kBottom, 10, 70}, {kTop, kTop + 200, 80, 20}};
  for (std::size_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    ASSERT_EQ(r.pages[p].table_guides.size(), 1u);
    const auto& g = r.pages[p].table_guides[0];
    EXPECT_FLOAT_EQ(g.y_top, expected[p].top);
    EXPECT_NEAR(g.y_bot, expected[p].bottom, 1e-3);
    ASSERT_EQ(g.rows.size(), expected[p].rows);
    EXPECT_EQ(g.rows[0].row, expected[p].first_row);
    // The first row on each page draws the top edge, the others do not.
    ASSERT_EQ(r.pages[p].borders.size(), 2 * expected[p].rows);
    EXPECT_TRUE(r.pages[p].borders[0].sides & BorderBox::kTop);
    EXPECT_FALSE(r.pages[p].borders[2].sides & BorderBox::kTop);
    EXPECT_EQ(g.table_start, 10u * 3 + 50u * 4);  // "L0\n".."L9\n", then "L10\n".."L59\n"
    // The column edges are one array for all pages, not a copy on each.
    EXPECT_TRUE(g.x.shares(r.pages[0].table_guides[0].x));
    EXPECT_EQ(g.x->size(), 3u);
  }
  // The paragraph after the table follows it.
  EXPECT_NEAR(r.pages[2].line_marks.back().baseline, kTop + 208, 1e-3);

  // A table without rows covers nothing and gets no guide.
  DocBuilder empty = page_builder();
  empty.push(Element{udf_model::Table{3, {}, {}}});
  empty.paragraph("x");
  EXPECT_TRUE(lay(empty.doc()).pages[0].table_guides.empty());
}

TEST(TableCells, ContentTheLayoutDoesNotDraw) {
  // Text: "a\n" (0-1), nested "n1\n" (2-4) and "n2\n" (5-7), "b\n" (8-9),
  // a page break (10) and empty paragraphs (11, 12) in the next cells, and
  // an empty paragraph after the table (13).
  DocBuilder b = page_builder();
  udf_model::Table outer;
  udf_model::TableRow& row = outer.rows.emplace_back();
  udf_model::TableCell& first = row.cells.emplace_back();
  first.children.push_back(Element{b.make_paragraph("a")});
  first.children.push_back(Element{make_table(b, {{"n1", "n2"}})});
  first.children.push_back(Element{b.make_paragraph("b")});
  udf_model::TableCell& second = row.cells.emplace_back();
  b.doc().text += U'\n';
  second.children.push_back(Element{Element::Container{"page-break", {}, {}}});
  udf_model::Paragraph after_break = b.make_empty_paragraph();
  after_break.page_break_before = true;  // no effect inside a cell
  second.children.push_back(Element{std::move(after_break)});
  udf_model::TableCell& third = row.cells.emplace_back();
  third.children.push_back(Element{b.make_empty_paragraph()});
  b.push(Element{std::move(outer)});
  b.empty_paragraph();
  const auto r = lay(b.doc());

  ASSERT_EQ(r.pages.size(), 1u);
  const layout::Page& p = r.pages[0];
  EXPECT_EQ(doc_test::run_texts(p), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(p.cells.size(), 3u);
  EXPECT_EQ(p.cells[0].offset, 0u);
  EXPECT_EQ(p.cells[1].offset, 10u);
  EXPECT_EQ(p.cells[2].offset, 12u);
  // The empty paragraphs report their own positions, the one after the
  // table too.
  std::vector<layout::Offset> stops;
  for (const auto& s : p.caret_stops) stops.push_back(s.offset);
  EXPECT_EQ(stops, (std::vector<layout::Offset>{11, 12, 13}));
}

TEST(TableCells, ParagraphsStayInsideTheirCellAndCountTheirOwnLists) {
  DocBuilder b = page_builder();
  auto numbered = [&](std::string_view text) {
    udf_model::Paragraph p = b.make_paragraph(text);
    p.numbered = true;
    return Element{std::move(p)};
  };
  b.push(numbered("z"));
  udf_model::Table t = make_table(b, {{"a", "b"}});
  t.rows[0].cells[1].children[0].paragraph()->first_line_indent = -50;  // not left of the cell
  t.rows[0].cells[1].children.push_back(numbered("c"));
  t.rows[0].cells[1].children.push_back(numbered("e"));
  b.push(Element{std::move(t)});
  b.push(numbered("d"));
  const auto r = lay(b.doc());
  std::vector<std::string> markers;
  float b_x = 0;
  for (const auto& run : r.pages[0].runs) {
    if (run.glyphs[0].offset == layout::kNoOffset) markers.push_back(doc_test::run_text(run));
    if (doc_test::run_text(run) == "b") b_x = run.glyphs[0].x;
  }
  EXPECT_EQ(markers, (std::vector<std::string>{"1.", "1.", "2.", "1."}));
  EXPECT_FLOAT_EQ(b_x, kLeft + 200);
}

// A cell's paragraph breaks text after a right stop where it is drawn, as
// the body does: the date ends at the stop on the line of its label.
TEST(TableCells, TextAtARightStopStaysOnItsLine) {
  DocBuilder b = page_builder();
  udf_model::Table t = make_table(b, {{"Ankara\t22/01/2025"}});
  t.rows[0].cells[0].children[0].paragraph()->tab_stops = {{399, udf_model::TabStop::kRight, 0}};
  b.push(Element{std::move(t)});
  const auto r = lay(b.doc());
  std::vector<layout::Glyph> glyphs;
  for (const auto& run : r.pages[0].runs) {
    EXPECT_FLOAT_EQ(run.baseline, r.pages[0].runs[0].baseline) << doc_test::run_text(run);
    glyphs.insert(glyphs.end(), run.glyphs.begin(), run.glyphs.end());
  }
  ASSERT_EQ(glyphs.size(), 16u);
  EXPECT_NEAR(glyphs.back().x + glyphs.back().advance, kLeft + 399, 0.01);
}

}  // namespace
