// The spans of one sub-scanline: its crossings in x order, and between two
// consecutive ones a span wherever the nonzero winding rule puts the inside.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace raster::detail {

// Where an edge crosses a sample.
struct Crossing {
  float x;
  std::int32_t direction;  // +1 where the edge runs downward, -1 upward
};

// From x = a to x = b, in bitmap pixels; it may reach past the borders.
struct Span {
  float a;
  float b;
};

namespace spans_detail {

// Sorts crossings by x (insertion sort: there are few).
inline void sort_crossings(Crossing* begin, Crossing* end) {
  for (Crossing* i = begin + 1; i < end; ++i) {
    const Crossing c = *i;
    Crossing* j = i;
    for (; j > begin && c.x < (j - 1)->x; --j) *j = *(j - 1);
    *j = c;
  }
}

// Puts the crossing with the smaller x first, without a branch.
inline void order(Crossing& a, Crossing& b) {
  const bool swap = b.x < a.x;
  const Crossing low = swap ? b : a;
  const Crossing high = swap ? a : b;
  a = low;
  b = high;
}

}  // namespace spans_detail

// Writes the spans of the crossings [begin, end) to `out`, in x order, and
// answers their number (at most end − begin − 1). May reorder the
// crossings.
//
// Crossings at the same x may end in any order among themselves: the span
// between them is empty, and the winding beyond them counts them all either
// way. So a sorting network serves as well as a stable sort.
inline std::size_t sample_spans(Crossing* begin, Crossing* end, Span* out) {
  const std::ptrdiff_t n = end - begin;
  if (n < 2) return 0;
  if (n == 2) {
    // The most common case: one span, whichever way it was drawn.
    out[0] = {std::min(begin[0].x, begin[1].x), std::max(begin[0].x, begin[1].x)};
    return 1;
  }
  if (n == 4) {
    // The next most common. The winding is odd, so not zero, after the first
    // and the third crossing; the middle span depends on the first two.
    Crossing* c = begin;
    spans_detail::order(c[0], c[1]);
    spans_detail::order(c[2], c[3]);
    spans_detail::order(c[0], c[2]);
    spans_detail::order(c[1], c[3]);
    spans_detail::order(c[1], c[2]);
    const std::size_t middle = c[0].direction + c[1].direction != 0 ? 1 : 0;
    out[0] = {c[0].x, c[1].x};
    out[1] = {c[1].x, c[2].x};
    out[middle + 1] = {c[2].x, c[3].x};
    return middle + 2;
  }
  spans_detail::sort_crossings(begin, end);
  std::size_t count = 0;
  int winding = 0;
  for (Crossing* c = begin; c + 1 < end; ++c) {
    winding += c->direction;
    if (winding != 0) out[count++] = {c->x, (c + 1)->x};
  }
  return count;
}

}  // namespace raster::detail
