/*
 * Checks how list markers are numbered and where they are drawn. The string tests cover numerals,
 * suffixes and the level attribute; the counting test sends a sequence of paragraphs through one
 * ListCounters, so each result depends on the paragraphs before it. The fixture tests lay markers
 * to the left of a text start at 100 in a synthetic face, where at size 10 a digit or full stop is
 * 5 pt wide, so positions can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "layout/lists.h"
#include "test_fonts.h"

namespace {

using udf_model::Paragraph;

TEST(ListNumbers, Numerals) {
  struct Case {
    std::uint32_t n;
    const char* lower_alpha;
    const char* roman;
  };
  // Letters count in base 26 without a zero digit: 26 is "z", 27 is "aa", 702 = 26 * 26 + 26 is
  // "zz" and 703 is "aaa", while 0 gives no letters. Roman numerals cover 1 to 3999 and fall back
  // to decimal digits outside that range.
  const Case cases[] = {
      {0, "", "0"},          {1, "a", "i"},           {4, "d", "iv"},         {9, "i", "ix"},
      {14, "n", "xiv"},      {26, "z", "xxvi"},       {27, "aa", "xxvii"},    {28, "ab", "xxviii"},
      {52, "az", "lii"},     {53, "ba", "liii"},      {702, "zz", "dccii"},   {703, "aaa", "dcciii"},
      {1994, "bxr", "mcmxciv"}, {3999, "ewu", "mmmcmxcix"}, {4000, "ewv", "4000"}, {4294967295u, "mwlqkwu", "4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(layout::alpha_numeral(c.n, false), c.lower_alpha);
    EXPECT_EQ(layout::roman_numeral(c.n, false), c.roman);
  }
  EXPECT_EQ(layout::alpha_numeral(28, true), "AB");
  EXPECT_EQ(layout::roman_numeral(1994, true), "MCMXCIV");
  // An empty type counts in decimal.
  EXPECT_EQ(layout::numeral_body(0, ""), "0");
  EXPECT_EQ(layout::numeral_body(12, "NUMBER_TYPE_ROMAN_BIG_DOT"), "XII");
  EXPECT_EQ(layout::numeral_body(12, "NUMBER_TYPE_CHAR_SMALL_PARANTHESE"), "l");
}

TEST(ListNumbers, Suffixes) {
  // An empty type still gets a full stop. PARANTHESE takes precedence over TRE when a name holds
  // both.
  const std::pair<const char*, const char*> cases[] = {
      {"", "7."},
      {"NUMBER_TYPE_NUMBER_DOT", "7."},
      {"NUMBER_TYPE_NUMBER_PARANTHESE", "7)"},
      {"NUMBER_TYPE_NUMBER_D_PARANTHESE", "(7)"},
      {"X_TRE", "7-"},
      {"PARANTHESE_TRE", "7)"},
  };
  for (const auto& [type, expected] : cases) EXPECT_EQ(layout::apply_list_suffix("7", type), expected) << type;
}

// Marker texts of paragraphs given as (level, numbered), counted in one
// container; a level of 0 with numbered false is a plain paragraph.
std::vector<std::string> count(const std::vector<std::pair<std::uint32_t, bool>>& paragraphs,
                               std::optional<std::string_view> type) {
  layout::ListCounters counters;
  std::vector<std::string> out;
  for (const auto& [level, numbered] : paragraphs) {
    if (!numbered) {
      // A plain paragraph ends the list, so the next numbered one starts again at 1.
      counters.reset();
      out.push_back("");
    } else {
      out.push_back(layout::list_number_for(counters, level, type));
    }
  }
  return out;
}

TEST(ListNumbers, CountingByLevel) {
  using V = std::vector<std::string>;
  EXPECT_EQ(count({{1, true}, {1, true}, {1, true}}, std::nullopt), (V{"1.", "2.", "3."}));
  EXPECT_EQ(count({{1, true}, {1, true}, {0, false}, {1, true}}, std::nullopt), (V{"1.", "2.", "", "1."}));
  // Without a path suffix the depth picks the numeral, letters at level 2, and returning to level
  // 1 goes on with 2.
  EXPECT_EQ(count({{1, true}, {2, true}, {2, true}, {1, true}}, "NUMBER_TYPE_NUMBER_DOT"),
            (V{"1.", "a.", "b.", "2."}));
  // The _3 type writes the whole path. The last marker is 2.1. and not 2.3., because a new level 1
  // number clears the deeper counts.
  EXPECT_EQ(count({{1, true}, {2, true}, {2, true}, {1, true}, {2, true}}, "NUMBER_TYPE_NUMBER_DOT_3"),
            (V{"1.", "1.1.", "1.2.", "2.", "2.1."}));
  // A skipped level has count 0, written "0" in decimal but as nothing in letters, hence the two
  // adjacent full stops in "A..A.".
  EXPECT_EQ(count({{1, true}, {3, true}}, "NUMBER_TYPE_NUMBER_DOT_3"), (V{"1.", "1.0.1."}));
  EXPECT_EQ(count({{1, true}, {3, true}}, "NUMBER_TYPE_CHAR_BIG_DOT_2"), (V{"A.", "A..A."}));
  // Level 9 goes on with the count of level 6, so it shows "b" and not "a".
  EXPECT_EQ(count({{2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {9, true}}, "NUMBER_TYPE_NUMBER_PARANTHESE"),
            (V{"a)", "i)", "A)", "I)", "a)", "b)"}));
  // Level 0 shares the counter of level 1.
  EXPECT_EQ(count({{0, true}, {1, true}}, "NUMBER_TYPE_CHAR_SMALL_PARANTHESE"), (V{"a)", "b)"}));
  EXPECT_EQ(count({{1, true}, {1, true}}, "NUMBER_TYPE_ROMAN_BIG_DOT"), (V{"I.", "II."}));
}

TEST(ListNumbers, LevelAttribute) {
  // Text that is not a whole number, is negative, has a leading space or does not fit 32 bits
  // gives level 1; an explicit 0 is kept.
  const std::pair<std::optional<std::string>, std::uint32_t> cases[] = {
      {std::nullopt, 1}, {"", 1}, {"x", 1}, {"0", 0}, {"+2", 2}, {"9", 9}, {"-1", 1}, {"4294967296", 1}, {" 2", 1}};
  for (const auto& [text, level] : cases) {
    Paragraph p;
    if (text) p.attrs["ListLevel"] = *text;
    EXPECT_EQ(layout::list_level(p), level) << text.value_or("(missing)");
  }
}

class ListMarker : public ::testing::Test {
 protected:
  void SetUp() override {
    auto spec = layout_test::ascii_face();
    // 350 units make the bullet 3.5 pt wide at size 10.
    spec.chars.push_back({U'\u2022', 350});
    resolver_.add("Times New Roman", false, false, layout_test::make_face(spec));
    udf_model::CharStyle style;
    style.size = 10;
    style_ = table_[layout::intern_style(table_, style, resolver_)];
  }

  std::vector<layout::MarkerGlyph> marker(float left_indent, float hanging, bool bulleted, bool numbered,
                                          std::string_view text) {
    Paragraph p;
    p.left_indent = left_indent;
    p.hanging = hanging;
    p.bulleted = bulleted;
    p.numbered = numbered;
    return layout::list_marker_glyphs(p, style_, resolver_, 100, text);
  }

  layout_test::TestResolver resolver_;
  layout::StyleTable table_;
  layout::StyleEntry style_;
};

TEST_F(ListMarker, EndsAGapBeforeTheTextUnlessWiderThanTheIndent) {
  struct Case {
    const char* name;
    float left_indent, hanging;
    bool bulleted, numbered;
    const char* text;
    std::vector<float> xs;
  };
  // The gap is 4 pt, or a quarter of the reach if that is less: with reach 36, "12." starts at 100
  // - 4 - 15 = 81. With reach 12 the gap is 3, so "1." would start at 87 and is moved to 88, the
  // indent edge. A marker wider than the indent starts at that edge and runs past 100.
  const Case cases[] = {
      {"bullet, gap 4", 36, 0, true, false, "", {100 - 4 - 3.5f}},
      {"bullet wins over a number", 36, 0, true, true, "12.", {100 - 4 - 3.5f}},
      {"number right-aligned", 36, 0, false, true, "12.", {81, 86, 91}},
      {"hanging reaches further", 8, 40, false, true, "12.", {81, 86, 91}},
      {"negative hanging counts as 0", 8, -40, false, true, "12.", {92, 97, 102}},
      {"gap a quarter of a small reach", 12, 0, false, true, "7", {92}},
      {"marker clamped to the indent", 12, 0, false, true, "1.", {88, 93}},
      {"wider than the indent", 10, 0, false, true, "123.", {90, 95, 100, 105}},
      {"no indent: at the text start", 0, 0, false, true, "1.", {100, 105}},
      {"numbered without text", 36, 0, false, true, "", {}},
      {"not a list", 36, 0, false, false, "1.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto glyphs = marker(c.left_indent, c.hanging, c.bulleted, c.numbered, c.text);
    ASSERT_EQ(glyphs.size(), c.xs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) EXPECT_FLOAT_EQ(glyphs[i].x, c.xs[i]) << i;
  }
  const auto bullet = marker(36, 0, true, false, "");
  EXPECT_FLOAT_EQ(bullet[0].advance, 3.5f);
  // Glyph 0 is a font's missing-glyph shape, so the bullet must map to another one.
  EXPECT_NE(bullet[0].glyph, 0);
}

}  // namespace
