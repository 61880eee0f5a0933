// What the formula engine reads of a face's OpenType MATH table.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "font/cmap.h"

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

// One taller form of a glyph: its glyph and its height in em.
struct MathGlyphVariant {
  float advance = 0;  // advanceMeasurement / units per em
  GlyphId glyph = 0;

  friend bool operator==(const MathGlyphVariant&, const MathGlyphVariant&) = default;
};

// One piece of a glyph assembly; lengths in em.
struct MathGlyphPart {
  float start_connector = 0;
  float end_connector = 0;
  float full_advance = 0;
  GlyphId glyph = 0;
  std::uint8_t flags = 0;  // bit 0: an extender, repeated as often as needed

  bool extender() const { return (flags & 1) != 0; }
  friend bool operator==(const MathGlyphPart&, const MathGlyphPart&) = default;
};

// How one glyph grows vertically: its variants in table order (smallest
// first), the parts of its assembly bottom first (empty without one), and the
// face's minimum overlap of neighbouring parts. Glyph ids are as stored: they
// may lie past the face's glyph count in a damaged face.
struct MathVertVariants {
  std::vector<MathGlyphVariant> variants;
  std::vector<MathGlyphPart> parts;
  float min_connector_overlap = 0;
};

// Bounds on what one construction may cost, far above any real math face
// (DejaVu Math TeX Gyre has at most 7 variants and 5 parts): variants past
// the first kMaxMathVariants are not read, and an assembly of more than
// kMaxAssemblyParts parts is left out as if absent.
inline constexpr std::uint32_t kMaxMathVariants = 64;
inline constexpr std::uint32_t kMaxAssemblyParts = 32;

// The glyph's index in the OpenType Coverage table at `coverage` (formats 1
// and 2); none when the glyph is not covered, the table cannot be read where
// the lookup looks, or the index would not fit in 16 bits. Both formats are
// searched by bisection over their sorted arrays.
std::optional<std::uint16_t> coverage_index(base::ByteView data, std::uint64_t coverage, GlyphId glyph);

}  // namespace font
