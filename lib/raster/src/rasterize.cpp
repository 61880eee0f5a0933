// Rasterising one outline: flatten it, find its pixel box, then scan the
// crossings of its edges with four sub-scanlines per row into coverage,
// in bands of rows when the glyph is large. The result is the same, float
// for float, as intersecting every edge with every sub-scanline.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/numeric.h"
#include "bands.h"
#include "chains.h"
#include "crossings.h"
#include "flatten.h"
#include "lanes.h"
#include "raster/raster.h"
#include "rows.h"
#include "scratch.h"

namespace raster {

namespace {

using detail::Bounds;
using detail::Polylines;
using detail::Scratch;

// Coordinates beyond this many pixels are not drawable; refusing them keeps
// every difference and crossing of the scan conversion finite.
constexpr float kFarthest = 1e30f;

// Outlines with more points or contours are refused, so that the working
// memory stays bounded; real glyphs have a few thousand points at most.
constexpr std::size_t kMaxPoints = std::size_t{1} << 16;

// What is checked and counted of the points before flattening, in one
// pass: the largest magnitude of any coordinate, as the bits of a float
// (for magnitudes, the bits order as the values do; +infinity's are above
// every finite value's and a NaN's above those), and the number of
// off-curve points.
struct Survey {
  std::uint32_t largest = 0;
  std::size_t off_curve = 0;
};

constexpr std::uint32_t kMagnitude = 0x7fffffff;

std::uint32_t magnitude_bits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits & kMagnitude;
}

Survey survey(std::span<const font::OutlinePoint> points) {
  Survey out;
  std::size_t on_curve = 0;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little && sizeof(font::OutlinePoint) == 12 &&
                offsetof(font::OutlinePoint, y) == 4 && offsetof(font::OutlinePoint, on_curve) == 8) {
    // Four points are twelve 32-bit words, x y flag x | y flag x y | flag x
    // y flag: the coordinates' magnitudes and the flags' low bytes (the
    // rest of a flag's word is padding) masked out three vectors at a time.
    using detail::I4;
    constexpr std::int32_t m = static_cast<std::int32_t>(kMagnitude);
    const I4 coordinates[3] = {{m, m, 0, m}, {m, 0, m, m}, {0, m, m, 0}};
    const I4 flags[3] = {{0, 0, 0xff, 0}, {0, 0xff, 0, 0}, {0xff, 0, 0, 0xff}};
    I4 largest = {0, 0, 0, 0};
    I4 on = {0, 0, 0, 0};
    const auto* bytes = reinterpret_cast<const unsigned char*>(points.data());
    for (; i + 4 <= points.size(); i += 4) {
      for (int k = 0; k < 3; ++k) {
        I4 words;
        std::memcpy(&words, bytes + 12 * i + 16 * k, sizeof words);
        const I4 v = words & coordinates[k];  // non-negative as signed words
        largest = v > largest ? v : largest;
        on += words & flags[k];
      }
    }
    for (int k = 0; k < 4; ++k) {
      out.largest = std::max(out.largest, static_cast<std::uint32_t>(largest[k]));
      on_curve += static_cast<std::uint32_t>(on[k]);
    }
  }
  for (; i < points.size(); ++i) {
    out.largest = std::max({out.largest, magnitude_bits(points[i].x), magnitude_bits(points[i].y)});
    on_curve += points[i].on_curve ? 1 : 0;
  }
  out.off_curve = points.size() - on_curve;
  return out;
}

// Whether every scaled point is a drawable pixel position: |v × scale| is
// at most kFarthest for every coordinate v, which rounding keeps monotone,
// so when it holds for the largest magnitude. Flattening only averages
// points, so its results stay inside the same range.
bool drawable(std::uint32_t largest, float scale) {
  constexpr std::uint32_t kInfinityBits = 0x7f800000;
  if (largest > kInfinityBits) return false;  // a NaN
  float magnitude;
  std::memcpy(&magnitude, &largest, sizeof magnitude);
  return std::fabs(magnitude * scale) <= kFarthest;
}

// floor(max) - floor(min) of two saturated pixel positions, raised to 1 and
// cut to the largest side a bitmap may have.
std::uint32_t side(std::int32_t low, std::int32_t high) {
  const std::int64_t extent = std::int64_t{high} - std::int64_t{low};
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(extent, 1, kMaxBitmapSide));
}

// The pixel box of the flattened outline.
Bounds bounds_of(const Polylines& lines) {
  Bounds out;
  out.left = base::saturate_cast<std::int32_t>(std::floor(lines.min_x));
  out.top = base::saturate_cast<std::int32_t>(std::floor(lines.min_y));
  out.width = side(out.left, base::saturate_cast<std::int32_t>(std::ceil(lines.max_x)));
  out.height = side(out.top, base::saturate_cast<std::int32_t>(std::ceil(lines.max_y)));
  if (std::uint64_t{out.width} * out.height > kMaxBitmapPixels) out.height = kMaxBitmapPixels / out.width;
  return out;
}

// Scans the outline into the bitmap's coverage; false when it crosses the
// samples too often to be drawn. Narrow bitmaps are written into a buffer
// with room to spare for whole-vector stores and copied at the end; wider
// ones straight into the result.
bool scan(Polylines& lines, const Bounds& box, Scratch& scratch, GlyphBitmap& bitmap) {
  const std::uint32_t samples = box.height * 4;
  const detail::Placed placed = detail::place_points(lines, box, samples, scratch);
  const std::uint32_t* above = placed.above;
  const std::size_t pixels = std::size_t{box.width} * box.height;
  std::uint8_t* out;
  std::size_t room;
  if (box.width <= 16) {
    room = pixels + 16;
    out = scratch.take<std::uint8_t>(room);
  } else {
    bitmap.coverage.assign(pixels, 0);
    room = pixels;
    out = bitmap.coverage.data();
  }
  detail::Chains chains;
  if (detail::find_chains(lines, above, placed.crossings, detail::kBandCrossings, scratch, chains)) {
    detail::cover_chains(chains, box.width, box.height, out, room, scratch);
  } else if (!detail::cover_bands(lines, above, box, out, room, scratch)) {
    return false;
  }
  if (box.width <= 16) bitmap.coverage.assign(out, out + pixels);
  return true;
}

}  // namespace

GlyphBitmap rasterize(std::span<const font::OutlinePoint> points, std::span<const std::uint32_t> contour_ends,
                      std::uint16_t units_per_em, float size_px) {
  if (units_per_em == 0 || contour_ends.empty()) return {};
  if (points.size() > kMaxPoints || contour_ends.size() > kMaxPoints) return {};
  const float scale = size_px / static_cast<float>(units_per_em);
  if (!std::isfinite(scale)) return {};
  const Survey surveyed = survey(points);
  if (!drawable(surveyed.largest, scale)) return {};

  Scratch scratch;
  Polylines lines;
  if (std::adjacent_find(contour_ends.begin(), contour_ends.end(), std::greater<>()) == contour_ends.end() &&
      contour_ends.back() <= points.size()) {
    lines = detail::flatten(points, surveyed.off_curve, contour_ends, scale, scratch);
  } else {
    std::uint32_t* ends = scratch.take<std::uint32_t>(contour_ends.size());
    std::uint32_t floor = 0;
    for (std::size_t c = 0; c < contour_ends.size(); ++c) {
      floor = std::clamp(contour_ends[c], floor, static_cast<std::uint32_t>(points.size()));
      ends[c] = floor;
    }
    lines = detail::flatten(points, surveyed.off_curve, std::span<const std::uint32_t>(ends, contour_ends.size()),
                           scale, scratch);
  }
  if (lines.count == 0) return {};

  const Bounds box = bounds_of(lines);
  GlyphBitmap bitmap;
  bitmap.width = box.width;
  bitmap.height = box.height;
  bitmap.left = box.left;
  bitmap.top = box.top;
  if (!scan(lines, box, scratch, bitmap)) return {};
  return bitmap;
}

GlyphBitmap rasterize(const font::Outline& outline, std::uint16_t units_per_em, float size_px) {
  return rasterize(outline.points(), outline.contour_ends(), units_per_em, size_px);
}

}  // namespace raster
