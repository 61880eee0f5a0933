// Where the outline crosses the sub-scanlines. Each polyline point learns
// how many samples lie above it; a segment then crosses exactly the samples
// between its two ends' counts, so that no edge is tested against every
// sample, and the crossings are placed straight into per-sample groups
// whose sizes are counted beforehand. The crossings are the same floats as
// intersecting every edge with every sample would give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flatten.h"
#include "scratch.h"
#include "spans.h"

namespace raster::detail {

// Every pixel row r is sampled on four sub-scanlines, r + 0.125, r + 0.375,
// r + 0.625 and r + 0.875: sample s is sub-scanline s % 4 of row s / 4.

// The pixel box of the bitmap.
struct Bounds {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Per point, the number of samples above it (of 0 .. samples − 1), and at
// least how many times the segments cross the samples.
struct Placed {
  const std::uint32_t* above;
  std::size_t crossings;
};

// Moves the points into bitmap space (x − left, y − top) and counts the
// samples above each.
Placed place_points(Polylines& lines, const Bounds& box, std::uint32_t samples, Scratch& scratch);

// The segments that cross at least one sample, by their first point in
// polyline order, and how many of them begin at, and cross, every sample.
struct Edges {
  std::uint32_t* starts = nullptr;
  std::size_t count = 0;
  std::size_t crossings = 0;                  // in all
  const std::uint32_t* firsts = nullptr;      // per sample: segments whose first sample it is
  const std::uint32_t* per_sample = nullptr;  // per sample: crossings
};

Edges find_edges(const Polylines& lines, const std::uint32_t* above, std::uint32_t samples, Scratch& scratch);

// The samples the segment from point a to point a + 1 crosses: [first, last).
struct SampleRange {
  std::uint32_t first;
  std::uint32_t last;
};
inline SampleRange samples_of(const std::uint32_t* above, std::uint32_t a) {
  return {above[a] < above[a + 1] ? above[a] : above[a + 1], above[a] < above[a + 1] ? above[a + 1] : above[a]};
}

// The crossings that `edges` (by first point) make with samples [s0, s1),
// grouped by sample: sample s0 + k holds out[start[k]] .. out[start[k + 1]]
// (start has s1 − s0 + 1 entries). Within a group they are in no
// particular order.
void place_crossings(const Polylines& lines, const std::uint32_t* above, const std::uint32_t* edges,
                     std::size_t count, const std::uint32_t* per_sample, std::uint32_t s0, std::uint32_t s1,
                     std::uint32_t* start, Crossing* out);

}  // namespace raster::detail
