#include "coverage.h"

#include <algorithm>
#include <cstddef>

#include "lanes.h"

namespace raster::detail {

namespace {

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

// Calls span(a, b) for every span of one sample in x order, by nonzero
// winding: between two consecutive crossings the span is inside when the
// directions of the crossings left of it do not sum to zero.
template <class Span>
void for_each_span(Crossing* begin, Crossing* end, Span&& span) {
  const std::ptrdiff_t n = end - begin;
  if (n < 2) return;
  if (n == 2) {
    // The most common case: one span, whichever way it was drawn.
    span(std::min(begin[0].x, begin[1].x), std::max(begin[0].x, begin[1].x));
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
    span(c[0].x, c[1].x);
    if (c[0].direction + c[1].direction != 0) span(c[1].x, c[2].x);
    span(c[2].x, c[3].x);
    return;
  }
  sort_crossings(begin, end);
  int winding = 0;
  for (Crossing* c = begin; c + 1 < end; ++c) {
    winding += c->direction;
    if (winding != 0) span(c->x, (c + 1)->x);
  }
}

// The coverage that span [a, b) of one sub-scanline adds to the four
// columns c, c + 1, c + 2, c + 3 (`column`): (min(b, c + 1) − max(a, c)) / 4
// where that is positive. That is from a to its right edge in the column
// where the span begins (from a to b when it ends there too), a whole
// quarter in every column between, from its left edge to b in the column
// where it ends, and +0, which changes no sum, in the columns it does not
// reach. Spans running past the bitmap's left or right border count as cut
// to it: for every column inside, the cut ends give the same minimum and
// maximum.
F4 span_part(F4 column, F4 a, F4 b) {
  const F4 right = column + 1.0f;
  const F4 part = (b < right ? b : right) - (column < a ? a : column);
  return (part > 0.0f ? part : 0.0f) * 0.25f;
}

const F4 kFirstColumns = {0.0f, 1.0f, 2.0f, 3.0f};

// Coverage as bytes: above 1 (overlapping contours) counts as 1, and the
// byte is trunc(c × 255 + 0.5), at most trunc(255.5) = 255. Writes n <= 4.
void write_bytes(F4 coverage, std::uint8_t* out, std::uint32_t n) {
  coverage = coverage > 0.0f ? coverage : 0.0f;
  coverage = coverage < 1.0f ? coverage : 1.0f;
  const I4 v = __builtin_convertvector(coverage * 255.0f + 0.5f, I4);
  for (std::uint32_t k = 0; k < n; ++k) out[k] = static_cast<std::uint8_t>(v[k]);
}

// Bitmaps up to 4 × G columns wide keep a row's accumulators in registers,
// G groups of four columns: the spans of the four sub-scanlines add to them
// in order, each to every group, with no branch and no memory in between.
template <int G>
void fill_narrow(std::uint32_t first_row, std::uint32_t rows, const std::uint32_t* start, Crossing* found,
                 GlyphBitmap& bitmap) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint32_t* group = start + 4 * r;
    if (group[0] == group[4]) continue;  // the bitmap starts at 0
    F4 acc[G];
    for (int g = 0; g < G; ++g) acc[g] = splat4(0.0f);
    for (int k = 0; k < 4; ++k) {
      for_each_span(found + group[k], found + group[k + 1], [&](float a, float b) {
        const F4 begin = splat4(a);
        const F4 end = splat4(b);
        for (int g = 0; g < G; ++g) acc[g] += span_part(kFirstColumns + static_cast<float>(4 * g), begin, end);
      });
    }
    std::uint8_t* out = bitmap.coverage.data() + static_cast<std::size_t>(first_row + r) * bitmap.width;
    for (std::uint32_t g = 0; g < G && 4 * g < bitmap.width; ++g) {
      write_bytes(acc[g], out + 4 * g, std::min<std::uint32_t>(4, bitmap.width - 4 * g));
    }
  }
}

}  // namespace

Coverage::Coverage(std::uint32_t width, std::uint32_t rows, Scratch& scratch)
    : width_(width), stride_((width + 3) / 4 * 4), acc_(scratch.take<float>(std::size_t{stride_} * rows)) {}

void Coverage::fill(std::uint32_t first_row, std::uint32_t rows, const std::uint32_t* start, Crossing* found,
                    GlyphBitmap& bitmap) {
  std::fill(acc_, acc_ + std::size_t{stride_} * rows, 0.0f);
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint32_t* group = start + 4 * r;
    if (group[0] == group[4]) continue;
    float* acc = acc_ + std::size_t{stride_} * r;
    for (int k = 0; k < 4; ++k) {
      for_each_span(found + group[k], found + group[k + 1], [&](float a, float b) { add_span(acc, a, b); });
    }
  }
  for (std::uint32_t r = 0; r < rows; ++r) {
    const float* acc = acc_ + std::size_t{stride_} * r;
    std::uint8_t* out = bitmap.coverage.data() + static_cast<std::size_t>(first_row + r) * width_;
    for (std::uint32_t c = 0; c < width_; c += 4) write_bytes(load4(acc + c), out + c, std::min(4u, width_ - c));
  }
}

// A span adds to the groups from the one where it begins to the one where it
// ends (the last column when it ends on the right border); all others would
// gain nothing.
void Coverage::add_span(float* acc, float xa, float xb) const {
  const float w = static_cast<float>(width_);
  float a = xa > 0.0f ? xa : 0.0f;
  a = a < w ? a : w;
  float b = xb > 0.0f ? xb : 0.0f;
  b = b < w ? b : w;
  if (!(a < b)) return;
  const std::uint32_t first = static_cast<std::uint32_t>(a) / 4;  // floor: a >= 0
  const std::uint32_t last = std::min(static_cast<std::uint32_t>(b), width_ - 1) / 4;
  const F4 begin = splat4(a);
  const F4 end = splat4(b);
  for (std::uint32_t g = first; g <= last; ++g) {
    store4(acc + 4 * g, load4(acc + 4 * g) + span_part(kFirstColumns + static_cast<float>(4 * g), begin, end));
  }
}

void fill_rows(Coverage& coverage, std::uint32_t row, std::uint32_t rows, const std::uint32_t* start,
               Crossing* found, GlyphBitmap& bitmap) {
  switch ((bitmap.width + 3) / 4) {
    case 1: return fill_narrow<1>(row, rows, start, found, bitmap);
    case 2: return fill_narrow<2>(row, rows, start, found, bitmap);
    case 3: return fill_narrow<3>(row, rows, start, found, bitmap);
    case 4: return fill_narrow<4>(row, rows, start, found, bitmap);
    default: return coverage.fill(row, rows, start, found, bitmap);
  }
}

}  // namespace raster::detail
