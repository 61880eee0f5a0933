// Scan conversion. Work is per point and per crossing, with no pass over
// every edge for every sample: each polyline point learns how many samples
// lie above it, a segment crosses exactly the samples between its two ends'
// counts, and the crossings are placed straight into per-sample groups whose
// sizes a difference array has counted beforehand. The result is the same,
// float for float, as intersecting every edge with every sample.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/numeric.h"
#include "flatten.h"
#include "lanes.h"
#include "raster/raster.h"
#include "scratch.h"

namespace raster {

namespace {

using detail::F4;
using detail::I4;
using detail::load4;
using detail::Polylines;
using detail::Scratch;
using detail::splat4;
using detail::store4;

// Coordinates beyond this many pixels are not drawable; refusing them keeps
// every difference and crossing of the scan conversion finite.
constexpr float kFarthest = 1e30f;

// Horizontal edges (|dy| below this) cross no sub-scanline and are dropped.
constexpr float kFlat = 1.1920929e-7f;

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

struct Bounds {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct Crossing {
  float x;
  int direction;  // +1 where the edge runs downward, -1 upward
};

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

// Every pixel row r is sampled on four sub-scanlines, r + 0.125, r + 0.375,
// r + 0.625 and r + 0.875: sample s is sub-scanline s % 4 of row s / 4, at
// y = (s + 0.5) / 4. For every sample a bitmap can have (s < 2^23) both
// forms are exact, so they are the same float.
float sample_y(std::uint32_t s) { return (static_cast<float>(s) + 0.5f) * 0.25f; }

// The number of samples (of 0 .. `samples` - 1) above `y`, that is the first
// sample s with y_s >= y: the smallest s >= 4y - 0.5. Both terms are exact in
// a float for every y inside a bitmap (|4y| < 2^23); a y farther out is cut
// to 0 or `samples` either way. No std::ceil: it is a library call on plain
// x86-64, and the comparisons here compile without branches.
std::uint32_t samples_above(float y, std::uint32_t samples) {
  float bound = y * 4.0f - 0.5f;
  bound = bound > 0.0f ? bound : 0.0f;
  const float last = static_cast<float>(samples);
  bound = bound < last ? bound : last;
  const std::uint32_t s = static_cast<std::uint32_t>(bound);
  return s + (static_cast<float>(s) < bound ? 1 : 0);
}

// Moves the points into bitmap space and answers, per point, the number of
// samples above it. A segment from point a to point b crosses the samples y
// with min(ya, yb) <= y < max(ya, yb), a sample through its upper end but
// not one through its lower end: the samples from the smaller count up to
// the larger.
std::uint32_t* place_points(Polylines& lines, const Bounds& box, std::uint32_t samples, Scratch& scratch) {
  std::uint32_t* above = scratch.take<std::uint32_t>(lines.count);
  const float left = static_cast<float>(box.left);
  const float top = static_cast<float>(box.top);
  // Four at a time, as samples_above does it: the ceiling is the truncation
  // plus one where the truncation fell short (a lane of -1 in `short_of`).
  const F4 lefts = splat4(left);
  const F4 tops = splat4(top);
  const F4 last = splat4(static_cast<float>(samples));
  std::size_t i = 0;
  for (; i + 4 <= lines.count; i += 4) {
    store4(lines.xs + i, load4(lines.xs + i) - lefts);
    const F4 y = load4(lines.ys + i) - tops;
    store4(lines.ys + i, y);
    F4 bound = y * 4.0f - 0.5f;
    bound = bound > 0.0f ? bound : 0.0f;
    bound = bound < last ? bound : last;
    const I4 s = __builtin_convertvector(bound, I4);
    const I4 short_of = __builtin_convertvector(s, F4) < bound;
    std::int32_t q[4];
    store4(q, s - short_of);
    for (int k = 0; k < 4; ++k) above[i + k] = static_cast<std::uint32_t>(q[k]);
  }
  for (; i < lines.count; ++i) {
    lines.xs[i] -= left;
    lines.ys[i] -= top;
    above[i] = samples_above(lines.ys[i], samples);
  }
  return above;
}

// The segments that cross at least one sample, by their first point in
// polyline order, and how many of them begin at, and cross, every sample.
struct Edges {
  std::uint32_t* starts = nullptr;
  std::size_t count = 0;
  std::size_t crossings = 0;            // in all
  const std::uint32_t* firsts = nullptr;     // per sample: segments whose first sample it is
  const std::uint32_t* per_sample = nullptr;  // per sample: crossings
};

// The samples a segment crosses: [first, last).
struct SampleRange {
  std::uint32_t first;
  std::uint32_t last;
};
SampleRange samples_of(const std::uint32_t* above, std::uint32_t a) {
  return {std::min(above[a], above[a + 1]), std::max(above[a], above[a + 1])};
}

Edges find_edges(const Polylines& lines, const std::uint32_t* above, std::uint32_t samples, Scratch& scratch) {
  // Every segment is written; only those that cross a sample (and are not
  // horizontal) advance, so the many short segments between two samples
  // cost no branch.
  Edges out;
  out.starts = scratch.take<std::uint32_t>(lines.count);
  std::size_t kept = 0;
  std::uint32_t begin = 0;
  for (const std::uint32_t end : lines.ends) {
    // A polyline ends at its first point, so the segment that would close
    // it has no length and is not visited.
    for (std::uint32_t a = begin; a + 1 < end; ++a) {
      out.starts[kept] = a;
      // Horizontal segments are left out even when a sample lies between
      // the float values of their ends.
      kept += (above[a] != above[a + 1]) & !(std::fabs(lines.ys[a + 1] - lines.ys[a]) < kFlat);
    }
    begin = end;
  }
  out.count = kept;
  // Crossings per sample from the segments' first and last samples. Firsts
  // and ends are counted apart: along a run of segments one's end is the
  // next one's first, and one counter for both would chain every update to
  // the one before.
  std::uint32_t* firsts = scratch.take<std::uint32_t>(samples + 1);
  std::uint32_t* ends = scratch.take<std::uint32_t>(samples + 1);
  std::fill(firsts, firsts + samples + 1, 0u);
  std::fill(ends, ends + samples + 1, 0u);
  for (std::size_t e = 0; e < kept; ++e) {
    const SampleRange range = samples_of(above, out.starts[e]);
    ++firsts[range.first];
    ++ends[range.last];
    out.crossings += range.last - range.first;
  }
  std::uint32_t running = 0;
  for (std::uint32_t s = 0; s < samples; ++s) {
    running += firsts[s] - ends[s];
    ends[s] = running;
  }
  out.firsts = firsts;
  out.per_sample = ends;
  return out;
}

// The crossings that `edges` (by first point) make with samples [s0, s1),
// grouped by sample: sample s0 + k holds out[start[k]] .. out[start[k + 1]].
// Within a group they are in no particular order.
void place_crossings(const Polylines& lines, const std::uint32_t* above, const std::uint32_t* edges,
                     std::size_t count, const std::uint32_t* per_sample, std::uint32_t s0, std::uint32_t s1,
                     std::uint32_t* start, Crossing* out) {
  // start[k + 1] begins as the first slot of sample s0 + k, and each
  // placement moves it up until it is the end of that sample.
  start[0] = 0;
  start[1] = 0;
  for (std::uint32_t k = 1; k < s1 - s0; ++k) start[k + 1] = start[k] + per_sample[s0 + k - 1];
  for (std::size_t e = 0; e < count; ++e) {
    const std::uint32_t a = edges[e];
    const SampleRange range = samples_of(above, a);
    const std::uint32_t first = std::max(range.first, s0);
    const std::uint32_t last = std::min(range.last, s1);
    const float x0 = lines.xs[a];
    const float y0 = lines.ys[a];
    const float dx = lines.xs[a + 1] - x0;
    const float dy = lines.ys[a + 1] - y0;
    const int direction = dy > 0.0f ? 1 : -1;
    std::uint32_t s = first;
    // Long segments (stems) cross many samples: four at a time.
    if (last - first >= 4) {
      const F4 step = splat4(4.0f);
      F4 index = F4{0.0f, 1.0f, 2.0f, 3.0f} + static_cast<float>(first);
      for (; s + 4 <= last; s += 4) {
        const F4 x = dx * (((index + 0.5f) * 0.25f - y0) / dy) + x0;
        for (int k = 0; k < 4; ++k) out[start[s + k - s0 + 1]++] = {x[k], direction};
        index += step;
      }
    }
    for (; s < last; ++s) out[start[s - s0 + 1]++] = {dx * ((sample_y(s) - y0) / dy) + x0, direction};
  }
}

// Sorts a sample's crossings by x (insertion sort: there are few). Crossings
// at the same x may end in any order: the span between them is empty, and
// the winding beyond them counts them all either way.
void sort_crossings(Crossing* begin, Crossing* end) {
  for (Crossing* i = begin + 1; i < end; ++i) {
    const Crossing c = *i;
    Crossing* j = i;
    for (; j > begin && c.x < (j - 1)->x; --j) *j = *(j - 1);
    *j = c;
  }
}

// Puts the crossing with the smaller x first.
void order(Crossing& a, Crossing& b) {
  if (b.x < a.x) std::swap(a, b);
}

// Float accumulators for a band of rows, a quarter per sub-scanline. Each
// row has one more accumulator past its last column, which takes the empty
// share of spans that end on the right border, so that no span needs a test
// for it.
class Coverage {
 public:
  Coverage(std::uint32_t width, std::uint32_t rows, Scratch& scratch)
      : acc_(scratch.take<float>(static_cast<std::size_t>(width + 1) * rows)), width_(width) {}

  // Starts a band of `rows` rows, all uncovered.
  void clear(std::uint32_t rows) { std::fill(acc_, acc_ + static_cast<std::size_t>(width_ + 1) * rows, 0.0f); }

  // Nonzero winding on one sample of band row `row`: between two
  // consecutive crossings the span is inside when the directions of the
  // crossings left of it do not sum to zero.
  void add_sample(std::uint32_t row, Crossing* begin, Crossing* end) {
    float* acc = acc_ + static_cast<std::size_t>(width_ + 1) * row;
    const std::ptrdiff_t n = end - begin;
    if (n < 2) return;
    if (n == 2) {
      // The most common case: one span, whichever way it was drawn.
      add_span(acc, std::min(begin[0].x, begin[1].x), std::max(begin[0].x, begin[1].x));
      return;
    }
    if (n == 4) {
      // The next most common. The winding is odd, so not zero, after the
      // first and the third crossing; the middle span depends on the first
      // two.
      Crossing* c = begin;
      order(c[0], c[1]);
      order(c[2], c[3]);
      order(c[0], c[2]);
      order(c[1], c[3]);
      order(c[1], c[2]);
      add_span(acc, c[0].x, c[1].x);
      if (c[0].direction + c[1].direction != 0) add_span(acc, c[1].x, c[2].x);
      add_span(acc, c[2].x, c[3].x);
      return;
    }
    sort_crossings(begin, end);
    int winding = 0;
    for (Crossing* c = begin; c + 1 < end; ++c) {
      winding += c->direction;
      if (winding != 0) add_span(acc, c->x, (c + 1)->x);
    }
  }

  // Writes the band's rows as bytes. Coverage above 1 (overlapping
  // contours) counts as 1; the byte is trunc(c × 255 + 0.5), at most
  // trunc(255.5) = 255.
  void finish(std::uint32_t rows, std::uint8_t* out) const {
    for (std::uint32_t r = 0; r < rows; ++r) {
      const float* acc = acc_ + static_cast<std::size_t>(width_ + 1) * r;
      std::uint8_t* bytes = out + static_cast<std::size_t>(width_) * r;
      std::uint32_t c = 0;
      for (; c + 4 <= width_; c += 4) {
        F4 v = load4(acc + c);
        v = v > 0.0f ? v : 0.0f;
        v = v < 1.0f ? v : 1.0f;
        const I4 b = __builtin_convertvector(v * 255.0f + 0.5f, I4);
        for (int k = 0; k < 4; ++k) bytes[c + k] = static_cast<std::uint8_t>(b[k]);
      }
      for (; c < width_; ++c) {
        float v = acc[c] > 0.0f ? acc[c] : 0.0f;
        v = v < 1.0f ? v : 1.0f;
        bytes[c] = static_cast<std::uint8_t>(static_cast<std::int32_t>(v * 255.0f + 0.5f));
      }
    }
  }

 private:
  // Covers [xa, xb) of one sub-scanline, cut to the bitmap, each column by
  // the part of the span it holds: the first column i from a to its right
  // edge (or to b, when b lies in it too), every column between by a whole
  // quarter, the last column j from its left edge to b.
  void add_span(float* acc, float xa, float xb) const {
    const float w = static_cast<float>(width_);
    float a = xa > 0.0f ? xa : 0.0f;
    a = a < w ? a : w;
    float b = xb > 0.0f ? xb : 0.0f;
    b = b < w ? b : w;
    if (!(a < b)) return;
    // floor: both are at least 0, and i < w since a < b <= w.
    const std::uint32_t i = static_cast<std::uint32_t>(a);
    const std::uint32_t j = static_cast<std::uint32_t>(b);
    const float right = static_cast<float>(i) + 1.0f;
    acc[i] += ((b < right ? b : right) - a) * 0.25f;
    for (std::uint32_t m = i + 1; m < j; ++m) acc[m] += 0.25f;
    // Adding +0 leaves column i as it is when the span ends in it; j = w
    // only when b = w, which adds 0 past the row.
    acc[j] += j > i ? (b - static_cast<float>(j)) * 0.25f : 0.0f;
  }

  float* acc_;
  std::uint32_t width_;
};

// Rows are scanned in bands that bound the crossings and accumulators held
// at once; a typical glyph is one band.
struct Band {
  std::uint32_t end = 0;  // one past the band's last row
  std::size_t crossings = 0;
};

// The band from `row` on: at least one row.
Band band_from(const Edges& edges, std::uint32_t row, std::uint32_t rows, std::uint32_t width) {
  const std::uint32_t most_rows = std::max<std::uint32_t>(1, kBandPixels / (width + 1));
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

// Fills rows [row, row + rows) of the bitmap from their grouped crossings.
void fill_rows(Coverage& coverage, std::uint32_t row, std::uint32_t rows, const std::uint32_t* start,
               Crossing* found, GlyphBitmap& bitmap) {
  coverage.clear(rows);
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint32_t* group = start + 4 * r;
    if (group[0] == group[4]) continue;
    for (int k = 0; k < 4; ++k) coverage.add_sample(r, found + group[k], found + group[k + 1]);
  }
  coverage.finish(rows, bitmap.coverage.data() + static_cast<std::size_t>(row) * bitmap.width);
}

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
    by_first[next_slot[samples_of(above, edges.starts[e]).first]++] = edges.starts[e];
  }
  std::uint32_t* active = scratch.take<std::uint32_t>(edges.count);
  std::size_t active_count = 0;
  std::size_t taken = 0;

  std::uint32_t* start = scratch.take<std::uint32_t>(4 * most_rows + 1);
  Crossing* found = scratch.take<Crossing>(most_crossings);
  Coverage coverage(box.width, most_rows, scratch);
  for (std::uint32_t row = 0; row < box.height;) {
    const Band band = band_from(edges, row, box.height, box.width);
    const std::uint32_t s0 = 4 * row;
    const std::uint32_t s1 = 4 * band.end;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < active_count; ++i) {
      if (samples_of(above, active[i]).last > s0) active[kept++] = active[i];
    }
    active_count = kept;
    while (taken < edges.count && samples_of(above, by_first[taken]).first < s1) active[active_count++] = by_first[taken++];
    place_crossings(lines, above, active, active_count, edges.per_sample, s0, s1, start, found);
    fill_rows(coverage, row, band.end - row, start, found, bitmap);
    row = band.end;
  }
}

// Scans the outline into the bitmap; false when it crosses the samples too
// often to be drawn.
bool scan(Polylines& lines, const Bounds& box, Scratch& scratch, GlyphBitmap& bitmap) {
  const std::uint32_t samples = box.height * 4;
  const std::uint32_t* above = place_points(lines, box, samples, scratch);
  const Edges edges = find_edges(lines, above, samples, scratch);
  if (edges.crossings > kMaxCrossings) return false;
  if (edges.crossings > kBandCrossings || std::uint64_t{box.width + 1} * box.height > kBandPixels) {
    scan_bands(lines, above, edges, box, scratch, bitmap);
    return true;
  }
  std::uint32_t* start = scratch.take<std::uint32_t>(samples + 1);
  Crossing* found = scratch.take<Crossing>(edges.crossings);
  place_crossings(lines, above, edges.starts, edges.count, edges.per_sample, 0, samples, start, found);
  Coverage coverage(box.width, box.height, scratch);
  fill_rows(coverage, 0, box.height, start, found, bitmap);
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
  bitmap.coverage.assign(static_cast<std::size_t>(box.width) * box.height, 0);
  if (!scan(lines, box, scratch, bitmap)) return {};
  return bitmap;
}

GlyphBitmap rasterize(const font::Outline& outline, std::uint16_t units_per_em, float size_px) {
  return rasterize(outline.points(), outline.contour_ends(), units_per_em, size_px);
}

}  // namespace raster
