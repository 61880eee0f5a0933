// Typesetting: the placeholder of an empty list, operator gaps, limits and
// scripts, script sizes, fences, matrices, accents, radicals, the faces a
// character is drawn with, and the bounds that keep any face and any tree
// finite. Lengths are checked in em at mathtest::kSize.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "layout_faces.h"
#include "math/layout.h"
#include "math/parser.h"

namespace {

using math::MathLayout;
using math::PathStep;
using math::SlotKind;
using mathtest::kSize;

constexpr float kEm = 1e-4f;  // tolerance, in em

float em(float units) { return units / kSize; }

// The caret stops of the list at `path`, by index.
std::vector<math::CaretStop> stops(const MathLayout& layout, const std::vector<PathStep>& path) {
  std::vector<math::CaretStop> out;
  for (const math::CaretStop& c : layout.carets) {
    const auto p = layout.path(c.path);
    if (std::equal(p.begin(), p.end(), path.begin(), path.end())) out.push_back(c);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  return out;
}

float glyph_width(const math::MathContext& context, char32_t ch, float size = kSize) {
  return math::glyph_box(context, ch, size, {}).width;
}

TEST(Layout, EmptyFormulaIsOnePlaceholder) {
  for (const char* text : {"", "  ", "{}"}) {
    SCOPED_TRACE(text);
    const MathLayout top = math::typeset(text, mathtest::cambria(), kSize);
    // "{}" is a group: the placeholder is its body's, one level down.
    const MathLayout& l = top;
    EXPECT_TRUE(l.glyphs.empty());
    EXPECT_TRUE(l.rules.empty());
    ASSERT_EQ(l.slots.size(), 1u);
    EXPECT_NEAR(em(l.width), 0.55f, kEm);
    EXPECT_NEAR(em(l.ascent), 0.62f, kEm);
    EXPECT_NEAR(em(l.descent), 0.14f, kEm);
    const math::SlotBox& s = l.slots[0];
    EXPECT_NEAR(em(s.x), 0.06f, kEm);
    EXPECT_NEAR(em(s.y), -0.62f, kEm);
    EXPECT_NEAR(em(s.width), 0.43f, kEm);
    EXPECT_NEAR(em(s.height), 0.76f, kEm);
    const auto slot_path = l.path(s.path);
    const auto placeholder = stops(l, std::vector<PathStep>(slot_path.begin(), slot_path.end()));
    ASSERT_EQ(placeholder.size(), 1u);
    EXPECT_EQ(placeholder[0].index, 0u);
    EXPECT_NEAR(em(placeholder[0].x), 0.1f, kEm);
    EXPECT_NEAR(em(placeholder[0].top), -0.62f, kEm);
    EXPECT_NEAR(em(placeholder[0].bottom), 0.14f, kEm);
  }
  const MathLayout empty = math::typeset("", mathtest::cambria(), kSize);
  EXPECT_EQ(empty.carets.size(), 1u);
  EXPECT_EQ(empty.path(empty.slots[0].path).size(), 0u);
}

// The gap before each atom of a one-level formula: caret x minus the end of
// the atom before it.
TEST(Layout, OperatorGaps) {
  struct Case {
    const char* text;
    std::u32string chars;  // the atoms, for their widths
    std::vector<float> gaps;
  };
  const Case cases[] = {
      {"ab", U"ab", {0, 0}},
      {"a+b", U"a+b", {0, 0.14f, 0.14f}},
      {"+a", U"+a", {0, 0.14f}},
      {"a+", U"a+", {0, 0.14f}},
      {"a=-b", U"a=-b", {0, 0.14f, 0.14f, 0.14f}},
      {"a<b>c", U"a<b>c", {0, 0.14f, 0.14f, 0.14f, 0.14f}},
      {"a\\leq\\geq b", U"a≤≥b", {0, 0.14f, 0.14f, 0.14f}},
      {"x\\to y\\Rightarrow z", U"x→y⇒z", {0, 0.14f, 0.14f, 0.14f, 0.14f}},
      {"\\pm x", U"±x", {0, 0.14f}},
      {"a,b", U"a,b", {0, 0, 0}},
      {"a\\cdot b\\times c", U"a·b×c", {0, 0.14f, 0.14f, 0.14f, 0.14f}},
      {"a\\ast b", U"a∗b", {0, 0, 0}},  // not one of the spaced operators
  };
  const math::MathContext context = mathtest::cambria();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const MathLayout l = math::typeset(c.text, context, kSize);
    const auto top = stops(l, {});
    ASSERT_EQ(top.size(), c.chars.size() + 1);
    float end = 0;
    for (std::size_t i = 0; i < c.chars.size(); ++i) {
      EXPECT_NEAR(em(top[i].x - end), c.gaps[i], kEm) << "before atom " << i;
      end = top[i].x + glyph_width(context, c.chars[i]);
    }
    EXPECT_NEAR(top.back().x, end, kEm * kSize) << "no gap after the last atom";
    EXPECT_NEAR(l.width, end, kEm * kSize);
  }
}

// Horizontal extent of a list from its first and last caret stop.
struct Span {
  float left, right;
  float centre() const { return (left + right) / 2; }
};
Span span_of(const MathLayout& l, const std::vector<PathStep>& path) {
  const auto s = stops(l, path);
  return {s.front().x, s.back().x};
}

TEST(Layout, LimitsAboveAndBelow) {
  const math::MathContext context = mathtest::cambria();
  const std::vector<PathStep> sup = {{0, 0, SlotKind::Superscript}};
  const std::vector<PathStep> sub = {{0, 0, SlotKind::Subscript}};

  const MathLayout sum = math::typeset("\\sum_{i=1}^n", context, kSize);
  ASSERT_FALSE(sum.glyphs.empty());
  const math::GlyphItem& op = sum.glyphs[0];
  EXPECT_NEAR(op.size, 1.35f * kSize, 1e-3f);
  const float op_width = math::glyph_box(context, 0x2211, 1.35f * kSize, {}).width;
  EXPECT_NEAR(op.x + op_width / 2, sum.width / 2, 1e-3f);
  EXPECT_NEAR(span_of(sum, sup).centre(), sum.width / 2, 1e-3f);
  EXPECT_NEAR(span_of(sum, sub).centre(), sum.width / 2, 1e-3f);
  // Items: the operator, then the superscript "n", then the subscript "i=1";
  // each script lies wholly above or below the operator.
  const math::MathLayout op_box = math::glyph_box(context, 0x2211, 1.35f * kSize, {});
  ASSERT_EQ(sum.glyphs.size(), 5u);
  EXPECT_LT(sum.glyphs[1].y, op.y - op_box.ascent);
  for (std::size_t i = 1; i < sum.glyphs.size(); ++i) EXPECT_NEAR(sum.glyphs[i].size, 0.73f * kSize, 1e-3f);
  for (std::size_t i = 2; i < sum.glyphs.size(); ++i) EXPECT_GT(sum.glyphs[i].y, op.y + op_box.descent);

  const MathLayout integral = math::typeset("\\int_0^1", context, kSize);
  const float int_width = math::glyph_box(context, 0x222B, 1.35f * kSize, {}).width;
  EXPECT_NEAR(span_of(integral, sup).left, int_width, 1e-3f);
  EXPECT_NEAR(span_of(integral, sub).left, int_width, 1e-3f);

  // "lim" takes its subscript under it, centred on the box of the name
  // (which ends 0.12 em after the letters).
  const MathLayout lim = math::typeset("\\lim_{x\\to 0}", context, kSize);
  const Span under = span_of(lim, sub);
  EXPECT_NEAR(under.centre(), lim.width / 2, 1e-3f);
  for (const auto& s : stops(lim, sub)) EXPECT_GT(s.top, 0);
  const MathLayout name = math::layout_field(math::field::Func{"lim"}, context, kSize, {}, 0, {});
  EXPECT_NEAR(lim.glyphs[0].x, (lim.width - name.width) / 2, 1e-3f);

  // Other function names keep their scripts to the right.
  const MathLayout sin = math::typeset("\\sin^2", context, kSize);
  EXPECT_NEAR(span_of(sin, sup).left, math::layout_field(math::field::Func{"sin"}, context, kSize, {}, 0, {}).width,
              1e-3f);
}

TEST(Layout, ScriptSizes) {
  auto sizes = [](const MathLayout& l) {
    std::vector<float> out;
    for (const auto& g : l.glyphs) out.push_back(g.size / kSize);
    return out;
  };
  auto with_scale = [](float scale) {
    math::MathContext c = mathtest::cambria();
    c.constants.script_percent_scale_down = scale;
    return c;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    math::MathContext context;
    const char* text;
    std::vector<float> sizes;
  };
  const Case cases[] = {
      {"built-in", mathtest::cambria(), "x^{y^{z}}", {1, 0.73f, 0.5329f}},
      {"DejaVu Math", mathtest::cambria_math(), "x^{y^{z}}", {1, 0.8f, 0.64f}},
      {"subscripts alike", mathtest::cambria(), "x_{y_{z}}", {1, 0.73f, 0.5329f}},
      {"fractions keep the size", mathtest::cambria(), "\\frac{x}{y}", {1, 1}},
      {"root index", mathtest::cambria(), "\\sqrt[n]{x}", {0.6f, 1, 1}},
      {"scale 1", with_scale(1), "x^{y^{z}}", {1, 1, 1}},
      {"scale 0.5", with_scale(0.5f), "x^{y^{z}}", {1, 0.5f, 0.25f}},
      // A face's nonsense falls back to the built-in 73 %.
      {"scale 0", with_scale(0), "x^{y^{z}}", {1, 0.73f, 0.5329f}},
      {"scale -0.5", with_scale(-0.5f), "x^{y^{z}}", {1, 0.73f, 0.5329f}},
      {"scale 327.67", with_scale(327.67f), "x^{y^{z}}", {1, 0.73f, 0.5329f}},
      {"scale NaN", with_scale(nan), "x^{y^{z}}", {1, 0.73f, 0.5329f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = sizes(math::typeset(c.text, c.context, kSize));
    ASSERT_EQ(got.size(), c.sizes.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.sizes[i], 1e-5f) << i;
  }
}

// The fixture face as the formula's regular face with its script percentage
// patched to 32 767 (327.67): its constants are read, the scale is not used.
TEST(Layout, FaceWithAbsurdScriptPercentage) {
  const font::Font& patched = mathtest::damaged_fixture(mathtest::Damage::HugeScriptPercentage);
  ASSERT_NEAR(patched.math_constants()->script_percent_scale_down, 327.67f, 1e-3f);

  math::MathContext c;
  c.faces = {&patched, &patched, &patched, &patched};
  c.constants = *patched.math_constants();
  c.math_font = &patched;
  const MathLayout l = math::typeset("x^{x^{x^{x}}}", c, kSize);
  ASSERT_EQ(l.glyphs.size(), 4u);
  EXPECT_NEAR(l.glyphs[3].size, kSize * 0.73f * 0.73f * 0.73f, 1e-3f);
  EXPECT_LT(l.ascent, 2 * kSize);
}

TEST(Layout, FenceHeights) {
  // The fixture's "(" has variants of 0.8, 0.9 and 1.3 em: a body shorter
  // than 0.7 em asks for 0.86 em and gets the 0.9 one.
  const math::MathContext context = mathtest::with_math_font(mathtest::fixture());
  constexpr font::GlyphId kParen = 3, kParenV1 = 7, kParenV2 = 8;
  struct Case {
    const char* text;
    font::GlyphId glyph;
  };
  const Case cases[] = {
      {"\\left(x\\right.", kParenV1},
      {"\\left(-\\right.", kParenV1},
      {"\\left(\\right.", kParenV2},  // the empty body's placeholder is 0.76 em tall
      {"\\left(\\frac{x}{x}\\right.", 0},  // taller than any variant: assembled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const MathLayout l = math::typeset(c.text, context, kSize);
    std::vector<font::GlyphId> parens;
    for (const auto& g : l.glyphs) {
      if (g.font == math::kMathFontByte) parens.push_back(g.glyph);
    }
    if (c.glyph != 0) {
      EXPECT_EQ(parens, std::vector<font::GlyphId>{c.glyph});
    } else {
      EXPECT_GE(parens.size(), 3u);
      EXPECT_EQ(std::count(parens.begin(), parens.end(), kParen), 0);
    }
  }
  // The null delimiter is 0.04 em wide and draws nothing.
  const MathLayout bare = math::typeset("\\left.x\\right.", context, kSize);
  EXPECT_NEAR(em(stops(bare, {{0, 0, SlotKind::FenceBody}})[0].x), 0.04f, kEm);
  EXPECT_NEAR(em(bare.width), 0.08f + em(glyph_width(context, U'x')), kEm);
}

TEST(Layout, MatrixCells) {
  const math::MathContext context = mathtest::cambria();
  const MathLayout ragged = math::typeset("\\begin{pmatrix}1&2\\\\3\\end{pmatrix}", context, kSize);
  const MathLayout full = math::typeset("\\begin{pmatrix}1&2\\\\3&2\\end{pmatrix}", context, kSize);
  // Two columns; the missing cell takes no room.
  EXPECT_FLOAT_EQ(ragged.width, full.width);
  EXPECT_TRUE(ragged.slots.empty());
  for (std::uint32_t cell : {0u, 1u, 2u}) {
    EXPECT_EQ(stops(ragged, {{0, cell, SlotKind::Cell}}).size(), 2u) << cell;
  }
  EXPECT_TRUE(stops(ragged, {{0, 3, SlotKind::Cell}}).empty());
  // "1" and "3" share the first column, centred in it.
  EXPECT_NEAR(span_of(ragged, {{0, 0, SlotKind::Cell}}).centre(), span_of(ragged, {{0, 2, SlotKind::Cell}}).centre(),
              1e-3f);
  // The block is centred 0.25 em above the baseline.
  EXPECT_NEAR(em(ragged.ascent - ragged.descent), 0.5f, kEm);
}

// A matrix of one row of 70 000 cells over 69 999 rows of one: its cells are
// laid out (not rows x longest row), and the cells whose index row x 70 000 +
// column would pass 32 bits are left out instead of wrapping.
TEST(Layout, RaggedMatrixCellIndices) {
  constexpr std::uint32_t kColumns = 70000;
  math::field::Matrix m;
  m.rows.resize(kColumns);
  m.rows[0].assign(kColumns, math::List(1, math::Atom(math::field::Char{U'x'})));
  for (std::uint32_t r = 1; r < kColumns; ++r) m.rows[r].assign(1, math::List(1, math::Atom(math::field::Char{U'y'})));
  const math::List tree(1, math::Atom(std::move(m)));
  const MathLayout l = math::layout_list(tree, mathtest::cambria(), kSize, {});

  std::uint64_t cells = 0;
  std::uint32_t largest = 0;
  for (const auto& c : l.carets) {
    const auto p = l.path(c.path);
    if (p.size() == 1 && c.index == 0) {
      ASSERT_EQ(p[0].kind, SlotKind::Cell);
      ++cells;
      largest = std::max(largest, p[0].cell);
    }
  }
  constexpr std::uint64_t kLastRow = 0xFFFFFFFFull / kColumns;  // 61 356
  EXPECT_EQ(cells, kColumns + kLastRow);
  EXPECT_EQ(largest, kLastRow * kColumns);
  EXPECT_EQ(l.glyphs.size(), cells);
}

TEST(Layout, AccentForms) {
  const auto& caladea = mathtest::caladea()[0];
  const math::MathContext context = mathtest::cambria();
  math::MathContext spacing_only;  // the fixture has U+02C6 but no combining marks
  spacing_only.faces = {&mathtest::fixture(), &mathtest::fixture(), &mathtest::fixture(), &mathtest::fixture()};
  struct Case {
    const char* name;
    const math::MathContext& context;
    const char* text;
    font::GlyphId glyph;
    float scale;
  };
  const Case cases[] = {
      {"combining circumflex", context, "\\hat{x}", *caladea.glyph_for_char(0x0302), 1},
      {"combining tilde", context, "\\tilde{x}", *caladea.glyph_for_char(0x0303), 1},
      {"no combining arrow: the arrow", context, "\\vec{x}", *caladea.glyph_for_char(0x2192), 0.62f},
      {"spacing circumflex", spacing_only, "\\hat{x}", *mathtest::fixture().glyph_for_char(0x02C6), 0.62f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MathLayout l = math::typeset(c.text, c.context, kSize);
    ASSERT_EQ(l.glyphs.size(), 2u);
    const math::GlyphItem& mark = l.glyphs[1];
    EXPECT_EQ(mark.glyph, c.glyph);
    EXPECT_NEAR(mark.size, c.scale * kSize, 1e-3f);
    EXPECT_EQ(mark.face, 0);
    EXPECT_EQ(mark.font, 0);
    // Its ink sits 0.05 em above the body, centred over it.
    const font::Font& face = *c.context.faces[0];
    const auto box = **face.glyph_bbox(mark.glyph);
    const float k = mark.size / face.units_per_em();
    const math::MathLayout x = math::glyph_box(c.context, U'x', kSize, {});
    EXPECT_NEAR(mark.y - box.y_min * k, -x.ascent - 0.05f * kSize, 1e-3f);
    EXPECT_NEAR(mark.x + (box.x_min + box.x_max) * k / 2, x.width / 2, 1e-3f);
    EXPECT_NEAR(l.ascent, x.ascent + 0.05f * kSize + (box.y_max - box.y_min) * k, 1e-3f);
  }
  // Without a glyph the mark is taken as 0.6 x 0.5 em, centred over the body
  // with its bottom 0.05 em above the body's top.
  const MathLayout l = math::typeset("\\tilde{x}", spacing_only, kSize);
  const math::MathLayout x = math::glyph_box(spacing_only, U'x', kSize, {});
  const float z = 0.62f * kSize;
  EXPECT_NEAR(l.glyphs[1].x, (x.width - 0.6f * z) / 2, 1e-3f);
  EXPECT_NEAR(l.glyphs[1].y, -x.ascent - 0.05f * kSize, 1e-3f);
  EXPECT_NEAR(l.ascent, x.ascent + 0.05f * kSize + 0.5f * z, 1e-3f);

  // Bars and dots are rules.
  EXPECT_EQ(math::typeset("\\bar{x}", context, kSize).rules.size(), 1u);
  EXPECT_EQ(math::typeset("\\dot{x}", context, kSize).rules.size(), 1u);
  EXPECT_EQ(math::typeset("\\ddot{x}", context, kSize).rules.size(), 2u);
}

TEST(Layout, RadicalSpansBarToRadicandDepth) {
  const math::MathContext context = mathtest::cambria();
  const auto& face = mathtest::caladea()[0];
  const auto sign = *face.glyph_for_char(0x221A);
  const auto box = **face.glyph_bbox(sign);
  const float upem = face.units_per_em();
  for (const char* text : {"\\sqrt{x}", "\\sqrt{\\frac{a}{b}}", "\\sqrt{}"}) {
    SCOPED_TRACE(text);
    const MathLayout l = math::typeset(text, context, kSize);
    const math::GlyphItem* g = nullptr;
    for (const auto& item : l.glyphs) {
      if (item.glyph == sign) g = &item;
    }
    ASSERT_NE(g, nullptr);
    ASSERT_FALSE(l.rules.empty());
    const math::Rule& bar = l.rules.back();
    EXPECT_NEAR(em(bar.height), 0.0649f, kEm);
    const float top = g->y - kSize * box.y_max * g->scale_y / upem;
    const float bottom = g->y - kSize * box.y_min * g->scale_y / upem;
    EXPECT_NEAR(top, bar.y, 1e-3f);
    EXPECT_NEAR(bottom, l.descent, 1e-3f);
    EXPECT_FLOAT_EQ(g->band, 0.1f * (box.y_max - box.y_min));
    EXPECT_NEAR(em(l.ascent + bar.y), 0.0649f, kEm);  // the extra ascender over the bar
    EXPECT_NEAR(bar.x + bar.width + 0.1f * kSize, l.width, 1e-3f);
  }
}

// The face of each character: the chosen face when it has the character,
// else the mathematical font, else the chosen face's glyph 0.
TEST(Layout, GlyphFaces) {
  const math::MathContext context = mathtest::cambria();
  const auto& caladea = mathtest::caladea();
  const font::Font& dejavu = mathtest::dejavu_math();
  struct Case {
    const char* name;
    char32_t ch;
    math::Style style;
    font::GlyphId glyph;
    std::uint8_t face;
    std::uint8_t font;
  };
  const math::Style bold{1, 2, 0};
  const Case cases[] = {
      {"letter, italic by default", U'x', {}, *caladea[1].glyph_for_char(U'x'), 1, 0},
      {"digit, upright", U'2', {}, *caladea[0].glyph_for_char(U'2'), 0, 0},
      {"bold letter", U'x', bold, *caladea[3].glyph_for_char(U'x'), 3, 0},
      {"upright letter", U'x', {2, 0, 0}, *caladea[0].glyph_for_char(U'x'), 0, 0},
      {"Greek only in the math font", 0x03B1, {}, *dejavu.glyph_for_char(0x03B1), 0, 255},
      {"bold Greek, same", 0x03B1, bold, *dejavu.glyph_for_char(0x03B1), 0, 255},
      {"contour integral", 0x222E, {}, *dejavu.glyph_for_char(0x222E), 0, 255},
      {"in neither face", 0x0378, {}, 0, 0, 0},
      {"the math font asked for", U'x', {2, 2, 255}, *dejavu.glyph_for_char(U'x'), 1, 255},
      {"an alternate family that does not exist", U'x', {2, 2, 7}, *caladea[1].glyph_for_char(U'x'), 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MathLayout l = math::glyph_box(context, c.ch, kSize, c.style);
    ASSERT_EQ(l.glyphs.size(), 1u);
    EXPECT_EQ(l.glyphs[0].glyph, c.glyph);
    EXPECT_EQ(l.glyphs[0].face, c.face);
    EXPECT_EQ(l.glyphs[0].font, c.font);
    const font::Font* drawn = math::face_of(context, c.font, c.face);
    ASSERT_NE(drawn, nullptr);
    EXPECT_FLOAT_EQ(l.width, kSize * *drawn->advance(c.glyph) / drawn->units_per_em());
  }
  // Without a mathematical font a missing character is glyph 0.
  const MathLayout missing = math::glyph_box(mathtest::without_math_font(), 0x03B1, kSize, {});
  ASSERT_EQ(missing.glyphs.size(), 1u);
  EXPECT_EQ(missing.glyphs[0].glyph, 0);
  EXPECT_EQ(missing.glyphs[0].font, 0);
  // Settings that make every letter upright or italic.
  math::MathContext upright = context;
  upright.default_italic = 0;
  EXPECT_EQ(math::glyph_box(upright, U'x', kSize, {}).glyphs[0].face, 0);
  math::MathContext italic = context;
  italic.default_italic = 1;
  EXPECT_EQ(math::glyph_box(italic, U'2', kSize, {}).glyphs[0].face, 1);
}

// A family without MATH and no mathematical font: the built-in constants and
// the text face's own parentheses, stretched.
TEST(Layout, FamilyWithoutMathTable) {
  const math::MathContext context = mathtest::without_math_font();
  const auto paren = *mathtest::caladea()[0].glyph_for_char(U'(');
  const MathLayout l = math::typeset("\\left(\\frac{a}{b}\\right)", context, kSize);
  std::size_t parens = 0;
  for (const auto& g : l.glyphs) {
    EXPECT_EQ(g.font, 0);
    if (g.glyph == paren) {
      ++parens;
      EXPECT_GT(g.scale_y, 1.2f);
      EXPECT_EQ(g.band, 0);
    }
  }
  EXPECT_EQ(parens, 1u);  // ")" is another glyph
  ASSERT_EQ(l.rules.size(), 1u);
  EXPECT_NEAR(em(l.rules[0].height), 0.0649f, kEm);
  EXPECT_NEAR(em(l.rules[0].y + l.rules[0].height / 2), -0.2856f, kEm);  // on the built-in axis

  // With DejaVu Math as the mathematical font the fences are its glyphs.
  const MathLayout with_math = math::typeset("\\left(\\frac{a}{b}\\right)", mathtest::cambria(), kSize);
  std::size_t from_math_font = 0;
  for (const auto& g : with_math.glyphs) from_math_font += g.font == math::kMathFontByte;
  EXPECT_GE(from_math_font, 2u);
}

// A box holds all it draws, so that an image cut to it loses nothing: a
// subscript taller than its drop reaches above its base, and a one-row
// matrix's parentheses are taller than the row.
TEST(Layout, BoxesHoldTheirInk) {
  const math::MathContext context = mathtest::cambria_math();
  const font::Font& face = mathtest::dejavu_math();
  for (const char* text : {"x_{\\frac{a}{b}}", "x^{\\int}", "\\begin{pmatrix}1\\end{pmatrix}",
                           "\\begin{Vmatrix}\\end{Vmatrix}"}) {
    SCOPED_TRACE(text);
    const MathLayout l = math::typeset(text, context, kSize);
    float top = 0, bottom = 0;
    for (const auto& g : l.glyphs) {
      const auto box = **face.glyph_bbox(g.glyph);
      const float k = g.size * g.scale_y / face.units_per_em();
      top = std::min(top, g.y - box.y_max * k);
      bottom = std::max(bottom, g.y - box.y_min * k);
    }
    for (const auto& r : l.rules) top = std::min(top, r.y);
    EXPECT_GE(top, -l.ascent - 1e-3f);
    EXPECT_LE(bottom, l.descent + 1e-3f);
  }
}

TEST(Layout, SizesThatGiveNothing) {
  const math::MathContext context = mathtest::cambria();
  const float inf = std::numeric_limits<float>::infinity();
  for (float size : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, 2 * math::kMaxLayoutSize}) {
    SCOPED_TRACE(size);
    const MathLayout layouts[] = {
        math::typeset("x^2", context, size),
        math::layout_list(math::parse("x"), context, size, {}),
        math::layout_field(math::field::Char{U'x'}, context, size, {}, 0, {}),
        math::glyph_box(context, U'x', size, {}),
        math::delim_box(U'(', context.math_font, context.faces[0], kSize, 0, size),
        math::layout_sqrt(math::typeset("x", context, kSize), context, size),
    };
    for (const MathLayout& l : layouts) {
      EXPECT_TRUE(l.glyphs.empty() && l.rules.empty() && l.carets.empty() && l.slots.empty());
      EXPECT_EQ(l.width, 0);
      EXPECT_EQ(l.ascent, 0);
      EXPECT_EQ(l.descent, 0);
    }
  }
  EXPECT_TRUE(math::delim_box(U'(', nullptr, context.faces[0], inf, 0, kSize).glyphs.empty());
}

TEST(Layout, HandBuiltTrees) {
  const math::MathContext context = mathtest::cambria();
  // Space widths that are not finite take no room.
  math::List spaces;
  spaces.emplace_back(math::field::Space{std::numeric_limits<float>::quiet_NaN()});
  spaces.emplace_back(math::field::Space{std::numeric_limits<float>::infinity()});
  spaces.emplace_back(math::field::Space{1e30f});
  const MathLayout l = math::layout_list(spaces, context, kSize, {});
  EXPECT_TRUE(std::isfinite(l.width));
  EXPECT_NEAR(em(l.width), 1000, kEm);

  // A nest far deeper than the reader makes: lists below the layout's depth
  // bound are left empty, and nothing runs out of stack.
  math::List tree(1, math::Atom(math::field::Char{U'x'}));
  for (int i = 0; i < 100000; ++i) {
    math::Atom group(math::field::Group{std::move(tree)});
    tree.clear();
    tree.push_back(std::move(group));
  }
  const MathLayout deep = math::layout_list(tree, context, kSize, {});
  EXPECT_EQ(deep.carets.size(), 2 * (math::kMaxLayoutDepth + 1));
  EXPECT_TRUE(deep.glyphs.empty());
}

// The pieces as callers use them: a field laid out below a given path, the
// radical around a finished radicand, and appending a layout to another.
TEST(Layout, Pieces) {
  const math::MathContext context = mathtest::cambria();
  const std::vector<PathStep> path = {{3, 0, SlotKind::Numerator}};
  const MathLayout group =
      math::layout_field(math::field::Group{math::parse("ab")}, context, kSize, path, 5, {});
  const auto inner = stops(group, {{3, 0, SlotKind::Numerator}, {5, 0, SlotKind::Body}});
  EXPECT_EQ(inner.size(), 3u);
  EXPECT_EQ(group.carets.size(), 3u);

  const MathLayout radicand = math::typeset("x", context, kSize);
  const MathLayout radical = math::layout_sqrt(radicand, context, kSize);
  const MathLayout whole = math::typeset("\\sqrt{x}", context, kSize);
  EXPECT_FLOAT_EQ(radical.width, whole.width);
  EXPECT_FLOAT_EQ(radical.ascent, whole.ascent);
  EXPECT_FLOAT_EQ(radical.descent, whole.descent);
  ASSERT_EQ(radical.glyphs.size(), whole.glyphs.size());
  EXPECT_EQ(radical.carets.size(), 2u);
  EXPECT_FLOAT_EQ(radical.carets[0].x, stops(whole, {{0, 0, SlotKind::Radicand}})[0].x);

  MathLayout target = math::typeset("\\frac{}{y}", context, kSize);
  const std::size_t before = target.carets.size();
  group.append_into(10, -20, target);
  ASSERT_EQ(target.carets.size(), before + group.carets.size());
  const math::CaretStop& moved = target.carets[before];
  EXPECT_FLOAT_EQ(moved.x, group.carets[0].x + 10);
  EXPECT_FLOAT_EQ(moved.top, group.carets[0].top - 20);
  const auto moved_path = target.path(moved.path);
  const auto original_path = group.path(group.carets[0].path);
  EXPECT_TRUE(std::equal(moved_path.begin(), moved_path.end(), original_path.begin(), original_path.end()));
  EXPECT_EQ(target.path(target.slots[0].path).size(), 1u);  // the numerator's slot keeps its own path

  MathLayout twice = group;
  twice.append_into(100, 0, twice);
  ASSERT_EQ(twice.carets.size(), 2 * group.carets.size());
  EXPECT_FLOAT_EQ(twice.carets.back().x, group.carets.back().x + 100);
}

}  // namespace
