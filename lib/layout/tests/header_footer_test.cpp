// Header and footer blocks, their start pages, the bands they leave the body,
// and the span helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "layout/header_footer.h"
#include "layout/style.h"

namespace {

using doc_test::DocBuilder;
using doc_test::lay;
using udf_model::Element;

// A4 page height and the fixture page's default margin, in points. With no header or footer the
// body runs from 42.52 down to 841.89 - 42.52 = 799.37, and the sums further down start from these
// numbers.
constexpr float kA4H = 841.89f;
constexpr float kMargin = 42.52f;

// Headers, footers and page breaks are all containers told apart by name, so one helper makes them
// all.
Element container(std::string name, std::vector<Element> children = {}, udf_model::AttrMap attrs = {}) {
  return Element{Element::Container{std::move(name), std::move(children), std::move(attrs)}};
}

// The value must be a whole unsigned number once blanks around it are trimmed, with a plus sign
// allowed; zero and unreadable text give page 1. The limit is 32 bits: 4294967295 is kept, while
// 4294967296 gives 1 instead of wrapping round to 0.
TEST(HfStartPage, ReadsAnUnsignedNumberElseOne) {
  const struct {
    const char* text;  // nullptr: no attribute
    std::size_t page;
  } cases[] = {
      {"3", 3},   {" 3\t", 3}, {"+3", 3},  {"0", 1},          {"", 1},          {"x", 1},
      {"-2", 1},  {"+", 1},    {"3a", 1},  {"4294967295", 4294967295u},      {"4294967296", 1},
      {nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    udf_model::AttrMap attrs;
    if (c.text) attrs["startPage"] = c.text;
    const std::vector<Element> elements = {container("header", {}, attrs)};
    EXPECT_EQ(layout::hf_start_page(elements, "header"), c.page);
    // The list holds just a header, so asking for a footer finds no container and gives 1,
    // whatever start page the header states.
    EXPECT_EQ(layout::hf_start_page(elements, "footer"), 1u);
  }
  // Only the first container of a name counts; names compare exactly.
  const std::vector<Element> elements = {container("Header", {}, {{"startPage", "5"}}),
                                         container("header", {}, {{"startPage", "2"}}),
                                         container("header", {}, {{"startPage", "4"}})};
  EXPECT_EQ(layout::hf_start_page(elements, "header"), 2u);
}

// A paragraph whose inlines cover the given (start, length) pairs.
Element paragraph(std::vector<std::pair<std::size_t, std::size_t>> spans) {
  // The runs carry bare offsets with no text behind them, which is enough because the span helpers
  // are handed the element alone. An empty list makes a paragraph without inlines: it has no span,
  // yet takes one offset in a walk.
  udf_model::Paragraph p;
  for (auto [start, length] : spans) p.inlines.push_back({udf_model::Inline::Run{{}, start, length, {}}});
  return Element{std::move(p)};
}

// The nesting reads rows, then cells, then the elements of a cell, so {{{}}} is one row with one
// empty cell. The argument is taken by value because the children are moved out of it into the
// table.
Element table(std::vector<std::vector<std::vector<Element>>> rows) {
  udf_model::Table t;
  for (auto& cells : rows) {
    udf_model::TableRow& row = t.rows.emplace_back();
    for (auto& children : cells) row.cells.push_back({std::move(children), {}});
  }
  return Element{std::move(t)};
}

TEST(ElementSpans, RunSpanAndWalkEnd) {
  using layout::OffsetSpan;
  // Inlines in any order: the smallest start and the largest end.
  EXPECT_EQ(layout::element_run_span(paragraph({{7, 3}, {4, 2}})), (OffsetSpan{4, 10}));
  EXPECT_EQ(layout::element_run_span(paragraph({})), std::nullopt);

  std::vector<Element> inner;
  inner.push_back(paragraph({{30, 5}}));
  std::vector<Element> cell_a;
  cell_a.push_back(paragraph({}));
  std::vector<Element> cell_b;
  cell_b.push_back(paragraph({{12, 4}}));
  cell_b.push_back(table({{std::move(inner)}}));
  std::vector<Element> cell_c;
  cell_c.push_back(container("page-break"));
  cell_c.push_back(paragraph({}));
  const Element t = table({{std::move(cell_a), std::move(cell_b)}, {std::move(cell_c)}});
  // The empty paragraphs and the page break have no runs and add nothing. What remains is 12 to 16
  // and, from the nested table, 30 to 35; they join into one span that covers the gap between
  // them.
  EXPECT_EQ(layout::element_run_span(t), (OffsetSpan{12, 35}));

  // Walking from 11: the empty paragraph takes 11, the runs reach 16 and then
  // (nested) 35, the page break and the last empty paragraph take 35 and 36.
  layout::Offset end = 11;
  layout::leaf_walk_end::walk(t, end);
  EXPECT_EQ(end, 37u);

  // A cell without children has no leaf at all, unlike an empty paragraph, so there is no span and
  // the walk leaves the end at the 5 it was given.
  const Element empty_table = table({{{}}});
  EXPECT_EQ(layout::element_run_span(empty_table), std::nullopt);
  end = 5;
  layout::leaf_walk_end::walk(empty_table, end);
  EXPECT_EQ(end, 5u);

  const Element region = container("footer", [] {
    std::vector<Element> c;
    c.push_back(paragraph({{50, 2}}));
    c.push_back(paragraph({{40, 3}}));
    return c;
  }());
  // The children lie out of order, 50 to 52 before 40 to 43, so taking the first start and the
  // last end would give 50 to 43.
  EXPECT_EQ(layout::element_run_span(region), (OffsetSpan{40, 52}));
}

// Nesting deeper than any call stack could follow: the walks keep their own
// stack. The chain is taken apart level by level afterwards, because the
// element destructors themselves recurse.
TEST(ElementSpans, DeepNestingIsWalkedWithoutRecursion) {
  constexpr int kDepth = 200000;
  std::vector<Element> top;
  top.push_back(container("x"));
  // Points at the innermost element so far. Each children vector in the chain receives a single
  // push, so no later reallocation can move an element this pointer or the chain depends on.
  Element* level = &top.back();
  for (int i = 0; i < kDepth; ++i) {
    // Even steps add a table and odd steps a container, so both kinds of nesting are mixed along
    // the chain. A table also gets a container in its cell, so that the next step again finds a
    // container to push into; the chain ends up 300000 elements deep below the top one.
    level->container()->children.push_back(i % 2 ? container("x") : table({{{}}}));
    Element& next = level->container()->children.back();
    if (auto* t = next.table()) {
      t->rows[0].cells[0].children.push_back(container("x"));
      level = &t->rows[0].cells[0].children.back();
    } else {
      level = &next;
    }
  }
  // The single leaf sits at the very bottom, so the right answers (3 to 7, and an end of 7) can
  // come only from a walk that got all the way down.
  level->container()->children.push_back(paragraph({{3, 4}}));

  EXPECT_EQ(layout::element_run_span(top[0]), (layout::OffsetSpan{3, 7}));
  layout::Offset end = 0;
  layout::leaf_walk_end::walk(top[0], end);
  EXPECT_EQ(end, 7u);
  // The indent of 9 has to reach the paragraph at the bottom as well; it is checked when the loop
  // below gets there.
  const std::vector<udf_model::NamedStyle> styles = {{"s", std::nullopt, {{"LeftIndent", "9"}}}};
  layout::resolve_elements(top, styles, "s");

  // A heap-held list takes the place of the call stack. Children are moved out of an element
  // before it is destroyed, so each destructor finds empty vectors and returns without going
  // deeper.
  std::vector<Element> pending = std::move(top);
  while (!pending.empty()) {
    // The move has to come before pop_back, which destroys the slot the element sits in.
    Element e = std::move(pending.back());
    pending.pop_back();
    if (auto* c = e.container()) {
      for (Element& child : c->children) pending.push_back(std::move(child));
      c->children.clear();
    } else if (auto* t = e.table()) {
      for (auto& row : t->rows) {
        for (auto& cell : row.cells) {
          for (Element& child : cell.children) pending.push_back(std::move(child));
          cell.children.clear();
        }
      }
    } else if (auto* p = e.paragraph()) {
      EXPECT_EQ(p->left_indent, 9.0f);
    }
  }
}

TEST(HfBlock, ParagraphsOnlyWithCountersOfTheirOwn) {
  DocBuilder b;
  udf_model::Paragraph body = b.make_paragraph("body");
  body.numbered = true;
  // This numbered paragraph stands before the header in the document. Were its counter shared with
  // the header, the markers expected below could be thrown off.
  b.push(Element{std::move(body)});
  std::vector<Element> children;
  for (const char* level : {"2", "2"}) {
    udf_model::Paragraph p = b.make_paragraph("h");
    p.numbered = true;
    p.left_indent = 30;
    p.attrs["ListLevel"] = level;
    children.push_back(Element{std::move(p)});
  }
  // The cell's text still goes into the document text, so the third paragraph's offsets start
  // after it even though the table draws nothing.
  children.push_back(table({{{Element{b.make_paragraph("cell")}}}}));  // skipped, counters kept
  udf_model::Paragraph third = b.make_paragraph("h");
  third.numbered = true;
  third.left_indent = 30;
  third.attrs["ListLevel"] = "2";
  children.push_back(Element{std::move(third)});
  b.push(container("header", std::move(children)));

  const auto block = layout::build_hf_block(b.doc().elements, b.doc().text, doc_test::fixture_resolver(), "header",
                                            10, 300, {});
  ASSERT_TRUE(block);
  std::vector<std::string> markers;
  for (const auto& run : block->runs) {
    // List markers have no place in the text, so their glyphs carry kNoOffset; that is how they
    // are told from the paragraph's own runs.
    if (run.glyphs[0].offset == layout::kNoOffset) markers.push_back(doc_test::run_text(run));
  }
  EXPECT_EQ(markers, (std::vector<std::string>{"a.", "b.", "c."}));
  // Three lines of 10 pt each; the skipped table adds no height.
  EXPECT_FLOAT_EQ(block->height, 30.0f);
  // The header's paragraphs start at their own offsets.
  EXPECT_EQ(block->runs[0].glyphs[0].offset, 5u);

  // A container of tables alone draws nothing, and no container gives none.
  std::vector<Element> tables_only;
  tables_only.push_back(container("footer", [&] {
    std::vector<Element> c;
    c.push_back(table({{{Element{b.make_paragraph("cell")}}}}));
    return c;
  }()));
  EXPECT_FALSE(layout::build_hf_block(tables_only, b.doc().text, doc_test::fixture_resolver(), "footer", 0, 100, {}));
  EXPECT_FALSE(layout::build_hf_block(tables_only, b.doc().text, doc_test::fixture_resolver(), "header", 0, 100, {}));
  // An empty paragraph still gives a caret stop, so the block exists.
  std::vector<Element> empty;
  empty.push_back(container("header", [] {
    std::vector<Element> c;
    c.push_back(Element{udf_model::Paragraph{}});
    return c;
  }()));
  EXPECT_TRUE(layout::build_hf_block(empty, U"\n", doc_test::fixture_resolver(), "header", 0, 100, {}));
}

TEST(HeaderFooterBands, HeaderPushesTheBodyDown) {
  // The body starts at the larger of the top margin and the header's end plus a gap: 20 + 30 + 6 =
  // 56. A margin of 42.52 gives way to 56, whereas 72 is already below the header and stays.
  for (const auto& [top_margin, body_top] : {std::pair{kMargin, 56.0f}, std::pair{72.0f, 72.0f}}) {
    DocBuilder b;
    b.region("header", {"a", "b", "c"});  // 30 pt
    b.paragraph("body");
    b.doc().page.top_margin = top_margin;
    const auto r = lay(b.doc());
    EXPECT_FLOAT_EQ(r.body_top, body_top);
    // Header lines from the header offset on, the body from its top.
    std::vector<float> baselines;
    for (const auto& m : r.pages[0].line_marks) baselines.push_back(m.baseline);
    // Marks of header and body lines share one list in no promised order. Sorting by height puts
    // the three header lines first and the body line last.
    std::sort(baselines.begin(), baselines.end());
    ASSERT_EQ(baselines.size(), 4u);
    // Lines are 10 pt high with the baseline 8 below their top, so the header's baselines are 28,
    // 38 and 48.
    EXPECT_FLOAT_EQ(baselines[0], 20 + 8);
    EXPECT_FLOAT_EQ(baselines[2], 20 + 28);
    EXPECT_FLOAT_EQ(baselines[3], body_top + 8);
  }
}

TEST(HeaderFooterBands, FooterLimitsTheBodyBottom) {
  DocBuilder b;
  b.lines(200);
  b.region("footer", {"f1", "f2"});  // 20 pt
  const auto r = lay(b.doc());
  // Footer top = 841.89 - 20 - 20; body bottom = min(841.89 - 42.52, that - 6).
  const float footer_top = kA4H - 20 - 20;
  EXPECT_FLOAT_EQ(r.body_bottom, footer_top - 6);
  // Body lines per page: (795.89 - 42.52) / 10 = 75.3, so 75.
  ASSERT_GE(r.pages.size(), 2u);
  std::size_t body_lines = 0;
  // Footer lines have marks too, and are left out by their baselines lying below the footer's top.
  for (const auto& m : r.pages[0].line_marks) body_lines += m.baseline < footer_top ? 1 : 0;
  EXPECT_EQ(body_lines, 75u);
  EXPECT_TRUE(doc_test::has_run(r.pages[1], "f1"));
  std::vector<float> footer_baselines;
  for (const auto& m : r.pages[1].line_marks) {
    if (m.baseline > footer_top) footer_baselines.push_back(m.baseline);
  }
  ASSERT_EQ(footer_baselines.size(), 2u);
  EXPECT_NEAR(footer_baselines[0], footer_top + 8, 1e-3);
  EXPECT_NEAR(footer_baselines[1], footer_top + 18, 1e-3);

  // A footer that holds only tables is no footer.
  DocBuilder t;
  t.paragraph("x");
  udf_model::Table table;
  // Built by hand as one row with one cell, whose text must not turn up among the runs of the
  // page.
  table.rows.emplace_back().cells.emplace_back().children.push_back(Element{t.make_paragraph("cell")});
  std::vector<Element> children;
  children.push_back(Element{std::move(table)});
  t.push(container("footer", std::move(children)));
  const auto rt = lay(t.doc());
  // With no footer block the bottom margin alone sets the limit, 799.37, and not the 6 pt gap
  // above a footer.
  EXPECT_FLOAT_EQ(rt.body_bottom, kA4H - kMargin);
  EXPECT_EQ(doc_test::run_texts(rt.pages[0]), std::vector<std::string>{"x"});
}

TEST(HeaderFooterBands, StartPagesLeaveEarlierPagesTheMargins) {
  DocBuilder b;
  b.region("header", {"h1", "h2", "h3", "h4", "h5"}).attrs["startPage"] = "3";  // 50 pt
  // Enough lines to fill pages of 75, 72 and 68 and run on to a fourth, so that each mix of header
  // and footer is seen, the last one on more than one page.
  b.lines(400);
  b.region("footer", {"f1", "f2", "f3", "f4", "f5"}).attrs["startPage"] = "2";  // 50 pt
  const auto r = lay(b.doc());
  ASSERT_GE(r.pages.size(), 4u);
  for (std::size_t i = 0; i < r.pages.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const layout::Page& p = r.pages[i];
    // The index counts from 0, so i >= 2 means page 3 onwards and i >= 1 page 2 onwards.
    EXPECT_EQ(doc_test::has_run(p, "h1"), i >= 2);
    EXPECT_EQ(doc_test::has_run(p, "f1"), i >= 1);
    // The first body line: at the top margin before the header starts, below
    // the header from then on (20 + 50 + 6 = 76).
    float first_body = 1e9f;
    for (const auto& run : p.runs) {
      // No region but the body is being edited, so header and footer glyphs carry kNoOffset and
      // this check leaves just body runs. Taking 8 off the baseline gives the top of the line.
      if (run.glyphs[0].offset != layout::kNoOffset) first_body = std::min(first_body, run.baseline - 8);
    }
    EXPECT_NEAR(first_body, i >= 2 ? 76.0f : kMargin, 1e-3);
  }
  // The layout reports a single body top, the one below the header, although pages 1 and 2 start
  // at the margin.
  EXPECT_FLOAT_EQ(r.body_top, 76.0f);
  // Page 1 runs down to the bottom margin, later pages stop above the footer
  // (841.89 - 20 - 50 - 6 = 765.89).
  auto body_lines = [&](std::size_t i) {
    // Each body line is one run, so counting runs counts lines. A line must fit whole, which is
    // why the quotients below are rounded down.
    std::size_t n = 0;
    for (const auto& run : r.pages[i].runs) n += run.glyphs[0].offset != layout::kNoOffset ? 1 : 0;
    return n;
  };
  EXPECT_EQ(body_lines(0), 75u);  // (799.37 - 42.52) / 10 = 75.7
  EXPECT_EQ(body_lines(1), 72u);  // (765.89 - 42.52) / 10 = 72.3
  EXPECT_EQ(body_lines(2), 68u);  // (765.89 - 76) / 10 = 68.99

  // One page only: a header that starts on page 2 is never shown.
  DocBuilder one;
  one.region("header", {"h"}).attrs["startPage"] = "2";
  one.paragraph("x");
  EXPECT_FALSE(doc_test::has_run(lay(one.doc()).pages[0], "h"));
}

TEST(HeaderFooterCopies, OffsetsAndCaretStopsOnlyWhereTheRegionIsEdited) {
  DocBuilder b;
  // "hd", a picture and the newline: offsets 0, 1, 2 and 3.
  b.doc().text = U"hd\u00B8\n";
  udf_model::CharStyle size10;
  size10.size = 10;
  udf_model::Paragraph head;
  head.inlines.push_back(udf_model::Inline{udf_model::Inline::Run{size10, 0, 2, {}}});
  head.inlines.push_back(udf_model::Inline{
      udf_model::Inline::Element{"image", 2, 1, {{"imageData", "x"}, {"width", "5"}, {"height", "5"}}}});
  head.inlines.push_back(udf_model::Inline{udf_model::Inline::Run{size10, 3, 1, {}}});
  std::vector<Element> children;
  children.push_back(Element{std::move(head)});
  children.push_back(Element{b.make_empty_paragraph()});
  b.push(container("header", std::move(children), {{"startPage", "2"}}));
  b.paragraph("one");
  b.page_break();
  b.paragraph("two");
  b.page_break();
  b.paragraph("three");

  auto header_glyph_offsets = [](const layout::Page& p) {
    std::vector<layout::Offset> out;
    for (const auto& run : p.runs) {
      // 40 separates header from body: the header's two lines start at 20 and 30, while the body
      // starts at 42.52 on page 1 and at 20 + 20 + 6 = 46 once the header shows.
      if (run.baseline < 40) {
        for (const auto& g : run.glyphs) out.push_back(g.offset);
      }
    }
    return out;
  };
  auto header_caret_stops = [](const layout::Page& p) {
    std::size_t n = 0;
    for (const auto& s : p.caret_stops) n += s.top < 40 ? 1 : 0;
    return n;
  };
  // Two entries, for "h" and "d": the picture is kept with the images and the newline makes no
  // glyph.
  const std::vector<layout::Offset> none = {layout::kNoOffset, layout::kNoOffset};
  const std::vector<layout::Offset> own = {0, 1};

  layout::LayoutOptions editing;
  editing.active_region = layout::LayoutOptions::kRegionHeader;
  const auto active = lay(b.doc(), editing);
  ASSERT_EQ(active.pages.size(), 3u);
  EXPECT_TRUE(header_glyph_offsets(active.pages[0]).empty());
  // The first page that shows the header holds the editable copy with real offsets. Page 3 repeats
  // the drawing with kNoOffset, so one offset does not match places on two pages.
  EXPECT_EQ(header_glyph_offsets(active.pages[1]), own);
  EXPECT_EQ(header_glyph_offsets(active.pages[2]), none);
  EXPECT_EQ(header_caret_stops(active.pages[1]), 1u);  // the empty paragraph
  EXPECT_EQ(header_caret_stops(active.pages[2]), 0u);
  ASSERT_EQ(active.pages[1].images.size(), 1u);
  EXPECT_EQ(active.pages[1].images[0].offset, 2u);
  ASSERT_EQ(active.pages[2].images.size(), 1u);
  EXPECT_EQ(active.pages[2].images[0].offset, layout::kNoOffset);
  EXPECT_EQ(active.pages[2].images[0].y, active.pages[1].images[0].y);
  EXPECT_TRUE(active.pages[2].images[0].data.shares(active.pages[1].images[0].data))
      << "a header's picture is held once for all pages";

  // Editing the body or the footer leaves every header copy without offsets, page 2 included.
  for (std::uint8_t region : {layout::LayoutOptions::kRegionBody, layout::LayoutOptions::kRegionFooter}) {
    layout::LayoutOptions options;
    options.active_region = region;
    const auto r = lay(b.doc(), options);
    for (const auto& p : r.pages) {
      for (auto o : header_glyph_offsets(p)) EXPECT_EQ(o, layout::kNoOffset);
      EXPECT_EQ(header_caret_stops(p), 0u);
      // The header's picture is the sole one in the document, so images need no check of their
      // height on the page.
      for (const auto& image : p.images) EXPECT_EQ(image.offset, layout::kNoOffset);
    }
  }
}

}  // namespace
