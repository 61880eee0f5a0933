// MATH constants: DejaVu Math TeX Gyre against ttx's dump of its MATH table,
// and faces whose MathConstants do not fit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "font/font.h"
#include "sfnt_builder.h"
#include "support.h"

namespace {

using font::Font;
using font::MathConstants;
using fonttest::Bytes;

struct Named {
  const char* ttx;  // the element ttx writes for the value
  float MathConstants::*field;
  bool percentage;
};

const Named kNamed[] = {
    {"ScriptPercentScaleDown", &MathConstants::script_percent_scale_down, true},
    {"ScriptScriptPercentScaleDown", &MathConstants::script_script_percent_scale_down, true},
    {"AxisHeight", &MathConstants::axis_height, false},
    {"SubscriptShiftDown", &MathConstants::subscript_shift_down, false},
    {"SubscriptTopMax", &MathConstants::subscript_top_max, false},
    {"SubscriptBaselineDropMin", &MathConstants::subscript_baseline_drop_min, false},
    {"SuperscriptShiftUp", &MathConstants::superscript_shift_up, false},
    {"SuperscriptBottomMin", &MathConstants::superscript_bottom_min, false},
    {"SuperscriptBaselineDropMax", &MathConstants::superscript_baseline_drop_max, false},
    {"SubSuperscriptGapMin", &MathConstants::sub_superscript_gap_min, false},
    {"SuperscriptBottomMaxWithSubscript", &MathConstants::superscript_bottom_max_with_subscript, false},
    {"UpperLimitGapMin", &MathConstants::upper_limit_gap_min, false},
    {"UpperLimitBaselineRiseMin", &MathConstants::upper_limit_baseline_rise_min, false},
    {"LowerLimitGapMin", &MathConstants::lower_limit_gap_min, false},
    {"LowerLimitBaselineDropMin", &MathConstants::lower_limit_baseline_drop_min, false},
    {"StackTopShiftUp", &MathConstants::stack_top_shift_up, false},
    {"StackBottomShiftDown", &MathConstants::stack_bottom_shift_down, false},
    {"StackGapMin", &MathConstants::stack_gap_min, false},
    {"FractionNumeratorShiftUp", &MathConstants::fraction_numerator_shift_up, false},
    {"FractionDenominatorShiftDown", &MathConstants::fraction_denominator_shift_down, false},
    {"FractionNumeratorGapMin", &MathConstants::fraction_numerator_gap_min, false},
    {"FractionRuleThickness", &MathConstants::fraction_rule_thickness, false},
    {"FractionDenominatorGapMin", &MathConstants::fraction_denominator_gap_min, false},
    {"OverbarVerticalGap", &MathConstants::overbar_vertical_gap, false},
    {"OverbarRuleThickness", &MathConstants::overbar_rule_thickness, false},
    {"OverbarExtraAscender", &MathConstants::overbar_extra_ascender, false},
    {"RadicalVerticalGap", &MathConstants::radical_vertical_gap, false},
    {"RadicalRuleThickness", &MathConstants::radical_rule_thickness, false},
    {"RadicalExtraAscender", &MathConstants::radical_extra_ascender, false},
    {"RadicalKernBeforeDegree", &MathConstants::radical_kern_before_degree, false},
    {"RadicalKernAfterDegree", &MathConstants::radical_kern_after_degree, false},
    {"RadicalDegreeBottomRaisePercent", &MathConstants::radical_degree_bottom_raise_percent, true},
};
static_assert(std::size(kNamed) == sizeof(MathConstants) / sizeof(float));

// The number in the first value="..." after <name (as an attribute of the
// element itself, or of its <Value> child).
std::optional<int> ttx_value(const std::string& xml, const std::string& name) {
  const std::size_t at = xml.find("<" + name + ">");
  const std::size_t inline_at = xml.find("<" + name + " value=\"");
  const std::size_t from = std::min(at, inline_at);
  if (from == std::string::npos) return std::nullopt;
  const std::size_t value = xml.find("value=\"", from);
  return std::stoi(xml.substr(value + 7));
}

TEST(MathConstants, DejaVuMathAgainstTtx) {
  const auto path = fonttest::system_font("dejavu/DejaVuMathTeXGyre.ttf");
  const auto dump = fonttest::output_dir() / "DejaVuMathTeXGyre.MATH.ttx";
  ASSERT_TRUE(fonttest::run("ttx -q -t MATH -o " + dump.string() + " " + path.string()));
  std::stringstream xml;
  xml << std::ifstream(dump).rdbuf();

  auto face = Font::from_file(path.string());
  ASSERT_TRUE(face) << face.error().message();
  const auto constants = face->math_constants();
  ASSERT_TRUE(constants);
  const float upem = face->units_per_em();
  for (const Named& n : kNamed) {
    SCOPED_TRACE(n.ttx);
    const auto raw = ttx_value(xml.str(), n.ttx);
    ASSERT_TRUE(raw);
    EXPECT_FLOAT_EQ((*constants).*n.field, n.percentage ? *raw / 100.0f : *raw / upem);
  }
  EXPECT_LT(constants->radical_kern_after_degree, 0);
}

// A face with a MATH table of `length` bytes whose MathConstants begin
// `offset` bytes in; the values are 1, 2, 3, ... by int16 position.
Bytes with_math(std::uint16_t offset, std::size_t length, std::uint16_t units_per_em = 1000) {
  Bytes math(length, 0);
  if (length >= 6) fonttest::set16(math, 4, offset);
  for (std::size_t i = offset; i + 1 < length; i += 2) fonttest::set16(math, i, static_cast<std::uint32_t>((i - offset) / 2 + 1));
  fonttest::FaceSpec spec;
  spec.glyphs = {{}};
  spec.advances = {500};
  spec.units_per_em = units_per_em;
  spec.extra = {{"MATH", math}};
  return fonttest::build_face(spec);
}

TEST(MathConstants, NoneUnlessTheConstantsFit) {
  EXPECT_FALSE(fonttest::fixture("basic.ttf").math_constants());

  auto fits = Font::parse(with_math(10, 10 + 214));
  ASSERT_TRUE(fits);
  const auto constants = fits->math_constants();
  ASSERT_TRUE(constants);
  EXPECT_FLOAT_EQ(constants->script_percent_scale_down, 0.01f);  // int16 #1, a percentage
  EXPECT_FLOAT_EQ(constants->axis_height, 7 / 1000.0f);          // int16 #7: the value of the second record
  EXPECT_FLOAT_EQ(constants->radical_degree_bottom_raise_percent, 1.07f);

  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes past_data = with_math(10, 10 + 214);
  past_data.resize(past_data.size() - 4);  // MATH is the last table: cut into it
  const Case cases[] = {
      {"one byte short of the table", with_math(10, 10 + 213)},
      {"offset past the table", with_math(0xFFF0, 300)},
      {"header cut", with_math(0, 5)},
      {"past the data", past_data},
      {"no units per em", with_math(10, 10 + 214, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto face = Font::parse(c.bytes);
    ASSERT_TRUE(face) << face.error().message();
    EXPECT_FALSE(face->math_constants());
  }
}

}  // namespace
