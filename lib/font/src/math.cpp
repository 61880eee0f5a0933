// The OpenType MATH table: the MathConstants subtable.
#include <iterator>

#include "font/font.h"

namespace font {

namespace {

constexpr std::uint64_t kMathConstantsSize = 214;

// Where each value of the constant record lies in MathConstants. Lengths are
// MathValueRecords, whose first field is the value in design units; the three
// percentages are plain int16 values.
struct Field {
  float MathConstants::*member;
  std::uint16_t offset;
  bool percentage;
};

constexpr Field kFields[] = {
    {&MathConstants::script_percent_scale_down, 0, true},
    {&MathConstants::script_script_percent_scale_down, 2, true},
    {&MathConstants::axis_height, 12, false},
    {&MathConstants::subscript_shift_down, 24, false},
    {&MathConstants::subscript_top_max, 28, false},
    {&MathConstants::subscript_baseline_drop_min, 32, false},
    {&MathConstants::superscript_shift_up, 36, false},
    {&MathConstants::superscript_bottom_min, 44, false},
    {&MathConstants::superscript_baseline_drop_max, 48, false},
    {&MathConstants::sub_superscript_gap_min, 52, false},
    {&MathConstants::superscript_bottom_max_with_subscript, 56, false},
    {&MathConstants::upper_limit_gap_min, 64, false},
    {&MathConstants::upper_limit_baseline_rise_min, 68, false},
    {&MathConstants::lower_limit_gap_min, 72, false},
    {&MathConstants::lower_limit_baseline_drop_min, 76, false},
    {&MathConstants::stack_top_shift_up, 80, false},
    {&MathConstants::stack_bottom_shift_down, 88, false},
    {&MathConstants::stack_gap_min, 96, false},
    {&MathConstants::fraction_numerator_shift_up, 120, false},
    {&MathConstants::fraction_denominator_shift_down, 128, false},
    {&MathConstants::fraction_numerator_gap_min, 136, false},
    {&MathConstants::fraction_rule_thickness, 144, false},
    {&MathConstants::fraction_denominator_gap_min, 148, false},
    {&MathConstants::overbar_vertical_gap, 164, false},
    {&MathConstants::overbar_rule_thickness, 168, false},
    {&MathConstants::overbar_extra_ascender, 172, false},
    {&MathConstants::radical_vertical_gap, 188, false},
    {&MathConstants::radical_rule_thickness, 196, false},
    {&MathConstants::radical_extra_ascender, 200, false},
    {&MathConstants::radical_kern_before_degree, 204, false},
    {&MathConstants::radical_kern_after_degree, 208, false},
    {&MathConstants::radical_degree_bottom_raise_percent, 212, true},
};
static_assert(std::size(kFields) == sizeof(MathConstants) / sizeof(float));

}  // namespace

std::optional<MathConstants> Font::math_constants() const {
  const auto math = table(make_tag("MATH"));
  if (!math || units_per_em_ == 0) return std::nullopt;
  const base::ByteView bytes = data();
  const auto relative = bytes.u16be(std::uint64_t{math->offset} + 4);
  if (!relative) return std::nullopt;
  const std::uint64_t start = std::uint64_t{math->offset} + *relative;
  if (!base::range_fits(*relative, kMathConstantsSize, math->length)) return std::nullopt;
  if (!bytes.contains(start, kMathConstantsSize)) return std::nullopt;

  MathConstants constants;
  for (const Field& field : kFields) {
    const float raw = static_cast<float>(*bytes.i16be(start + field.offset));
    constants.*field.member = field.percentage ? raw / 100.0f : raw / static_cast<float>(units_per_em_);
  }
  return constants;
}

}  // namespace font
