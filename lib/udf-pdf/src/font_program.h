// Touches to a subset font program before it is embedded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace udf_pdf::detail {

// Zeroes the horizontal metrics of every glyph that has no outline in the
// subset and is not listed in `used`: glyphs dropped from the subset keep
// their ids but are never drawn, and their advances and side bearings would
// otherwise make up half of the compressed program. The last long metric
// keeps its advance, which the glyphs after it share. A program whose
// tables cannot be read is left as it is.
void clear_unused_metrics(std::vector<std::uint8_t>& program, std::span<const std::uint16_t> used);

}  // namespace udf_pdf::detail
