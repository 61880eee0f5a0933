#include "crossings.h"

#include <algorithm>
#include <cmath>

#include "lanes.h"

namespace raster::detail {

namespace {

// Horizontal edges (|dy| below this) cross no sub-scanline and are dropped.
constexpr float kFlat = 1.1920929e-7f;

// Sample s lies at y = r + (k + 0.5) / 4 for row r = s / 4 and sub-scanline
// k = s % 4, which is y = (s + 0.5) / 4: for every sample a bitmap can have
// (s < 2^23) both forms are exact, so they are the same float.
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

}  // namespace

// A segment from point a to point b crosses the samples y with
// min(ya, yb) <= y < max(ya, yb), a sample through its upper end but not one
// through its lower end: the samples from the smaller count up to the larger.
Placed place_points(Polylines& lines, const Bounds& box, std::uint32_t samples, Scratch& scratch) {
  // Three more counts repeat the last, so that differences can be taken
  // four at a time.
  std::uint32_t* above = scratch.take<std::uint32_t>(lines.count + 4);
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
    const F4 bound = min4(last, max4(splat4(0.0f), y * 4.0f - 0.5f));
    const I4 s = __builtin_convertvector(bound, I4);
    const I4 short_of = __builtin_convertvector(s, F4) < bound;
    store4(reinterpret_cast<std::int32_t*>(above + i), s - short_of);
  }
  for (; i < lines.count; ++i) {
    lines.xs[i] -= left;
    lines.ys[i] -= top;
    above[i] = samples_above(lines.ys[i], samples);
  }
  for (std::size_t k = 0; k < 4; ++k) above[lines.count + k] = lines.count == 0 ? 0 : above[lines.count - 1];

  // How far the counts change from point to point, polyline boundaries
  // included: at least the number of crossings. Each change is at most
  // 2^15 (the most samples a bitmap has), so a lane takes 2^15 of them
  // before its sum is carried out.
  std::size_t crossings = 0;
  for (std::size_t block = 0; block + 1 < lines.count; block += std::size_t{4} << 15) {
    const std::size_t block_end = std::min(lines.count - 1, block + (std::size_t{4} << 15));
    I4 change = {0, 0, 0, 0};
    for (i = block; i < block_end; i += 4) {
      const I4 d = load4(reinterpret_cast<const std::int32_t*>(above + i + 1)) -
                   load4(reinterpret_cast<const std::int32_t*>(above + i));
      const I4 sign = d >> 31;
      change += (d ^ sign) - sign;
    }
    for (int k = 0; k < 4; ++k) crossings += static_cast<std::uint32_t>(change[k]);
  }
  return {above, crossings};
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

}  // namespace raster::detail
