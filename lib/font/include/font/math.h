// What the formula engine reads of a face's OpenType MATH table.
#pragma once

namespace font {

// The MathConstants values that math typesetting uses, in em: every length is
// the table's design-unit value divided by units per em, the percentages are
// divided by 100. Field order is the order of the constant record.
struct MathConstants {
  float script_percent_scale_down = 0;
  float script_script_percent_scale_down = 0;
  float axis_height = 0;
  float subscript_shift_down = 0;
  float subscript_top_max = 0;
  float subscript_baseline_drop_min = 0;
  float superscript_shift_up = 0;
  float superscript_bottom_min = 0;
  float superscript_baseline_drop_max = 0;
  float sub_superscript_gap_min = 0;
  float superscript_bottom_max_with_subscript = 0;
  float upper_limit_gap_min = 0;
  float upper_limit_baseline_rise_min = 0;
  float lower_limit_gap_min = 0;
  float lower_limit_baseline_drop_min = 0;
  float stack_top_shift_up = 0;
  float stack_bottom_shift_down = 0;
  float stack_gap_min = 0;
  float fraction_numerator_shift_up = 0;
  float fraction_denominator_shift_down = 0;
  float fraction_numerator_gap_min = 0;
  float fraction_rule_thickness = 0;
  float fraction_denominator_gap_min = 0;
  float overbar_vertical_gap = 0;
  float overbar_rule_thickness = 0;
  float overbar_extra_ascender = 0;
  float radical_vertical_gap = 0;
  float radical_rule_thickness = 0;
  float radical_extra_ascender = 0;
  float radical_kern_before_degree = 0;
  float radical_kern_after_degree = 0;
  float radical_degree_bottom_raise_percent = 0;
};

}  // namespace font
