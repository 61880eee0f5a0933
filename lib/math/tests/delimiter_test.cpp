// Stretchy delimiters from the MATH fixture face (made by
// lib/font/tests/make_math_fixtures.py), intact and patched: which variant a
// height takes, how assemblies stack, and what a damaged construction falls
// back to. Caladea is the text face; lengths at mathtest::kSize.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "layout_faces.h"
#include "math/layout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using math::MathLayout;
using mathtest::kSize;

// The fixture's glyph ids (make_math_fixtures.py's order).
constexpr font::GlyphId kParen = 3, kBracket = 6, kParenV1 = 7, kParenV2 = 8, kParenBot = 9, kParenExt = 10,
                        kParenTop = 11, kBraceBot = 12, kBraceExt = 13, kBraceMid = 14, kBraceTop = 15;

void set16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

using Offsets = mathtest::FixtureOffsets;

font::Font parse(const Bytes& bytes) {
  auto face = font::Font::parse(bytes);
  EXPECT_TRUE(face) << face.error().message();
  return *std::move(face);
}

// The paren's assembly replaced by `parts` records written after the end of
// the file, the MATH table stretched over them.
void relocate_assembly(Bytes& b, const std::vector<std::array<std::uint16_t, 5>>& parts) {
  const Offsets at(b);
  while (b.size() % 4) b.push_back(0);
  const std::size_t assembly = b.size();
  b.resize(b.size() + 6 + 10 * parts.size(), 0);
  set16(b, assembly + 4, static_cast<std::uint32_t>(parts.size()));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (std::size_t f = 0; f < 5; ++f) set16(b, assembly + 6 + 10 * i + 2 * f, parts[i][f]);
  }
  set16(b, at.paren, static_cast<std::uint32_t>(assembly - at.paren));
  const std::size_t length = b.size() - at.table;
  set16(b, at.record + 12, static_cast<std::uint32_t>(length >> 16));
  set16(b, at.record + 14, static_cast<std::uint32_t>(length & 0xFFFF));
}

const font::Font* text_face() { return &mathtest::caladea()[0]; }

std::vector<font::GlyphId> glyphs_of(const MathLayout& l) {
  std::vector<font::GlyphId> out;
  for (const auto& g : l.glyphs) out.push_back(g.glyph);
  return out;
}

TEST(Delimiter, VariantsByHeight) {
  const font::Font& face = mathtest::fixture();
  struct Case {
    float height;  // em
    font::GlyphId glyph;
  };
  const Case cases[] = {
      {0.5f, kParen}, {0.8f, kParen}, {0.80009f, kParen},  // within 0.01 units of 80
      {0.8002f, kParenV1}, {0.86f, kParenV1}, {1.3f, kParenV2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const float centre = -25;
    const MathLayout l = math::delim_box(U'(', &face, text_face(), c.height * kSize, centre, kSize);
    ASSERT_EQ(glyphs_of(l), std::vector<font::GlyphId>{c.glyph});
    EXPECT_EQ(l.glyphs[0].font, math::kMathFontByte);
    EXPECT_EQ(l.glyphs[0].face, 0);
    const auto box = **face.glyph_bbox(c.glyph);
    EXPECT_NEAR(l.ascent + l.descent, kSize * (box.y_max - box.y_min) / 1000, 1e-3f);
    EXPECT_NEAR((l.descent - l.ascent) / 2, centre, 1e-3f);
    EXPECT_FLOAT_EQ(l.width, kSize * *face.advance(c.glyph) / 1000);
  }
  // The null delimiter.
  const MathLayout none = math::delim_box(U'.', &face, text_face(), 1000, 0, kSize);
  EXPECT_TRUE(none.glyphs.empty());
  EXPECT_NEAR(none.width, 0.04f * kSize, 1e-3f);
}

TEST(Delimiter, AssembliesStackToTheHeight) {
  const font::Font& face = mathtest::fixture();
  struct Case {
    char32_t delim;
    float height;  // em
    std::vector<font::GlyphId> glyphs;
  };
  const Case cases[] = {
      {U'(', 1.31f, {kParenBot, kParenExt, kParenTop}},
      {U'(', 1.5f, {kParenBot, kParenExt, kParenExt, kParenTop}},
      {U'(', 3.0f, {kParenBot, kParenExt, kParenExt, kParenExt, kParenExt, kParenExt, kParenExt, kParenTop}},
      {U'{', 2.0f, {kBraceBot, kBraceExt, kBraceExt, kBraceExt, kBraceMid, kBraceExt, kBraceExt, kBraceExt, kBraceTop}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const float centre = -25;
    const float height = c.height * kSize;
    const MathLayout l = math::delim_box(c.delim, &face, text_face(), height, centre, kSize);
    ASSERT_EQ(glyphs_of(l), c.glyphs);
    // Exactly as tall as asked (the overlap takes up the excess), centred.
    EXPECT_NEAR(l.ascent + l.descent, height, 1e-3f);
    EXPECT_NEAR((l.descent - l.ascent) / 2, centre, 1e-3f);
    // The bottom part's lower edge is the bottom, the top part's upper edge the top.
    auto lower_edge = [&](const math::GlyphItem& g) { return g.y - kSize * (**face.glyph_bbox(g.glyph)).y_min / 1000; };
    auto upper_edge = [&](const math::GlyphItem& g) { return g.y - kSize * (**face.glyph_bbox(g.glyph)).y_max / 1000; };
    EXPECT_NEAR(lower_edge(l.glyphs.front()), l.descent, 1e-3f);
    EXPECT_NEAR(upper_edge(l.glyphs.back()), -l.ascent, 1e-3f);
    for (std::size_t i = 1; i < l.glyphs.size(); ++i) EXPECT_LT(l.glyphs[i].y, l.glyphs[i - 1].y);
    for (const auto& g : l.glyphs) EXPECT_EQ(g.font, math::kMathFontByte);
  }
}

// What a construction that cannot be used falls back to: the text face's own
// glyph, stretched to the height.
TEST(Delimiter, FallsBackToTheTextGlyph) {
  const Bytes original = mathtest::fixture_bytes();
  const Offsets at(original);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> patch;
    char32_t delim;
    float height;  // em
  };
  const Case cases[] = {
      {"variant without an outline", [](Bytes&) {}, U'[', 0.9f},
      {"no variant tall enough, no assembly", [](Bytes&) {}, U'|', 2.0f},
      {"variant id past the face",
       [&](Bytes& b) { set16(b, at.paren + 4 + 4, 999); },  // the second variant's glyph
       U'(', 0.86f},
      {"part id past the face", [&](Bytes& b) { set16(b, at.paren_assembly + 6 + 10, 0xFFFF); }, U'(', 3.0f},
      {"65535 parts",
       [&](Bytes& b) {
         relocate_assembly(b, std::vector<std::array<std::uint16_t, 5>>(0xFFFF, {kParenExt, 0, 0, 10, 1}));
       },
       U'(', 3.0f},
      {"one part", [&](Bytes& b) { relocate_assembly(b, {{kParenBot, 0, 0, 500, 0}}); }, U'(', 3.0f},
  };
  const font::Font& text = *text_face();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = original;
    c.patch(bytes);
    const font::Font face = parse(bytes);
    const float height = c.height * kSize;
    const MathLayout l = math::delim_box(c.delim, &face, &text, height, 0, kSize);
    ASSERT_EQ(l.glyphs.size(), 1u);
    const math::GlyphItem& g = l.glyphs[0];
    EXPECT_EQ(g.glyph, *text.glyph_for_char(c.delim));
    EXPECT_EQ(g.font, 0);
    const auto box = **text.glyph_bbox(g.glyph);
    const float natural = kSize * (box.y_max - box.y_min) / text.units_per_em();
    EXPECT_NEAR(g.scale_y, std::max(height / natural, 1.0f), 1e-4f);
    EXPECT_NEAR(l.descent - l.ascent, 0, 1e-3f);
    EXPECT_NEAR(l.ascent + l.descent, std::max(height, natural), 1e-3f);
  }
}

// Crafted assemblies stay bounded: parts that add no height end the rounds,
// and no delimiter makes more than a few hundred items.
TEST(Delimiter, AssemblyBounds) {
  const Bytes original = mathtest::fixture_bytes();
  const Offsets at(original);

  // Every advance 0: no variant is tall enough and rounds add nothing.
  const font::Font& zero_face = mathtest::damaged_fixture(mathtest::Damage::ZeroAdvances);
  const MathLayout flat = math::delim_box(U'(', &zero_face, text_face(), 5 * kSize, 0, kSize);
  EXPECT_EQ(glyphs_of(flat), (std::vector<font::GlyphId>{kParenBot, kParenExt, kParenTop}));

  // 32 extenders of 1 unit that do not overlap, asked for 1000 em: the rounds
  // stop at the item bound.
  Bytes many = original;
  set16(many, at.variants, 0);  // no minimum overlap
  relocate_assembly(many, std::vector<std::array<std::uint16_t, 5>>(font::kMaxAssemblyParts, {kParenExt, 0, 0, 1, 1}));
  const font::Font many_face = parse(many);
  const MathLayout tall = math::delim_box(U'(', &many_face, text_face(), 1000 * kSize, 0, kSize);
  EXPECT_EQ(tall.glyphs.size(), 512u);
  for (const auto& g : tall.glyphs) EXPECT_LT(g.glyph, many_face.num_glyphs());
}

}  // namespace
