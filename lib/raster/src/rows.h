// The spans of each pixel row from the chains that reach it. A row's four
// samples are the four lanes of a vector: each chain gives one vector of
// crossings, and with up to four chains in a row the crossings of all four
// samples are sorted at once by a network of lane-wise minima and maxima.
// Rows with more chains are sorted sample by sample.
#pragma once

#include <cstdint>

#include "chains.h"
#include "coverage.h"
#include "scratch.h"

namespace raster::detail {

class ChainRows final : public RowSource {
 public:
  ChainRows(const Chains& chains, std::uint32_t height, Scratch& scratch);

  void row(std::uint32_t r, RowSpans& spans) override;

  // One chain in one row: the row's four crossings, +infinity where the
  // chain does not cross a sample.
  struct Entry {
    const float* xs;
    std::int32_t direction;
  };

 private:
  void sorted_by_sample(const Entry* entries, std::size_t count, RowSpans& spans);

  Entry* entries_;        // row r has entries_[begins_[r]] .. entries_[begins_[r + 1]]
  std::uint32_t* begins_;
  Crossing* sample_;      // crossings of one sample
  Span* list_;
};

}  // namespace raster::detail
