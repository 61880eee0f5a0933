#include "rows.h"

#include <algorithm>
#include <limits>

#include "coverage.h"
#include "lanes.h"
#include "spans.h"

namespace raster::detail {

namespace {

constexpr float kNone = std::numeric_limits<float>::infinity();

// One chain in one row: the row's four crossings, +infinity where the
// chain does not cross a sample.
struct Entry {
  const float* xs;
  std::int32_t direction;
};

// Puts the lesser of each lane first.
void order(F4& a, F4& b) {
  const F4 low = min4(a, b);
  b = max4(a, b);
  a = low;
}

// The same, the directions following their crossings.
inline void order(F4& a, F4& b, I4& da, I4& db) {
  const I4 swap = b < a;
  const F4 low = min4(a, b);
  b = max4(a, b);
  a = low;
  const I4 moved = (da ^ db) & swap;
  da ^= moved;
  db ^= moved;
}

// The spans of a row from M chains, lane by lane. Each lane sorts its
// crossings, +infinity standing in where a chain does not cross that
// sample, so that every lane's real crossings come first. Span j runs from
// sorted crossing j to j + 1; it is inside where the winding after
// crossing j is not zero, and a lane that lacks it (or has it outside)
// gets it empty, from j to j, which adds nothing.
//
// Up to four chains the directions are not sorted along: span 0 is always
// inside (the winding after one crossing is ±1), span 2 as well (after
// three it is odd), and span 1 is inside where the two leftmost crossings,
// those at or left of crossing 1, do not cancel. When more than two are at
// the same x as crossing 1, span 1 is empty anyway.
template <int M, class Row>
void add_spans(const Entry* entries, Row& row) {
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
  F4 a[3];
  F4 b[3];
  a[0] = v[0];
  b[0] = v[1] < kNone ? v[1] : v[0];
  int spans = 1;
  if constexpr (M >= 3) {
    I4 winding = {0, 0, 0, 0};
    for (int e = 0; e < M; ++e) winding += (xs[e] <= v[1]) & entries[e].direction;
    const I4 inside = (v[2] < kNone) & (winding != 0);
    if (any4(inside)) {
      a[spans] = v[1];
      b[spans] = inside ? v[2] : v[1];
      ++spans;
    }
  }
  if constexpr (M == 4) {
    a[spans] = v[2];
    b[spans] = v[3] < kNone ? v[3] : v[2];
    ++spans;
  }
  if (spans == 1) return row.template add_lanes<1>(a, b);
  if (spans == 2) return row.template add_lanes<2>(a, b);
  row.template add_lanes<3>(a, b);
}

// Five to eight chains: eight lanes sorted with their directions, the
// missing ones +infinity, and the winding summed along. Spans that no lane
// has are left out.
// Answers the number of spans written to a and b.
int spans_of_many(const Entry* entries, std::size_t count, F4* a, F4* b) {
  F4 v[8];
  I4 d[8];
  for (std::size_t e = 0; e < 8; ++e) {
    v[e] = e < count ? load4(entries[e].xs) : splat4(kNone);
    d[e] = e < count ? I4{0, 0, 0, 0} + entries[e].direction : I4{0, 0, 0, 0};
  }
  static constexpr int kNetwork[19][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6},
                                          {3, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}, {2, 4}, {3, 5},
                                          {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6}};
  for (const auto& [i, j] : kNetwork) order(v[i], v[j], d[i], d[j]);
  int spans = 0;
  I4 winding = {0, 0, 0, 0};
  for (int j = 0; j + 1 < 8; ++j) {
    winding += d[j];
    const I4 inside = (v[j + 1] < kNone) & (winding != 0);
    if (any4(inside)) {
      a[spans] = v[j];
      b[spans] = inside ? v[j + 1] : v[j];
      ++spans;
    }
  }
  return spans;
}

// More chains still: sample by sample, each one's crossings gathered,
// sorted and turned into spans by the general rule.
// Answers the number of spans written to `spans`, sample after sample.
std::size_t spans_by_sample(const Entry* entries, std::size_t count, Crossing* crossings, Span* spans) {
  std::size_t listed = 0;
  for (int k = 0; k < 4; ++k) {
    std::size_t n = 0;
    for (std::size_t e = 0; e < count; ++e) {
      const float x = entries[e].xs[k];
      crossings[n] = {x, entries[e].direction};
      n += x < kNone ? 1 : 0;
    }
    listed += sample_spans(crossings, crossings + n, spans + listed);
  }
  return listed;
}

// The chains that reach each row, listed for all rows at once before the
// scan: per chain, an entry in every row from its first sample's to its
// last sample's, the rows' lists one after another.
class ChainRows {
 public:
  ChainRows(const Chains& chains, std::uint32_t height, Scratch& scratch)
      : begin_(scratch.take<std::uint32_t>(std::size_t{height} + 3)) {
    // begin_[r + 2] counts row r's chains, from a difference per chain:
    // +1 in its first row, -1 past its last.
    std::fill(begin_, begin_ + height + 3, 0u);
    std::size_t entries = 0;
    std::size_t most = 0;
    for (std::size_t c = 0; c < chains.count; ++c) {
      const Chain& chain = chains.chains[c];
      const std::uint32_t first = static_cast<std::uint32_t>(chain.first) / 4;
      const std::uint32_t past = static_cast<std::uint32_t>(chain.end - 1) / 4 + 1;
      ++begin_[first + 2];
      --begin_[past + 2];
      entries += past - first;
    }
    // Running sums: begin_[r + 2] becomes row r's count, then begin_[r + 1]
    // the first slot of row r, moved on to its end as the entries are
    // placed, when begin_[r] is where row r begins.
    std::uint32_t count = 0;
    std::uint32_t slot = 0;
    for (std::uint32_t r = 0; r < height; ++r) {
      count += begin_[r + 2];
      begin_[r + 1] = slot;
      slot += count;
      most = std::max<std::size_t>(most, count);
    }
    entries_ = scratch.take<Entry>(entries);
    for (std::size_t c = 0; c < chains.count; ++c) {
      const Chain& chain = chains.chains[c];
      const std::uint32_t first = static_cast<std::uint32_t>(chain.first) / 4;
      const std::uint32_t past = static_cast<std::uint32_t>(chain.end - 1) / 4 + 1;
      // Read into locals: the entries' stores could alias the chain.
      const std::int32_t direction = chain.direction;
      const float* xs = chains.xs + chain.origin + std::ptrdiff_t{4} * first;
      std::uint32_t* slot = begin_ + first + 1;
      std::uint32_t* const last = begin_ + past + 1;
      for (; slot != last; ++slot, xs += 4) entries_[(*slot)++] = {xs, direction};
    }
    if (most > 8) {
      crossings_ = scratch.take<Crossing>(most);
      spans_ = scratch.take<Span>(4 * most);
    }
  }

  template <class Row>
  void add_row(std::uint32_t r, Row& row) {
    const Entry* entries = entries_ + begin_[r];
    const std::size_t count = begin_[r + 1] - begin_[r];
    switch (count) {
      case 0:
      case 1: return;  // no sample has two crossings
      case 2: return add_spans<2>(entries, row);
      case 3: return add_spans<3>(entries, row);
      case 4: return add_spans<4>(entries, row);
      case 5:
      case 6:
      case 7:
      case 8: {
        F4 a[7];
        F4 b[7];
        return row.add_lanes(a, b, spans_of_many(entries, count, a, b));
      }
      default: {
        const std::size_t listed = spans_by_sample(entries, count, crossings_, spans_);
        for (std::size_t i = 0; i < listed; ++i) row.add(spans_[i].a, spans_[i].b);
      }
    }
  }

 private:
  std::uint32_t* begin_;  // row r's entries are entries_[begin_[r]] .. entries_[begin_[r + 1]]
  Entry* entries_;
  Crossing* crossings_ = nullptr;
  Span* spans_ = nullptr;
};

}  // namespace

void cover_chains(const Chains& chains, std::uint32_t width, std::uint32_t height, std::uint8_t* out,
                  std::size_t room, Scratch& scratch) {
  ChainRows rows(chains, height, scratch);
  cover(rows, width, height, out, room, scratch);
}

}  // namespace raster::detail
