// Rasterising one outline: flatten it, find its pixel box, then scan the
// crossings of its edges with four sub-scanlines per row into coverage,
// in bands of rows when the glyph is large. The result is the same, float
// for float, as intersecting every edge with every sub-scanline.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/numeric.h"
#include "bands.h"
#include "chains.h"
#include "crossings.h"
#include "flatten.h"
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

// Whether every scaled point is a drawable pixel position. Flattening only
// averages points, so its results stay inside the same range.
bool drawable(std::span<const font::OutlinePoint> points, float scale) {
  for (const font::OutlinePoint& p : points) {
    if (!(std::fabs(p.x * scale) <= kFarthest && std::fabs(p.y * scale) <= kFarthest)) return false;
  }
  return true;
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
  if (!std::isfinite(scale) || !drawable(points, scale)) return {};

  Scratch scratch;
  Polylines lines;
  if (std::adjacent_find(contour_ends.begin(), contour_ends.end(), std::greater<>()) == contour_ends.end() &&
      contour_ends.back() <= points.size()) {
    lines = detail::flatten(points, contour_ends, scale, scratch);
  } else {
    std::uint32_t* ends = scratch.take<std::uint32_t>(contour_ends.size());
    std::uint32_t floor = 0;
    for (std::size_t c = 0; c < contour_ends.size(); ++c) {
      floor = std::clamp(contour_ends[c], floor, static_cast<std::uint32_t>(points.size()));
      ends[c] = floor;
    }
    lines = detail::flatten(points, std::span<const std::uint32_t>(ends, contour_ends.size()), scale, scratch);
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
