// Coverage from spans: each column covered by the part of a span it holds,
// a quarter per sample, summed in the order of the samples and of their
// spans, then clamped and written as bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lanes.h"
#include "scratch.h"
#include "spans.h"

namespace raster::detail {

// The spans of one pixel row, in the order they add: sample 0's in x order,
// then sample 1's, 2's and 3's. Either in lanes, up to three spans per
// sample: sample k has spans (a[j][k], b[j][k]) for j < lanes, where a span
// with a == b, or at +infinity, covers nothing; or as a list.
struct RowSpans {
  F4 a[3];
  F4 b[3];
  int lanes = 0;
  const Span* list = nullptr;
  std::size_t listed = 0;
};

// Where the spans of each row come from.
class RowSource {
 public:
  // Sets `spans` to the spans of row r; rows are asked for in order.
  virtual void row(std::uint32_t r, RowSpans& spans) = 0;

 protected:
  ~RowSource() = default;
};

// Writes rows 0 .. height − 1 of coverage, `width` bytes a row, to `out`,
// which has room for `room` bytes.
void cover(RowSource& source, std::uint32_t width, std::uint32_t height, std::uint8_t* out, std::size_t room,
           Scratch& scratch);

}  // namespace raster::detail
