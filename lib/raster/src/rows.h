// The spans of each pixel row from the chains that reach it. A row's four
// samples are the four lanes of a vector: each chain gives one vector of
// crossings, and with up to eight chains in a row the crossings of all
// four samples are sorted at once by a network of lane-wise minima and
// maxima. Rows with more chains are sorted sample by sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chains.h"
#include "scratch.h"

namespace raster::detail {

// Writes rows 0 .. height − 1 of the coverage of `chains`, `width` bytes a
// row, to `out`, which has room for `room` bytes.
void cover_chains(const Chains& chains, std::uint32_t width, std::uint32_t height, std::uint8_t* out,
                  std::size_t room, Scratch& scratch);

}  // namespace raster::detail
