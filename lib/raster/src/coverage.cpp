#include "coverage.h"

#include <algorithm>
#include <cstddef>

#include "lanes.h"

namespace raster::detail {

namespace {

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
  const F4 part = min4(column + 1.0f, b) - max4(column, a);
  return max4(splat4(0.0f), part) * 0.25f;
}

const F4 kFirstColumns = {0.0f, 1.0f, 2.0f, 3.0f};

// Coverage as bytes: above 1 (overlapping contours) counts as 1, and the
// byte is trunc(c × 255 + 0.5), at most trunc(255.5) = 255.
I4 to_bytes(F4 coverage) {
  coverage = min4(max4(splat4(0.0f), coverage), splat4(1.0f));
  return __builtin_convertvector(coverage * 255.0f + 0.5f, I4);
}

// The spans of row r's four samples, sample after sample.
std::size_t row_spans(const BandCrossings& band, std::uint32_t r, Span* spans) {
  const std::uint32_t* group = band.start + 4 * r;
  std::size_t count = 0;
  for (int k = 0; k < 4; ++k) count += sample_spans(band.found + group[k], band.found + group[k + 1], spans + count);
  return count;
}

// G groups of four columns in registers: every span adds to each group,
// with no branch and no memory in between.
template <int G>
void fill_groups(const BandCrossings& band, std::uint32_t width, Span* spans, std::uint8_t* out) {
  F4 columns[G];
  for (int g = 0; g < G; ++g) columns[g] = kFirstColumns + static_cast<float>(4 * g);
  for (std::uint32_t r = 0; r < band.rows; ++r) {
    const std::size_t count = row_spans(band, r, spans);
    F4 acc[4] = {};
    for (std::size_t i = 0; i < count; ++i) {
      const F4 a = splat4(spans[i].a);
      const F4 b = splat4(spans[i].b);
#pragma GCC unroll 4
      for (int g = 0; g < G; ++g) acc[g] += span_part(columns[g], a, b);
    }
    store_bytes16(to_bytes(acc[0]), to_bytes(acc[1]), to_bytes(acc[2]), to_bytes(acc[3]),
                  out + static_cast<std::size_t>(band.first_row + r) * width);
  }
}

}  // namespace

void fill_narrow(const BandCrossings& band, std::uint32_t width, Span* spans, std::uint8_t* out) {
  switch ((width + 3) / 4) {
    case 1: return fill_groups<1>(band, width, spans, out);
    case 2: return fill_groups<2>(band, width, spans, out);
    case 3: return fill_groups<3>(band, width, spans, out);
    default: return fill_groups<4>(band, width, spans, out);
  }
}

Coverage::Coverage(std::uint32_t width, std::uint32_t rows, std::size_t crossings, Scratch& scratch)
    : width_(width),
      stride_((width + 3) / 4 * 4),
      acc_(scratch.take<float>(std::size_t{stride_} * rows)),
      spans_(scratch.take<Span>(crossings)) {}

void Coverage::fill(const BandCrossings& band, GlyphBitmap& bitmap) {
  std::fill(acc_, acc_ + std::size_t{stride_} * band.rows, 0.0f);
  for (std::uint32_t r = 0; r < band.rows; ++r) {
    float* acc = acc_ + std::size_t{stride_} * r;
    const std::size_t count = row_spans(band, r, spans_);
    for (std::size_t i = 0; i < count; ++i) add_span(acc, spans_[i]);
  }
  for (std::uint32_t r = 0; r < band.rows; ++r) {
    const float* acc = acc_ + std::size_t{stride_} * r;
    std::uint8_t* out = bitmap.coverage.data() + static_cast<std::size_t>(band.first_row + r) * width_;
    for (std::uint32_t c = 0; c < width_; c += 4) {
      const I4 v = to_bytes(load4(acc + c));
      for (std::uint32_t k = 0; k < 4 && c + k < width_; ++k) out[c + k] = static_cast<std::uint8_t>(v[k]);
    }
  }
}

// A span adds to the groups from the one where it begins to the one where it
// ends (the last column when it ends on the right border); all others would
// gain nothing.
void Coverage::add_span(float* acc, Span span) const {
  const float w = static_cast<float>(width_);
  float a = span.a > 0.0f ? span.a : 0.0f;
  a = a < w ? a : w;
  float b = span.b > 0.0f ? span.b : 0.0f;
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

}  // namespace raster::detail
