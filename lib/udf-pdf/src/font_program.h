// Touches to a subset font program before it is embedded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace udf_pdf::detail {

// Prepares a program made by font::subset_glyf for embedding:
// - the horizontal metrics of every glyph that has no outline in the subset
//   and is not listed in `used` are zeroed: dropped glyphs keep their ids but
//   are never drawn, and their advances and side bearings would otherwise
//   make up half of the compressed program (the last long metric keeps its
//   advance, which the glyphs after it share);
// - the tables are laid out small ones first, then glyf, loca and hmtx, and
//   listed in the directory in tag order as readers that search it expect.
//   With the long zero runs of hmtx last, compressing at the strongest level
//   no longer searches them for every short match in the glyph data, which
//   made it three times slower.
// A program whose directory or tables cannot be read is left as it is.
void prepare_subset(std::vector<std::uint8_t>& program, std::span<const std::uint16_t> used);

}  // namespace udf_pdf::detail
