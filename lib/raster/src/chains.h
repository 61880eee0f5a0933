// Monotone chains: the outline cut into runs of consecutive segments that
// all run downward or all upward. Along a chain every sample between its
// ends is crossed exactly once, so its crossings fill an array indexed by
// sample, four samples (one pixel row) to a vector: they are computed four
// at a time, and a row finds the crossings of each chain in one load,
// without collecting and counting crossings per sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flatten.h"
#include "scratch.h"

namespace raster::detail {

// Every pixel row r is sampled on four sub-scanlines, r + 0.125, r + 0.375,
// r + 0.625 and r + 0.875: sample s is sub-scanline s % 4 of row s / 4, at
// y = (s + 0.5) / 4. For every sample a bitmap can have (s < 2^23) both
// forms are exact, so they are the same float.
struct Chain {
  std::int32_t first;      // the first sample crossed
  std::int32_t end;        // one past the last
  std::int32_t direction;  // +1 downward (y growing), -1 upward
  // The chain crosses sample s (first <= s < end) at x = Chains::xs[origin
  // + s]. Every row the chain reaches is a whole vector there (aligned or
  // not), with +infinity at the samples it does not cross.
  std::ptrdiff_t origin;
};

struct Chains {
  const Chain* chains = nullptr;
  std::size_t count = 0;
  const float* xs = nullptr;
};

// The chains of `lines` (in bitmap space; `above` counts the samples above
// each point, see place_points), in polyline order. A segment crosses the
// samples y with min(y0, y1) <= y < max(y0, y1), at
// x = (x1 − x0) × ((y − y0) / (y1 − y0)) + x0; horizontal segments
// (|y1 − y0| < 2^-23) cross none, and the chain through one ends there.
// `crossings` is at least the number of crossings (see place_points);
// false, and nothing found, when it is more than `most`.
bool find_chains(const Polylines& lines, const std::uint32_t* above, std::size_t crossings, std::size_t most,
                 Scratch& scratch, Chains& out);

}  // namespace raster::detail
