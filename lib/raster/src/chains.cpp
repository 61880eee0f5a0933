#include "chains.h"

#include <cmath>
#include <limits>

#include "lanes.h"

namespace raster::detail {

namespace {

constexpr float kNone = std::numeric_limits<float>::infinity();

// Horizontal segments (|dy| below this) cross no sample.
constexpr float kFlat = 1.1920929e-7f;

// A chain being found: its segments, by where their start points are in
// the polylines, are crossing[first] .. crossing[last] of the segments
// that cross samples.
struct Run {
  std::uint32_t first;
  std::uint32_t last;
  std::int32_t direction;
};

// The segments that cross at least one sample, in polyline order, and the
// runs among them: a run ends where the direction changes, at a
// horizontal segment (left out, even when a sample lies between the float
// values of its ends) and at the end of a polyline. Segments that cross
// no sample lie between two samples, so they neither continue nor end a
// run.
struct Runs {
  std::uint32_t* crossing;
  Run* runs;
  std::size_t count = 0;
  std::size_t crossings = 0;  // in all
};

Runs find_runs(const Polylines& lines, const std::uint32_t* above, Scratch& scratch) {
  Runs out;
  out.crossing = scratch.take<std::uint32_t>(lines.count);
  out.runs = scratch.take<Run>(lines.count);
  std::uint32_t begin = 0;
  std::uint32_t crossing = 0;
  for (const std::uint32_t end : lines.ends) {
    // A polyline ends at its first point, so the segment that would close
    // it has no length and is not visited.
    const std::uint32_t first = crossing;
    for (std::uint32_t a = begin; a + 1 < end; ++a) {
      out.crossing[crossing] = a;
      crossing += above[a] != above[a + 1] ? 1 : 0;
    }
    std::int32_t direction = 0;  // of the open run; 0 while none is open
    for (std::uint32_t i = first; i < crossing; ++i) {
      const std::uint32_t a = out.crossing[i];
      const std::int32_t d = above[a] < above[a + 1] ? 1 : -1;
      const bool flat = std::fabs(lines.ys[a + 1] - lines.ys[a]) < kFlat;
      if (d != direction || flat) {
        if (direction != 0) out.runs[out.count++].last = i - 1;
        direction = flat ? 0 : d;
        out.runs[out.count] = {i, i, d};
      }
    }
    if (direction != 0) out.runs[out.count++].last = crossing - 1;
    begin = end;
  }
  return out;
}

std::uint32_t row_start(std::uint32_t sample) { return sample & ~3u; }
std::uint32_t row_end(std::uint32_t sample) { return (sample + 3) & ~3u; }

// The crossings of the segment from point a with the n samples from
// `first` on, stored from xs[first] on: whole vectors of four, the lanes
// past the n to be overwritten by the chain's next segment. Each lane is
// x = dx × ((y − y0) / dy) + x0 at its sample's y = (s + 0.5) / 4, the same
// floats as one at a time.
inline __attribute__((always_inline)) void add_crossings(const Polylines& lines, std::uint32_t a, std::uint32_t first, std::uint32_t n, float* xs) {
  const F4 x0 = splat4(lines.xs[a]);
  const F4 y0 = splat4(lines.ys[a]);
  const F4 dx = splat4(lines.xs[a + 1] - lines.xs[a]);
  const F4 dy = splat4(lines.ys[a + 1] - lines.ys[a]);
  F4 y = (splat4(static_cast<float>(first)) + F4{0.5f, 1.5f, 2.5f, 3.5f}) * 0.25f;
  float* out = xs + first;
  float* const end = out + n;
  do {
    store4(out, dx * ((y - y0) / dy) + x0);
    y += 1.0f;  // four samples on, exactly
    out += 4;
  } while (out < end);
}

}  // namespace

bool find_chains(const Polylines& lines, const std::uint32_t* above, std::size_t most, Scratch& scratch, Chains& out) {
  const Runs runs = find_runs(lines, above, scratch);
  Chain* chains = scratch.take<Chain>(runs.count);
  std::size_t size = 0;
  std::size_t crossings = 0;
  for (std::size_t c = 0; c < runs.count; ++c) {
    const Run& run = runs.runs[c];
    // The run's samples: from its first segment's start to its last
    // segment's end when it runs downward, the other way round upward.
    const std::uint32_t a = runs.crossing[run.first];
    const std::uint32_t b = runs.crossing[run.last] + 1;
    const std::uint32_t first = run.direction > 0 ? above[a] : above[b];
    const std::uint32_t end = run.direction > 0 ? above[b] : above[a];
    chains[c] = {static_cast<std::int32_t>(first), static_cast<std::int32_t>(end), run.direction,
                 static_cast<std::ptrdiff_t>(size) - static_cast<std::ptrdiff_t>(row_start(first))};
    // Its rows and one vector more, for the stores of whole vectors past
    // its last sample.
    size += row_end(end) - row_start(first) + 4;
    crossings += end - first;
  }
  if (crossings > most) return false;

  float* xs = scratch.take<float>(size);
  for (std::size_t c = 0; c < runs.count; ++c) {
    const Run& run = runs.runs[c];
    const Chain& chain = chains[c];
    float* const slice = xs + chain.origin;
    // Samples before `first` in the first row hold +infinity: no segment
    // writes them.
    store4(slice + row_start(chain.first), splat4(kNone));
    // In the order of the samples, so that each segment's vectors only
    // overwrite what lies past the segments before it.
    if (run.direction > 0) {
      for (std::uint32_t i = run.first; i <= run.last; ++i) {
        const std::uint32_t a = runs.crossing[i];
        add_crossings(lines, a, above[a], above[a + 1] - above[a], slice);
      }
    } else {
      for (std::uint32_t i = run.last + 1; i-- > run.first;) {
        const std::uint32_t a = runs.crossing[i];
        add_crossings(lines, a, above[a + 1], above[a] - above[a + 1], slice);
      }
    }
    // And so do those past `end` in the last row.
    float* const last_row = slice + row_end(chain.end) - 4;
    const I4 past_end = I4{0, 1, 2, 3} + static_cast<std::int32_t>(row_end(chain.end) - 4) >= chain.end;
    store4(last_row, past_end ? splat4(kNone) : load4(last_row));
  }
  out = {chains, runs.count, xs};
  return true;
}

}  // namespace raster::detail
