// The document pass on documents built in code: page geometry, bands,
// pagination, page breaks, list numbering across elements, page numbers and
// backgrounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "layout/document.h"
#include "udf_model/page_number.h"

namespace {

using doc_test::DocBuilder;
using doc_test::lay;
using udf_model::Element;
using udf_model::PageFormat;

// Builds small documents in code with DocBuilder, lays each one out through lay, and compares the
// returned pages with positions worked out by hand. The numbers rest on the fixture face: at the
// usual text size a line is 10 pt high, its baseline is 8 pt below its top, and a letter advances
// half the text size. A change to the fixture's metrics or default size therefore shifts
// expectations throughout. The tests share only these constants and two helpers, line_tops and
// page_numbers, so they can run in any order.
constexpr float kA4W = 595.28f;
constexpr float kA4H = 841.89f;
constexpr float kMargin = 42.52f;

// Top y of every line that holds text, per page, from the line marks.
std::vector<std::vector<float>> line_tops(const layout::LayoutResult& r) {
  // Valid only for the fixture's 10 pt lines, since the 8 pt from baseline to top is fixed here.
  // Empty paragraphs leave no line mark and so do not show up in the result.
  std::vector<std::vector<float>> out;
  for (const layout::Page& p : r.pages) {
    // Added before the marks are read, so a page without text still gets an entry and out[i] stays
    // matched to r.pages[i].
    out.emplace_back();
    for (const layout::LineMark& m : p.line_marks) out.back().push_back(m.baseline - 8.0f);
  }
  return out;
}

TEST(PaperSize, CodesAndOrientation) {
  const struct {
    // An int, so that the trace prints a number; a uint8_t would be streamed as a character.
    int code;
    float w, h;
  } cases[] = {
      {0, 279, 540},         {1, 595.28f, 841.89f}, {2, 419.53f, 595.28f}, {3, 612, 792},
      {4, 515.91f, 728.5f},  {5, 612, 1008},        {6, 522, 756},         {7, 459.21f, 649.13f},
      {8, 297, 684},         {9, 311.81f, 623.62f}, {10, kA4W, kA4H},      {12, kA4W, kA4H},
      {255, kA4W, kA4H},
  };
  // Codes 10, 12 and 255 give the same size as code 1. Code 3, for example, is 612 x 792 for
  // orientations 1 and 7, and 792 x 612 for 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(layout::paper_size(static_cast<std::uint8_t>(c.code)), (layout::PageSize{c.w, c.h}));
    for (const int orientation : {0, 1, 7}) {
      DocBuilder b;
      b.paragraph("x");
      b.doc().page.media_size = static_cast<std::uint8_t>(c.code);
      b.doc().page.orientation = static_cast<std::uint8_t>(orientation);
      const auto r = lay(b.doc());
      // Only 0 is landscape; every other value keeps the portrait size.
      EXPECT_EQ(r.page_width, orientation == 0 ? c.h : c.w);
      EXPECT_EQ(r.page_height, orientation == 0 ? c.w : c.h);
    }
  }
}

// Two kinds of empty must be told apart: a document without elements gives a page equal to a
// default one, with not even a caret stop, while one empty paragraph gives the caret a place to
// stand.
TEST(DocumentPass, EmptyDocumentsGiveOnePage) {
  DocBuilder none;
  const auto r0 = lay(none.doc());
  ASSERT_EQ(r0.pages.size(), 1u);
  EXPECT_EQ(r0.pages[0], layout::Page{});

  // The blank document's one empty paragraph: a caret stop at the band's
  // top-left and nothing drawn.
  const auto r1 = lay(udf_model::Document::blank());
  ASSERT_EQ(r1.pages.size(), 1u);
  const layout::Page& p = r1.pages[0];
  ASSERT_EQ(p.caret_stops.size(), 1u);
  EXPECT_FLOAT_EQ(p.caret_stops[0].x0, kMargin);
  EXPECT_FLOAT_EQ(p.caret_stops[0].top, kMargin);
  EXPECT_EQ(p.caret_stops[0].offset, 0u);
  EXPECT_TRUE(p.runs.empty());
  EXPECT_TRUE(p.line_marks.empty());
  EXPECT_EQ(r1.margin_left, kMargin);
  // Without a header the body band starts right at the top margin.
  EXPECT_EQ(r1.body_top, kMargin);
  EXPECT_FLOAT_EQ(r1.body_bottom, kA4H - kMargin);
  EXPECT_EQ(r1.sicil_alpha, layout::LayoutOptions{}.sicil_alpha);
}

// 75 lines take 750 pt; a 76th would need 760 and so opens the next page. 200 lines split into 75
// + 75 + 50.
TEST(DocumentPass, LinesFillTheBandThenMoveToTheNextPage) {
  DocBuilder b;
  b.lines(200);
  const auto r = lay(b.doc());
  // A band of 841.89 - 2 × 42.52 = 756.85 pt holds 75 lines of 10 pt.
  const auto tops = line_tops(r);
  ASSERT_EQ(tops.size(), 3u);
  EXPECT_EQ(tops[0].size(), 75u);
  EXPECT_EQ(tops[1].size(), 75u);
  EXPECT_EQ(tops[2].size(), 50u);
  // The position restarts at the top margin on every page, so the 6.85 pt left over at the foot of
  // a full page is not carried on.
  for (const auto& page : tops) {
    for (std::size_t i = 0; i < page.size(); ++i) EXPECT_NEAR(page[i], kMargin + 10.0f * i, 1e-3) << i;
  }
  // The builder numbers its lines from 0: the first page ends with L74.
  EXPECT_EQ(doc_test::body_text(r.pages[1], b.doc()).substr(0, 6), "L75L76");
}

TEST(DocumentPass, SpaceAboveGoesWithTheFirstLineAndSpaceBelowAsksForNoRoom) {
  {
    // After 74 lines, 10 pt of room are left: the line itself would fit,
    // with its 12 pt above it does not, and it keeps them on the new page.
    DocBuilder b;
    b.lines(74);
    // The 74 lines use 740 of the 756.85 pt, and this paragraph asks for 12 + 10 = 22 pt, more
    // than what remains.
    b.paragraph("above").space_above = 12;
    const auto r = lay(b.doc());
    ASSERT_EQ(r.pages.size(), 2u);
    ASSERT_EQ(r.pages[1].line_marks.size(), 1u);
    // The space above is kept at the top of a new page: 12 pt of space, then 8 pt down to the
    // baseline.
    EXPECT_NEAR(r.pages[1].line_marks[0].baseline, kMargin + 12 + 8, 1e-3);
  }
  {
    DocBuilder b;
    b.lines(74);
    b.paragraph("below").space_below = 200;  // the 75th line fits, its space does not
    b.paragraph("next");
    const auto r = lay(b.doc());
    ASSERT_EQ(r.pages.size(), 2u);
    // If the space below counted towards the fit, the 75th line would have moved to the second
    // page and left 74 here.
    EXPECT_EQ(r.pages[0].line_marks.size(), 75u);
    ASSERT_EQ(r.pages[1].line_marks.size(), 1u);
    // The 200 pt of space below ends with the first page; "next" starts at the very top of the
    // band.
    EXPECT_NEAR(r.pages[1].line_marks[0].baseline, kMargin + 8, 1e-3);
  }
}

TEST(DocumentPass, NonFinitePageFormatValuesStillLayOut) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each row gives left, right, top and bottom margin, then header and footer offset. 1e300 is
  // finite as a double but beyond the range of a float. 3e38 fits a float, yet two of them add up
  // to 6e38, which does not, so the last row also tests sums of values that are each in range.
  const double cases[][6] = {
      {1e300, 1e300, 1e300, 1e300, 1e300, 1e300},
      {-1e300, -1e300, -1e300, -1e300, -1e300, -1e300},
      {nan, nan, nan, nan, nan, nan},
      {inf, -inf, inf, -inf, nan, inf},
      {-3e38, -3e38, 3e38, -3e38, 3e38, -3e38},
  };
  for (const auto& c : cases) {
    DocBuilder b;
    b.region("header", {"head"});
    b.lines(30);
    // 0x800 adds the page total and 0x40 puts the number at the right, so its x depends on the
    // right margin under test.
    b.region("footer", {"foot"}).attrs["pageNumber-spec"] = udf_model::page_number::format(0x840);
    PageFormat& f = b.doc().page;
    f.left_margin = c[0];
    f.right_margin = c[1];
    f.top_margin = c[2];
    f.bottom_margin = c[3];
    f.header_offset = c[4];
    f.footer_offset = c[5];
    // Gives the page a background to size. Odd page values may still leave no usable area, hence
    // the test for its presence below.
    f.bg_image = udf_model::AttrMap{{"bgImageSource", "x"}};
    const auto r = lay(b.doc());
    ASSERT_FALSE(r.pages.empty());
    for (const float v : {r.margin_left, r.margin_right, r.margin_top, r.margin_bottom, r.body_top, r.body_bottom}) {
      EXPECT_TRUE(std::isfinite(v));
    }
    for (const layout::Page& p : r.pages) {
      for (const auto& run : p.runs) {
        EXPECT_TRUE(std::isfinite(run.baseline));
        for (const auto& g : run.glyphs) EXPECT_TRUE(std::isfinite(g.x));
      }
      // One check covers four values: a NaN or an infinity in any term makes the whole sum
      // non-finite.
      for (const auto& s : p.caret_stops) EXPECT_TRUE(std::isfinite(s.x0 + s.x1 + s.top + s.baseline));
      if (p.background) {
        EXPECT_TRUE(std::isfinite(p.background->w + p.background->h));
      }
    }
  }
  // NaN takes the model's default, the rest keeps its sign.
  DocBuilder b;
  b.paragraph("x");
  b.doc().page.left_margin = nan;
  b.doc().page.top_margin = 1e300;
  const auto r = lay(b.doc());
  EXPECT_EQ(r.margin_left, kMargin);
  // A huge value is held at the limit instead of falling back to the default as NaN does.
  EXPECT_EQ(r.margin_top, layout::kMaxPageLength);
}

// Negative and oversized margins are not corrected as long as they are finite; the result reports
// -20 unchanged.
TEST(DocumentPass, FiniteOddMarginsAreTakenAsTheyAre) {
  DocBuilder b;
  b.paragraph("x").first_line_indent = -30;
  b.doc().page.left_margin = -20;
  b.doc().page.top_margin = 2000;  // below the page: the line overflows
  const auto r = lay(b.doc());
  // The top margin of 2000 lies far below the 841.89 pt page, so no page has room for the line. It
  // is placed all the same, rather than pages being added in search of room.
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.margin_left, -20);
  ASSERT_EQ(r.pages[0].runs.size(), 1u);
  // The first line of a body paragraph may start left of the band, down to
  // the page's left edge.
  EXPECT_FLOAT_EQ(r.pages[0].runs[0].glyphs[0].x, 0.0f);
  // The top margin of 2000 plus the 8 pt down to the baseline.
  EXPECT_FLOAT_EQ(r.pages[0].runs[0].baseline, 2008.0f);
}

TEST(DocumentPass, NegativeRightIndentBreaksAgainstTheWiderEdge) {
  // A 500 pt word, a space and "bb" end at L + 512.5: past the 510.24 pt
  // band, which breaks at L + ceil(510.24) = L + 511. With a right indent of
  // -40 the break edge moves 40 pt further right and the line holds all.
  const std::string long_word(100, 'a');
  for (const float indent : {0.0f, -40.0f}) {
    DocBuilder b;
    b.paragraph(long_word + " bb").right_indent = indent;
    const auto r = lay(b.doc());
    EXPECT_EQ(r.pages[0].line_marks.size(), indent < 0 ? 1u : 2u) << indent;
  }
}

TEST(DocumentPass, PageBreaks) {
  {
    SCOPED_TRACE("two breaks in a row give one new page; a leading break none");
    DocBuilder b;
    b.page_break();
    b.paragraph("one");
    b.page_break();
    b.page_break();
    b.paragraph("two");
    const auto r = lay(b.doc());
    // The leading break and the second of the pair both meet a page that is still empty, so
    // neither adds one.
    ASSERT_EQ(r.pages.size(), 2u);
    EXPECT_EQ(doc_test::body_text(r.pages[0], b.doc()), "one");
    EXPECT_EQ(doc_test::body_text(r.pages[1], b.doc()), "two");
    // The break itself takes no height on the page it opens.
    EXPECT_NEAR(r.pages[1].line_marks[0].baseline, kMargin + 8, 1e-3);
  }
  {
    SCOPED_TRACE("a break before a paragraph, and a trailing break leaves an empty last page");
    DocBuilder b;
    b.paragraph("one");
    b.paragraph("two").page_break_before = true;
    b.paragraph("three").page_break_before = true;
    b.page_break();
    const auto r = lay(b.doc());
    // Three pages for the three paragraphs and one for the trailing break, which counts although
    // nothing follows it.
    ASSERT_EQ(r.pages.size(), 4u);
    EXPECT_EQ(doc_test::body_text(r.pages[2], b.doc()), "three");
    // Equal to a default page, so it has no caret stop either.
    EXPECT_EQ(r.pages[3], layout::Page{});
  }
  {
    SCOPED_TRACE("page breaks and empty paragraphs each take one text position");
    DocBuilder b;
    b.paragraph("ab");      // 0..2
    b.page_break();         // 3
    b.empty_paragraph();    // 4
    b.empty_paragraph();    // 5
    const auto r = lay(b.doc());
    ASSERT_EQ(r.pages.size(), 2u);
    // Both empty paragraphs stand on the page after the break, each with one caret stop although
    // it draws nothing.
    ASSERT_EQ(r.pages[1].caret_stops.size(), 2u);
    EXPECT_EQ(r.pages[1].caret_stops[0].offset, 4u);
    EXPECT_EQ(r.pages[1].caret_stops[1].offset, 5u);
  }
}

TEST(DocumentPass, ListNumberingRestartsAtEveryOtherElement) {
  // Lays the document out and collects the text of runs whose first glyph has no offset. List
  // markers are not part of the document's text, so this separates them from the items. It would
  // pick up page numbers too, so these documents must have no numbered footer.
  auto markers = [](DocBuilder& b) {
    std::vector<std::string> out;
    for (const layout::Page& p : lay(b.doc()).pages) {
      for (const auto& run : p.runs) {
        if (!run.glyphs.empty() && run.glyphs[0].offset == layout::kNoOffset) out.push_back(doc_test::run_text(run));
      }
    }
    return out;
  };
  auto numbered = [](DocBuilder& b) {
    Element::Paragraph& p = b.paragraph("item");
    p.numbered = true;
    p.left_indent = 20;
  };
  // The second marker tells the cases apart: "2." when the list went on, "1." when something
  // between the items ended it.
  const std::vector<std::string> continued = {"1.", "2."};
  const std::vector<std::string> restarted = {"1.", "1."};

  DocBuilder plain;
  numbered(plain);
  numbered(plain);
  EXPECT_EQ(markers(plain), continued);

  DocBuilder between_paragraph;
  numbered(between_paragraph);
  between_paragraph.paragraph("plain");
  numbered(between_paragraph);
  EXPECT_EQ(markers(between_paragraph), restarted);

  // The break is an element of its own, so it ends the list just as a plain paragraph does.
  DocBuilder between_break;
  numbered(between_break);
  between_break.page_break();
  numbered(between_break);
  EXPECT_EQ(markers(between_break), restarted);

  // A table ends the list as every element other than a paragraph does.
  DocBuilder between_table;
  numbered(between_table);
  udf_model::Table t;
  // The cell's paragraph is not numbered, so the two markers collected still come from the list
  // items alone.
  t.rows.emplace_back().cells.emplace_back().children.push_back(Element{between_table.make_paragraph("cell")});
  between_table.push(Element{std::move(t)});
  numbered(between_table);
  EXPECT_EQ(markers(between_table), restarted);
}

// Lays out the same document twice, with two and then three styles, to show that the number of
// styles decides whether named styles are applied at all.
TEST(DocumentPass, NamedStylesApplyFromThreeStylesOn) {
  DocBuilder b;
  b.paragraph("x", udf_model::CharStyle{}.size);  // size left at its default
  b.doc().styles = udf_model::Document::base_styles();
  b.doc().styles[1].attrs["size"] = "20";
  // Guards the premise: if the base set grew to three, the next check would no longer test the
  // case below the threshold.
  ASSERT_EQ(b.doc().styles.size(), 2u);
  EXPECT_EQ(lay(b.doc()).pages[0].runs[0].size, udf_model::CharStyle{}.size);
  // The added style has no attributes. It only raises the count to three, and the size of 20 set
  // on styles[1] then takes effect.
  b.doc().styles.push_back(udf_model::NamedStyle{"third", std::nullopt, {}});
  EXPECT_EQ(lay(b.doc()).pages[0].runs[0].size, 20.0f);
}

// Page numbers: the footer's pageNumber- attributes, checked on a three-page
// document (two page breaks).
struct NumberCase {
  // Shown in the trace when a case fails.
  const char* name;
  udf_model::AttrMap attrs;
  std::vector<std::string> texts;  // per page; "" for none
};

// Lays out the given number of one-paragraph pages with a footer that has nothing but the
// attributes, and returns the number text for each page. xs receives the x of each number found,
// with no entry for a page without one, so its indexes need not match pages. first receives the
// first number's run and must be passed in without glyphs.
std::vector<std::string> page_numbers(const udf_model::AttrMap& attrs, std::size_t pages,
                                      std::vector<float>* xs = nullptr, layout::GlyphRun* first = nullptr) {
  DocBuilder b;
  for (std::size_t i = 0; i < pages; ++i) {
    // Breaks go between paragraphs only, as a trailing one would add an empty page.
    if (i) b.page_break();
    b.paragraph("p");
  }
  b.push(Element{Element::Container{"footer", {}, attrs}});
  const auto r = lay(b.doc());
  std::vector<std::string> out;
  for (const layout::Page& p : r.pages) {
    std::string text;
    for (const auto& run : p.runs) {
      // Body glyphs carry offsets and page numbers do not. With no header, no list and an empty
      // footer, the number is the only run left.
      if (run.glyphs.empty() || run.glyphs[0].offset != layout::kNoOffset) continue;
      text = doc_test::run_text(run);
      if (xs) xs->push_back(run.glyphs[0].x);
      // An empty glyph list marks the run as not yet filled, so numbers on later pages do not
      // replace it.
      if (first && first->glyphs.empty()) *first = run;
    }
    out.push_back(text);
  }
  return out;
}

TEST(PageNumbers, SpecBitsAndTexts) {
  const std::string spec = "pageNumber-spec";
  // Takes the map by value and adds the spec to it, so each case lists only its other attributes.
  auto with = [&](std::uint32_t bits, udf_model::AttrMap more = {}) {
    more[spec] = udf_model::page_number::format(bits);
    return more;
  };
  // 0x800 adds the total and 0x1000 drops the number on the first page; 0x1800 sets both. A start
  // number shifts the total as well: starting at 7, three pages end at 7 + 3 - 1 = 9. The limit of
  // 999999 either way applies to the start alone, so the pages after it count on to 1000000 and
  // 1000001.
  const NumberCase cases[] = {
      {"plain", with(0), {"1", "2", "3"}},
      {"total with the default separator", with(0x800), {"1 3", "2 3", "3 3"}},
      {"empty separator is one space", with(0x800, {{"pageNumber-seperator", ""}}), {"1 3", "2 3", "3 3"}},
      {"no number on the first page", with(0x1800), {"", "2 3", "3 3"}},
      {"texts around", with(0x800, {{"pageNumber-foreStr", "S."}, {"pageNumber-afterStr", "."}, {"pageNumber-seperator", "/"}}),
       {"S.1/3.", "S.2/3.", "S.3/3."}},
      {"start number", with(0x800, {{"pageNumber-pageStartNumStr", " 7 "}}), {"7 9", "8 9", "9 9"}},
      {"negative start", with(0, {{"pageNumber-pageStartNumStr", "-1"}}), {"-1", "0", "1"}},
      {"start clamped", with(0, {{"pageNumber-pageStartNumStr", "5000000"}}), {"999999", "1000000", "1000001"}},
      {"start beyond 64 bits clamps", with(0, {{"pageNumber-pageStartNumStr", "-99999999999999999999999"}}),
       {"-999999", "-999998", "-999997"}},
      {"unreadable start", with(0, {{"pageNumber-pageStartNumStr", "3a"}}), {"1", "2", "3"}},
      {"unreadable spec shows the total", {{spec, "BSP32_x"}}, {"1 3", "2 3", "3 3"}},
      {"no spec, no numbers", {{"pageNumber-foreStr", "S"}}, {"", "", ""}},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_numbers(c.attrs, 3), c.texts);
  }
  // The single-page bit applies only when there is one page.
  EXPECT_EQ(page_numbers(with(0x2000), 1), std::vector<std::string>{""});
  // With two pages the bit has no effect, not even on the first page.
  EXPECT_EQ(page_numbers(with(0x2000), 2), (std::vector<std::string>{"1", "2"}));
  // The counterpart without the bit: a single page is numbered as usual.
  EXPECT_EQ(page_numbers(with(0), 1), std::vector<std::string>{"1"});
}

TEST(PageNumbers, PlacementAndStyle) {
  const auto spec = [](std::uint32_t bits) { return udf_model::page_number::format(bits); };
  // "12" at 11 pt is 11 pt wide with the fixture face.
  const float band_right = kA4W - kMargin;
  // 0x10 is left, 0x40 right, and neither bit means centred. The right edge is 595.28 - 42.52 =
  // 552.76; a right-aligned number ends 1 pt inside it and starts at 540.76. The centred one
  // starts at 42.52 + (510.24 - 11) / 2 = 292.14.
  const struct {
    std::uint32_t bits;
    float x;
  } cases[] = {
      {0x10, kMargin},
      {0x40, band_right - 11 - 1},
      {0x50, band_right - 11 - 1},  // right wins
      {0x00, kMargin + (band_right - kMargin - 11) * 0.5f},
  };
  for (const auto& c : cases) {
    std::vector<float> xs;
    // A start of 12 on a single page yields the two-digit text whose 11 pt width the table
    // assumes.
    page_numbers({{"pageNumber-spec", spec(c.bits)}, {"pageNumber-pageStartNumStr", "12"}}, 1, &xs);
    ASSERT_EQ(xs.size(), 1u);
    EXPECT_NEAR(xs[0], c.x, 1e-3) << c.bits;
  }

  layout::GlyphRun run;
  page_numbers({{"pageNumber-spec", spec(0)},
                {"pageNumber-fontFace", "Courier New"},
                {"pageNumber-fontSize", "20"},
                {"pageNumber-color", "-65536"},
                {"pageNumber-fontBold", "true"},
                {"pageNumber-fontItalic", "TRUE"}},
               1, nullptr, &run);
  EXPECT_EQ(run.family, "Courier New");
  EXPECT_EQ(run.size, 20.0f);
  // The colour is a signed 32-bit decimal: -65536 is 0xFFFF0000, and the top byte is dropped.
  EXPECT_EQ(run.color, 0xFF0000u);
  EXPECT_TRUE(run.bold);
  // The match is case-sensitive: "TRUE" does not switch italic on, while "true" does for bold
  // above.
  EXPECT_FALSE(run.italic);
  EXPECT_EQ(run.highlight, layout::kNoHighlight);
  EXPECT_FLOAT_EQ(run.baseline, kA4H - 20);
  ASSERT_EQ(run.glyphs.size(), 1u);
  // The single digit "1" at 20 pt is half the size wide, which shows that the advance follows the
  // requested size.
  EXPECT_FLOAT_EQ(run.glyphs[0].advance, 10.0f);

  // A size or colour that cannot be read falls back by itself, without losing the number: 11 pt
  // and black, in Arial when no face is named.
  layout::GlyphRun fallback;
  page_numbers({{"pageNumber-spec", spec(0)}, {"pageNumber-fontSize", "big"}, {"pageNumber-color", "red"}}, 1,
               nullptr, &fallback);
  EXPECT_EQ(fallback.family, "Arial");
  EXPECT_EQ(fallback.size, 11.0f);
  EXPECT_EQ(fallback.color, 0u);
}

TEST(Background, SourceDataMarginsAndArea) {
  // Lays out a document of one-paragraph pages with these background attributes, so each case
  // differs only in the attributes and the page count.
  auto background = [](udf_model::AttrMap attrs, std::size_t pages = 1) {
    DocBuilder b;
    for (std::size_t i = 0; i < pages; ++i) {
      if (i) b.page_break();
      b.paragraph("p");
    }
    b.doc().page.bg_image = std::move(attrs);
    return lay(b.doc());
  };
  {
    // With both a source and data given, the source is used. Blanks around the source and the
    // margins are ignored, and "4x" cannot be read and counts as 0.
    const auto r = background({{"bgImageSource", " resources/modules/7/1.png "},
                               {"bgImageData", "AAAA"},
                               {"bgImageLeftMargin", " 10 "},
                               {"bgImageRigtMargin", "20"},
                               {"bgImageUpMargin", "30"},
                               {"bgImageBottomMargin", "4x"}});
    ASSERT_TRUE(r.pages[0].background);
    const layout::PageBackground& bg = *r.pages[0].background;
    EXPECT_EQ(bg.source, (layout::BgSource{layout::BgSource::Inline{"resources/modules/7/1.png"}}));
    EXPECT_EQ(bg.x, 10);
    EXPECT_EQ(bg.y, 30);
    // Left and right margins come off the width, 10 + 20. The height loses only the 30 at the top.
    EXPECT_FLOAT_EQ(bg.w, kA4W - 30);
    EXPECT_FLOAT_EQ(bg.h, kA4H - 30);
  }
  {
    SCOPED_TRACE("data is shared by every page, not copied");
    // A source of blanks alone counts as none, so the data is used, trimmed as well.
    const auto r = background({{"bgImageSource", "  "}, {"bgImageData", " iVBOR "}}, 3);
    ASSERT_EQ(r.pages.size(), 3u);
    // get_if gives null when the source holds another alternative, so it is checked before being
    // read.
    const auto* first = std::get_if<layout::BgSource::Shared>(&r.pages[0].background->source.value);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->data->bytes(), "iVBOR");
    for (const layout::Page& p : r.pages) {
      EXPECT_EQ(std::get<layout::BgSource::Shared>(p.background->source.value).data, first->data);
    }
  }
  EXPECT_FALSE(background({{"bgImageSource", ""}, {"bgImageLeftMargin", "5"}}).pages[0].background);
  // An area 1 pt or less wide or high: no background.
  EXPECT_FALSE(background({{"bgImageSource", "x"}, {"bgImageLeftMargin", "300"}, {"bgImageRigtMargin", "294.5"}})
                   .pages[0]
                   .background);
  // 841.89 - 841 leaves 0.89 pt of height. The width case above leaves 595.28 - 594.5 = 0.78 pt.
  EXPECT_FALSE(background({{"bgImageSource", "x"}, {"bgImageUpMargin", "841"}}).pages[0].background);
  // Just over the limit: 595.28 - 593 leaves 2.28 pt, enough for a background.
  EXPECT_TRUE(background({{"bgImageSource", "x"}, {"bgImageLeftMargin", "300"}, {"bgImageRigtMargin", "293"}})
                  .pages[0]
                  .background);
  // A margin beyond the 32-bit range is unreadable and counts as 0.
  const auto huge = background({{"bgImageSource", "x"}, {"bgImageBottomMargin", "1e39"}});
  ASSERT_TRUE(huge.pages[0].background);
  // With the margin counted as 0 the background keeps the full page height.
  EXPECT_FLOAT_EQ(huge.pages[0].background->h, kA4H);
}

TEST(DocumentPass, SicilIsCarriedOnlyWithTheVerificationFooter) {
  DocBuilder b;
  b.paragraph("x");
  const std::string props = R"(<entry key="uyapsicil">123456</entry>)";
  // The value is read from the document's own properties entry, which is stored as raw bytes.
  b.doc().extra_entries.push_back({"documentproperties.xml", {props.begin(), props.end()}});
  layout::LayoutOptions on;
  on.sicil_alpha = 0.5f;
  const auto r = lay(b.doc(), on);
  // The options here change only the alpha, so this also shows that the verification footer is on
  // by default.
  EXPECT_EQ(r.sicil, "123456");
  EXPECT_EQ(r.sicil_alpha, 0.5f);
  layout::LayoutOptions off;
  off.verification_footer = false;
  // The document still holds the entry; the option alone keeps the value out of the result.
  EXPECT_EQ(lay(b.doc(), off).sicil, std::nullopt);
}

// 100 lines need more than one page, so the comparison covers the header and background on several
// pages as well as the body.
TEST(DocumentPass, SameInputSameResult) {
  DocBuilder b;
  b.region("header", {"head"});
  b.lines(100);
  b.doc().page.bg_image = udf_model::AttrMap{{"bgImageData", "AAAA"}};
  EXPECT_EQ(lay(b.doc()), lay(b.doc()));
}

}  // namespace
