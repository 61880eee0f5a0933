#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caret_pages.h"
#include "layout/caret_index.h"
#include "layout/formatting_marks.h"
#include "layout/paragraph.h"
#include "test_fonts.h"

namespace {

using layout::Glyph;
using layout::GlyphRun;
using layout::LayoutResult;
using layout::Offset;
using layout::Page;

// Liberation Serif metrics (2048 units per em) behind the expectations:
// middle dot advance 682, box y 557..799; arrow advance 2048, box y
// 100..580; pilcrow advance 928; space 512; "a" advance 909, ink x 72..881;
// "b" advance 1024, ink x 0..946.
constexpr float kEm = 2048;
constexpr float kDotCentre = (557 + 799) / 2 / kEm;
constexpr float kArrowCentre = (100 + 580) / 2 / kEm;

// "Times New Roman" is Liberation Serif; "Flat" has the same advances as a
// synthetic face whose glyphs have no outlines, so its gaps are exactly its
// advance boxes.
const layout_test::TestResolver& resolver() {
  static const layout_test::TestResolver r = [] {
    layout_test::TestResolver out;
    out.add("Times New Roman", false, false, layout_test::debian_face("liberation2/LiberationSerif-Regular.ttf"));
    out.add("Flat", false, false, layout_test::make_face(layout_test::ascii_face(500, 250)));
    return out;
  }();
  return r;
}

const font::Font& serif() { return resolver().resolve("Times New Roman", false, false); }

// One glyph of `ch` at x in Liberation Serif at size 10.
Glyph serif_glyph(char32_t ch, Offset offset, float x) {
  const auto id = *serif().glyph_for_char(ch);
  return {offset, x, static_cast<float>(*serif().advance(id)) / kEm * 10, id};
}

GlyphRun serif_run(float baseline, std::vector<Glyph> glyphs) {
  GlyphRun run;
  run.family = "Times New Roman";
  run.size = 10;
  run.baseline = baseline;
  run.glyphs = std::move(glyphs);
  return run;
}

GlyphRun flat_run(float baseline, std::vector<Glyph> glyphs) {
  GlyphRun run = serif_run(baseline, std::move(glyphs));
  run.family = "Flat";
  return run;
}

// The runs the marks added to page 0 (those after the first `before`).
std::vector<GlyphRun> marks_of(LayoutResult& layout, std::u32string_view text, std::size_t before,
                               const layout::FontResolver& fonts = resolver()) {
  layout::add_formatting_marks(layout, text, fonts);
  const auto& runs = layout.pages[0].runs;
  return {runs.begin() + static_cast<std::ptrdiff_t>(before), runs.end()};
}

std::uint16_t glyph_of(char32_t ch) { return *serif().glyph_for_char(ch); }

TEST(FormattingMarks, DotBetweenInkedEdgesAndPilcrowAfterTheParagraph) {
  const std::u32string text = U"a b\n";
  const Glyph a = serif_glyph(U'a', 0, 0);
  const Glyph b = serif_glyph(U'b', 2, a.advance + 2.5f);
  LayoutResult layout = caret_test::one_page(Page{});
  layout.pages[0].runs.push_back(serif_run(20, {a, b}));
  const auto marks = marks_of(layout, text, 1);

  ASSERT_EQ(marks.size(), 2u);
  const GlyphRun& dots = marks[0];
  EXPECT_EQ(dots.family, "Times New Roman");
  EXPECT_EQ(dots.color, 0x0F867Au);
  EXPECT_EQ(dots.highlight, layout::kNoHighlight);
  EXPECT_FLOAT_EQ(dots.size, 11.05f);
  EXPECT_EQ(dots.baseline, 20);
  ASSERT_EQ(dots.glyphs.size(), 1u);
  const Glyph& dot = dots.glyphs[0];
  EXPECT_EQ(dot.glyph, glyph_of(U'\u00B7'));
  EXPECT_EQ(dot.offset, layout::kNoOffset);
  EXPECT_FLOAT_EQ(dot.advance, 682 / kEm * 11.05f);
  // Centred between the ink of "a" (right edge 881) and of "b" (left edge 0).
  const float a_ink = 881 / kEm * 10;
  EXPECT_NEAR(dot.x + dot.advance / 2, (a_ink + b.x) / 2, 1e-4);

  const GlyphRun& pilcrow = marks[1];
  ASSERT_EQ(pilcrow.glyphs.size(), 1u);
  EXPECT_EQ(pilcrow.glyphs[0].glyph, glyph_of(U'\u00B6'));
  EXPECT_FLOAT_EQ(pilcrow.size, 8.5f);
  EXPECT_EQ(pilcrow.baseline, 20);
  // After the advance box of "b", which reaches past its ink.
  EXPECT_FLOAT_EQ(pilcrow.glyphs[0].x, b.x + b.advance + 0.6f);
  EXPECT_FLOAT_EQ(pilcrow.glyphs[0].advance, 928 / kEm * 8.5f);
}

TEST(FormattingMarks, WrappedLineGetsNothingAtItsEnd) {
  // "ab cd": the line breaks after the space; the first line's caret stop
  // past the space shares its baseline and gets no pilcrow.
  const std::u32string text = U"ab cd\n";
  LayoutResult layout = caret_test::one_page(Page{});
  Page& page = layout.pages[0];
  page.runs.push_back(flat_run(20, {{0, 0, 5, 1}, {1, 5, 5, 1}}));
  page.caret_stops.push_back(caret_test::stop_at(12.5f, 10, 12, 20, 3));
  page.runs.push_back(flat_run(40, {{3, 0, 5, 1}, {4, 5, 5, 1}}));
  const auto marks = marks_of(layout, text, 2);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].baseline, 40);
  EXPECT_EQ(marks[0].glyphs[0].glyph, glyph_of(U'\u00B6'));
  EXPECT_FLOAT_EQ(marks[0].glyphs[0].x, 10.6f);
}

TEST(FormattingMarks, TabGapsGetOneArrowWhenThereIsRoom) {
  struct Case {
    const char* name;
    std::u32string text;
    float gap;  // between the advance boxes
    bool arrow;
    float k;  // arrow share of the text size
  };
  const Case cases[] = {
      {"wide: at most 0.85 of the text size", U"a\tb\n", 30, true, 0.85f},
      {"two tabs, one arrow", U"a\t\tb\n", 30, true, 0.85f},
      {"narrow: 0.85 of the gap", U"a\tb\n", 4, true, 0.34f},
      {"just wide enough", U"a\tb\n", 1.77f, true, 0.15045f},
      {"too narrow", U"a\tb\n", 1.75f, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Offset b = c.text.size() - 2;
    LayoutResult layout = caret_test::one_page(Page{});
    layout.pages[0].runs.push_back(flat_run(20, {{0, 0, 5, 1}, {b, 5 + c.gap, 5, 1}}));
    const auto marks = marks_of(layout, c.text, 1);
    // The arrow (when there is one), then the pilcrow; no dots.
    ASSERT_EQ(marks.size(), c.arrow ? 2u : 1u);
    EXPECT_EQ(marks.back().glyphs[0].glyph, glyph_of(U'\u00B6'));
    if (!c.arrow) continue;
    const GlyphRun& arrow = marks[0];
    EXPECT_EQ(arrow.glyphs[0].glyph, glyph_of(U'\u2192'));
    EXPECT_NEAR(arrow.size, 10 * c.k, 1e-4);
    EXPECT_NEAR(arrow.glyphs[0].advance, 10 * c.k, 1e-4);
    EXPECT_NEAR(arrow.glyphs[0].x + arrow.glyphs[0].advance / 2, 5 + c.gap / 2, 1e-4);
    // Its middle level with the middle of a dot.
    EXPECT_NEAR(arrow.baseline - kArrowCentre * arrow.size, 20 - kDotCentre * 11.05f, 1e-4);
  }
}

TEST(FormattingMarks, LeadingWhiteSpaceBeforeTheFirstGlyph) {
  const float sw = 2.5f;                 // the mark face's space at size 10
  const float dw = 682 / kEm * 11.05f;   // a dot's width
  struct Case {
    const char* name;
    std::u32string text;
    float first_x;
    bool line_mark;
    std::vector<float> dots;
    std::vector<float> arrows;  // x of each arrow
  };
  const float arrow_w = 8.5f;
  const Case cases[] = {
      {"three spaces that fit", U"   ab\n", 7.5f, true,
       {7.5f - 3 * sw + (sw - dw) / 2, 7.5f - 2 * sw + (sw - dw) / 2, 7.5f - sw + (sw - dw) / 2}, {}},
      {"only the spaces that fit", U"   ab\n", 5, true, {5 - 2 * sw + (sw - dw) / 2, 5 - sw + (sw - dw) / 2}, {}},
      {"without a line mark, nothing", U"   ab\n", 7.5f, false, {}, {}},
      {"a tab and a space", U"\t ab\n", 40, true, {37.5f + (sw - dw) / 2}, {(37.5f - arrow_w) / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Offset first = c.text.find(U'a');
    LayoutResult layout = caret_test::one_page(Page{});
    Page& page = layout.pages[0];
    page.runs.push_back(flat_run(20, {{first, c.first_x, 5, 1}, {first + 1, c.first_x + 5, 5, 1}}));
    if (c.line_mark) page.line_marks.push_back({20, 0});
    const auto marks = marks_of(layout, c.text, 1);
    std::vector<float> dots, arrows;
    for (const GlyphRun& run : marks) {
      for (const Glyph& g : run.glyphs) {
        if (g.glyph == glyph_of(U'\u00B7')) dots.push_back(g.x);
        if (g.glyph == glyph_of(U'\u2192')) arrows.push_back(g.x);
      }
    }
    ASSERT_EQ(dots.size(), c.dots.size());
    for (std::size_t i = 0; i < dots.size(); ++i) EXPECT_NEAR(dots[i], c.dots[i], 1e-4);
    ASSERT_EQ(arrows.size(), c.arrows.size());
    for (std::size_t i = 0; i < arrows.size(); ++i) EXPECT_NEAR(arrows[i], c.arrows[i], 1e-4);
  }
}

TEST(FormattingMarks, TrailingSpacesOfTheLastLineAndEmptyLines) {
  const std::u32string text = U"ab  \n\n";
  LayoutResult layout = caret_test::one_page(Page{});
  Page& page = layout.pages[0];
  page.runs.push_back(flat_run(20, {{0, 0, 5, 1}, {1, 5, 5, 1}}));
  page.caret_stops.push_back(caret_test::stop_at(15, 10, 12, 20, 4));  // after the spaces: no pilcrow
  page.caret_stops.push_back(caret_test::stop_at(0, 30, 12.6f, 40, 5, 400));  // the empty paragraph
  const auto marks = marks_of(layout, text, 1);
  ASSERT_EQ(marks.size(), 3u);
  const float dw = 682 / kEm * 11.05f;
  ASSERT_EQ(marks[0].glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(marks[0].glyphs[0].x, 10 + (2.5f - dw) / 2);
  EXPECT_FLOAT_EQ(marks[0].glyphs[1].x, 12.5f + (2.5f - dw) / 2);
  EXPECT_FLOAT_EQ(marks[1].glyphs[0].x, 15 + 0.6f);  // the pilcrow after the spaces
  EXPECT_EQ(marks[2].baseline, 40);
  EXPECT_FLOAT_EQ(marks[2].size, 12.6f / 1.05f * 0.85f);
  EXPECT_EQ(marks[2].glyphs[0].x, 0);
}

TEST(FormattingMarks, FaceWithoutAnArrowStillShowsDotsAndPilcrows) {
  layout_test::TestResolver fonts;
  auto spec = layout_test::ascii_face(500, 250);
  spec.chars.push_back({U'\u00B7', 300});
  spec.chars.push_back({U'\u00B6', 600});
  fonts.add("Times New Roman", false, false, layout_test::make_face(spec));
  const std::u32string text = U"a b\tc\n";
  LayoutResult layout = caret_test::one_page(Page{});
  layout.pages[0].runs.push_back(flat_run(20, {{0, 0, 5, 1}, {2, 10, 5, 1}, {4, 40, 5, 1}}));
  const auto marks = marks_of(layout, text, 1, fonts);
  ASSERT_EQ(marks.size(), 2u);  // the dots, the pilcrow
  ASSERT_EQ(marks[0].glyphs.size(), 1u);
  EXPECT_FLOAT_EQ(marks[0].glyphs[0].x, 7.5f - 0.3f * 11.05f / 2);
  EXPECT_FLOAT_EQ(marks[1].glyphs[0].x, 45 + 0.6f);
}

TEST(FormattingMarks, PagesSpanningMillionsOfCharactersUseAdvanceBoxes) {
  const std::u32string text = U"a b\n";
  const Glyph a = serif_glyph(U'a', 0, 0);
  const Glyph b = serif_glyph(U'b', 2, a.advance + 2.5f);
  LayoutResult layout = caret_test::one_page(Page{});
  layout.pages[0].runs.push_back(serif_run(20, {a, b}));
  layout.pages[0].runs.push_back(serif_run(60, {serif_glyph(U'a', 4'000'000, 0)}));
  const auto marks = marks_of(layout, text, 2);
  ASSERT_FALSE(marks.empty());
  const Glyph& dot = marks[0].glyphs[0];
  EXPECT_NEAR(dot.x + dot.advance / 2, a.advance + 1.25f, 1e-4);
}

// Two cells of a table row with text on one baseline: the first cell's line
// "ab" wraps after a space onto "cd", the second holds "ef", the third is
// empty. Each cell's lines are marked on their own: no dot for the wrapped
// space drawn between the cells, a pilcrow after "cd", "ef" and in the
// empty cell.
TEST(FormattingMarks, CellsSharingABaselineAreMarkedApart) {
  const std::u32string text = U"ab cd\nef\n\n";
  LayoutResult layout = caret_test::one_page(Page{});
  Page& page = layout.pages[0];
  page.cells = {{0, 100, 0, 50, 0}, {100, 200, 0, 50, 6}, {200, 300, 0, 50, 9}};
  page.runs.push_back(flat_run(10, {{0, 5, 5, 1}, {1, 10, 5, 1}}));
  page.runs.push_back(flat_run(10, {{6, 105, 5, 1}, {7, 110, 5, 1}}));
  page.runs.push_back(flat_run(22, {{3, 5, 5, 1}, {4, 10, 5, 1}}));
  page.caret_stops.push_back(caret_test::stop_at(205, 1, 12, 10, 9, 300));
  const auto marks = marks_of(layout, text, 3);
  std::vector<std::pair<float, float>> pilcrows;
  for (const GlyphRun& run : marks) {
    ASSERT_EQ(run.glyphs[0].glyph, glyph_of(U'\u00B6'));
    pilcrows.push_back({run.glyphs[0].x, run.baseline});
  }
  const std::vector<std::pair<float, float>> expected = {{115.6f, 10}, {15.6f, 22}, {205, 10}};
  ASSERT_EQ(pilcrows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(pilcrows[i].first, expected[i].first, 1e-4);
    EXPECT_EQ(pilcrows[i].second, expected[i].second);
  }
}

TEST(FormattingMarks, MarksCarryNoOffsetsAndLeaveTheCaretIndexAlone) {
  const std::u32string text = U"\tOne\ttwo three four five six seven eight nine ten eleven twelve\n\n";
  udf_model::Paragraph p;
  udf_model::CharStyle style;
  style.size = 12;
  p.inlines.push_back(udf_model::Inline{udf_model::Inline::Run{style, 0, text.size() - 1, {}}});
  layout::Block block;
  layout::layout_paragraph_into(block, p, text, layout_test::debian_resolver(), 50, 250, {}, 0, "", 0);
  const std::size_t lines = block.line_marks.size();
  ASSERT_GT(lines, 1u);
  layout::layout_paragraph_into(block, udf_model::Paragraph{}, text, layout_test::debian_resolver(), 50, 250, {},
                                text.size() - 1, "", 0);
  Page page;
  page.runs = block.runs;
  page.caret_stops = block.caret_stops;
  page.line_marks = block.line_marks;
  LayoutResult layout = caret_test::one_page(page);

  const auto before = layout.caret_index();
  layout::add_formatting_marks(layout, text, layout_test::debian_resolver());
  const auto& all = layout.pages[0].runs;
  ASSERT_GT(all.size(), page.runs.size());
  EXPECT_TRUE(std::equal(page.runs.begin(), page.runs.end(), all.begin()));
  std::size_t dots = 0, arrows = 0, pilcrows = 0;
  for (std::size_t i = page.runs.size(); i < all.size(); ++i) {
    for (const Glyph& g : all[i].glyphs) {
      EXPECT_EQ(g.offset, layout::kNoOffset);
      dots += g.glyph == glyph_of(U'\u00B7');
      arrows += g.glyph == glyph_of(U'\u2192');
      pilcrows += g.glyph == glyph_of(U'\u00B6');
    }
  }
  // Ten spaces, less the one at each wrap; both tabs; the paragraph's end
  // and the empty paragraph.
  EXPECT_EQ(dots, 10 - (lines - 1));
  EXPECT_EQ(arrows, 2u);
  EXPECT_EQ(pilcrows, 2u);
  // The dots are taller than the text on their lines, yet the caret's lines
  // keep their height.
  EXPECT_EQ(layout.caret_index().lines(), before.lines());
}

}  // namespace
