// Coverage from crossings: the spans of every sub-scanline by nonzero
// winding, each column covered by the part of a span it holds, a quarter
// per sub-scanline, summed in the order of the sub-scanlines and their
// spans, then clamped and written as bytes.
#pragma once

#include <cstdint>

#include "crossings.h"
#include "raster/raster.h"
#include "scratch.h"
#include "spans.h"

namespace raster::detail {

// Bitmaps up to this wide keep a row's accumulators in registers.
inline constexpr std::uint32_t kNarrowWidth = 16;

// Crossings of a band of rows, grouped by sample: row r's four samples are
// groups 4r .. 4r + 3 of `start` (see place_crossings).
struct BandCrossings {
  std::uint32_t first_row;
  std::uint32_t rows;
  const std::uint32_t* start;
  Crossing* found;
  std::size_t crossings;  // in all, more than the spans of any row
};

// Fills the band's rows of a bitmap at most kNarrowWidth wide into `out`,
// `width` bytes a row from first_row on, with 16 bytes of room after the
// last row. `spans` has room for band.crossings.
void fill_narrow(const BandCrossings& band, std::uint32_t width, Span* spans, std::uint8_t* out);

// Accumulators for bitmaps wider than kNarrowWidth: a band of rows in
// memory, each padded to a whole number of groups of four columns.
class Coverage {
 public:
  // For bands of at most `rows` rows and `crossings` crossings.
  Coverage(std::uint32_t width, std::uint32_t rows, std::size_t crossings, Scratch& scratch);

  // Fills the band's rows of `bitmap`.
  void fill(const BandCrossings& band, GlyphBitmap& bitmap);

 private:
  void add_span(float* acc, Span span) const;

  std::uint32_t width_;
  std::uint32_t stride_;
  float* acc_;
  Span* spans_;
};

}  // namespace raster::detail
