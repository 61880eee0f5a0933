// Rasterising one outline: flatten it, find its pixel box, then scan the
// crossings of its edges with four sub-scanlines per row into coverage,
// in bands of rows when the glyph is large. The result is the same, float
// for float, as intersecting every edge with every sub-scanline.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/numeric.h"
#include "chains.h"
#include "coverage.h"
#include "crossings.h"
#include "flatten.h"
#include "raster/raster.h"
#include "rows.h"
#include "scratch.h"

namespace raster {

namespace {

using detail::Bounds;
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

// Rows are scanned in bands that bound the crossings held at once; a
// typical glyph is one band.
struct Band {
  std::uint32_t end = 0;  // one past the band's last row
  std::size_t crossings = 0;
};

// The band from `row` on: at least one row.
Band band_from(const Edges& edges, std::uint32_t row, std::uint32_t rows) {
  Band band{row, 0};
  while (band.end < rows) {
    const std::uint32_t* c = edges.per_sample + 4 * band.end;
    const std::size_t in_row = std::size_t{c[0]} + c[1] + c[2] + c[3];
    if (band.end > row && band.crossings + in_row > kBandCrossings) break;
    band.crossings += in_row;
    ++band.end;
  }
  return band;
}

// The general scan, for outlines that cross the samples too often to hold
// all their crossings at once: bands of rows, each band visiting only the
// segments that reach into it, so that the work stays proportional to the
// segments and crossings. Segments are taken in order of their first
// sample and dropped once the scan has passed their last.
class BandRows final : public detail::RowSource {
 public:
  BandRows(const Polylines& lines, const std::uint32_t* above, const Edges& edges, const Bounds& box,
           Scratch& scratch)
      : lines_(lines), above_(above), edges_(edges), height_(box.height) {
    std::size_t most_crossings = 0;
    std::uint32_t most_rows = 0;
    for (std::uint32_t row = 0; row < box.height;) {
      const Band band = band_from(edges, row, box.height);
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
    by_first_ = scratch.take<std::uint32_t>(edges.count);
    for (std::size_t e = 0; e < edges.count; ++e) {
      by_first_[next_slot[detail::samples_of(above, edges.starts[e]).first]++] = edges.starts[e];
    }
    active_ = scratch.take<std::uint32_t>(edges.count);
    start_ = scratch.take<std::uint32_t>(4 * most_rows + 1);
    found_ = scratch.take<Crossing>(most_crossings);
    spans_ = scratch.take<detail::Span>(most_crossings);
  }

  void row(std::uint32_t r, detail::RowSpans& spans) override {
    if (r == band_end_) next_band();
    const std::uint32_t* group = start_ + 4 * (r - band_row_);
    std::size_t listed = 0;
    for (int k = 0; k < 4; ++k) {
      listed += detail::sample_spans(found_ + group[k], found_ + group[k + 1], spans_ + listed);
    }
    spans.lanes = 0;
    spans.list = spans_;
    spans.listed = listed;
  }

 private:
  void next_band() {
    const std::uint32_t row = band_end_;
    const Band band = band_from(edges_, row, height_);
    const std::uint32_t s0 = 4 * row;
    const std::uint32_t s1 = 4 * band.end;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < active_count_; ++i) {
      if (detail::samples_of(above_, active_[i]).last > s0) active_[kept++] = active_[i];
    }
    active_count_ = kept;
    while (taken_ < edges_.count && detail::samples_of(above_, by_first_[taken_]).first < s1) {
      active_[active_count_++] = by_first_[taken_++];
    }
    detail::place_crossings(lines_, above_, active_, active_count_, edges_.per_sample, s0, s1, start_, found_);
    band_row_ = row;
    band_end_ = band.end;
  }

  const Polylines& lines_;
  const std::uint32_t* above_;
  const Edges& edges_;
  std::uint32_t height_;
  std::uint32_t* by_first_;
  std::uint32_t* active_;
  std::size_t active_count_ = 0;
  std::size_t taken_ = 0;
  std::uint32_t* start_;
  Crossing* found_;
  detail::Span* spans_;
  std::uint32_t band_row_ = 0;
  std::uint32_t band_end_ = 0;
};

// Scans the outline into the bitmap's coverage; false when it crosses the
// samples too often to be drawn. Narrow bitmaps are written into a buffer
// with room to spare for whole-vector stores and copied at the end; wider
// ones straight into the result.
bool scan(Polylines& lines, const Bounds& box, Scratch& scratch, GlyphBitmap& bitmap) {
  const std::uint32_t samples = box.height * 4;
  const std::uint32_t* above = detail::place_points(lines, box, samples, scratch);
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
  if (detail::find_chains(lines, above, kBandCrossings, scratch, chains)) {
    detail::ChainRows rows(chains, box.height, scratch);
    detail::cover(rows, box.width, box.height, out, room, scratch);
  } else {
    const Edges edges = detail::find_edges(lines, above, samples, scratch);
    if (edges.crossings > kMaxCrossings) return false;
    BandRows rows(lines, above, edges, box, scratch);
    detail::cover(rows, box.width, box.height, out, room, scratch);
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
