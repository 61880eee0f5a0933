// The Lanczos filter of radius 2 with which pictures and page backgrounds are
// resampled to their pixel size on the page, per axis.
#pragma once

#include <cstdint>
#include <vector>

namespace snapshot {

// The sine of x for |x| ≤ 7, rounded to float from a double evaluation
// (within a hair of correct rounding). Only IEEE double additions and
// multiplications, no C library: the C libraries of the native program and
// the engine module round sinf differently in the last bit, and resampled
// pictures must come out the same on both.
float sin_f32(float x);

// The kernel: 1 at 0, 0 from 2 on, 2 sin(πx) sin(πx/2) / (πx)² between, in
// 32-bit floats with sin_f32 for the sines.
float lanczos2(float x);

// The taps that map a source length n onto a target length m: every target
// index i reads source indices first[i] … first[i] + taps − 1 with the weights
// of row i of `weights` (m × taps, slots past the source's end are 0). When
// shrinking, the kernel is stretched by c = max(1, n / m) so that every source
// index contributes.
struct FilterTaps {
  std::uint32_t taps = 0;
  std::vector<std::uint32_t> first;
  std::vector<float> weights;

  const float* row(std::uint32_t i) const { return weights.data() + std::size_t{i} * taps; }
};

// With `normalise`, each row whose absolute sum is above 1e-6 is divided by
// its sum. n and m must be at least 1.
FilterTaps lanczos2_taps(std::uint32_t n, std::uint32_t m, bool normalise);

// The same taps for the target indices from ≤ i < to only (row i − from of
// the result): a part of a large target costs only its own rows.
FilterTaps lanczos2_taps(std::uint32_t n, std::uint32_t m, bool normalise, std::uint32_t from, std::uint32_t to);

}  // namespace snapshot
