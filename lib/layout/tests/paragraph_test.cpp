/*
 * Lays out small paragraphs in a synthetic face and compares the glyphs, caret stops, rules and
 * boxes with positions worked out by hand. The usual path is doc() to build a one-run paragraph, a
 * few changed fields, lay() to get a Block, then line_texts() and glyph_xs() to read the Block
 * back as plain lists. Some tests call tab_stop_for, paragraph_frame or place_line directly, where
 * a rule is easier to check alone or the line could not come out of normal breaking.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "layout/paragraph.h"
#include "test_fonts.h"

namespace layout {
// Failure messages show caret stops by their numbers.
static void PrintTo(const CaretStop& s, std::ostream* os) {
  *os << "{x0 " << s.x0 << ", x1 " << s.x1 << ", top " << s.top << ", height " << s.height << ", baseline "
      << s.baseline << ", offset " << s.offset << "}";
}
}  // namespace layout

namespace {

using layout::Block;
using udf_model::CharStyle;
using udf_model::Inline;
using udf_model::Paragraph;
using udf_model::TabStop;

// "Times New Roman": ASCII 500 units, space 250, tab 0, ascender 800,
// descender -200, no line gap; at size 10 a letter is 5 pt, a space 2.5 pt
// and a line 10 pt with its baseline 8 pt below its top.
const layout_test::TestResolver& resolver() {
  // Built on the first call and shared from then on, so it is handed out const. A test that needs
  // other metrics makes its own resolver, as the line height test does.
  static const layout_test::TestResolver r = [] {
    layout_test::TestResolver out;
    auto spec = layout_test::ascii_face();
    spec.chars.push_back({U'\u2022', 350});
    out.add("Times New Roman", false, false, layout_test::make_face(spec));
    return out;
  }();
  return r;
}

CharStyle size10() {
  CharStyle s;
  s.size = 10;
  return s;
}

struct Doc {
  Paragraph p;
  std::u32string text;
};

// One run of size 10 over `text`.
Doc doc(std::u32string text, CharStyle style = size10()) {
  Doc d{Paragraph{}, std::move(text)};
  // The length is read from d.text because `text` has been moved from. The run starts at 0 and
  // lay() passes 0 as the offset of the paragraph, so glyph offsets index the text directly.
  d.p.inlines.push_back(Inline{Inline::Run{std::move(style), 0, d.text.size(), {}}});
  return d;
}

Block lay(const Doc& d, float left = 0, float right = 100, std::string_view marker = "", float min_x = 0,
          layout::LayoutOptions options = {}) {
  Block block;
  layout::layout_paragraph_into(block, d.p, d.text, resolver(), left, right, options, 0, marker, min_x);
  return block;
}

// The characters each line draws, by baseline from the top.
std::vector<std::string> line_texts(const Block& block, const std::u32string& text) {
  // Keyed by the exact baseline, so a superscript or subscript run would show up as a line of its
  // own; use this only for text without them. The cast to char also limits it to ASCII.
  std::map<float, std::string> lines;
  for (const layout::GlyphRun& run : block.runs) {
    for (const layout::Glyph& g : run.glyphs) {
      // List markers carry kNoOffset and are left out. Spaces have no glyph, so "aa bb" reads back
      // as "aabb".
      if (g.offset != layout::kNoOffset) lines[run.baseline] += static_cast<char>(text[g.offset]);
    }
  }
  std::vector<std::string> out;
  for (auto& [baseline, s] : lines) out.push_back(s);
  return out;
}

std::vector<float> glyph_xs(const Block& block) {
  // Positions come in drawing order with nothing between lines, so a drop in x usually marks the
  // start of the next line.
  std::vector<float> xs;
  for (const layout::GlyphRun& run : block.runs) {
    for (const layout::Glyph& g : run.glyphs) {
      if (g.offset != layout::kNoOffset) xs.push_back(g.x);
    }
  }
  return xs;
}

TEST(LineHeight, RoundsMetricsAndSpacingSeparatelyHalvesAwayFromZero) {
  struct Case {
    const char* name;
    std::int16_t ascender, descender, line_gap;  // per 1000
    float size, line_spacing, scale, expected;
  };
  // The face's height and the extra spacing are rounded one by one and then added. At size 10 with
  // spacing -0.25 that is 10 + round(-2.5) = 10 - 3 = 7, where rounding the sum 7.5 would give 8.
  // In the first case (900 + 200 + 50) / 1000 * 12 = 13.8 becomes 14, and 0.5 * 12 adds 6.
  const Case cases[] = {
      {"13.8 and 6", 900, -200, 50, 12, 0.5f, 1, 20},
      {"13.8 alone", 900, -200, 50, 12, 0, 1, 14},
      {"10.5 rounds up", 800, -200, 50, 10, 0, 1, 11},
      {"-2.5 rounds down", 800, -200, 0, 10, -0.25f, 1, 7},
      {"scaled", 800, -200, 0, 10, 0, 1.5f, 15},
      {"zero metrics", 0, 0, 0, 10, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The metrics belong to the face, so each case registers its own.
    layout_test::TestResolver r;
    auto spec = layout_test::ascii_face();
    spec.ascender = c.ascender;
    spec.descender = c.descender;
    spec.line_gap = c.line_gap;
    r.add("Times New Roman", false, false, layout_test::make_face(spec));
    CharStyle style;
    style.size = c.size;
    Doc d = doc(U"ab", style);
    d.p.line_spacing = c.line_spacing;
    layout::LayoutOptions options;
    options.line_height_scale = c.scale;
    Block block;
    layout::layout_paragraph_into(block, d.p, d.text, r, 0, 100, options, 0, "", 0);
    EXPECT_EQ(block.height, c.expected);
  }
  // Rounding halves to even would give 2 and -2 here.
  EXPECT_EQ(layout::round_half_away(2.5f), 3);
  EXPECT_EQ(layout::round_half_away(-2.5f), -3);
  EXPECT_EQ(layout::round_half_away(2.49f), 2);
}

TEST(Paragraph, EmptyParagraphIsOneLineWithACaretStop) {
  Doc d{Paragraph{}, U""};
  d.p.space_above = 6;
  d.p.space_below = 4;
  d.p.left_indent = 10;
  Block block;
  // The 42 is where the paragraph starts in the document's text; it comes back as the offset of
  // the caret stop below.
  layout::layout_paragraph_into(block, d.p, d.text, resolver(), 20, 220, {}, 42, "", 0);
  // No runs: Times New Roman 12 from the default style, 9.6 + 2.4 = 12.
  EXPECT_TRUE(block.runs.empty());
  EXPECT_TRUE(block.line_marks.empty());
  ASSERT_EQ(block.caret_stops.size(), 1u);
  const layout::CaretStop& stop = block.caret_stops[0];
  // The stop spans the whole empty line, from the indented edge 20 + 10 = 30 to the right edge,
  // and lies below the space above.
  EXPECT_EQ(stop.x0, 30);
  EXPECT_EQ(stop.x1, 220);
  EXPECT_EQ(stop.top, 6);
  EXPECT_FLOAT_EQ(stop.height, 12);
  EXPECT_FLOAT_EQ(stop.baseline, 6 + 9.6f);
  EXPECT_EQ(stop.offset, 42u);
  EXPECT_EQ(block.height, 6 + 12 + 4);
}

TEST(Paragraph, SpacesOnlyGiveAnEmptyLineAndTrailingStop) {
  const Doc d = doc(U"   ");
  const Block block = lay(d, 0, 100);
  EXPECT_TRUE(block.runs.empty());
  // The first stop covers the empty line at offset 0. The second has no width and stands after the
  // three spaces, at 3 * 2.5 = 7.5 with offset 3.
  ASSERT_EQ(block.caret_stops.size(), 2u);
  EXPECT_EQ(block.caret_stops[0], (layout::CaretStop{0, 100, 0, 10, 8, 0}));
  EXPECT_EQ(block.caret_stops[1], (layout::CaretStop{7.5f, 7.5f, 0, 10, 8, 3}));
}

TEST(Paragraph, GreedyBreaking) {
  struct Case {
    const char* name;
    std::u32string text;
    float width;
    std::vector<std::string> lines;
  };
  // "aaaa bbbb " is 20 + 2.5 + 20 + 2.5 = 45 pt, so it fits in 45 but not in 44.9. In 22 pt four
  // letters fit and a fifth would end at 25. With a width of 1 each line still takes one letter,
  // since otherwise breaking would never move on.
  const Case cases[] = {
      {"two words and the following space fit", U"aaaa bbbb cccc", 45, {"aaaabbbb", "cccc"}},
      {"the following space counts", U"aaaa bbbb cccc", 44.9f, {"aaaa", "bbbbcccc"}},
      {"within the 0.01 tolerance", U"aaaa bbbb", 42.495f, {"aaaabbbb"}},
      {"a long word is split between letters", U"abcdefghij", 22, {"abcd", "efgh", "ij"}},
      {"after a word that fits", U"ab cdefghij", 22, {"ab", "cdef", "ghij"}},
      {"a letter wider than the band stays", U"ab c", 1, {"a", "b", "c"}},
      {"line feeds make nothing", U"ab\ncd", 100, {"abcd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Doc d = doc(c.text);
    EXPECT_EQ(line_texts(lay(d, 0, c.width), c.text), c.lines);
  }
}

TEST(Paragraph, AlignmentAndLeadingSpaces) {
  struct Case {
    const char* name;
    std::uint8_t alignment;
    std::u32string text;
    float right;
    std::vector<float> xs;
  };
  // The two spaces are 5 pt wide. Centred, the line counts as 15 pt, so it starts at (100 - 15) /
  // 2 = 42.5 and "a" stands at 47.5; without the spaces it would be at 45.
  const Case cases[] = {
      {"left drops leading spaces", Paragraph::kAlignLeft, U"  ab", 100, {0, 5}},
      {"right counts them", Paragraph::kAlignRight, U"  ab", 100, {90, 95}},
      {"centre counts them", Paragraph::kAlignCentre, U"  ab", 100, {47.5f, 52.5f}},
      {"justify drops them", Paragraph::kAlignJustified, U"  ab", 100, {0, 5}},
      {"unknown alignment is left", 7, U"ab", 100, {0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d = doc(c.text);
    d.p.alignment = c.alignment;
    EXPECT_EQ(glyph_xs(lay(d, 0, c.right)), c.xs);
  }
  // A line holding one word wider than the room: right and centre alike end
  // it at the right edge and let it overflow on the left.
  layout::StyleTable styles;
  // The line goes straight to place_line, because line breaking would split a 40 pt word. The
  // items refer to style 0, so the table needs one entry. The shift is 30 - 40 = -10 in both
  // cases, where plain centring would give -5.
  styles.push_back({});
  std::vector<layout::PlacedItem> items;
  for (int i = 0; i < 8; ++i) items.push_back({0, 5.0f * i, 5, 0, static_cast<layout::Offset>(i)});
  for (const std::uint8_t alignment : {Paragraph::kAlignRight, Paragraph::kAlignCentre}) {
    Block block;
    const layout::LineAlignment aligned =
        layout::place_line(layout::DrawLists::of(block), {}, items, styles, 0, 30, alignment, 0, true, 0, 8);
    EXPECT_EQ(aligned, (layout::LineAlignment{-10, 0}));
    EXPECT_EQ(block.runs[0].glyphs.back().x + block.runs[0].glyphs.back().advance, 30);
    EXPECT_EQ(block.line_marks[0].x, -10);
  }
}

TEST(Paragraph, JustifySpreadsSlackOverGapsExceptOnTheLastLine) {
  Doc d = doc(U"aa bb cc dd ee");
  d.p.alignment = Paragraph::kAlignJustified;
  const Block block = lay(d, 0, 32);
  ASSERT_EQ(line_texts(block, d.text), (std::vector<std::string>{"aabb", "ccdd", "ee"}));
  // Line 1: content 22.5 in 32, one gap gets 9.5; the last line is not
  // stretched, nor is a line of one word.
  EXPECT_EQ(glyph_xs(block), (std::vector<float>{0, 5, 22, 27, 0, 5, 22, 27, 0, 5}));
}

TEST(TabStops, NextStop) {
  const std::vector<TabStop> one = {{100, TabStop::kRight, 0}};
  const std::vector<TabStop> unsorted = {{200, TabStop::kCentre, 0}, {100, TabStop::kLeft, 0}};
  struct Case {
    const char* name;
    const std::vector<TabStop>* stops;
    float pen;
    layout::TabTarget expected;
  };
  const std::vector<TabStop> none;
  // Without listed stops there is one every 72 pt; with a list, a pen past all of it moves on by 5
  // and never returns to the grid. A listed stop counts only if it is more than 0.01 ahead: from
  // 99.995 the stop at 100 is skipped and the target is 104.995. The list is searched in its own
  // order, so from 50 the stop at 200 is taken before the nearer one at 100.
  const Case cases[] = {
      {"grid from zero", &none, 0, {72, 0}},
      {"grid", &none, 71.99f, {72, 0}},
      {"exactly on the grid goes on", &none, 72, {144, 0}},
      {"negative pen", &none, -10, {0, 0}},
      {"listed stop", &one, 50, {100, TabStop::kRight}},
      {"within 0.01 of the stop skips it", &one, 99.995f, {104.995f, 0}},
      {"past every stop: 5 more", &one, 130, {135, 0}},
      {"first in list order", &unsorted, 50, {200, TabStop::kCentre}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = layout::tab_stop_for(*c.stops, c.pen);
    EXPECT_FLOAT_EQ(target.position, c.expected.position);
    EXPECT_EQ(target.align, c.expected.align);
  }
}

// Paragraphs of one size-10 run with tab stops, laid out between 0 and
// `right`: the text of each line and the x of each glyph.
struct TabCase {
  const char* name;
  std::u32string text;
  std::vector<TabStop> stops;
  float right;
  std::vector<std::string> lines;
  std::vector<float> xs;
  // Last and with defaults, so a case without indents can end after xs.
  float left_indent = 0, hanging = 0;
};

void expect_tab_layout(std::span<const TabCase> cases) {
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d = doc(c.text);
    d.p.tab_stops = c.stops;
    d.p.left_indent = c.left_indent;
    d.p.hanging = c.hanging;
    const Block block = lay(d, 0, c.right);
    EXPECT_EQ(line_texts(block, d.text), c.lines);
    // The x values of all lines form one list, so a wrapped case goes straight from the last
    // letter of one line to the first of the next. Sums of 5 and 2.5 and their halves are exact in
    // a float, so plain equality works.
    EXPECT_EQ(glyph_xs(block), c.xs);
  }
}

TEST(TabStops, InAParagraph) {
  // Stops are measured from the left-indented edge: with indent 36 the first grid stop is at 36 +
  // 72 = 108. A hanging indent of 10 moves only the pen, so after the wrap "b" lands at 72 and not
  // at 82. "12" is 10 pt wide, so it starts at 290 for a right stop at 300 and at 295 for a
  // centred one. In "ab  " the spaces bring the pen to 15, past the stops at 10 and 14.
  const TabCase cases[] = {
      {"grid from the indented edge", U"ab\tc", {}, 500, {"abc"}, {36, 41, 108}, 36},
      {"right stop ends the number there", U"Page\t12", {{300, TabStop::kRight, 0}}, 500, {"Page12"},
       {0, 5, 10, 15, 290, 295}},
      {"decimal stop like a right one", U"a\t12", {{300, TabStop::kDecimal, 0}}, 500, {"a12"}, {0, 290, 295}},
      {"centre stop centres", U"Page\t12", {{300, TabStop::kCentre, 0}}, 500, {"Page12"},
       {0, 5, 10, 15, 295, 300}},
      {"bar stop starts the text", U"a\tb", {{50, TabStop::kBar, 0}}, 500, {"ab"}, {0, 50}},
      {"stops left of the pen: 5 more each", U"abcd\t\tx", {{10, 0, 0}}, 500, {"abcdx"}, {0, 5, 10, 15, 30}},
      {"spaces before a tab move the pen", U"ab  \tc", {{10, 0, 0}, {14, 0, 0}, {20, 0, 0}}, 500, {"abc"},
       {0, 5, 20}},
      {"stop beyond the edge: new line, measured from the continuation", U"aaaaaaaaaaaaaaaa\tb", {}, 100,
       {"aaaaaaaaaaaaaaaa", "b"}, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 72}, 0, 10},
      {"stop beyond the edge on an empty line: the word goes on", U"\tb", {{150, 0, 0}}, 100, {"b"}, {0}},
  };
  expect_tab_layout(cases);
}

// Text after a right, decimal or centre tab that is too wide for the room
// between the tab and its stop starts where the tab began: it never runs back
// over the text before the tab, nor left of its line.
TEST(TabStops, TextTooWideForTheStopStartsWhereTheTabBegan) {
  const TabStop right40{40, TabStop::kRight, 0};
  // "abcdef" ends at 30. "gh" ending at 40 starts at 30 and just fits, while "ghij" would start at
  // 20 and is held at 30. Centred on 40, "ghij" starts at exactly 30 and the 30 pt "ghijkl" would
  // start at 25, so it is held too. In the last case the tab moves to a new line, where 30 pt of
  // text ending at 20 would start at -10 and is held at 0.
  const TabCase cases[] = {
      {"right: fits exactly", U"abcdef\tgh", {right40}, 100, {"abcdefgh"}, {0, 5, 10, 15, 20, 25, 30, 35}},
      {"right: too wide", U"abcdef\tghij", {right40}, 100, {"abcdefghij"}, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45}},
      {"decimal: too wide", U"abcdef\tghij", {{40, TabStop::kDecimal, 0}}, 100, {"abcdefghij"},
       {0, 5, 10, 15, 20, 25, 30, 35, 40, 45}},
      {"centre: fits exactly", U"abcdef\tghij", {{40, TabStop::kCentre, 0}}, 100, {"abcdefghij"},
       {0, 5, 10, 15, 20, 25, 30, 35, 40, 45}},
      {"centre: too wide", U"abcdef\tghijkl", {{40, TabStop::kCentre, 0}}, 100, {"abcdefghijkl"},
       {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55}},
      {"spaces before the tab are kept", U"abcdef \tghij", {right40}, 100, {"abcdefghij"},
       {0, 5, 10, 15, 20, 25, 32.5f, 37.5f, 42.5f, 47.5f}},
      {"two words after the tab", U"abcdef\tgh ij", {right40}, 100, {"abcdefghij"},
       {0, 5, 10, 15, 20, 25, 30, 35, 42.5f, 47.5f}},
      {"the next tab measures from the clamped text", U"ab\tcdefgh\tx", {{20, TabStop::kRight, 0}, {100, 0, 0}},
       200, {"abcdefghx"}, {0, 5, 10, 15, 20, 25, 30, 35, 100}},
      {"carried to a new line: starts at the line's start", U"aaaaaaaaaaaaaaaaaaaa\tbbbbbb",
       {{20, TabStop::kRight, 0}}, 100, {"aaaaaaaaaaaaaaaaaaaa", "bbbbbb"},
       {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 0, 5, 10, 15, 20, 25}},
  };
  expect_tab_layout(cases);
}

// Text after a right, decimal or centre stop breaks the line only when it
// would end past the edge where it is drawn (ending at the stop, or centred
// on it), not where the pen stands at the stop; the space after it does not
// count. Text that cannot fit there still breaks, and a word too wide for
// a line is still split where it is drawn.
TEST(TabStops, TextAfterAnAlignedStopBreaksWhereItIsDrawn) {
  const TabStop right99{99, TabStop::kRight, 0};
  // The stop lies 1 pt before the edge, so text measured from the pen at 99 would not fit at all.
  // Measured where it is drawn, the 40 pt date runs from 99 - 40 = 59 to 99. "cd ef" is 22.5 pt
  // and starts at 76.5; "ab cd" centred on 20 starts at 20 - 11.25 = 8.75. The 24 letters from c
  // to z need 120 pt, so they are split after 20. After a left stop the text does start at the
  // pen, and 70 + 40 = 110 breaks the line.
  const TabCase cases[] = {
      {"a date at a right stop", U"ab\tcdefghij", {right99}, 100, {"abcdefghij"},
       {0, 5, 59, 64, 69, 74, 79, 84, 89, 94}},
      {"with a trailing space", U"ab\tcdefghij ", {right99}, 100, {"abcdefghij"},
       {0, 5, 59, 64, 69, 74, 79, 84, 89, 94}},
      {"a decimal stop", U"ab\tcdefghij", {{99, TabStop::kDecimal, 0}}, 100, {"abcdefghij"},
       {0, 5, 59, 64, 69, 74, 79, 84, 89, 94}},
      {"a lone date is not split", U"\tcdefghij", {right99}, 100, {"cdefghij"}, {59, 64, 69, 74, 79, 84, 89, 94}},
      {"two words at a right stop", U"\tcd ef", {right99}, 100, {"cdef"}, {76.5f, 81.5f, 89, 94}},
      {"two centred blocks", U"\tab cd\tef gh", {{20, TabStop::kCentre, 0}, {80, TabStop::kCentre, 0}}, 100,
       {"abcdefgh"}, {8.75f, 13.75f, 21.25f, 26.25f, 68.75f, 73.75f, 81.25f, 86.25f}},
      {"wider than the rest of the line: breaks", U"ab\tcdefghijklmnopqrstuvwxyz", {right99}, 100,
       {"ab", "cdefghijklmnopqrstuv", "wxyz"},
       {0, 5, 0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 0, 5, 10, 15}},
      {"wider than the line alone: split where drawn", U"\tcdefghijklmnopqrstuvwxyz", {right99}, 100,
       {"cdefghijklmnopqrstuv", "wxyz"},
       {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 0, 5, 10, 15}},
      {"a left stop keeps the pen's measure", U"ab\tcdefghij", {{70, TabStop::kLeft, 0}}, 100, {"ab", "cdefghij"},
       {0, 5, 0, 5, 10, 15, 20, 25, 30, 35}},
  };
  expect_tab_layout(cases);
}

// The caret stop after a line's trailing white space sits right after that
// white space as drawn: moved by the line's alignment, by the stretch of a
// justified line, and with text aligned at a tab stop.
TEST(Paragraph, TrailingWhiteSpaceStopMovesWithTheLine) {
  struct Case {
    const char* name;
    std::uint8_t alignment;
    std::u32string text;
    std::vector<TabStop> stops;
    float right;
    std::vector<layout::CaretStop> stops_expected;
  };
  // "aa bb " ends at 25 before alignment; the line's content ends at 22.5.
  const Case cases[] = {
      {"left", Paragraph::kAlignLeft, U"aa bb cc", {}, 32, {{25, 25, 0, 10, 8, 6}}},
      {"right", Paragraph::kAlignRight, U"aa bb cc", {}, 32, {{34.5f, 34.5f, 0, 10, 8, 6}}},
      {"centre", Paragraph::kAlignCentre, U"aa bb cc", {}, 32, {{29.75f, 29.75f, 0, 10, 8, 6}}},
      // One gap stretched by 9.5: "bb" ends at the edge, the space after it.
      {"justified", Paragraph::kAlignJustified, U"aa bb cc", {}, 32, {{34.5f, 34.5f, 0, 10, 8, 6}}},
      // Two gaps of 5.5 each: "c" ends at the edge, two spaces after it.
      {"justified, two gaps", Paragraph::kAlignJustified, U"a b c  dd", {}, 31, {{36, 36, 0, 10, 8, 7}}},
      {"justified last line is not stretched", Paragraph::kAlignJustified, U"aa bb ", {}, 32,
       {{25, 25, 0, 10, 8, 6}}},
      // The number ends at the stop; the space after it follows it there.
      {"after text at a right stop", Paragraph::kAlignLeft, U"ab\t12 ", {{60, TabStop::kRight, 0}}, 100,
       {{62.5f, 62.5f, 0, 10, 8, 6}}},
      {"right stop at a wrap", Paragraph::kAlignLeft, U"ab\t12 cccccccccccccccccccc", {{60, TabStop::kRight, 0}},
       100, {{62.5f, 62.5f, 0, 10, 8, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d = doc(c.text);
    d.p.alignment = c.alignment;
    d.p.tab_stops = c.stops;
    // The whole list is compared, so this also checks that a wrapped line ending in a letter adds
    // no stop.
    EXPECT_EQ(lay(d, 0, c.right).caret_stops, c.stops_expected);
  }
  // place_line reports the stretch it gave each gap.
  layout::StyleTable styles;
  styles.push_back({});
  // The second item has one gap before it, matching the gap count of 1 passed below. The content
  // ends at 22.5, so that gap takes all of the 32 - 22.5 = 9.5 left over. The line must not be
  // marked as the last one, which is never stretched.
  const std::vector<layout::PlacedItem> items = {{0, 0, 10, 0, 0}, {0, 12.5f, 10, 1, 3}};
  Block block;
  EXPECT_EQ(layout::place_line(layout::DrawLists::of(block), {}, items, styles, 0, 32,
                               Paragraph::kAlignJustified, 1, false, 0, 8),
            (layout::LineAlignment{0, 9.5f}));
}

TEST(Paragraph, TrailingSpaceStopAtALineWrap) {
  Doc d = doc(U"ab  cd");
  d.p.alignment = Paragraph::kAlignRight;
  const Block block = lay(d, 0, 14);
  ASSERT_EQ(line_texts(block, d.text), (std::vector<std::string>{"ab", "cd"}));
  // The first line reports the spaces after "ab", moved with the line.
  ASSERT_EQ(block.caret_stops.size(), 1u);
  // "ab" is 10 pt wide and moves by 14 - 10 = 4; with its two spaces it ended at 15, so the stop
  // is at 19, past the right edge of 14. The second line has no trailing space and adds no stop.
  EXPECT_EQ(block.caret_stops[0], (layout::CaretStop{14 - 10 + 15, 14 - 10 + 15, 0, 10, 8, 4}));
}

TEST(ParagraphFrame, IndentClamps) {
  struct Case {
    const char* name;
    float left, right, li, ri, fli, hanging;
    bool list;
    // Empty means that no least start is given for the first line.
    std::optional<float> min_x;
    float xl, xr, first, xc;
  };
  const float nan = std::nanf("");
  // The indents must leave 72 pt of text, or a quarter of the band if that is less: a band of 400
  // limits the left edge to 328 and one of 200 to 150. The left indent is settled first, so with
  // 300 on both sides the right edge stops at 300 + 72 = 372. A right edge left of the left one
  // becomes left + 1. The start of continuation lines, xc, is not limited by the room: 10 + 900
  // gives 910.
  const Case cases[] = {
      {"left indent leaves 72 of a wide band", 0, 400, 500, 0, 0, 0, false, {}, 328, 400, 328, 328},
      {"a quarter of a narrow band", 0, 200, 500, 0, 0, 0, false, {}, 150, 200, 150, 150},
      {"negative indent stops at the page edge", 50, 450, -100, 0, 0, 0, false, {}, 0, 450, 0, 0},
      {"right indent limited by the left", 0, 400, 300, 300, 0, 0, false, {}, 300, 372, 300, 300},
      {"right indent alone", 0, 400, 0, 1000, 0, 0, false, {}, 0, 72, 0, 0},
      {"first line back to the page edge", 20, 420, 0, 0, -50, 0, false, {}, 20, 420, 0, 20},
      {"a list's first line stays at its edge", 20, 420, 30, 0, -50, 0, true, {}, 50, 420, 50, 50},
      {"first line indent clamped", 0, 400, 0, 0, 1000, 0, false, {}, 0, 400, 328, 0},
      {"hanging continuation, not clamped", 0, 400, 10, 0, 0, 900, false, {}, 10, 400, 10, 910},
      {"a list ignores hanging for continuation", 0, 400, 10, 0, 0, 20, true, {}, 10, 400, 10, 10},
      {"least first x", 0, 400, 0, 0, -10, 0, false, 30.0f, 0, 400, 30, 0},
      {"empty band", 100, 0, 0, 0, 0, 0, false, {}, 100, 101, 100, 100},
      {"band left of the page: the limit wins", -500, -400, 1000, 0, 0, 0, false, {}, -425, -400, 0, -425},
      {"non-finite values count as 0", nan, 400, nan, INFINITY, nan, nan, false, {}, 0, 400, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paragraph p;
    p.left_indent = c.li;
    p.right_indent = c.ri;
    p.first_line_indent = c.fli;
    p.hanging = c.hanging;
    p.numbered = c.list;
    const auto f = layout::paragraph_frame(p, c.left, c.right, c.min_x);
    EXPECT_FLOAT_EQ(f.xl, c.xl);
    EXPECT_FLOAT_EQ(f.xr, c.xr);
    EXPECT_FLOAT_EQ(f.first_start, c.first);
    EXPECT_FLOAT_EQ(f.xc, c.xc);
    EXPECT_EQ(f.break_right, f.xr);
  }
}

TEST(Paragraph, ListMarkerOnTheFirstLine) {
  struct Case {
    const char* name;
    float left, left_indent, first_line_indent;
    float text_x;
    std::vector<float> marker_xs;
  };
  // In the indent the 10 pt marker ends 4 pt before the text: 36 - 4 - 10 = 22. Without an indent
  // it starts at the band edge and the text follows 1 pt after it, at 11. A negative indent would
  // put it left of the band, so it is moved to 50 and the text to 50 + 10 + 1 = 61. The negative
  // first line indent has no effect on a list.
  const Case cases[] = {
      {"marker in the indent", 0, 36, -20, 36, {22, 27}},
      {"no indent: text after the marker", 0, 0, -20, 11, {0, 5}},
      {"marker moved into the band", 50, -20, 0, 61, {50, 55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d = doc(U"ab cd");
    d.p.numbered = true;
    d.p.left_indent = c.left_indent;
    d.p.first_line_indent = c.first_line_indent;
    const Block block = lay(d, c.left, c.left + 200, "1.");
    ASSERT_FALSE(block.runs.empty());
    // The marker's run comes after the runs of the text, so it is the last one.
    const layout::GlyphRun& marker = block.runs.back();
    ASSERT_EQ(marker.glyphs.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      // A marker has no place in the text, so its glyphs must not carry an offset that could be
      // taken for one.
      EXPECT_EQ(marker.glyphs[i].offset, layout::kNoOffset);
      EXPECT_FLOAT_EQ(marker.glyphs[i].x, c.marker_xs[i]);
    }
    EXPECT_EQ(marker.baseline, 8);
    EXPECT_EQ(marker.size, 10);
    EXPECT_FLOAT_EQ(block.runs.front().glyphs.front().x, c.text_x);
  }
}

TEST(Paragraph, ScriptsRulesAndObjects) {
  CharStyle sup = size10();
  sup.superscript = true;
  CharStyle sub = size10();
  sub.subscript = true;
  CharStyle lined = size10();
  lined.underline = true;
  lined.strikethrough = true;
  lined.foreground = udf_model::Color(0x123456);
  Doc d{Paragraph{}, U"ab2c3d\u00B8"};
  // Each inline covers one character, so every change of style shows up as its own run; the
  // picture stands for the character at offset 6.
  d.p.inlines = {
      Inline{Inline::Run{size10(), 0, 1, {}}},  Inline{Inline::Run{lined, 1, 1, {}}},
      Inline{Inline::Run{sup, 2, 1, {}}},       Inline{Inline::Run{size10(), 3, 1, {}}},
      Inline{Inline::Run{sub, 4, 1, {}}},       Inline{Inline::Run{size10(), 5, 1, {}}},
      Inline{Inline::Element{"image", 6, 1, {{"imageData", "x"}, {"width", "20"}, {"height", "30"},
                                             {"formulaDescent", "5"}, {"imageBorder", "true"}}}},
  };
  const Block block = lay(d, 0, 500);
  // The picture raises the ascent to 25 and the descent to 5.
  EXPECT_EQ(block.height, 30);
  ASSERT_EQ(block.runs.size(), 6u) << "a run per change of style";
  // At size 10 a superscript is drawn at 6.2 pt and raised by 3.4, and a subscript is lowered by
  // 1.6. Offsets from the baseline count down the page, so raising subtracts.
  EXPECT_FLOAT_EQ(block.runs[2].baseline, 25 - 3.4f);
  EXPECT_FLOAT_EQ(block.runs[2].size, 6.2f);
  EXPECT_FLOAT_EQ(block.runs[4].baseline, 25 + 1.6f);
  EXPECT_EQ(block.runs[0].baseline, 25);

  ASSERT_EQ(block.rules.size(), 2u);
  // The underline lies 0.5 below the baseline and spans "b" alone, from 5 to 10, in the colour of
  // the text. The strikethrough lies 2.4 above the baseline.
  EXPECT_EQ(block.rules[0], (layout::Rule{5, 25.5f, 10, 25.5f, 0.6f, 0x123456}));
  EXPECT_FLOAT_EQ(block.rules[1].y0, 25 - 2.4f);

  ASSERT_EQ(block.images.size(), 1u);
  const layout::ImageBox& image = block.images[0];
  EXPECT_EQ(image.data, "x");
  EXPECT_FALSE(image.barcode);
  // The advances before the picture: 5 for each full-size letter and 3.1 for each of the two
  // script digits, 26.2 in all.
  EXPECT_FLOAT_EQ(image.x, 5 + 5 + 3.1f + 5 + 3.1f + 5);
  // The picture's bottom is its descent below the baseline, so its top is 25 + 5 - 30 = 0.
  EXPECT_FLOAT_EQ(image.y, 0);
  EXPECT_EQ(image.w, 20);
  EXPECT_EQ(image.h, 30);
  EXPECT_EQ(image.offset, 6u);
  EXPECT_EQ(image.descent, 5);
  ASSERT_EQ(block.borders.size(), 1u);
  EXPECT_EQ(block.borders[0], (layout::BorderBox{image.x, 0, 20, 30, 1, 0, layout::BorderBox::kAll}));
  EXPECT_EQ(block.line_marks, (std::vector<layout::LineMark>{{25, 0}}));
}

TEST(Paragraph, ObjectsOutsideTheObjectListAreSkipped) {
  layout::StyleTable styles(1);
  // The item refers to an object, but the object list passed below is empty; it must be passed
  // over without reading beyond the list, drawing neither a picture nor a glyph.
  const std::vector<layout::PlacedItem> items = {{0, 0, 10, 0, 3, 5, 10, 0, 0}};
  Block block;
  layout::place_line(layout::DrawLists::of(block), {}, items, styles, 0, 100, 0, 0, true, 0, 8);
  EXPECT_TRUE(block.images.empty());
  EXPECT_TRUE(block.runs.empty());
}

TEST(Paragraph, NoRoomStillTerminatesOneItemPerLine) {
  struct Case {
    const char* name;
    float left, right, left_indent, right_indent, first_line_indent;
  };
  // At 1e30 a float cannot resolve 5 pt, so adding a letter's width leaves the pen where it was.
  // Breaking has to advance by items and not by position to come to an end.
  const Case cases[] = {
      {"negative band", 300, 0, 0, 0, 0},
      {"huge indents", 0, 400, 1e30f, 1e30f, 1e30f},
      {"huge negative indents", 0, 400, -1e30f, -1e30f, -1e30f},
      {"huge band", -1e30f, 1e30f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d = doc(U"ab cd\tef");
    d.p.left_indent = c.left_indent;
    d.p.right_indent = c.right_indent;
    d.p.first_line_indent = c.first_line_indent;
    const Block block = lay(d, c.left, c.right);
    std::string all;
    // Joins the lines, because only the letters and their order matter here and not where the
    // lines break. A lost or repeated letter would show.
    for (const auto& line : line_texts(block, d.text)) all += line;
    EXPECT_EQ(all, "abcdef");
    EXPECT_TRUE(std::isfinite(block.height));
  }
}

}  // namespace
