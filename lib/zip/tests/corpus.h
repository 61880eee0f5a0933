// Inputs for the compression tests, made once per test program: text,
// structured binary, random and highly repetitive data, plus the zlib
// calls that serve as the reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zip_test {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
  std::string name;
  Bytes bytes;
};

// Text, binary, random and repetitive samples of a few hundred KiB each.
const std::vector<Sample>& corpus();

// The project's own source files, concatenated in path order.
Bytes source_text();

Bytes random_bytes(std::size_t size, std::uint64_t seed);

// zlib's raw deflate with the given parameters.
Bytes zlib_deflate(std::span<const std::uint8_t> data, int level, int strategy = 0, int window_bits = 15,
                   int mem_level = 8);

// zlib's raw inflate into a buffer of `capacity` bytes; none unless the
// stream ends properly within the input and the buffer.
std::optional<Bytes> zlib_inflate(std::span<const std::uint8_t> stream, std::size_t capacity);

}  // namespace zip_test
