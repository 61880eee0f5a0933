#include "bands.h"

#include <algorithm>

#include "coverage.h"
#include "spans.h"

namespace raster::detail {

namespace {

// Rows are scanned in bands that bound the crossings held at once; a
// typical glyph is one band.
struct Band {
  std::uint32_t end = 0;  // one past the band's last row
  std::size_t crossings = 0;
};

// The band from `row` on: at least one row.
Band band_from(const Edges& edges, std::uint32_t row, std::uint32_t rows) {
  Band band{row, 0};
  while (band.end < rows) {
    const std::uint32_t* c = edges.per_sample + 4 * band.end;
    const std::size_t in_row = std::size_t{c[0]} + c[1] + c[2] + c[3];
    if (band.end > row && band.crossings + in_row > kBandCrossings) break;
    band.crossings += in_row;
    ++band.end;
  }
  return band;
}

// The general scan, for outlines that cross the samples too often to hold
// all their crossings at once: bands of rows, each band visiting only the
// segments that reach into it, so that the work stays proportional to the
// segments and crossings. Segments are taken in order of their first
// sample and dropped once the scan has passed their last.
class BandRows {
 public:
  BandRows(const Polylines& lines, const std::uint32_t* above, const Edges& edges, const Bounds& box,
           Scratch& scratch)
      : lines_(lines), above_(above), edges_(edges), height_(box.height) {
    std::size_t most_crossings = 0;
    std::uint32_t most_rows = 0;
    for (std::uint32_t row = 0; row < box.height;) {
      const Band band = band_from(edges, row, box.height);
      most_crossings = std::max(most_crossings, band.crossings);
      most_rows = std::max(most_rows, band.end - row);
      row = band.end;
    }
    const std::uint32_t samples = 4 * box.height;
    std::uint32_t* next_slot = scratch.take<std::uint32_t>(samples + 1);
    std::uint32_t slot = 0;
    for (std::uint32_t s = 0; s <= samples; ++s) {
      next_slot[s] = slot;
      slot += edges.firsts[s];
    }
    by_first_ = scratch.take<std::uint32_t>(edges.count);
    for (std::size_t e = 0; e < edges.count; ++e) {
      by_first_[next_slot[samples_of(above, edges.starts[e]).first]++] = edges.starts[e];
    }
    active_ = scratch.take<std::uint32_t>(edges.count);
    start_ = scratch.take<std::uint32_t>(4 * most_rows + 1);
    found_ = scratch.take<Crossing>(most_crossings);
    spans_ = scratch.take<Span>(most_crossings);
  }

  template <class Row>
  void add_row(std::uint32_t r, Row& row) {
    if (r == band_end_) next_band();
    const std::uint32_t* group = start_ + 4 * (r - band_row_);
    for (int k = 0; k < 4; ++k) {
      const std::size_t listed = sample_spans(found_ + group[k], found_ + group[k + 1], spans_);
      for (std::size_t i = 0; i < listed; ++i) row.add(spans_[i].a, spans_[i].b);
    }
  }

 private:
  void next_band() {
    const std::uint32_t row = band_end_;
    const Band band = band_from(edges_, row, height_);
    const std::uint32_t s0 = 4 * row;
    const std::uint32_t s1 = 4 * band.end;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < active_count_; ++i) {
      if (samples_of(above_, active_[i]).last > s0) active_[kept++] = active_[i];
    }
    active_count_ = kept;
    while (taken_ < edges_.count && samples_of(above_, by_first_[taken_]).first < s1) {
      active_[active_count_++] = by_first_[taken_++];
    }
    place_crossings(lines_, above_, active_, active_count_, edges_.per_sample, s0, s1, start_, found_);
    band_row_ = row;
    band_end_ = band.end;
  }

  const Polylines& lines_;
  const std::uint32_t* above_;
  const Edges& edges_;
  std::uint32_t height_;
  std::uint32_t* by_first_;
  std::uint32_t* active_;
  std::size_t active_count_ = 0;
  std::size_t taken_ = 0;
  std::uint32_t* start_;
  Crossing* found_;
  Span* spans_;
  std::uint32_t band_row_ = 0;
  std::uint32_t band_end_ = 0;
};

}  // namespace

bool cover_bands(const Polylines& lines, const std::uint32_t* above, const Bounds& box, std::uint8_t* out,
                 std::size_t room, Scratch& scratch) {
  const Edges edges = find_edges(lines, above, 4 * box.height, scratch);
  if (edges.crossings > kMaxCrossings) return false;
  BandRows rows(lines, above, edges, box, scratch);
  cover(rows, box.width, box.height, out, room, scratch);
  return true;
}

}  // namespace raster::detail
