// Contours to closed polylines in pixels: implied on-curve points, then every
// quadratic segment as 8 straight ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "font/outline.h"
#include "scratch.h"

namespace raster::detail {

// Every polyline's points in one pair of coordinate arrays (`count` points),
// in pixels with y downward; ends[i] is one past the last point of polyline
// i. A polyline ends at its first point again. The extent covers every point
// (+inf and -inf when there is none).
struct Polylines {
  float* xs = nullptr;
  float* ys = nullptr;
  std::size_t count = 0;
  std::span<const std::uint32_t> ends;
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// The most polyline points that `points` points of which `off_curve` are
// off-curve can give: each off-curve point 8 and its implied neighbour one
// more, each on-curve point one, and each contour its starting point.
std::size_t polyline_bound(std::size_t points, std::size_t off_curve, std::size_t contours);

// One polyline per contour (an empty one for an empty contour). Points are
// computed in font units and then scaled: (x × scale, −y × scale).
// `contour_ends` must be ascending and inside `points`, of which
// `off_curve` are off-curve.
Polylines flatten(std::span<const font::OutlinePoint> points, std::size_t off_curve,
                  std::span<const std::uint32_t> contour_ends, float scale, Scratch& scratch);

}  // namespace raster::detail
