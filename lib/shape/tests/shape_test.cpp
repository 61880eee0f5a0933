/*
 * Compares the whole glyph list from shape_run with an expected one, first for an intact fixture
 * font given UTF-8 and UTF-32 text, then for a copy whose advance table cannot be found.
 */
#include "shape/shape.h"

#include <gtest/gtest.h>

#include "support.h"

namespace {

using shape::ShapedGlyph;

TEST(ShapeRun, OneGlyphPerCharacterWithItsAdvance) {
  // basic.ttf maps space, A, B and Ä; glyph 0 (.notdef) is 500 units wide.
  const font::Font face = fonttest::fixture("basic.ttf");
  struct Case {
    const char* name;
    std::string text;
    // Each entry reads character, character index, glyph id, advance in font units.
    std::vector<ShapedGlyph> glyphs;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"mapped", "AB \xC3\x84",
       {{U'A', 0, 2, 700}, {U'B', 1, 3, 600}, {U' ', 2, 1, 250}, {U'\u00C4', 3, 4, 600}}},
      // Two characters in four bytes: indices count characters.
      {"unmapped: glyph 0 and its advance", "\xC4\xB0\xC5\x9F", {{U'\u0130', 0, 0, 500}, {U'\u015F', 1, 0, 500}}},
      {"control characters are characters", "\tA\n", {{U'\t', 0, 0, 500}, {U'A', 1, 2, 700}, {U'\n', 2, 0, 500}}},
      {"invalid UTF-8 is one replacement character", "A\xFF\xFE" "B",
       {{U'A', 0, 2, 700}, {U'\uFFFD', 1, 0, 500}, {U'\uFFFD', 2, 0, 500}, {U'B', 3, 3, 600}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape::shape_run(face, c.text), c.glyphs);
  }
  // The UTF-32 overload must agree with the UTF-8 one; cases[1] is the "mapped" row, so reordering
  // the table breaks this check.
  EXPECT_EQ(shape::shape_run(face, std::u32string_view(U"AB \u00C4")), cases[1].glyphs);
}

TEST(ShapeRun, FaceWithoutMetrics) {
  std::vector<std::uint8_t> bytes = fonttest::fixture_bytes("basic.ttf");
  fonttest::rename_table(bytes, "hmtx", "hmxx");
  auto face = font::Font::parse(bytes);
  ASSERT_TRUE(face);
  // Mapping still works without advances: A stays glyph 2, and unmapped Z gets glyph 0 with
  // advance 0 instead of 500.
  EXPECT_EQ(shape::shape_run(*face, "AZ"), (std::vector<ShapedGlyph>{{U'A', 0, 2, 0}, {U'Z', 1, 0, 0}}));
}

}  // namespace
