// Inflating into a buffer that grows, for streams whose output size is
// only hinted at. Shared by inflate_to_vector and the archive reader, which
// words the errors itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zip/inflate.h"

namespace zip {

// On success `status` is ok and `out` holds the output; otherwise `status`
// is bad_data, or no_space when the output would exceed `max_size`.
struct GrownOutput {
  InflateStatus status;
  std::vector<std::uint8_t> out;
};

GrownOutput inflate_growing(std::span<const std::uint8_t> in, std::uint64_t size_hint, std::uint64_t max_size);

}  // namespace zip
