// Coverage from crossings: the spans of every sub-scanline by nonzero
// winding, each column covered by the part of a span it holds, a quarter
// per sub-scanline, summed in the order of the sub-scanlines and their
// spans, then clamped and written as bytes.
#pragma once

#include <cstdint>

#include "crossings.h"
#include "raster/raster.h"
#include "scratch.h"

namespace raster::detail {

// Accumulators for bitmaps too wide to keep a row in registers: a band of
// rows in memory, each padded to a whole number of groups of four columns.
class Coverage {
 public:
  Coverage(std::uint32_t width, std::uint32_t rows, Scratch& scratch);

  // Fills bitmap rows first_row .. first_row + rows − 1 from their grouped
  // crossings: row r's four samples are groups 4r .. 4r + 3 of `start`
  // (see place_crossings).
  void fill(std::uint32_t first_row, std::uint32_t rows, const std::uint32_t* start, Crossing* found,
            GlyphBitmap& bitmap);

 private:
  void add_span(float* acc, float xa, float xb) const;

  std::uint32_t width_;
  std::uint32_t stride_;
  float* acc_;
};

// Fills the rows as Coverage::fill does, through `coverage` only when the
// bitmap is wider than 16 columns.
void fill_rows(Coverage& coverage, std::uint32_t first_row, std::uint32_t rows, const std::uint32_t* start,
               Crossing* found, GlyphBitmap& bitmap);

}  // namespace raster::detail
