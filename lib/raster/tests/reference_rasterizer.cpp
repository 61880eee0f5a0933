/*
 * Turns glyph outlines into a bitmap of 8-bit coverage by the nonzero winding rule. Each contour
 * is flattened to a closed polyline, then scaled to pixels and flipped to y down. The box around
 * the points fixes the bitmap's place and size, and has to come before the edges, which are stored
 * relative to its corner. Each row is sampled on four horizontal lines, whose filled spans add up
 * in one accumulator before rounding to bytes.
 */
#include "reference_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace raster_reference {

namespace {

struct Point {
  float x;
  float y;
  bool on_curve;
};

struct Edge {
  float x0, y0, x1, y1;
};

// Where an edge meets a sample line; direction is 1 when the edge runs towards larger y, otherwise
// -1.
struct Crossing {
  float x;
  int direction;
};

// A closed polyline in font units, y up, ending at its first point again.
std::vector<Point> flatten_contour(std::span<const font::OutlinePoint> contour) {
  // Implied on-curve points between consecutive off-curve ones, the last
  // point's successor being the first.
  std::vector<Point> list;
  for (std::size_t i = 0; i < contour.size(); ++i) {
    const font::OutlinePoint& p = contour[i];
    const font::OutlinePoint& next = contour[(i + 1) % contour.size()];
    list.push_back({p.x, p.y, p.on_curve});
    // With these midpoints no two neighbours are both off-curve, so the curve step below can take
    // the point after a control point as its end.
    if (!p.on_curve && !next.on_curve) list.push_back({(p.x + next.x) * 0.5f, (p.y + next.y) * 0.5f, true});
  }
  if (list.empty()) return {};
  // Begin at the first on-curve point (there always is one: a lone
  // off-curve point gets its own midpoint).
  const auto first = std::find_if(list.begin(), list.end(), [](const Point& p) { return p.on_curve; });
  std::rotate(list.begin(), first, list.end());

  const std::size_t n = list.size();
  std::vector<Point> polyline{list[0]};
  Point current = list[0];
  std::size_t pos = 1;
  // Runs to n inclusive so that an on-curve last point is followed by list[0] again; a curve that
  // starts at n - 1 ends there itself and leaves pos at n + 1.
  while (pos <= n) {
    const Point p = list[pos % n];
    if (p.on_curve) {
      polyline.push_back(p);
      current = p;
      pos += 1;
    } else {
      const Point end = list[(pos + 1) % n];
      for (int k = 1; k <= 8; ++k) {
        const float t = static_cast<float>(k) / 8.0f;
        // Quadratic Bézier weights; at k = 8, t is exactly 1 and the last piece lands on end.
        const float x = t * t * end.x + (1.0f - t) * 2.0f * t * p.x + (1.0f - t) * (1.0f - t) * current.x;
        const float y = t * t * end.y + (1.0f - t) * 2.0f * t * p.y + (1.0f - t) * (1.0f - t) * current.y;
        polyline.push_back({x, y, true});
      }
      current = end;
      pos += 2;
    }
  }
  return polyline;
}

// Truncates and saturates, with NaN as 0. The upper limit rounds to 2^31 as a float, so >= is
// needed to keep that value away from the cast, where it would be undefined.
std::int32_t to_int(float v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<float>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (v >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

}  // namespace

raster::GlyphBitmap rasterize(std::span<const font::OutlinePoint> points, std::span<const std::uint32_t> contour_ends,
                              std::uint16_t units_per_em, float size_px) {
  if (units_per_em == 0 || contour_ends.empty()) return {};
  const float scale = size_px / static_cast<float>(units_per_em);

  // Polylines in pixels, y down.
  std::vector<std::vector<Point>> polylines;
  std::uint32_t begin = 0;
  for (const std::uint32_t end : contour_ends) {
    // Ends are exclusive indices into points and must not decrease or pass its size; two equal
    // ends make an empty contour.
    std::vector<Point> line = flatten_contour(points.subspan(begin, end - begin));
    for (Point& p : line) {
      p.x = p.x * scale;
      p.y = -p.y * scale;
    }
    polylines.push_back(std::move(line));
    begin = end;
  }

  float min_x = std::numeric_limits<float>::infinity();
  float min_y = min_x;
  float max_x = -min_x;
  float max_y = -min_x;
  bool any = false;
  for (const auto& line : polylines) {
    for (const Point& p : line) {
      any = true;
      min_x = std::min(min_x, p.x);
      min_y = std::min(min_y, p.y);
      max_x = std::max(max_x, p.x);
      max_y = std::max(max_y, p.y);
    }
  }
  if (!any) return {};
  raster::GlyphBitmap out;
  out.left = to_int(std::floor(min_x));
  out.top = to_int(std::floor(min_y));
  // At least one pixel, as a lone point at x = 4 has equal floor and ceiling. The 64-bit
  // difference cannot overflow even between saturated ends.
  out.width = static_cast<std::uint32_t>(std::max<std::int64_t>(1, std::int64_t{to_int(std::ceil(max_x))} - out.left));
  out.height = static_cast<std::uint32_t>(std::max<std::int64_t>(1, std::int64_t{to_int(std::ceil(max_y))} - out.top));
  // A box beyond the largest bitmap keeps its top-left part.
  out.width = std::min(out.width, raster::kMaxBitmapSide);
  out.height = std::min(out.height, raster::kMaxBitmapSide);
  if (std::uint64_t{out.width} * out.height > raster::kMaxBitmapPixels)
    out.height = raster::kMaxBitmapPixels / out.width;

  std::vector<Edge> edges;
  for (const auto& line : polylines) {
    if (line.size() < 2) continue;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const Point& a = line[i];
      const Point& b = line[(i + 1) % line.size()];
      const Edge e{a.x - static_cast<float>(out.left), a.y - static_cast<float>(out.top),
                   b.x - static_cast<float>(out.left), b.y - static_cast<float>(out.top)};
      // Keeps the divisor in the crossing formula away from zero, and drops the edge from the
      // repeated closing point back to the first.
      if (std::fabs(e.y0 - e.y1) < 1.1920929e-7f) continue;
      edges.push_back(e);
    }
  }

  const float width = static_cast<float>(out.width);
  out.coverage.assign(std::size_t{out.width} * out.height, 0);
  std::vector<float> acc(out.width);
  std::vector<Crossing> crossings;
  for (std::uint32_t r = 0; r < out.height; ++r) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int k = 0; k < 4; ++k) {
      // Sample lines lie at 0.125, 0.375, 0.625 and 0.875 within the row.
      const float y = static_cast<float>(r) + (static_cast<float>(k) + 0.5f) * 0.25f;
      crossings.clear();
      for (const Edge& e : edges) {
        // Half-open, so a vertex on the sample line where two edges continue downwards counts
        // once, not twice.
        if (std::min(e.y0, e.y1) <= y && y < std::max(e.y0, e.y1)) {
          crossings.push_back({(e.x1 - e.x0) * ((y - e.y0) / (e.y1 - e.y0)) + e.x0, e.y0 < e.y1 ? 1 : -1});
        }
      }
      if (crossings.size() < 2) continue;
      std::stable_sort(crossings.begin(), crossings.end(),
                       [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
      int winding = 0;
      // Each crossing opens a span up to the next one, so the last opens none.
      for (std::size_t c = 0; c + 1 < crossings.size(); ++c) {
        winding += crossings[c].direction;
        if (winding == 0) continue;
        const float a = std::clamp(crossings[c].x, 0.0f, width);
        const float b = std::clamp(crossings[c + 1].x, 0.0f, width);
        if (a >= b) continue;
        const std::int64_t i = static_cast<std::int64_t>(std::floor(a));
        const std::int64_t j = static_cast<std::int64_t>(std::floor(b));
        if (i == j) {
          acc[static_cast<std::size_t>(std::min<std::int64_t>(i, out.width - 1))] += (b - a) * 0.25f;
          continue;
        }
        // Since a < b <= width, i is a valid column. A span from 1.5 to 3.25 adds 0.125 to column
        // 1, 0.25 to column 2 and 0.0625 to column 3.
        acc[static_cast<std::size_t>(i)] += (static_cast<float>(i + 1) - a) * 0.25f;
        for (std::int64_t m = i + 1; m < j && m < out.width; ++m) acc[static_cast<std::size_t>(m)] += 0.25f;
        // A span clamped to the right border has j == width, one past the accumulator.
        if (j < out.width) acc[static_cast<std::size_t>(j)] += (b - static_cast<float>(j)) * 0.25f;
      }
    }
    for (std::uint32_t c = 0; c < out.width; ++c) {
      // Adding 0.5 before truncation rounds to nearest: one full sample of four gives 64.25,
      // stored as 64, and full coverage gives 255.5, clamped to 255.
      const float v = std::clamp(std::clamp(acc[c], 0.0f, 1.0f) * 255.0f + 0.5f, 0.0f, 255.0f);
      out.coverage[std::size_t{r} * out.width + c] = static_cast<std::uint8_t>(std::trunc(v));
    }
  }
  return out;
}

}  // namespace raster_reference
