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

// On success `status` is ok and `out` holds the output, its capacity
// exactly its size; otherwise `status` is bad_data, or no_space when the
// output would exceed `max_size`. The first buffer takes the smaller of
// `size_hint` (a declared size, possibly false) and `max_start`; more is
// taken only as output fills it, never past `max_size`.
struct GrownOutput {
  InflateStatus status;
  std::vector<std::uint8_t> out;
};

GrownOutput inflate_growing(std::span<const std::uint8_t> in, std::uint64_t size_hint, std::uint64_t max_size,
                            std::uint64_t max_start);

}  // namespace zip
