// Coverage from spans: each column covered by the part of a span it holds,
// a quarter per sample, summed in the order of the samples and of their
// spans, then clamped and written as bytes.
//
// A source of spans gives them row by row: cover() asks it to add the
// spans of each row to a row of accumulators, in the order they add
// (sample 0's in x order, then sample 1's, 2's and 3's), either one span at
// a time or in lanes: L spans for each of the four samples, span j of
// sample k from a[j][k] to b[j][k]. A span from a to a, or from +infinity
// on, adds nothing, so that lanes can hold spans some samples lack.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lanes.h"
#include "scratch.h"

namespace raster::detail {

// The coverage that span [a, b) of one sample adds to the four columns c,
// c + 1, c + 2, c + 3 (`column`): (min(b, c + 1) − max(a, c)) / 4 where that
// is positive. That is from a to its right edge in the column where the
// span begins (from a to b when it ends there too), a whole quarter in
// every column between, from its left edge to b in the column where it
// ends, and +0, which changes no sum, in the columns it does not reach.
// Spans running past the bitmap's left or right border count as cut to it:
// for every column inside, the cut ends give the same minimum and maximum.
inline F4 span_part(F4 column, F4 a, F4 b) {
  const F4 part = min4(column + 1.0f, b) - max4(column, a);
  return max4(splat4(0.0f), part) * 0.25f;
}

inline constexpr F4 kFirstColumns = {0.0f, 1.0f, 2.0f, 3.0f};

// Coverage as bytes: above 1 (overlapping contours) counts as 1, and the
// byte is trunc(c × 255 + 0.5), at most trunc(255.5) = 255.
inline I4 to_bytes(F4 coverage) {
  coverage = min4(max4(splat4(0.0f), coverage), splat4(1.0f));
  return __builtin_convertvector(coverage * 255.0f + 0.5f, I4);
}

// Bitmaps up to 4G <= 16 columns wide: the row's accumulators are G vectors
// in registers, and every span adds to each of them, with no branch and no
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
  void add(float a, float b) { add(splat4(a), splat4(b)); }

  template <int L>
  void add_lanes(const F4* a, const F4* b) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
#pragma GCC unroll 3
      for (int j = 0; j < L; ++j) add(splat4(a[j][k]), splat4(b[j][k]));
    }
  }
  void add_lanes(const F4* a, const F4* b, int spans) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      for (int j = 0; j < spans; ++j) add(splat4(a[j][k]), splat4(b[j][k]));
    }
  }

  // All 16 bytes, whatever the width; the groups past the G in use are 0.
  void write(std::uint8_t* out, const std::uint8_t*) const {
    const I4 zero = {0, 0, 0, 0};
    store_bytes16(to_bytes(acc_[0]), G > 1 ? to_bytes(acc_[1]) : zero, G > 2 ? to_bytes(acc_[2]) : zero,
                  G > 3 ? to_bytes(acc_[3]) : zero, out);
  }

 private:
  F4 acc_[4];
};

// Wider bitmaps: the accumulators are one row in memory, and a span adds
// only to the groups of four columns it reaches. The row is padded to a
// whole number of 16 columns, which write() reads at a time; the padding
// stays 0.
class WideRow {
 public:
  WideRow(std::uint32_t width, Scratch& scratch)
      : width_(width), padded_((std::size_t{width} + 15) / 16 * 16), acc_(scratch.take<float>(padded_)) {}

  void clear() { std::fill(acc_, acc_ + padded_, 0.0f); }

  // The groups from the one where the span begins to the one where it ends
  // (the last column when it ends on the right border); all others would
  // gain nothing.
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

  template <int L>
  void add_lanes(const F4* a, const F4* b) {
    add_lanes(a, b, L);
  }
  void add_lanes(const F4* a, const F4* b, int spans) {
    for (int k = 0; k < 4; ++k) {
      for (int j = 0; j < spans; ++j) add(a[j][k], b[j][k]);
    }
  }

  // Whole groups of 16 while they fit before `limit`, the rest byte by byte.
  void write(std::uint8_t* out, const std::uint8_t* limit) const {
    const std::size_t room = static_cast<std::size_t>(limit - out);
    std::uint32_t c = 0;
    for (; c < width_ && c + std::size_t{16} <= room; c += 16) {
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
  std::size_t padded_;
  float* acc_;
};

template <class Source, class Row>
void cover_rows(Source& source, Row& row, std::uint32_t width, std::uint32_t height, std::uint8_t* out,
                const std::uint8_t* limit) {
  for (std::uint32_t r = 0; r < height; ++r) {
    row.clear();
    source.add_row(r, row);
    row.write(out + static_cast<std::size_t>(r) * width, limit);
  }
}

// Writes rows 0 .. height − 1 of coverage, `width` bytes a row, to `out`,
// which has room for `room` bytes. `source` has a member template
// add_row(r, row) adding the spans of row r to `row`.
template <class Source>
void cover(Source& source, std::uint32_t width, std::uint32_t height, std::uint8_t* out, std::size_t room,
           Scratch& scratch) {
  const std::uint8_t* limit = out + room;
  if (width <= 16 && room >= std::size_t{width} * height + 16) {
    switch ((width + 3) / 4) {
      case 1: {
        NarrowRow<1> row;
        return cover_rows(source, row, width, height, out, limit);
      }
      case 2: {
        NarrowRow<2> row;
        return cover_rows(source, row, width, height, out, limit);
      }
      case 3: {
        NarrowRow<3> row;
        return cover_rows(source, row, width, height, out, limit);
      }
      default: {
        NarrowRow<4> row;
        return cover_rows(source, row, width, height, out, limit);
      }
    }
  }
  WideRow row(width, scratch);
  cover_rows(source, row, width, height, out, limit);
}

}  // namespace raster::detail
