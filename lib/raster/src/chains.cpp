#include "chains.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lanes.h"

namespace raster::detail {

namespace {

constexpr float kNone = std::numeric_limits<float>::infinity();

// Horizontal segments (|dy| below this) cross no sample.
constexpr float kFlat = 1.1920929e-7f;

std::int32_t row_start(std::int32_t sample) { return sample & ~3; }
std::int32_t row_end(std::int32_t sample) { return (sample + 3) & ~3; }

// The chains are found in one walk along the polylines. Each chain's
// crossings go to a slice of one array: chains running downward fill
// slices from the array's start on, upward ones from its end back, so that
// both can write their crossings as they meet them, each slice growing
// away from where it began. Around every slice lies a vector of room for
// the stores of whole vectors past its samples.
class ChainFinder {
 public:
  ChainFinder(const Polylines& lines, const std::uint32_t* above, std::size_t room, Chain* chains, float* xs)
      : lines_(lines), above_(above), chains_(chains), xs_(xs), low_(4), high_(static_cast<std::ptrdiff_t>(room) - 4) {}

  void walk() {
    std::uint32_t begin = 0;
    for (const std::uint32_t end : lines_.ends) {
      // A polyline ends at its first point, so the segment that would close
      // it has no length and is not visited.
      for (std::uint32_t a = begin; a + 1 < end; ++a) {
        const std::int32_t u = static_cast<std::int32_t>(above_[a]);
        const std::int32_t v = static_cast<std::int32_t>(above_[a + 1]);
        if (u == v) continue;  // between two samples
        const std::int32_t direction = u < v ? 1 : -1;
        const bool flat = std::fabs(lines_.ys[a + 1] - lines_.ys[a]) < kFlat;
        if (direction != chain_.direction || flat) {
          close();
          // Left out even when a sample lies between the float values of
          // its ends, and the chain through it ends there.
          if (flat) continue;
          open(u, direction);
        }
        add_crossings(a, u, v);
      }
      close();
      begin = end;
    }
  }

  std::size_t count() const { return count_; }

 private:
  // A chain from sample u on, downward (u is its first sample) or upward
  // (u is one past its last). The samples of the rows it begins in that it
  // does not cross hold +infinity.
  void open(std::int32_t u, std::int32_t direction) {
    if (direction > 0) {
      chain_ = {u, u, direction, low_ - row_start(u)};
      store4(xs_ + low_, splat4(kNone));
    } else {
      chain_ = {u, u, direction, high_ - row_end(u)};
      store4(xs_ + high_ - 4, splat4(kNone));
    }
  }

  // Ends the open chain, if any: the samples of its last row that it does
  // not cross hold +infinity, and its slice is taken.
  void close() {
    if (chain_.direction == 0) return;
    if (chain_.direction > 0) {
      float* const row = xs_ + chain_.origin + row_end(chain_.end) - 4;
      const I4 past = I4{0, 1, 2, 3} + (row_end(chain_.end) - 4) >= chain_.end;
      store4(row, past ? splat4(kNone) : load4(row));
      low_ = chain_.origin + row_end(chain_.end) + 4;
    } else {
      float* const row = xs_ + chain_.origin + row_start(chain_.first);
      const I4 before = I4{0, 1, 2, 3} + row_start(chain_.first) < chain_.first;
      store4(row, before ? splat4(kNone) : load4(row));
      high_ = chain_.origin + row_start(chain_.first) - 4;
    }
    chains_[count_++] = chain_;
    chain_.direction = 0;
  }

  // The crossings of the segment from point a with samples u .. v − 1
  // (downward) or v .. u − 1 (upward), four at a time in whole vectors:
  // from u on downward, from u back upward, the lanes past the segment's
  // last sample to be overwritten by the chain's next segment. Each lane
  // is x = dx × ((y − y0) / dy) + x0 at its sample's y = (s + 0.5) / 4, the
  // same floats as one at a time.
  void add_crossings(std::uint32_t a, std::int32_t u, std::int32_t v) {
    const F4 x0 = splat4(lines_.xs[a]);
    const F4 y0 = splat4(lines_.ys[a]);
    const F4 dx = splat4(lines_.xs[a + 1] - lines_.xs[a]);
    const F4 dy = splat4(lines_.ys[a + 1] - lines_.ys[a]);
    // The samples' y, (s + 0.5) / 4 .. (s + 3.5) / 4, stepped by 1 from one
    // vector to the next: every value is a multiple of 1/8 below 2^13,
    // exact, so the same floats as computed anew.
    const F4 offsets = {0.125f, 0.375f, 0.625f, 0.875f};
    if (chain_.direction > 0) {
      F4 y = splat4(static_cast<float>(u) * 0.25f) + offsets;
      for (std::int32_t s = u; s < v; s += 4) {
        store4(xs_ + chain_.origin + s, dx * ((y - y0) / dy) + x0);
        y += 1.0f;
      }
      chain_.end = v;
    } else {
      F4 y = splat4(static_cast<float>(u - 4) * 0.25f) + offsets;
      for (std::int32_t s = u - 4; s + 4 > v; s -= 4) {
        store4(xs_ + chain_.origin + s, dx * ((y - y0) / dy) + x0);
        y -= 1.0f;
      }
      chain_.first = v;
    }
  }

  const Polylines& lines_;
  const std::uint32_t* above_;
  Chain* chains_;
  std::size_t count_ = 0;
  float* xs_;
  std::ptrdiff_t low_;   // where the next downward slice begins
  std::ptrdiff_t high_;  // where the next upward slice ends
  Chain chain_{0, 0, 0, 0};  // the open chain; direction 0 while none is
};

}  // namespace

bool find_chains(const Polylines& lines, const std::uint32_t* above, std::size_t crossings, std::size_t most,
                 Scratch& scratch, Chains& out) {
  if (crossings > most) return false;
  // A chain has at least one segment and one crossing; each slice takes
  // its samples, up to 3 more in its first and last rows, and a vector of
  // room on either side.
  const std::size_t most_chains = std::min(crossings, lines.count);
  const std::size_t room = crossings + 14 * most_chains + 8;
  Chain* chains = scratch.take<Chain>(most_chains);
  float* xs = scratch.take<float>(room);
  ChainFinder finder(lines, above, room, chains, xs);
  finder.walk();
  out = {chains, finder.count(), xs};
  return true;
}

}  // namespace raster::detail
