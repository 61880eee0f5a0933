#include "rows.h"

#include <algorithm>
#include <limits>

#include "lanes.h"

namespace raster::detail {

namespace {

constexpr float kNone = std::numeric_limits<float>::infinity();

// Puts the lesser of each lane first.
void order(F4& a, F4& b) {
  const F4 low = min4(a, b);
  b = max4(a, b);
  a = low;
}

// The spans of the row's four samples from M <= 4 chains, lane by lane.
// Each lane sorts its crossings, +infinity standing in where a chain does
// not cross that sample, so every lane's real crossings come first. Spans
// that a lane does not have are left empty (a == b, or from +infinity on),
// which adds nothing.
//
// Span 0 runs from the first crossing to the second and is always inside
// (the winding after one crossing is ±1). Span 1, from the second to the
// third, is inside where the directions of the two leftmost crossings do
// not cancel; when those two are at the same x as the third, the span is
// empty anyway. Span 2, from the third to the fourth, is always inside: the
// winding after three crossings is odd.
template <int M>
void lane_spans(const ChainRows::Entry* entries, RowSpans& spans) {
  F4 xs[M];
  F4 v[M];
  for (int e = 0; e < M; ++e) {
    xs[e] = load4(entries[e].xs);
    v[e] = xs[e];
  }
  if constexpr (M == 2) {
    order(v[0], v[1]);
  } else if constexpr (M == 3) {
    order(v[0], v[1]);
    order(v[1], v[2]);
    order(v[0], v[1]);
  } else {
    order(v[0], v[1]);
    order(v[2], v[3]);
    order(v[0], v[2]);
    order(v[1], v[3]);
    order(v[1], v[2]);
  }
  int lanes = 0;
  spans.a[lanes] = v[0];
  spans.b[lanes] = v[1] < kNone ? v[1] : v[0];
  ++lanes;
  if constexpr (M >= 3) {
    I4 winding = {0, 0, 0, 0};
    for (int e = 0; e < M; ++e) winding += (xs[e] <= v[1]) & entries[e].direction;
    const I4 inside = (v[2] < kNone) & (winding != 0);
    if (any4(inside)) {
      spans.a[lanes] = v[1];
      spans.b[lanes] = inside ? v[2] : v[1];
      ++lanes;
    }
  }
  if constexpr (M == 4) {
    spans.a[lanes] = v[2];
    spans.b[lanes] = v[3] < kNone ? v[3] : v[2];
    ++lanes;
  }
  spans.lanes = lanes;
}

std::uint32_t first_row(const Chain& chain) { return static_cast<std::uint32_t>(chain.first) / 4; }
std::uint32_t end_row(const Chain& chain) { return (static_cast<std::uint32_t>(chain.end) + 3) / 4; }

}  // namespace

ChainRows::ChainRows(const Chains& chains, std::uint32_t height, Scratch& scratch)
    : begins_(scratch.take<std::uint32_t>(height + 1)) {
  // Entries per row from where chains begin and end, then each chain's
  // entries into its rows.
  std::fill(begins_, begins_ + height + 1, 0u);
  std::size_t most = 0;
  for (std::size_t c = 0; c < chains.count; ++c) {
    begins_[first_row(chains.chains[c])] += 1;
    begins_[end_row(chains.chains[c])] -= 1;
  }
  std::uint32_t in_row = 0;
  std::uint32_t entries = 0;
  for (std::uint32_t r = 0; r < height; ++r) {
    in_row += begins_[r];
    most = std::max<std::size_t>(most, in_row);
    begins_[r] = entries;
    entries += in_row;
  }
  begins_[height] = entries;
  entries_ = scratch.take<Entry>(entries);
  sample_ = scratch.take<Crossing>(most);
  list_ = scratch.take<Span>(4 * most);
  // begins_[r] moves up while row r is filled, ending where row r + 1
  // begins; shifted back afterwards.
  for (std::size_t c = 0; c < chains.count; ++c) {
    const Chain& chain = chains.chains[c];
    for (std::uint32_t r = first_row(chain); r < end_row(chain); ++r) {
      entries_[begins_[r]++] = {chains.xs + chain.origin + 4 * r, chain.direction};
    }
  }
  for (std::uint32_t r = height; r > 0; --r) begins_[r] = begins_[r - 1];
  begins_[0] = 0;
}

void ChainRows::row(std::uint32_t r, RowSpans& spans) {
  const Entry* entries = entries_ + begins_[r];
  const std::size_t count = begins_[r + 1] - begins_[r];
  spans.lanes = 0;
  spans.listed = 0;
  switch (count) {
    case 0:
    case 1: return;  // no sample has two crossings
    case 2: return lane_spans<2>(entries, spans);
    case 3: return lane_spans<3>(entries, spans);
    case 4: return lane_spans<4>(entries, spans);
    default: return sorted_by_sample(entries, count, spans);
  }
}

// Sample by sample: each one's crossings gathered, sorted and turned into
// spans by the general rule.
void ChainRows::sorted_by_sample(const Entry* entries, std::size_t count, RowSpans& spans) {
  std::size_t listed = 0;
  for (int k = 0; k < 4; ++k) {
    std::size_t n = 0;
    for (std::size_t e = 0; e < count; ++e) {
      const float x = entries[e].xs[k];
      sample_[n] = {x, entries[e].direction};
      n += x < kNone ? 1 : 0;
    }
    listed += sample_spans(sample_, sample_ + n, list_ + listed);
  }
  spans.list = list_;
  spans.listed = listed;
}

}  // namespace raster::detail
