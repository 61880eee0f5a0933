#include "coverage.h"

#include <algorithm>
#include <cstring>

namespace raster::detail {

namespace {

// The coverage that span [a, b) of one sample adds to the four columns c,
// c + 1, c + 2, c + 3 (`column`): (min(b, c + 1) − max(a, c)) / 4 where that
// is positive. That is from a to its right edge in the column where the
// span begins (from a to b when it ends there too), a whole quarter in
// every column between, from its left edge to b in the column where it
// ends, and +0, which changes no sum, in the columns it does not reach.
// Spans running past the bitmap's left or right border count as cut to it:
// for every column inside, the cut ends give the same minimum and maximum.
// A span from a to a, or from +infinity on, adds +0 everywhere.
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

// Bitmaps up to 16 columns wide: the row's accumulators are G vectors in
// registers, and every span adds to each of them, with no branch and no
// memory in between.
template <int G>
class NarrowRow {
 public:
  void clear() {
    for (int g = 0; g < 4; ++g) acc_[g] = splat4(0.0f);
  }

  void add(F4 a, F4 b) {
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) acc_[g] += span_part(kFirstColumns + static_cast<float>(4 * g), a, b);
  }

  template <int Lanes>
  void add_lanes(const RowSpans& spans) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
#pragma GCC unroll 3
      for (int j = 0; j < Lanes; ++j) add(splat4(spans.a[j][k]), splat4(spans.b[j][k]));
    }
  }

  void add(const RowSpans& spans) {
    switch (spans.lanes) {
      case 0: break;
      case 1: add_lanes<1>(spans); break;
      case 2: add_lanes<2>(spans); break;
      default: add_lanes<3>(spans); break;
    }
    for (std::size_t i = 0; i < spans.listed; ++i) add(splat4(spans.list[i].a), splat4(spans.list[i].b));
  }

  // All 16 bytes, whatever the width.
  void write(std::uint8_t* out) const {
    store_bytes16(to_bytes(acc_[0]), to_bytes(acc_[1]), to_bytes(acc_[2]), to_bytes(acc_[3]), out);
  }

 private:
  F4 acc_[4];
};

template <int G>
void cover_narrow(RowSource& source, std::uint32_t width, std::uint32_t height, std::uint8_t* out) {
  NarrowRow<G> row;
  RowSpans spans;
  for (std::uint32_t r = 0; r < height; ++r) {
    row.clear();
    source.row(r, spans);
    row.add(spans);
    row.write(out + static_cast<std::size_t>(r) * width);
  }
}

// Wider bitmaps: the accumulators are one row in memory, padded to a whole
// number of groups of four columns, and a span adds only to the groups it
// reaches.
class WideRow {
 public:
  WideRow(std::uint32_t width, Scratch& scratch)
      : width_(width), groups_((width + 3) / 4), acc_(scratch.take<float>(std::size_t{groups_} * 4)) {}

  void clear() { std::fill(acc_, acc_ + std::size_t{groups_} * 4, 0.0f); }

  // The groups from the one where the span begins to the one where it
  // ends (the last column when it ends on the right border); all others
  // would gain nothing.
  void add(float xa, float xb) {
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
      store4(acc_ + 4 * g, load4(acc_ + 4 * g) + span_part(kFirstColumns + static_cast<float>(4 * g), begin, end));
    }
  }

  void add(const RowSpans& spans) {
    for (int k = 0; k < 4; ++k) {
      for (int j = 0; j < spans.lanes; ++j) add(spans.a[j][k], spans.b[j][k]);
    }
    for (std::size_t i = 0; i < spans.listed; ++i) add(spans.list[i].a, spans.list[i].b);
  }

  // Whole groups of 16 while they fit before `limit`, the rest byte by byte.
  void write(std::uint8_t* out, const std::uint8_t* limit) const {
    std::uint32_t c = 0;
    for (; c < width_ && out + c + 16 <= limit; c += 16) {
      store_bytes16(to_bytes(load4(acc_ + c)), to_bytes(load4(acc_ + c + 4)), to_bytes(load4(acc_ + c + 8)),
                    to_bytes(load4(acc_ + c + 12)), out + c);
    }
    for (; c < width_; c += 4) {
      const I4 v = to_bytes(load4(acc_ + c));
      for (std::uint32_t k = 0; k < 4 && c + k < width_; ++k) out[c + k] = static_cast<std::uint8_t>(v[k]);
    }
  }

 private:
  std::uint32_t width_;
  std::uint32_t groups_;
  float* acc_;
};

}  // namespace

void cover(RowSource& source, std::uint32_t width, std::uint32_t height, std::uint8_t* out, std::size_t room,
           Scratch& scratch) {
  const bool padded = room >= std::size_t{width} * height + 16;
  if (width <= 16 && padded) {
    switch ((width + 3) / 4) {
      case 1: return cover_narrow<1>(source, width, height, out);
      case 2: return cover_narrow<2>(source, width, height, out);
      case 3: return cover_narrow<3>(source, width, height, out);
      default: return cover_narrow<4>(source, width, height, out);
    }
  }
  WideRow row(width, scratch);
  RowSpans spans;
  for (std::uint32_t r = 0; r < height; ++r) {
    row.clear();
    source.row(r, spans);
    row.add(spans);
    row.write(out + static_cast<std::size_t>(r) * width, out + room);
  }
}

}  // namespace raster::detail
