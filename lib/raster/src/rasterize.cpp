// Rasterising one outline: flatten it, find its pixel box, then scan the
// crossings of its edges with four sub-scanlines per row into coverage,
// in bands of rows when the glyph is large. The result is the same, float
// for float, as intersecting every edge with every sub-scanline.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/numeric.h"
#include "coverage.h"
#include "crossings.h"
#include "flatten.h"
#include "raster/raster.h"
#include "scratch.h"

namespace raster {

namespace {

using detail::BandCrossings;
using detail::Bounds;
using detail::Coverage;
using detail::Crossing;
using detail::Edges;
using detail::Polylines;
using detail::Scratch;

// Coordinates beyond this many pixels are not drawable; refusing them keeps
// every difference and crossing of the scan conversion finite.
constexpr float kFarthest = 1e30f;

// Outlines with more points or contours are refused, so that the working
// memory stays bounded; real glyphs have a few thousand points at most.
constexpr std::size_t kMaxPoints = std::size_t{1} << 16;

// Outlines that cross the sub-scanlines more often than this in all are
// not drawn: such work (seconds) only a crafted outline asks for, a zigzag
// of thousands of points running the height of a huge bitmap. A real glyph
// 8192 pixels high crosses them a few million times.
constexpr std::size_t kMaxCrossings = std::size_t{1} << 26;

// Crossings held at once. A glyph with more (a huge size, a hostile outline)
// is scanned in bands of rows.
constexpr std::size_t kBandCrossings = std::size_t{1} << 18;
// Accumulators held at once, likewise.
constexpr std::uint32_t kBandPixels = std::uint32_t{1} << 18;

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

// Rows are scanned in bands that bound the crossings and accumulators held
// at once; a typical glyph is one band.
struct Band {
  std::uint32_t end = 0;  // one past the band's last row
  std::size_t crossings = 0;
};

// The band from `row` on: at least one row.
Band band_from(const Edges& edges, std::uint32_t row, std::uint32_t rows, std::uint32_t width) {
  const std::uint32_t most_rows = std::max<std::uint32_t>(1, kBandPixels / (width + 4));
  Band band{row, 0};
  while (band.end < rows && band.end - row < most_rows) {
    const std::uint32_t* c = edges.per_sample + 4 * band.end;
    const std::size_t in_row = std::size_t{c[0]} + c[1] + c[2] + c[3];
    if (band.end > row && band.crossings + in_row > kBandCrossings) break;
    band.crossings += in_row;
    ++band.end;
  }
  return band;
}

// Where coverage goes: narrow bitmaps are written row by row into a
// buffer with room to spare and copied into the result at the end (no
// zero-filling, no partial stores); wider ones accumulate in memory and are
// written into the result directly.
class Target {
 public:
  // For bands of at most `rows` rows and `crossings` crossings.
  Target(const Bounds& box, std::uint32_t rows, std::size_t crossings, Scratch& scratch, GlyphBitmap& bitmap)
      : width_(box.width), bitmap_(bitmap) {
    const std::size_t pixels = std::size_t{box.width} * box.height;
    if (box.width <= detail::kNarrowWidth) {
      out_ = scratch.take<std::uint8_t>(pixels + 16);
      spans_ = scratch.take<detail::Span>(crossings);
    } else {
      bitmap.coverage.assign(pixels, 0);
      coverage_.emplace(box.width, rows, crossings, scratch);
    }
  }

  void fill(const BandCrossings& band) {
    if (out_ != nullptr) {
      detail::fill_narrow(band, width_, spans_, out_);
    } else {
      coverage_->fill(band, bitmap_);
    }
  }

  void finish() {
    if (out_ != nullptr) bitmap_.coverage.assign(out_, out_ + std::size_t{width_} * bitmap_.height);
  }

 private:
  std::uint32_t width_;
  GlyphBitmap& bitmap_;
  std::uint8_t* out_ = nullptr;
  detail::Span* spans_ = nullptr;
  std::optional<Coverage> coverage_;
};

// Many bands: each band visits only the segments that reach into it, so
// the work stays proportional to the segments and crossings. Segments are
// taken in order of their first sample and dropped once the scan has
// passed their last.
void scan_bands(const Polylines& lines, const std::uint32_t* above, const Edges& edges, const Bounds& box,
                Scratch& scratch, GlyphBitmap& bitmap) {
  std::size_t most_crossings = 0;
  std::uint32_t most_rows = 0;
  for (std::uint32_t row = 0; row < box.height;) {
    const Band band = band_from(edges, row, box.height, box.width);
    most_crossings = std::max(most_crossings, band.crossings);
    most_rows = std::max(most_rows, band.end - row);
    row = band.end;
  }
  const std::uint32_t samples = 4 * box.height;
  std::uint32_t* next_slot = scratch.take<std::uint32_t>(samples + 1);
  std::uint32_t slot = 0;
  for (std::uint32_t s = 0; s <= samples; ++s) {
    next_slot[s] = slot;
    slot += edges.firsts[s];
  }
  std::uint32_t* by_first = scratch.take<std::uint32_t>(edges.count);
  for (std::size_t e = 0; e < edges.count; ++e) {
    by_first[next_slot[detail::samples_of(above, edges.starts[e]).first]++] = edges.starts[e];
  }
  std::uint32_t* active = scratch.take<std::uint32_t>(edges.count);
  std::size_t active_count = 0;
  std::size_t taken = 0;

  std::uint32_t* start = scratch.take<std::uint32_t>(4 * most_rows + 1);
  Crossing* found = scratch.take<Crossing>(most_crossings);
  Target target(box, most_rows, most_crossings, scratch, bitmap);
  for (std::uint32_t row = 0; row < box.height;) {
    const Band band = band_from(edges, row, box.height, box.width);
    const std::uint32_t s0 = 4 * row;
    const std::uint32_t s1 = 4 * band.end;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < active_count; ++i) {
      if (detail::samples_of(above, active[i]).last > s0) active[kept++] = active[i];
    }
    active_count = kept;
    while (taken < edges.count && detail::samples_of(above, by_first[taken]).first < s1) {
      active[active_count++] = by_first[taken++];
    }
    detail::place_crossings(lines, above, active, active_count, edges.per_sample, s0, s1, start, found);
    target.fill({row, band.end - row, start, found, band.crossings});
    row = band.end;
  }
  target.finish();
}

// Scans the outline into the bitmap; false when it crosses the samples too
// often to be drawn.
bool scan(Polylines& lines, const Bounds& box, Scratch& scratch, GlyphBitmap& bitmap) {
  const std::uint32_t samples = box.height * 4;
  const std::uint32_t* above = detail::place_points(lines, box, samples, scratch);
  const Edges edges = detail::find_edges(lines, above, samples, scratch);
  if (edges.crossings > kMaxCrossings) return false;
  if (edges.crossings > kBandCrossings || std::uint64_t{box.width + 4} * box.height > kBandPixels) {
    scan_bands(lines, above, edges, box, scratch, bitmap);
    return true;
  }
  std::uint32_t* start = scratch.take<std::uint32_t>(samples + 1);
  Crossing* found = scratch.take<Crossing>(edges.crossings);
  detail::place_crossings(lines, above, edges.starts, edges.count, edges.per_sample, 0, samples, start, found);
  Target target(box, box.height, edges.crossings, scratch, bitmap);
  target.fill({0, box.height, start, found, edges.crossings});
  target.finish();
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
